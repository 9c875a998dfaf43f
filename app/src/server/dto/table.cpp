#include "server/dto/table.h"

#include "server/json/record_reader.h"

namespace {

// A table's own area. It is read with an empty index, so it cannot recurse; that is why this
// looks the area up directly instead of through the reading path, which would hide an area
// whose tables are being read right now.
std::optional<TableArea> readTableArea(const RecordReader &in, const Included &included)
{
    const JsonValue data = in.linkage("table_area");
    if (data.isAbsent()) {
        return std::nullopt;
    }
    if (!data.isObject()) {
        in.fail("table_area", QStringLiteral("reference must be a map"));
    }
    const auto found = included.find(data["type"], data["id"]);
    if (!found) {
        return std::nullopt;
    }
    const Included none;
    return TableArea::fromJson(*found, none);
}

} // namespace

TableArea TableArea::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "table_area");
    in.requireAttributes();
    in.requireRelationships();
    TableArea a;
    a.tables = in.toMany<Table>("tables", included).value_or(QList<Table>());
    a.id = in.id();
    a.name = in.text("name");
    in.expectInteger("x_size");
    in.expectInteger("y_size");
    return a;
}

Table Table::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "table");
    in.requireAttributes();
    Table t;
    t.tableArea = readTableArea(in, included);
    t.id = in.id();
    t.name = in.text("name");
    static constexpr FieldKey kPlaces[]
        = { "covers", "x_size", "y_size", "x_position", "y_position" };
    for (const FieldKey &key : kPlaces) {
        in.expectInteger(key);
    }
    in.expectText("shape");
    in.expectOptionalInteger("rotation");
    return t;
}
