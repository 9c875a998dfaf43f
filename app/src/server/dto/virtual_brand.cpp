/*
 * Converts one brand between its map form and the object, filling gaps while reading. Because
 * toJson writes the filled values, a substituted store name comes out as if it had been sent.
 */
#include "server/dto/virtual_brand.h"

#include "server/json/json_text_form.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"

VirtualBrand VirtualBrand::fromJson(JsonValue map)
{
    const RecordReader in = RecordReader::forMap(map, "virtual_brand");
    VirtualBrand b;
    b.id = jsonTextForm(in.value("id"));
    // Held as an optional because it also serves as the fallback for the store name: a brand named
    // "Grill" without "posStoreName" gets "Grill" for both.
    const std::optional<QString> name = in.optionalText("name");
    b.name = name.value_or(QString());
    b.isDefault = in.lenientBoolean("default").value_or(false);
    b.posStoreName = in.optionalText("posStoreName").value_or(name.value_or(QString()));
    b.posWebAddress = in.optionalText("posWebAddress");
    b.posLogoUrl = in.optionalText("posLogoUrl");
    return b;
}

Json VirtualBrand::toJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["name"] = jsonText(name);
    out["default"] = isDefault;
    out["posStoreName"] = jsonText(posStoreName);
    out["posWebAddress"] = jsonText(posWebAddress);
    out["posLogoUrl"] = jsonText(posLogoUrl);
    return out;
}
