/*
 * Turns printer station resources into plain records and back. Both kinds share one writer, which
 * nests the name and the duplicate flag under "attributes" and differs only in the "type" it is
 * given. Reading is where they part: a kitchen printer must send "duplicate", a label printer may
 * leave it out.
 */
#include "server/dto/kitchen_printer.h"

#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

Json stationJson(const char *type, const QString &id, const QString &name, bool duplicate)
{
    Json attributes = Json::object();
    attributes["name"] = jsonText(name);
    attributes["duplicate"] = duplicate;
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["type"] = type;
    out["attributes"] = std::move(attributes);
    return out;
}

} // namespace

KitchenPrinter KitchenPrinter::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "kitchen_printer");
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

LabelPrinter LabelPrinter::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "label_printer");
    in.requireAttributes();
    LabelPrinter p;
    p.id = in.id();
    p.name = in.text("name");
    // A label printer read without the flag is written back with an explicit false, so the output
    // doesn't show that it was missing.
    p.duplicate = in.optionalBoolean("duplicate").value_or(false);
    return p;
}

Json LabelPrinter::toJson() const
{
    return stationJson("label_printer", id, name, duplicate);
}
