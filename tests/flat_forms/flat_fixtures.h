/*
 * Supplies filled sample objects and the trip through text that the flat-form tests share. The
 * samples nest: a cart line holds an order product and a deal, the order product holds a product,
 * and the product holds a category, an attribute, a tag and an image. They are returned by value,
 * so a test may change its own copy. Several literals here are repeated in the tests'
 * expectations, so a changed value usually has to be changed there too.
 */
#pragma once

#include "server/dto/cart_item.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace flat_test {

// Writes `json` as text and reads it back with `read`, as the display side does with a payload.
template<class Read> auto readText(const Json &json, Read read)
{
    // The parsed document lives until this function returns, so `read` must give back a value that
    // does not point into it.
    const ParsedJson parsed = ParsedJson::parse(dumpJson(json));
    return read(parsed.root());
}

inline CartItem readCartLine(const Json &json)
{
    // Errors thrown by the reader pass straight through, which the failure tests depend on.
    return readText(json, CartItem::fromInlineJson);
}

inline ImageData sampleImage()
{
    ImageData image;
    image.url = QStringLiteral("https://img.example/a.png");
    image.thumb = ImageDataItem { QStringLiteral("https://img.example/t.png") };
    return image;
}

inline Category sampleCategory()
{
    Category c;
    c.id = QStringLiteral("cat-1");
    c.name = QStringLiteral("Pizzas");
    c.friendlyId = QStringLiteral("pizzas");
    c.description = QStringLiteral("Stone baked");
    c.image = sampleImage();
    c.bgBtnColour = 0xFF123456u;
    c.frBtnColour = 0xFFABCDEFu;
    c.splitProduct = true;
    c.splitProductsCharge = 1.5;
    c.displayType = QStringLiteral("grid");
    return c;
}

inline Product sampleProduct()
{
    Product p;
    p.id = QStringLiteral("prod-7");
    p.productId = 7;
    p.name = QStringLiteral("Margherita");
    // Colours are written as #rrggbb without the top byte, and reading puts FF there, so a sample
    // colour needs FF on top to survive the trip.
    p.bgBtnColour = 0xFF00FF00u;
    p.description = QStringLiteral("Tomato & mozzarella");
    p.price = 8.5;
    p.prodType = ProductType::productWithAttributes;
    p.optionValues = true;
    p.image = sampleImage();
    p.category = sampleCategory();
    ProductAttribute size;
    size.id = QStringLiteral("attr-1");
    size.name = QStringLiteral("Large");
    size.productId = 7;
    size.price = 10.25;
    size.ignoreSplit = true;
    size.optionValues = true;
    size.snoozed = true;
    // Local on purpose for the tests: it is written in UTC and must come back as 14:00 local time.
    size.snoozedUntil = QDateTime(QDate(2025, 3, 9), QTime(14, 0), Qt::LocalTime);
    // The list is optional, and assigning a QList marks it as present, even when that list is
    // empty.
    p.productAttributes = QList<ProductAttribute> { size };
    Tag tag;
    tag.id = QStringLiteral("tag-1");
    tag.name = QStringLiteral("Gluten");
    tag.allergen = true;
    tag.code = QStringLiteral("GL");
    p.tags = QList<Tag> { tag };
    p.featureRank = 3;
    p.featureReason = QStringLiteral("popular");
    p.isNew = true;
    // A date without a time, written as 2025-03-09.
    p.newUntil = QDate(2025, 3, 9);
    p.snoozed = true;
    p.snoozedUntil = QDateTime(QDate(2025, 3, 9), QTime(14, 0), Qt::LocalTime);
    return p;
}

// The id tells apart the value inside the order attribute (ov-1) and the one directly on the order
// product (ov-2). The amounts agree: 2 times 0.5 is the subtotal 1.0.
inline OrderProductOptionValue sampleOptionValue(const char *id)
{
    OrderProductOptionValue v;
    v.id = QLatin1String(id);
    v.quantity = 2;
    v.price = 0.5;
    v.priceSubtotal = 1.0;
    v.name = QStringLiteral("Extra cheese");
    v.productOptionValueId = 42;
    return v;
}

inline OrderProduct sampleOrderProduct()
{
    OrderProduct p;
    p.id = QStringLiteral("op-1");
    p.productId = 7;
    p.quantity = 2;
    p.description = QStringLiteral("no basil");
    p.preparationStatus = PreparationStatus::preparing;
    p.price = 8.5;
    // 8.5 times the quantity 2.
    p.priceSubtotal = 17.0;
    p.priceTotal = 18.0;
    p.attributeName = QStringLiteral("Large");
    p.primary = true;
    p.note = QStringLiteral("well done");
    p.currentKitchenDisplayId = 4;
    // One time is UTC with milliseconds and the next is local without, so a round trip exercises
    // both written forms.
    p.createdAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 123), Qt::UTC);
    p.updatedAt = QDateTime(QDate(2024, 5, 1), QTime(11, 30), Qt::LocalTime);
    p.addedAfterKitchenSend = true;
    OrderAttribute attribute;
    attribute.id = QStringLiteral("oa-1");
    attribute.quantity = 1;
    attribute.price = 1.75;
    attribute.description = QStringLiteral("Large");
    attribute.name = QStringLiteral("Size");
    attribute.note = QStringLiteral("cut in 8");
    attribute.productAttributeId = 11;
    // The tests point at index 0 of this list's parent and of the lists below, so each needs at
    // least one entry.
    attribute.orderProductOptionValues = { sampleOptionValue("ov-1") };
    p.orderAttributes = { attribute };
    p.orderProductOptionValues = { sampleOptionValue("ov-2") };
    p.product = sampleProduct();
    p.kitchenPrinters
        = QList<KitchenPrinter> { { QStringLiteral("kp-1"), QStringLiteral("Hot"), true } };
    p.labelPrinters
        = QList<LabelPrinter> { { QStringLiteral("lp-1"), QStringLiteral("Label"), false } };
    return p;
}

inline CartItem sampleCartLine()
{
    CartItem c;
    c.id = QStringLiteral("ci-1");
    c.name = QStringLiteral("Pizza deal");
    c.quantity = 1;
    c.price = 18.0;
    c.orderProducts = { sampleOrderProduct() };
    Deal deal;
    deal.id = QStringLiteral("deal-1");
    deal.name = QStringLiteral("Half & half");
    deal.description = QStringLiteral("Two halves");
    // Must be set, or the tests could not show that a deal's image is written yet not read back.
    deal.image = sampleImage();
    deal.code = QStringLiteral("half_half");
    deal.splitProductsCharge = 2.0;
    // Held as text; a JSON number 9 reads back as this same text.
    deal.categoryId = QStringLiteral("9");
    c.deal = deal;
    return c;
}

// Every key of an object, in order.
inline std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    // Useful for order checks only because Json keeps insertion order; a type sorted by key would
    // put "deal" before "id".
    for (const auto &item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

} // namespace flat_test
