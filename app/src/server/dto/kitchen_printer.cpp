#include "server/dto/kitchen_printer.h"

#include "server/json/record_reader.h"

namespace {
Json stationJson(const char *type, const QString &id, const QString &name, bool duplicate)
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["type"] = type;
    out["attributes"] = Json::object();
    out["attributes"]["name"] = jsonText(name);
    out["attributes"]["duplicate"] = duplicate;
    return out;
}
} // namespace

KitchenPrinter KitchenPrinter::fromJson(const Resource &resource, const Included &)
{
    RecordReader in(resource, "kitchen_printer");
    in.requireAttributes();
    KitchenPrinter p;
    p.id = in.id();
    p.name = in.text("name");
    p.duplicate = in.boolean("duplicate");
    return p;
}

Json KitchenPrinter::toJson() const
{
    return stationJson("kitchen_printer", id, name, duplicate);
}

LabelPrinter LabelPrinter::fromJson(const Resource &resource, const Included &)
{
    RecordReader in(resource, "label_printer");
    in.requireAttributes();
    LabelPrinter p;
    p.id = in.id();
    p.name = in.text("name");
    p.duplicate = in.optionalBool("duplicate").value_or(false);
    return p;
}

Json LabelPrinter::toJson() const
{
    return stationJson("label_printer", id, name, duplicate);
}
