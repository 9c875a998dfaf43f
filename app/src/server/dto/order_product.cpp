#include "server/dto/order_product.h"

#include "server/dto/order_reading.h"
#include "server/dto/side.h"

using order_reading::WhenNotIncluded;

namespace {

// Sides travel with order products and attributes but the terminal keeps the chosen option
// values instead; a side that cannot be read is dropped and costs nothing.
void readSides(const RecordReader &in, const Included &included)
{
    in.toMany<bool>("sides", included, [](const Resource &r, const Included &inc) {
        try {
            Side::fromJson(r, inc);
            return true;
        } catch (const JsonReadError &) {
            return false;
        }
    });
}

OrderProductOptionValue readOptionValue(const Resource &r, const Included &)
{
    return OrderProductOptionValue::fromJson(r);
}

} // namespace

OrderProductOptionValue OrderProductOptionValue::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "order_product_option_value");
    in.requireAttributes();
    OrderProductOptionValue v;
    v.quantity = in.integer("quantity");
    v.price = in.decimalText("price");
    v.priceSubtotal = in.decimalText("price_subtotal");
    v.name = in.optionalText("name");
    v.productOptionValueId = in.lenientInt("product_option_value_id");
    v.id = in.id();
    return v;
}

OrderAttribute OrderAttribute::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "order_attribute");
    in.requireAttributes();
    in.requireRelationships();
    OrderAttribute a;
    a.orderProductOptionValues = order_reading::requiredMany<OrderProductOptionValue>(
        in, "order_product_option_values", included, WhenNotIncluded::skip, readOptionValue);
    readSides(in, included);
    a.quantity = in.integer("quantity");
    a.price = in.decimalText("price");
    a.description = in.text("description");
    a.name = in.optionalText("name");
    a.note = in.optionalText("note");
    a.productAttributeId = in.integer("product_attribute_id");
    a.id = in.id();
    return a;
}

OrderProduct OrderProduct::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "order_product");
    in.requireAttributes();
    in.requireRelationships();
    OrderProduct p;
    const std::optional<QString> preparation = in.optionalText("preparation_status");
    p.orderAttributes = order_reading::requiredMany<OrderAttribute>(
        in, "order_attributes", included, WhenNotIncluded::fail);
    p.orderProductOptionValues = order_reading::requiredMany<OrderProductOptionValue>(
        in, "order_product_option_values", included, WhenNotIncluded::fail, readOptionValue);
    if (in.relationship("product").isMissing()) {
        in.fail("product", QStringLiteral("relationship is required"));
    }
    p.product = in.toOne<Product>("product", included);
    p.kitchenPrinters = in.toMany<KitchenPrinter>("kitchen_printers", included,
        [](const Resource &r, const Included &) { return KitchenPrinter::fromJson(r); });
    p.labelPrinters = in.toMany<LabelPrinter>("label_printers", included,
        [](const Resource &r, const Included &) { return LabelPrinter::fromJson(r); });
    readSides(in, included);

    p.productId = in.integer("product_id");
    p.quantity = in.integer("quantity");
    p.description = in.optionalText("description");
    p.preparationStatus = preparation_status::preparationStatusFromJson(preparation);
    p.price = in.decimalText("price");
    p.priceSubtotal = in.decimalText("price_subtotal");
    p.priceTotal = in.decimalText("price_total");
    p.attributeName = in.optionalText("attribute_name");
    p.primary = in.optionalBool("primary");
    p.note = in.optionalText("note");
    p.currentKitchenDisplayId = in.optionalInt("current_kitchen_display_id");
    p.createdAt = in.lenientDateTime("created_at");
    p.updatedAt = in.lenientDateTime("updated_at");
    p.addedAfterKitchenSend = in.optionalBool("added_after_kitchen_send").value_or(false);
    p.id = in.id();
    return p;
}
