#include "server/dto/deal.h"

#include "server/dto/menu_reading.h"

Deal Deal::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "deal", TypeCheck::none);
    in.requireAttributes();
    Deal d;
    d.id = in.id();
    d.name = in.text("name");
    d.description = in.text("description");
    d.image = readOptionalImage(in, "image");
    d.code = in.optionalText("code");
    d.splitProductsCharge = in.lenientDecimal("split_products_charge");
    d.categoryId = in.optionalTextForm("category_id");
    return d;
}
