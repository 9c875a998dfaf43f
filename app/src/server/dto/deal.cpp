/*
 * Reads a deal from a resource or from the flat JSON that this code also writes. The two readers
 * differ in strictness: a resource must have a name and description, while the flat form falls
 * back to empty texts.
 */
#include "server/dto/deal.h"

#include "server/json/json_write.h"
#include "server/json/record_reader.h"

Deal Deal::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "deal", TypeCheck::none);
    in.requireAttributes();
    Deal d;
    d.id = in.id();
    d.name = in.text("name");
    d.description = in.text("description");
    d.image = in.optionalObject<ImageData>("image");
    d.code = in.optionalText("code");
    d.splitProductsCharge = in.lenientDecimal("split_products_charge");
    d.categoryId = in.optionalTextForm("category_id");
    return d;
}

Json Deal::toInlineJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["name"] = jsonText(name);
    out["description"] = jsonText(description);
    out["image"] = image ? image->toJson() : Json(nullptr);
    out["code"] = jsonText(code);
    // An absent charge is written as null, not 0, so that no charge and a zero charge stay
    // distinct.
    out["split_products_charge"] = jsonOptional(splitProductsCharge);
    out["category_id"] = jsonText(categoryId);
    return out;
}

// The image is left behind on purpose: the flat deal only names the deal for display.
Deal Deal::fromInlineJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "deal");
    Deal d;
    // The id is the one required text here; without it the flat deal would identify nothing.
    d.id = in.text("id");
    d.name = in.optionalText("name").value_or(QString());
    d.description = in.optionalText("description").value_or(QString());
    d.code = in.optionalText("code");
    d.splitProductsCharge = in.lenientDecimal("split_products_charge");
    d.categoryId = in.optionalTextForm("category_id");
    return d;
}
