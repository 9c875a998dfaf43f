/*
 * Checks the customer display's payload as a value, without a window: how it is read from JSON,
 * what it writes, what counts as equal and how a thanks payload follows from a payment. A table
 * drives the reading rules, each row editing a default payload into the expected one or leaving
 * the edit empty to demand a failure. The remaining tests start from an idle payload built from
 * the config or from one busy payment payload, and compare copies with it. Equality skips the
 * colour and the contents of products, so those are checked through the field itself or the
 * written bytes.
 */
#include "display_lines.h"

#include "config/app_config.h"
#include "peripheral/customer_display_payload.h"
#include "server/json/json_errors.h"

#include "display_config.h"
#include "row_name.h"

#include <gtest/gtest.h>

#include <QSet>

using display_test::dealLine;
using display_test::plainLine;

namespace {

// One row of the reading table. The JSON names just the keys under test, so the other fields must
// come out at their defaults.
struct ReadCase
{
    const char *name;
    const char *json;
    // Applied to the default payload to give the expected one; none: the read fails.
    std::function<void(CustomerDisplayPayload &)> expect;
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class PayloadRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P(PayloadRead, ReadsLenientlyAndChecksKinds)
{
    const ReadCase &c = GetParam();
    // An empty std::function tests as false, which is how the rows written with {} ask for a
    // JsonReadError.
    if (!c.expect) {
        EXPECT_THROW(CustomerDisplayPayload::fromBytes(c.json), JsonReadError);
        return;
    }
    CustomerDisplayPayload expected;
    c.expect(expected);
    const CustomerDisplayPayload read = CustomerDisplayPayload::fromBytes(c.json);
    EXPECT_EQ(read, expected);
    // The colour takes no part in operator==, so a wrong one would pass the check above. Comparing
    // the written bytes as well covers what else equality skips.
    EXPECT_EQ(read.primaryColorValue, expected.primaryColorValue);
    EXPECT_EQ(read.toBytes(), expected.toBytes());
}

// Reading is lenient about unknown names, nulls and integers in place of reals, but strict about
// the wrong kind of value. In the colour row 4279139430.9 loses its fraction, and 4279139430 is
// 0xFF0E7C66.
INSTANTIATE_TEST_SUITE_P(Table, PayloadRead,
    testing::Values(ReadCase { "empty map is the constant idle", "{}", [](auto &) {} },
        ReadCase { "unknown mode reads as idle", R"({"mode": "party", "total": 3})",
            [](auto &p) { p.total = 3; } },
        ReadCase { "unknown payment step reads as awaiting tap",
            R"({"mode": "payment", "payment": "wobbling"})",
            [](auto &p) {
                // The mode is valid here and stays payment; the unknown step alone falls back, and
                // to a set value rather than to none.
                p.mode = DisplayMode::payment;
                p.payment = PaymentSubstate::awaitingTap;
            } },
        ReadCase { "integers where reals belong", R"({"subtotal": 4, "amountDue": 2})",
            [](auto &p) {
                p.subtotal = 4;
                p.amountDue = 2;
            } },
        ReadCase { "a real colour is cut toward zero", R"({"primaryColorValue": 4279139430.9})",
            [](auto &p) { p.primaryColorValue = 0xFF0E7C66u; } },
        ReadCase {
            "nulls count as missing", R"({"storeName": null, "payment": null})", [](auto &) {} },
        ReadCase { "subtotal as text fails", R"({"subtotal": "x"})", {} },
        ReadCase { "store name as number fails", R"({"storeName": 7})", {} },
        ReadCase { "order number as real fails", R"({"completedOrderNumber": 7.5})", {} },
        ReadCase { "colour as text fails", R"({"primaryColorValue": "red"})", {} },
        ReadCase { "cart line that is not a map fails", R"({"cartItems": [3]})", {} },
        ReadCase { "cart line without quantity fails",
            R"({"cartItems": [{"id": "a", "name": "b", "price": 1, "orderProducts": []}]})", {} },
        ReadCase { "a list is no payload", "[]", {} }),
    testing_support::rowName);

// A declined payment with the optional fields filled in, except the completed order number. The
// subtotal of 20.80 less the discount of 2 gives the total of 18.80, while 10 is due, so a mix-up
// of total and amount due would show.
CustomerDisplayPayload busyCart()
{
    CustomerDisplayPayload p;
    p.mode = DisplayMode::payment;
    p.cartItems = { dealLine(), plainLine("l-2", "Cola", 1.8, 3) };
    p.subtotal = 20.8;
    p.discount = 2;
    p.total = 18.8;
    p.amountDue = 10;
    p.payment = PaymentSubstate::declined;
    p.errorMessage = QStringLiteral("Card expired");
    p.storeName = QStringLiteral("High St");
    p.idleImageUrls = { QStringLiteral("https://img.example/a.png") };
    p.primaryColorValue = 0xFF112233u;
    return p;
}

class PayloadIdle : public display_test::DisplayConfigTest
{
};

TEST_F(PayloadIdle, JsonLeavesOutWhatIsUnsetAndReadsBackEqual)
{
    config->setIdleImageUrls({ QStringLiteral("https://img.example/1.jpg") });
    const CustomerDisplayPayload bare = CustomerDisplayPayload::buildIdle(*config);
    const Json json = bare.toJson();
    // Unset optionals must be missing as keys, not written as null.
    for (const char *key : { "amountDue", "payment", "errorMessage", "completedOrderNumber",
             "primaryColorValue", "storeName" }) {
        EXPECT_FALSE(json.contains(key)) << key;
    }
    EXPECT_EQ(json["currencySymbol"], "\u00a3");
    EXPECT_EQ(CustomerDisplayPayload::fromBytes(bare.toBytes()), bare);

    // The same config now has a name and a colour, so both keys appear in the next payload built
    // from it.
    config->setStoreName(QStringLiteral("High St"));
    config->setPrimaryColorValue(0xFF336699u);
    const CustomerDisplayPayload named = CustomerDisplayPayload::buildIdle(*config);
    EXPECT_EQ(named.toJson()["storeName"], "High St");
    EXPECT_EQ(named.toJson()["primaryColorValue"], 0xFF336699u);
    const CustomerDisplayPayload back = CustomerDisplayPayload::fromBytes(named.toBytes());
    EXPECT_EQ(back, named);
    EXPECT_EQ(back.primaryColorValue, 0xFF336699u);
}

TEST(Payload, FullPayloadKeepsKeyOrderAndRoundTrips)
{
    const CustomerDisplayPayload p = busyCart();
    const Json json = p.toJson();
    // The keys are gathered in the order the object yields them, so the comparison fixes their
    // order as well as their presence. completedOrderNumber is not among them because busyCart()
    // leaves it unset.
    std::vector<std::string> keys;
    for (const auto &item : json.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys,
        (std::vector<std::string> { "mode", "cartItems", "subtotal", "tax", "discount",
            "serviceCharge", "total", "amountDue", "payment", "errorMessage", "idleImageUrls",
            "idleIntervalSeconds", "storeName", "currencySymbol", "primaryColorValue" }));
    const CustomerDisplayPayload back = CustomerDisplayPayload::fromBytes(p.toBytes());
    EXPECT_EQ(back, p);
    EXPECT_EQ(back.toBytes(), p.toBytes());
    // These two stop the test before the indexing below could reach past the list or an absent
    // deal.
    ASSERT_EQ(back.cartItems.size(), 2);
    ASSERT_TRUE(back.cartItems[0].deal);
    // Equality ignores options, so their survival is checked here; the count of 3 includes Onion,
    // whose quantity is 0.
    EXPECT_EQ(back.cartItems[0].orderProducts[0].orderProductOptionValues.size(), 3);
}

TEST(Payload, EqualityIgnoresColourAndLineContentsButNotLineFields)
{
    const CustomerDisplayPayload base = busyCart();
    // The set finds the recoloured copy only if its hash agrees too, so qHash must leave out the
    // colour just as operator== does.
    QSet<CustomerDisplayPayload> seen { base };

    CustomerDisplayPayload recoloured = base;
    recoloured.primaryColorValue = 0xFFABCDEFu;
    EXPECT_EQ(recoloured, base);
    EXPECT_TRUE(seen.contains(recoloured));

    // A product's options and the deal are not compared: the line's own fields are.
    CustomerDisplayPayload optionsOnly = base;
    optionsOnly.cartItems[0].orderProducts[0].orderProductOptionValues.clear();
    EXPECT_EQ(optionsOnly, base);
    EXPECT_EQ(qHash(optionsOnly), qHash(base));

    // Each change is applied to a fresh copy of the base, so one field alone has to make the
    // payloads differ. The error message becomes an empty string and not an unset one, and that
    // must differ from "Card expired".
    const std::vector<std::function<void(CustomerDisplayPayload &)>> changes {
        [](auto &p) { p.cartItems[1].quantity = 4; },
        [](auto &p) { p.cartItems[1].price = 1.9; },
        [](auto &p) { p.cartItems[0].orderProducts.removeLast(); },
        [](auto &p) { p.amountDue.reset(); },
        [](auto &p) { p.errorMessage = QString(); },
        [](auto &p) { p.storeName.reset(); },
        [](auto &p) { p.idleImageUrls.append(QStringLiteral("https://img.example/b.png")); },
        [](auto &p) { p.currencySymbol = QStringLiteral("$"); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        CustomerDisplayPayload changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }
}

TEST(Payload, ThanksAfterADeclineKeepsTheCartAndDropsTheError)
{
    const CustomerDisplayPayload declined = busyCart();
    // thanks() gives back a new payload and leaves the declined one as it was, so the two can be
    // compared below: 412 becomes the order number while the total of 18.80 and the 10 due carry
    // over.
    const CustomerDisplayPayload thanks = declined.thanks(412);
    EXPECT_EQ(thanks.mode, DisplayMode::thanks);
    EXPECT_EQ(thanks.payment, PaymentSubstate::approved);
    EXPECT_EQ(thanks.completedOrderNumber, 412);
    EXPECT_FALSE(thanks.errorMessage);
    EXPECT_FALSE(thanks.toJson().contains("errorMessage"));
    EXPECT_EQ(thanks.cartItems.size(), 2);
    EXPECT_EQ(thanks.total, declined.total);
    EXPECT_EQ(thanks.amountDue, declined.amountDue);
}

} // namespace
