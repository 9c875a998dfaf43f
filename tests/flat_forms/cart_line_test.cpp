/*
 * Sends a cart line through JSON text and back, and checks what survives, which odd values the
 * reader accepts, and which make the whole read throw. Most tests start from the filled sample
 * line, write it with toInlineJson, and hand the JSON to readCartLine, which dumps, parses and
 * reads it. sampleWithChange replaces or removes a single key on the way, so a failing read can be
 * put down to that key. The table near the end lists changes that must throw, and two tests after
 * it look at the exception type and message.
 */
#include "flat_fixtures.h"

#include "record_cases.h"
#include "row_name.h"

using namespace flat_test;

namespace {

// The flat cart line after one trip through text; changes applied with JSON pointers.
struct CartLineCase
{
    // Printed by PrintTo as the case's label. Direct calls pass "" here because sampleWithChange
    // does not look at it.
    const char *name;
    const char *at; // JSON pointer into the written sample line
    const char *value; // JSON text put there; nullptr removes the key
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const CartLineCase &c, std::ostream *os)
{
    *os << c.name;
}

Json sampleWithChange(const CartLineCase &change)
{
    // The sample is built afresh on each call, so one case's change cannot leak into the next.
    return testing_support::changed(
        sampleCartLine().toInlineJson(), { { change.at, change.value } });
}

// Prefix for pointers into the sample's single order product: adding "/quantity" gives
// "/orderProducts/0/quantity".
const char *const kFlatOrderProduct = "/orderProducts/0";

} // namespace

TEST(FlatCartLine, RoundTripKeepsEveryFieldButTheDealImage)
{
    const CartItem line = sampleCartLine();
    const Json written = line.toInlineJson();
    const CartItem back = readCartLine(written);

    // Comparing the rewritten JSON covers the written keys in one step. The deal image is the
    // single expected difference: it is written but not read, and an absent image is written as
    // null, so the key stays.
    Json expected = written;
    expected["deal"]["image"] = nullptr;
    EXPECT_EQ(back.toInlineJson(), expected);

    ASSERT_TRUE(back.deal);
    EXPECT_FALSE(back.deal->image);
    const OrderProduct &product = back.orderProducts.at(0);
    EXPECT_EQ(product.preparationStatus, PreparationStatus::preparing);
    EXPECT_EQ(product.createdAt, line.orderProducts[0].createdAt);
    // QDateTime equality compares the moment, not the zone kind, so a UTC time that came back as
    // local would still pass the line above. The kind needs its own check.
    EXPECT_EQ(product.createdAt->timeSpec(), Qt::UTC);
    EXPECT_EQ(product.updatedAt, line.orderProducts[0].updatedAt);
    EXPECT_EQ(product.updatedAt->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(product.kitchenPrinters, line.orderProducts[0].kitchenPrinters);
    EXPECT_EQ(product.labelPrinters, line.orderProducts[0].labelPrinters);
    ASSERT_TRUE(product.product);
    EXPECT_EQ(product.product->image, sampleImage());
    EXPECT_EQ(product.product->newUntil, QDate(2025, 3, 9));
    EXPECT_EQ(product.product->snoozedUntil, line.orderProducts[0].product->snoozedUntil);
    EXPECT_EQ(product.product->snoozedUntil->timeSpec(), Qt::LocalTime);
}

TEST(FlatCartLine, WritesEveryKeyInOrderWithNullForNone)
{
    CartItem line;
    line.id = QStringLiteral("ci-2");
    // A default order product is enough to make its nested keys appear; an empty list would leave
    // nothing to check below.
    line.orderProducts = { OrderProduct {} };
    const Json written = line.toInlineJson();

    // The vectors compare element by element, so a key that moved fails just as a missing one
    // does.
    EXPECT_EQ(keysOf(written),
        (std::vector<std::string> { "id", "name", "quantity", "price", "orderProducts", "deal" }));
    EXPECT_TRUE(written["deal"].is_null());
    // The line's reader refuses a real number for quantity, even 2.0, so the writer has to produce
    // an integer.
    EXPECT_TRUE(written["quantity"].is_number_integer());

    const Json &product = written["orderProducts"][0];
    EXPECT_EQ(keysOf(product),
        (std::vector<std::string> { "id", "product_id", "quantity", "description",
            "preparation_status", "price", "price_subtotal", "price_total", "attribute_name",
            "primary", "note", "current_kitchen_display_id", "created_at", "updated_at",
            "added_after_kitchen_send", "order_attributes", "order_product_option_values",
            "product", "kitchen_printers", "label_printers" }));
    // Absent values keep their key with null rather than dropping it.
    for (const char *key : { "description", "preparation_status", "attribute_name", "primary",
             "note", "current_kitchen_display_id", "created_at", "updated_at", "product" }) {
        EXPECT_TRUE(product[key].is_null()) << key;
    }
    // No printer list is written as an empty list and reads back as one.
    EXPECT_EQ(product["kitchen_printers"], Json::array());
    EXPECT_EQ(product["label_printers"], Json::array());

    const CartItem back = readCartLine(written);
    EXPECT_FALSE(back.deal);
    EXPECT_FALSE(back.orderProducts[0].product);
    // An empty optional does not equal an empty list, so this passes only if the reader really set
    // a list.
    EXPECT_EQ(back.orderProducts[0].kitchenPrinters, QList<KitchenPrinter>());
    EXPECT_EQ(back.orderProducts[0].labelPrinters, QList<LabelPrinter>());
}

TEST(FlatCartLine, WritesDateTimesInTheZoneKindTheyHold)
{
    OrderProduct product = sampleOrderProduct();
    // The 7 ms must come out padded as .007, and the UTC kind as a trailing Z.
    product.createdAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 7), Qt::UTC);
    // Local time is written as its wall-clock reading without a suffix, so the expected text holds
    // in any machine time zone. Milliseconds appear even when zero.
    product.updatedAt = QDateTime(QDate(2024, 5, 1), QTime(11, 30), Qt::LocalTime);
    const Json written = product.toInlineJson();
    EXPECT_EQ(written["created_at"], "2024-05-01T10:00:00.007Z");
    EXPECT_EQ(written["updated_at"], "2024-05-01T11:30:00.000");
}

TEST(FlatCartLine, ReadsLenientValuesFromElsewhere)
{
    const std::string p = kFlatOrderProduct;
    // Text that spells a number is accepted as a price; "cheap" in the failure table is not.
    const CartItem priceText = readCartLine(sampleWithChange({ "", "/price", R"("4.50")" }));
    EXPECT_DOUBLE_EQ(priceText.price, 4.5);

    // The pointer from c_str() belongs to a temporary string that lives until the end of this full
    // expression, which is long enough for the change and the read.
    const CartItem productIdText
        = readCartLine(sampleWithChange({ "", (p + "/product_id").c_str(), R"("12")" }));
    EXPECT_EQ(productIdText.orderProducts[0].productId, 12);

    // An order product's quantity drops the fraction: 2.7 becomes 2, where rounding would give 3.
    // The cart line's own quantity throws on a real number instead.
    const CartItem realQuantity
        = readCartLine(sampleWithChange({ "", (p + "/quantity").c_str(), "2.7" }));
    EXPECT_EQ(realQuantity.orderProducts[0].quantity, 2);

    // A status the reader does not know becomes no status and does not fail the line.
    const CartItem unknownStatus = readCartLine(
        sampleWithChange({ "", (p + "/preparation_status").c_str(), R"("melted")" }));
    EXPECT_FALSE(unknownStatus.orderProducts[0].preparationStatus);

    // A missing label printer list reads as none, while a missing kitchen printer list is an
    // error.
    const CartItem noLabelPrinters
        = readCartLine(sampleWithChange({ "", (p + "/label_printers").c_str(), nullptr }));
    EXPECT_FALSE(noLabelPrinters.orderProducts[0].labelPrinters);

    const CartItem noAttributeValues = readCartLine(sampleWithChange(
        { "", (p + "/order_attributes/0/order_product_option_values").c_str(), nullptr }));
    EXPECT_TRUE(
        noAttributeValues.orderProducts[0].orderAttributes[0].orderProductOptionValues.isEmpty());
}

class FlatCartLineFailure : public testing::TestWithParam<CartLineCase>
{
};

TEST_P(FlatCartLineFailure, FailsTheWholeLine)
{
    // A bad value deep in the tree, such as the category's missing friendly_id, must fail the line
    // rather than quietly leave that part out.
    const Json json = sampleWithChange(GetParam());
    EXPECT_THROW(readCartLine(json), JsonReadError);
}

// nullptr removes a key while "null" stores a JSON null, so the two kitchen printer rows test
// different inputs. The "2.0" row shows that the reader goes by the kind of number, not by whether
// it is whole.
INSTANTIATE_TEST_SUITE_P(Cases, FlatCartLineFailure,
    testing::Values(CartLineCase { "RealQuantity", "/quantity", "2.0" },
        CartLineCase { "TextQuantity", "/quantity", R"("2")" },
        CartLineCase { "NoOrderProducts", "/orderProducts", nullptr },
        CartLineCase { "OrderProductNotObject", "/orderProducts/0", "7" },
        CartLineCase { "PriceNotNumber", "/price", R"("cheap")" },
        CartLineCase { "NoId", "/id", nullptr }, CartLineCase { "DealNotObject", "/deal", "[]" },
        CartLineCase { "NoKitchenPrinters", "/orderProducts/0/kitchen_printers", nullptr },
        CartLineCase { "NullKitchenPrinters", "/orderProducts/0/kitchen_printers", "null" },
        CartLineCase { "NoOrderProductPrice", "/orderProducts/0/price_total", nullptr },
        CartLineCase { "AttributeWithoutDescription",
            "/orderProducts/0/order_attributes/0/description", nullptr },
        CartLineCase {
            "OptionValueWithoutId", "/orderProducts/0/order_product_option_values/0/id", nullptr },
        CartLineCase { "ProductWithoutName", "/orderProducts/0/product/name", nullptr },
        CartLineCase {
            "ProductOptionValuesNotBool", "/orderProducts/0/product/option_values", R"("yes")" },
        CartLineCase { "CategoryWithoutFriendlyId", "/orderProducts/0/product/category/friendly_id",
            nullptr }),
    testing_support::rowName);

TEST(FlatCartLine, PrinterOfTheWrongTypeFailsWithInvalidType)
{
    Json json = sampleCartLine().toInlineJson();
    json["orderProducts"][0]["kitchen_printers"][0]["type"] = "label_printer";
    try {
        readCartLine(json);
        // Reached only if the read returned normally; an exception of another type escapes the
        // catch and GoogleTest reports it as a failure.
        FAIL() << "read a label printer as a kitchen printer";
    } catch (const InvalidTypeError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid type"));
    }
}

TEST(FlatCartLine, QuantityFailureNamesTheKey)
{
    // Same change as the RealQuantity row, but here the narrower error type and its message are
    // checked.
    try {
        readCartLine(sampleWithChange({ "", "/quantity", "2.0" }));
        FAIL() << "read 2.0 as a quantity";
    } catch (const JsonTypeError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("quantity"))) << error.what();
    }
}
