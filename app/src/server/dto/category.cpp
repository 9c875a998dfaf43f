#include "server/dto/category.h"

#include "server/dto/menu_reading.h"

Category Category::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "category");
    in.requireAttributes();
    Category c;
    c.id = in.id();
    c.name = in.text("name");
    c.friendlyId = in.text("friendly_id");
    c.description = in.optionalText("description");
    c.image = readOptionalImage(in, "image");
    c.bgBtnColour = in.color("bg_btn_colour", defaultButtonBlue);
    c.frBtnColour = in.color("fr_btn_colour", defaultButtonBlack);
    c.splitProduct = menu_reading::flag(in, "split_product");
    c.splitProductsCharge = in.lenientDecimal("split_products_charge");
    c.displayType = in.optionalText("display_type");
    return c;
}
