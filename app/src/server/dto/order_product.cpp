/*
 * Builds an order line from server resources and converts it to and from a flat JSON form. The
 * resource readers start at OrderProduct, follow its relationships through the included resources
 * to attributes, option values, product and printers, and fill the same classes the flat readers
 * fill. In the flat form each nested record is written inside its parent, so reading it back needs
 * no included index. The first violation throws, so the order of the reads decides which one is
 * reported.
 */
#include "server/dto/order_product.h"

#include "server/dto/enums/enum_read.h"
#include "server/dto/side.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

// Sides travel with order products and attributes but the terminal keeps the chosen option
// values instead; a side that cannot be read is dropped and costs nothing.
void readSides(const RecordReader &in, const Included &included)
{
    // The catch sits inside the callback, so one unreadable side does not stop the ones after it.
    // It covers nothing else: an error that expectToMany raises itself, outside the callback,
    // still fails the record being read.
    const auto readSide = [](const Resource &r, const Included &inc) {
        try {
            Side::fromJson(r, inc);
        } catch (const JsonReadError &) { }
    };
    in.expectToMany("sides", included, readSide);
}

} // namespace

// The end of the tree: an option value refers to no other resource, so it needs no included index
// and asks for no relationships.
OrderProductOptionValue OrderProductOptionValue::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "order_product_option_value");
    in.requireAttributes();
    OrderProductOptionValue v;
    v.quantity = in.integer("quantity");
    v.price = in.decimalText("price");
    v.priceSubtotal = in.decimalText("price_subtotal");
    v.name = in.optionalText("name");
    v.productOptionValueId = in.lenientInteger("product_option_value_id");
    v.id = in.id();
    return v;
}

OrderAttribute OrderAttribute::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "order_attribute");
    in.requireAttributes();
    in.requireRelationships();
    OrderAttribute a;
    // Skipping makes this list shorter than the relationship when something is not included: three
    // references with one not included give two values and no error. The order product reads its
    // own option values under the same name with the opposite rule.
    a.orderProductOptionValues = in.requiredToMany<OrderProductOptionValue>(
        "order_product_option_values", included, WhenNotIncluded::skip);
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
    // Read ahead of the relationships and stored further down; moving it changes which error comes
    // first when a record has several.
    const std::optional<PreparationStatus> preparation
        = readKnownCode<PreparationStatus>(in, "preparation_status");
    // A reference that cannot be followed fails the whole order product, here and for the option
    // values below. One level down the rule is softer: an attribute that is included but lacks
    // some of its option values is still accepted.
    p.orderAttributes
        = in.requiredToMany<OrderAttribute>("order_attributes", included, WhenNotIncluded::fail);
    p.orderProductOptionValues = in.requiredToMany<OrderProductOptionValue>(
        "order_product_option_values", included, WhenNotIncluded::fail);
    // A missing relationship reads as no product; only then is it worth asking whether it is there.
    p.product = in.sharedToOne<Product>("product", included);
    if (!p.product && in.relationship("product").isMissing()) {
        in.fail("product", QStringLiteral("relationship is required"));
    }
    p.kitchenPrinters = in.toMany<KitchenPrinter>("kitchen_printers", included);
    p.labelPrinters = in.toMany<LabelPrinter>("label_printers", included);
    // Called for its checks alone; nothing it reads reaches the order product, so the flat form
    // has no sides either.
    readSides(in, included);

    p.productId = in.integer("product_id");
    p.quantity = in.integer("quantity");
    p.description = in.optionalText("description");
    p.preparationStatus = preparation;
    p.price = in.decimalText("price");
    p.priceSubtotal = in.decimalText("price_subtotal");
    p.priceTotal = in.decimalText("price_total");
    p.attributeName = in.optionalText("attribute_name");
    p.primary = in.optionalBoolean("primary");
    p.note = in.optionalText("note");
    p.currentKitchenDisplayId = in.optionalInteger("current_kitchen_display_id");
    p.createdAt = in.lenientDateTime("created_at");
    p.updatedAt = in.lenientDateTime("updated_at");
    // After this a flag that was not sent and one sent as false can no longer be told apart.
    p.addedAfterKitchenSend = in.optionalBoolean("added_after_kitchen_send").value_or(false);
    p.id = in.id();
    return p;
}

// --- Flat forms ---------------------------------------------------------------------------------

namespace {

// Calls toInlineJson on each item, so T must offer it. Starting from an explicit array matters for
// an empty list: a default Json is null, and with nothing pushed it would be written as null and
// not as [].
template<class T> Json flatOrderList(const QList<T> &items)
{
    Json list = Json::array();
    for (const T &item : items) {
        list.push_back(item.toInlineJson());
    }
    return list;
}

// Printers are written with toJson, as resource objects, and not with toInlineJson like the order
// records. A list that is none and a list without printers both become [].
template<class T> Json flatPrinterList(const std::optional<QList<T>> &printers)
{
    Json list = Json::array();
    if (printers) {
        for (const T &printer : *printers) {
            list.push_back(printer.toJson());
        }
    }
    return list;
}

// A printer element must be an object before its own reader checks the rest.
KitchenPrinter readFlatKitchenPrinter(JsonValue element)
{
    return KitchenPrinter::fromJson(RecordReader::forMap(element, "kitchen_printer").resource());
}

LabelPrinter readFlatLabelPrinter(JsonValue element)
{
    // The temporary reader lives until the end of the whole expression, so what resource() returns
    // can be used throughout fromJson. Splitting this into two statements needs a named reader
    // that outlives the call.
    return LabelPrinter::fromJson(RecordReader::forMap(element, "label_printer").resource());
}

} // namespace

// Prices go out as JSON numbers although the resource carries them as decimal texts. The key names
// must match those fromInlineJson looks up, so a renamed or added field has to change in both.
Json OrderProductOptionValue::toInlineJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["quantity"] = quantity;
    out["price"] = price;
    out["price_subtotal"] = priceSubtotal;
    out["name"] = jsonText(name);
    out["product_option_value_id"] = jsonOptional(productOptionValueId);
    return out;
}

OrderProductOptionValue OrderProductOptionValue::fromInlineJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "order_product_option_value");
    OrderProductOptionValue v;
    v.id = in.text("id");
    // The parsed readers are used here, and not integer and decimalText as in fromJson, because
    // toInlineJson wrote the quantity and both prices as numbers.
    v.quantity = in.parsedInteger("quantity");
    v.price = in.parsedDecimal("price");
    v.priceSubtotal = in.parsedDecimal("price_subtotal");
    v.name = in.optionalText("name");
    v.productOptionValueId = in.lenientInteger("product_option_value_id");
    return v;
}

// Nested option values are written in full under their attribute, which is what lets
// fromInlineJson rebuild it from this one object.
Json OrderAttribute::toInlineJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["quantity"] = quantity;
    out["price"] = price;
    out["description"] = jsonText(description);
    out["name"] = jsonText(name);
    out["note"] = jsonText(note);
    out["product_attribute_id"] = productAttributeId;
    out["order_product_option_values"] = flatOrderList(orderProductOptionValues);
    return out;
}

OrderAttribute OrderAttribute::fromInlineJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "order_attribute");
    OrderAttribute a;
    a.id = in.text("id");
    a.quantity = in.parsedInteger("quantity");
    a.price = in.parsedDecimal("price");
    a.description = in.text("description");
    a.name = in.optionalText("name");
    a.note = in.optionalText("note");
    a.productAttributeId = in.parsedInteger("product_attribute_id");
    // A flat attribute without this key is accepted and gets an empty list, as if it had no option
    // values. OrderProduct::fromInlineJson sets no such default for its own two lists.
    a.orderProductOptionValues
        = in.optionalObjects<OrderProductOptionValue>("order_product_option_values")
              .value_or(QList<OrderProductOptionValue>());
    return a;
}

// Walks the whole tree: the two order lists go through flatOrderList, the printers through
// flatPrinterList. The product is written out in full in each line that has one, so two lines
// sharing one product record produce two copies of it.
Json OrderProduct::toInlineJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["product_id"] = productId;
    out["quantity"] = quantity;
    out["description"] = jsonText(description);
    out["preparation_status"] = jsonText(EnumCodec<PreparationStatus>::toCode(preparationStatus));
    out["price"] = price;
    out["price_subtotal"] = priceSubtotal;
    out["price_total"] = priceTotal;
    out["attribute_name"] = jsonText(attributeName);
    out["primary"] = jsonOptional(primary);
    out["note"] = jsonText(note);
    out["current_kitchen_display_id"] = jsonOptional(currentKitchenDisplayId);
    out["created_at"] = jsonDateTime(createdAt);
    out["updated_at"] = jsonDateTime(updatedAt);
    out["added_after_kitchen_send"] = addedAfterKitchenSend;
    out["order_attributes"] = flatOrderList(orderAttributes);
    out["order_product_option_values"] = flatOrderList(orderProductOptionValues);
    // The key stays even without a product and then holds null, which optionalObject is there to
    // accept on the way back.
    out["product"] = product ? product->toInlineJson() : Json(nullptr);
    out["kitchen_printers"] = flatPrinterList(kitchenPrinters);
    out["label_printers"] = flatPrinterList(labelPrinters);
    return out;
}

// Rebuilds what toInlineJson wrote, with one difference: kitchen printers that were none were
// written as [] and come back as a list with no printers. Code that must tell "none" from "no
// printers" cannot rely on the flat form.
OrderProduct OrderProduct::fromInlineJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "order_product");
    OrderProduct p;
    p.id = in.text("id");
    p.productId = in.parsedInteger("product_id");
    p.quantity = in.parsedInteger("quantity");
    p.description = in.optionalText("description");
    // Undoes the toCode call in toInlineJson: both work on an optional, so a status that is none
    // needs no separate branch.
    p.preparationStatus
        = EnumCodec<PreparationStatus>::fromCode(in.optionalText("preparation_status"));
    p.price = in.parsedDecimal("price");
    p.priceSubtotal = in.parsedDecimal("price_subtotal");
    p.priceTotal = in.parsedDecimal("price_total");
    p.attributeName = in.optionalText("attribute_name");
    p.primary = in.optionalBoolean("primary");
    p.note = in.optionalText("note");
    p.currentKitchenDisplayId = in.lenientInteger("current_kitchen_display_id");
    p.createdAt = in.lenientDateTime("created_at");
    p.updatedAt = in.lenientDateTime("updated_at");
    p.addedAfterKitchenSend = in.optionalBoolean("added_after_kitchen_send").value_or(false);
    p.orderAttributes = in.objects<OrderAttribute>("order_attributes");
    p.orderProductOptionValues = in.objects<OrderProductOptionValue>("order_product_option_values");
    p.product = in.optionalObject<Product>("product");
    // The printer classes read themselves from a resource and not from a bare element, so the two
    // helpers above are passed in to bridge the gap.
    p.kitchenPrinters = in.objects<KitchenPrinter>("kitchen_printers", readFlatKitchenPrinter);
    p.labelPrinters = in.optionalObjects<LabelPrinter>("label_printers", readFlatLabelPrinter);
    return p;
}
