/*
 * Reads a tag from either of two shapes and writes the flat one. The resource form takes the id
 * from the resource itself, while the flat form holds it as an ordinary key beside the name, so
 * toJson pairs with fromInlineJson and not with fromJson.
 */
#include "server/dto/tag.h"

#include "server/json/json_write.h"
#include "server/json/record_reader.h"

Tag Tag::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "tag");
    in.requireAttributes();
    Tag tag;
    tag.id = in.id();
    tag.name = in.text("name");
    // A missing flag means the tag is not an allergen.
    tag.allergen = in.optionalBoolean("allergen").value_or(false);
    tag.code = in.optionalText("code");
    tag.image = in.optionalObject<ImageData>("image");
    return tag;
}

nlohmann::ordered_json Tag::toJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["name"] = jsonText(name);
    out["allergen"] = allergen;
    out["code"] = jsonText(code);
    // An absent image is written as an explicit null, which keeps the key present.
    out["image"] = image ? image->toJson() : Json(nullptr);
    return out;
}

Tag Tag::fromInlineJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "tag");
    Tag tag;
    tag.id = in.text("id");
    tag.name = in.text("name");
    tag.allergen = in.optionalBoolean("allergen").value_or(false);
    tag.code = in.optionalText("code");
    tag.image = in.optionalObject<ImageData>("image");
    return tag;
}
