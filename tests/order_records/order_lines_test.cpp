/*
 * Checks how cart lines, their nested order products, discounts and order messages are read from
 * JSON, and which defects make a read fail. Most cases start from a valid fixture, apply one edit
 * by JSON path and then expect either a value or a failure of a given kind that mentions a given
 * field. Discounts are built from bare attributes instead. The message tests wrap the fixture's
 * first order in a channel frame and damage the wrapper.
 */
#include "order_fixtures.h"
#include "server/dto/cart_item.h"
#include "server/dto/discount.h"
#include "server/dto/order_message.h"
#include "server/json/parsed_json.h"

#include <gtest/gtest.h>

using namespace order_fixtures;

namespace {

// The page's first cart line (one product with an attribute, option values and printers) read on
// its own, with the page's included resources.
CartItem readLine(const std::vector<Change> &changes)
{
    // Each call edits a freshly loaded document, so changes do not carry over between cases. The
    // line itself sits at "/data" and everything it refers to under "/included". In a change, a
    // null pointer removes the key, while the text "null" sets it to JSON null.
    return readData<CartItem>(changed(pageDocumentOf("cart_item", "ci-1"), changes));
}

// Positions in the page fixture's "included" list.
constexpr const char *kOrderProduct = "/included/12";
// The paths go by position, so inserting a resource earlier in the fixture's list would make them
// point at something else. pageDocumentOf() appends the page's orders at the end, which leaves
// these positions intact.
constexpr const char *kAttribute = "/included/15";

// Returns a new string. Where c_str() is taken from a temporary below, the pointer stays valid
// until the enclosing full expression ends, which covers the whole readLine() call.
std::string at(const char *base, const char *rest)
{
    return std::string(base) + rest;
}

TEST(OrderLineTest, RelationshipRules)
{
    const std::string products = at(kOrderProduct, "/relationships");
    const std::string attribute = at(kAttribute, "/relationships");

    // "deal": {"data": null} reads with no deal; without the relationship the line fails.
    EXPECT_EQ(readLine({}).deal.has_value(), false);
    // expectFailure takes the read, the kind of failure and a text the failure must mention, here
    // the record and the field.
    expectFailure(
        [] {
            readLine({ { "/data/relationships/deal", nullptr } });
        },
        Failure::type, "cart_item: \"deal\"");
    // Every order product of a line must be included.
    expectFailure(
        [] {
            readLine({ { "/data/relationships/order_products/data",
                R"([{"type": "order_product", "id": "op-missing"}])" } });
        },
        Failure::type, "cart_item: \"order_products\"");
    // Removing the relationship fails in the same way as a reference that cannot be resolved.
    expectFailure(
        [] {
            readLine({ { "/data/relationships/order_products", nullptr } });
        },
        Failure::type, "cart_item: \"order_products\"");

    // An order product's option values must all be included; an attribute's may be left out.
    expectFailure(
        [&] {
            readLine({ { (products + "/order_product_option_values/data").c_str(),
                R"([{"type": "order_product_option_value", "id": "ov-missing"}])" } });
        },
        Failure::type, "order_product: \"order_product_option_values\"");
    expectFailure(
        [&] {
            readLine({ { (products + "/order_attributes").c_str(), nullptr } });
        },
        Failure::type, "order_product: \"order_attributes\"");
    // Leniency about missing attribute values covers unresolved references only; null in place of
    // the list is still an error.
    expectFailure(
        [&] {
            readLine({ { (attribute + "/order_product_option_values/data").c_str(), "null" } });
        },
        Failure::type, "order_attribute: \"order_product_option_values\"");
    // The product relationship must be there, though its data may be missing.
    expectFailure(
        [&] {
            readLine({ { (products + "/product").c_str(), nullptr } });
        },
        Failure::type, "order_product: \"product\"");
    EXPECT_EQ(readLine({ { (products + "/product/data").c_str(), "null" } })
                  .orderProducts[0]
                  .product.has_value(),
        false);

    // Printers: no relationship is no list; references none of which are included, an empty one.
    const auto printers = [&](const char *value) {
        return readLine({ { (products + "/kitchen_printers").c_str(), value } })
            .orderProducts[0]
            .kitchenPrinters;
    };
    // Callers can tell "no printer information" from "printers named but none found", so the two
    // must not be merged.
    EXPECT_EQ(printers(nullptr).has_value(), false);
    // Asserts that the list is there before the next check dereferences it.
    ASSERT_TRUE(printers(R"({"data": [{"type": "kitchen_printer", "id": "kp-missing"}]})"));
    EXPECT_TRUE(
        printers(R"({"data": [{"type": "kitchen_printer", "id": "kp-missing"}]})")->isEmpty());

    // Sides are read and dropped: one that cannot be read costs nothing, but their data must be
    // a list.
    EXPECT_NO_THROW(readLine({}));
    // A single object in place of the list is rejected, even though the sides themselves are not
    // kept.
    expectFailure(
        [&] {
            readLine({ { (products + "/sides/data").c_str(), R"({"type": "side", "id": "x"})" } });
        },
        Failure::type, "order_product: \"sides\"");
}

TEST(OrderLineTest, PricesAreDecimalTexts)
{
    const std::string price = at(kOrderProduct, "/attributes/price");
    EXPECT_DOUBLE_EQ(readLine({ { price.c_str(), "\"12.50\"" } }).orderProducts[0].price, 12.5);
    // A JSON number is the wrong type for a price even though its value would be usable.
    expectFailure(
        [&] {
            readLine({ { price.c_str(), "12.5" } });
        },
        Failure::type, "order_product: \"price\"");
    // Here the type is right but the text is not wholly a number, so the kind of failure changes
    // from type to format.
    expectFailure(
        [&] {
            readLine({ { price.c_str(), "\"12.5 GBP\"" } });
        },
        Failure::format, "order_product: \"price\"");
    expectFailure(
        [] {
            readLine({ { "/included/16/attributes/price_subtotal", nullptr } });
        },
        Failure::type, "order_product_option_value: \"price_subtotal\"");
    // Quantity follows the opposite rule to price: it must be a number, and the text "2" is
    // refused.
    expectFailure(
        [] {
            readLine({ { "/data/attributes/quantity", "\"2\"" } });
        },
        Failure::type, "cart_item: \"quantity\"");
    // A missing flag reads as false and does not fail the line.
    EXPECT_FALSE(
        readLine({ { at(kOrderProduct, "/attributes/added_after_kitchen_send").c_str(), nullptr } })
            .orderProducts[0]
            .addedAfterKitchenSend);
}

TEST(OrderLineTest, Discounts)
{
    // Serialises the resource and parses it again, so that the discount is read through ParsedJson
    // as a server document would be.
    const auto read = [](const char *attributes) {
        const Json resource = { { "id", "dc-9" }, { "type", "discount" },
            { "attributes", Json::parse(attributes) } };
        const ParsedJson parsed = ParsedJson::parse(dumpJson(resource));
        return Discount::fromJson(Resource(parsed.root()));
    };
    // With no attributes at all the read still succeeds: the type is an empty string, the amount
    // zero and the pricing value absent.
    const Discount bare = read("{}");
    EXPECT_EQ(bare.pricingType, QString());
    EXPECT_DOUBLE_EQ(bare.amount, 0.0);
    EXPECT_EQ(bare.pricingValue, std::nullopt);
    EXPECT_DOUBLE_EQ(read(R"({"amount": "2.5"})").amount, 2.5);
    // Unlike a product's price, an amount that is not a number falls back to zero instead of
    // failing.
    EXPECT_DOUBLE_EQ(read(R"({"amount": "n/a"})").amount, 0.0);
    EXPECT_EQ(read(R"({"pricing_type": "price_off", "pricing_value": 3})").pricingValue, 3.0);
    expectFailure(
        [&] { read(R"({"group_number": 4})"); }, Failure::type, "discount: \"group_number\"");
}

// ---- orders-channel frames ---------------------------------------------------------------------

Json frame()
{
    // The identifier is a string that itself contains JSON, not a nested object, which is why it
    // is written as a raw literal.
    Json page = fixtureJson("order_page.json");
    return { { "identifier", R"({"channel":"OrdersChannel"})" },
        { "message",
            { { "body", { { "data", page["data"][0] }, { "included", page["included"] } } } } } };
}

OrderMessage readFrame(const Json &json)
{
    const ParsedJson parsed = ParsedJson::parse(dumpJson(json));
    return OrderMessage::fromJson(parsed.root());
}

TEST(OrderMessageTest, CarriesTheOrderOfAnOrdersChannelFrame)
{
    const OrderMessage message = readFrame(frame());
    EXPECT_EQ(message.data.id, QStringLiteral("101"));
    ASSERT_TRUE(message.data.cartItems);
    EXPECT_EQ(message.data.cartItems->size(), 2);
    EXPECT_EQ(message.data.next, std::nullopt); // frames carry no links

    // No included resources: the order reads with its references unresolved.
    const OrderMessage bare
        = readFrame(changed(frame(), { { "/message/body/included", nullptr } }));
    // The list is present but empty, because the order names its lines and none can be resolved.
    // The customer, a single reference, is simply absent.
    ASSERT_TRUE(bare.data.cartItems);
    EXPECT_TRUE(bare.data.cartItems->isEmpty());
    EXPECT_EQ(bare.data.customer.has_value(), false);

    // The second identifier names the right channel but has a space after the colon, and it is
    // refused, so the match depends on the exact text. Each entry is JSON source, hence the outer
    // quotes and the escaped inner ones.
    for (const char *identifier : { R"("{\"channel\":\"StoreSettingsChannel\"}")",
             R"("{\"channel\": \"OrdersChannel\"}")", "null" }) {
        expectFailure(
            [&] {
                readFrame(changed(frame(), { { "/identifier", identifier } }));
            },
            Failure::invalidType, "Invalid type");
    }
    expectFailure(
        [] {
            readFrame(changed(frame(), { { "/message", nullptr } }));
        },
        Failure::invalidType, "Invalid type");
    // Once the wrapper is accepted, a body whose data is a list instead of one order fails as a
    // type error naming "data", not as an invalid frame.
    expectFailure(
        [] {
            readFrame(changed(frame(), { { "/message/body/data", "[]" } }));
        },
        Failure::type, "\"data\"");
}

} // namespace
