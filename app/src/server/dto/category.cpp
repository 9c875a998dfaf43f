/*
 * Reads a menu category from a server resource or from its flat form, and writes the flat form.
 * Both readers differ only in where the id comes from and share readCategoryValues for the rest,
 * so a new field needs adding there and in toInlineJson.
 */
#include "server/dto/category.h"

#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

// The values a category carries in both its server form and its flat form, in reading order.
void readCategoryValues(const RecordReader &in, Category &c)
{
    c.name = in.text("name");
    c.friendlyId = in.text("friendly_id");
    c.description = in.optionalText("description");
    c.image = in.optionalObject<ImageData>("image");
    // Defaults are filled in while reading, so an unset colour is indistinguishable from one set
    // to the default. Written out, it becomes an explicit colour in the flat form.
    c.bgBtnColour = in.optionalColor("bg_btn_colour").value_or(defaultButtonBlue);
    c.frBtnColour = in.optionalColor("fr_btn_colour").value_or(defaultButtonBlack);
    c.splitProduct = in.optionalBoolean("split_product").value_or(false);
    c.splitProductsCharge = in.lenientDecimal("split_products_charge");
    c.displayType = in.optionalText("display_type");
}

} // namespace

Category Category::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "category");
    in.requireAttributes();
    Category c;
    // In the server form the id belongs to the resource, outside the attributes; in the flat form
    // it is an ordinary "id" key.
    c.id = in.id();
    readCategoryValues(in, c);
    return c;
}

Json Category::toInlineJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    // These keys repeat the server's attribute names, which is what lets readCategoryValues read
    // both forms. Renaming one here would break reading back.
    out["name"] = jsonText(name);
    out["friendly_id"] = jsonText(friendlyId);
    out["description"] = jsonText(description);
    out["image"] = image ? image->toJson() : Json(nullptr);
    out["bg_btn_colour"] = jsonText(colorToHex(bgBtnColour));
    out["fr_btn_colour"] = jsonText(colorToHex(frBtnColour));
    out["split_product"] = splitProduct;
    out["split_products_charge"] = jsonOptional(splitProductsCharge);
    out["display_type"] = jsonText(displayType);
    return out;
}

Category Category::fromInlineJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "category");
    Category c;
    c.id = in.text("id");
    readCategoryValues(in, c);
    return c;
}
