/*
 * Checks how a page of orders is decoded into Order and its nested records, and the values an
 * Order derives from its fields. The fixture JSON, edited or not, becomes a ServerDocument, and
 * readPage turns its resources into orders while counting those that fail. Some tests inspect the
 * unedited page; the table-driven ones edit it, then expect either a kept order with its unknown
 * codes listed or a skipped order with its neighbours intact. Tests of derived values fill in an
 * Order directly, and the small-part tests parse short literals.
 */
#include "order_fixtures.h"
#include "server/dto/order.h"
#include "server/dto/user.h"
#include "server/json/parsed_json.h"

#include "row_name.h"

#include <gtest/gtest.h>

using namespace order_fixtures;

namespace {

// Builds a moment in May 2024, the month of the fixture's times: utc(1, 10, 5) is 2024-05-01 10:05
// UTC. QDateTime equality compares instants, so a time sent with another offset can still match.
QDateTime utc(int day, int hour, int minute)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute), Qt::UTC);
}

// The page as the order list reads it: every order with the page's links; one that fails is
// left out and counted.
struct Page
{
    QList<Order> orders;
    int skipped = 0;
};

Page readPage(const Json &json)
{
    const ServerDocument doc = toDocument(json);
    Page page;
    // The second callback drops the exception and adds one to the count, so a failing order does
    // not end the page. Both callbacks borrow locals of this function and must not be kept after
    // it returns.
    page.orders = readResourceList(
        doc,
        [&](const Resource &r, const Included &inc) {
            return Order::fromJson(r, inc, doc.links());
        },
        [&](const Resource &, std::exception_ptr) { ++page.skipped; });
    return page;
}

// Googletest makes a new fixture object for each test, so every test reads the page afresh. A
// failed ASSERT in SetUp keeps the test body from running, which is why the bodies can use orders
// 0 to 2 without checking the count again.
class OrderPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page = readPage(fixtureJson("order_page.json"));
        ASSERT_EQ(page.orders.size(), 3);
        ASSERT_EQ(page.skipped, 0);
    }
    // The index must be 0 to 2. The reference points into page and is valid as long as the fixture
    // object.
    const Order &order(int i) const { return page.orders.at(i); }

    Page page;
};

TEST_F(OrderPageTest, AttributesOfAFullOrder)
{
    const Order &o = order(0);
    EXPECT_EQ(o.id, QStringLiteral("101"));
    EXPECT_EQ(o.orderId, 5001);
    EXPECT_EQ(o.orderType, OrderType::delivery);
    EXPECT_EQ(o.notes, QStringLiteral("Ring twice"));
    EXPECT_EQ(o.isWeborder, true);
    EXPECT_EQ(o.orderStatus, OrderStatus::inKitchen);
    EXPECT_EQ(o.dueAsap, true);
    EXPECT_EQ(o.paymentStatus, PaymentStatus::paid);
    EXPECT_EQ(o.remoteSystemId, QStringLiteral("RS-9"));
    EXPECT_EQ(o.remoteDisplayId, QStringLiteral("#A12"));
    EXPECT_EQ(o.deliveryGroupId, 77);
    EXPECT_EQ(o.createdAt, utc(1, 10, 0));
    EXPECT_EQ(o.kitchenSendTime, utc(1, 10, 5));
    EXPECT_EQ(o.dueTime, utc(1, 10, 0)); // +01:00 read as the same instant in UTC
    EXPECT_EQ(o.boostedAt, std::nullopt);
    EXPECT_EQ(o.kitchenSentAt, utc(1, 10, 6));
    EXPECT_EQ(o.amendedAt, utc(1, 10, 20));
    EXPECT_EQ(o.completedAt, std::nullopt);
    EXPECT_EQ(o.amendmentCount, 2); // sent as the text "2"
    // The padding is kept in the field; brandLabel() is what trims it.
    EXPECT_EQ(o.virtualBrandName, QStringLiteral("  Pizza Palace "));
    EXPECT_FALSE(o.virtualBrandDefault);
    // 1.25 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(o.orderTax, 1.25);
    EXPECT_DOUBLE_EQ(o.discountTotal, 2.0);
    EXPECT_DOUBLE_EQ(o.discount, 2.0);
    EXPECT_DOUBLE_EQ(o.subTotal, 21.5);
    EXPECT_DOUBLE_EQ(o.total, 24.5);
    EXPECT_EQ(o.paymentDue, 0.0);
    ASSERT_TRUE(o.unregisteredCustomer);
    EXPECT_EQ(o.unregisteredCustomer->firstName, QStringLiteral("Walk"));

    // These two entries come from "order_status_details", apart from the order's own
    // "order_status" attribute, so each can be present or unknown independently of it.
    ASSERT_TRUE(o.currentStatus);
    EXPECT_EQ(o.currentStatus->status, OrderStatus::inKitchen);
    EXPECT_EQ(o.currentStatus->buttonName, QStringLiteral("Cooking"));
    ASSERT_TRUE(o.nextStatus);
    EXPECT_EQ(o.nextStatus->status, OrderStatus::onTheWay);
    EXPECT_EQ(dumpJson(o.nextStatus->toJson()),
        QByteArray(
            R"({"status":"ontheway","status_name":"On the way","button_name":"Send driver"})"));

    // The count is asserted first because the lines below index into the list. An absent note or
    // time is still written out, as null, and a time is written in UTC with milliseconds.
    ASSERT_EQ(o.removedItems.size(), 2);
    EXPECT_EQ(dumpJson(o.removedItems[0].toJson()),
        QByteArray(R"({"description":"Garlic bread","quantity":3,"note":"burnt",)"
                   R"("removed_at":"2024-05-01T10:21:00.000Z"})"));
    EXPECT_EQ(dumpJson(o.removedItems[1].toJson()),
        QByteArray(R"({"description":"","quantity":1,"note":null,"removed_at":null})"));

    // Every order of a page carries the next page's link.
    for (const Order &each : page.orders) {
        EXPECT_EQ(each.next, QStringLiteral("https://api.example/api/v3/orders?page=2"));
    }
}

TEST_F(OrderPageTest, ToOneRelationships)
{
    const Order &o = order(0);
    ASSERT_TRUE(o.store);
    EXPECT_EQ(o.store->name, QStringLiteral("High Street"));
    ASSERT_TRUE(o.orderSource);
    EXPECT_EQ(o.orderSource->code, QStringLiteral("web"));
    // Included records are resolved through more than one level: order to source to setting here,
    // and order to delivery group to driver below.
    ASSERT_TRUE(o.orderSource->orderSourceSetting);
    EXPECT_TRUE(o.orderSource->orderSourceSetting->isDefault);
    ASSERT_TRUE(o.deliveryGroup);
    ASSERT_TRUE(o.deliveryGroup->driver);
    EXPECT_EQ(o.deliveryGroup->driver->name, QStringLiteral("Dan Driver"));
    ASSERT_TRUE(o.customer);
    EXPECT_EQ(o.customer->firstName, QStringLiteral("Ada"));
    ASSERT_TRUE(o.address);
    EXPECT_EQ(o.address->lat, 51.0); // the integer 51 where a decimal is read
    EXPECT_EQ(o.table, std::nullopt); // "data": null

    // Shared included records are read for every order that names them.
    EXPECT_EQ(order(1).store->id, QStringLiteral("12"));
    // Orders 0 and 2 name the same customer, so an edit to that record reaches both of them.
    EXPECT_EQ(order(2).customer->id, QStringLiteral("c-1"));
    // References with no included resource give none; "data" given a table gives it.
    EXPECT_EQ(order(1).customer, std::nullopt);
    EXPECT_EQ(order(1).address, std::nullopt);
    ASSERT_TRUE(order(1).table);
    EXPECT_EQ(order(1).table->name, QStringLiteral("T4"));
}

TEST_F(OrderPageTest, ToManyRelationshipsDistinguishNoneFromEmpty)
{
    const Order &o = order(0);
    // Each list skips its reference that is not included.
    ASSERT_TRUE(o.cartItems);
    // The size counts the lines that could be resolved, not the references sent.
    EXPECT_EQ(o.cartItems->size(), 2);
    ASSERT_TRUE(o.discounts);
    ASSERT_EQ(o.discounts->size(), 1);
    ASSERT_TRUE(o.orderPayments);
    ASSERT_EQ(o.orderPayments->size(), 1);
    EXPECT_EQ(o.orderPayments->at(0).cardDescription(), QStringLiteral("Visa ****4242"));
    EXPECT_TRUE(o.orderPayments->at(0).isCard());

    ASSERT_TRUE(o.charges);
    ASSERT_EQ(o.charges->size(), 2);
    // Charges keep the order of their references, so delivery stays at 0 and service at 1. The
    // unknown-code tests below rely on these positions.
    EXPECT_EQ(o.charges->at(0).chargeType, ChargeType::delivery);
    EXPECT_DOUBLE_EQ(o.charges->at(0).amount, 2.5);
    EXPECT_EQ(o.charges->at(1).chargeType, ChargeType::service);

    const Discount &d = o.discounts->at(0);
    EXPECT_EQ(d.pricingType, QStringLiteral("percentage_off"));
    EXPECT_EQ(d.pricingValue, 10.0);
    EXPECT_DOUBLE_EQ(d.amount, 2.5);
    EXPECT_EQ(d.coupon, std::nullopt);

    // "cart_items": {"data": []} is an empty list; no "discounts" key is no list at all.
    ASSERT_TRUE(order(1).cartItems);
    EXPECT_TRUE(order(1).cartItems->isEmpty());
    // Code that uses these lists must test for a value before reading the size: an absent list and
    // an empty one are different answers.
    EXPECT_EQ(order(1).discounts.has_value(), false);
    EXPECT_EQ(order(1).charges.has_value(), false);
    EXPECT_EQ(order(1).orderPayments.has_value(), false);
}

TEST_F(OrderPageTest, LinesWithProductsOptionsAndDeals)
{
    // The reference stays valid because the order belongs to the fixture's page, which outlives
    // the test body.
    const CartItem &line = order(0).cartItems->at(0);
    EXPECT_EQ(line.id, QStringLiteral("ci-1"));
    EXPECT_EQ(line.quantity, 2);
    EXPECT_DOUBLE_EQ(line.price, 19.0);
    EXPECT_EQ(line.deal.has_value(), false);
    ASSERT_EQ(line.orderProducts.size(), 1);

    const OrderProduct &p = line.orderProducts[0];
    EXPECT_EQ(p.productId, 101);
    EXPECT_DOUBLE_EQ(p.priceTotal, 19.0);
    EXPECT_EQ(p.preparationStatus, PreparationStatus::preparing);
    EXPECT_EQ(p.attributeName, QStringLiteral("Large"));
    EXPECT_EQ(p.primary, true);
    EXPECT_EQ(p.note, QStringLiteral("extra crispy"));
    EXPECT_EQ(p.currentKitchenDisplayId, 3);
    EXPECT_EQ(p.createdAt, utc(1, 10, 0));
    EXPECT_TRUE(p.addedAfterKitchenSend);
    ASSERT_TRUE(p.product);
    ASSERT_TRUE(p.product->category);
    EXPECT_EQ(p.product->category->name, QStringLiteral("Pizzas"));
    ASSERT_TRUE(p.kitchenPrinters);
    ASSERT_EQ(p.kitchenPrinters->size(), 1); // the one not included is skipped
    EXPECT_EQ(p.kitchenPrinters->at(0).name, QStringLiteral("Pizza oven"));
    // No label printer list at all, in contrast to the kitchen list above, which exists but is
    // shorter than its references.
    EXPECT_EQ(p.labelPrinters.has_value(), false);

    ASSERT_EQ(p.orderProductOptionValues.size(), 1);
    EXPECT_EQ(p.orderProductOptionValues[0].name, QStringLiteral("Olives"));
    EXPECT_EQ(p.orderProductOptionValues[0].productOptionValueId, 42); // sent as "42"
    // Option values can hang directly on the product, as above, or on one of its attributes, as
    // below. The two lists are read separately.
    ASSERT_EQ(p.orderAttributes.size(), 1);
    const OrderAttribute &a = p.orderAttributes[0];
    EXPECT_EQ(a.description, QStringLiteral("Large"));
    EXPECT_EQ(a.productAttributeId, 55);
    EXPECT_DOUBLE_EQ(a.price, 2.0);
    ASSERT_EQ(a.orderProductOptionValues.size(), 1); // "ov-missing" is left out here
    EXPECT_EQ(a.orderProductOptionValues[0].quantity, 2);
    EXPECT_DOUBLE_EQ(a.orderProductOptionValues[0].priceSubtotal, 1.0);

    const CartItem &deal = order(0).cartItems->at(1);
    ASSERT_TRUE(deal.deal);
    EXPECT_EQ(deal.deal->name, QStringLiteral("Meal deal"));
    EXPECT_DOUBLE_EQ(deal.price, 5.5); // " 5.50 "
    // An unknown preparation status becomes none, and it is not reported either: the "known_codes"
    // row below reads this same order and expects an empty list of unknown codes.
    EXPECT_EQ(deal.orderProducts[0].preparationStatus, std::nullopt); // "cooking"
    EXPECT_EQ(deal.orderProducts[0].kitchenPrinters.has_value(), false); // "data": null

    // A deal referenced but not included is a bare deal; a product relationship without data
    // gives no product.
    const CartItem &bare = order(2).cartItems->at(0);
    EXPECT_EQ(bare.name, QString());
    // A missing deal record still leaves a deal on the line, so the line can be told apart from
    // one without a deal. The id comes from the reference, and the other fields take their empty
    // values.
    ASSERT_TRUE(bare.deal);
    EXPECT_EQ(bare.deal->id, QStringLiteral("d-missing"));
    EXPECT_EQ(bare.deal->name, QString());
    EXPECT_EQ(bare.deal->description, QString());
    EXPECT_EQ(bare.deal->code, std::nullopt);
    EXPECT_EQ(bare.orderProducts[0].product.has_value(), false);
}

TEST_F(OrderPageTest, CodesAndDefaults)
{
    const Order &o = order(1);
    EXPECT_EQ(o.orderId, -1);
    EXPECT_EQ(o.amendmentCount, 0);
    // The order status folds this code into refunded, while the payment status has a separate
    // value for a partial refund.
    EXPECT_EQ(o.orderStatus, OrderStatus::refunded); // "partiallyrefunded"
    EXPECT_EQ(o.paymentStatus, PaymentStatus::partiallyRefunded);
    EXPECT_EQ(o.orderTax, 0.0); // the integer 0 where a decimal is read
    EXPECT_TRUE(o.virtualBrandDefault);
    EXPECT_EQ(o.createdAt.timeSpec(), Qt::LocalTime); // no zone: wall-clock time
    // Comparing the time of day, not an instant, lets the check hold whatever zone the test
    // machine is in.
    EXPECT_EQ(o.createdAt.time(), QTime(12, 0));
    EXPECT_DOUBLE_EQ(o.total, 9.5);
    EXPECT_TRUE(o.removedItems.isEmpty());
    // "PAID": exact codes only; the code is kept as sent.
    EXPECT_EQ(knownValue(order(2).paymentStatus), std::nullopt);
    // Each entry pairs the attribute's key with the code, so a report can tell which field it came
    // from.
    EXPECT_EQ(order(2).unknownCodes,
        QList<UnknownCode>({ { QStringLiteral("payment_status"), QStringLiteral("PAID") } }));
}

// ---- derived values ----------------------------------------------------------------------------

std::optional<QString> text(const char *t)
{
    // A null pointer means the field is absent, while "" gives a present but empty string. The
    // tables below use this difference.
    return t ? std::optional(QString::fromUtf8(t)) : std::optional<QString>();
}

struct ContactCase
{
    const char *name;
    bool customer; // the order has a customer (with these fields)
    const char *first;
    const char *last;
    const char *mobile;
    const char *other;
    bool contact; // the order has an unregistered contact (with the same fields)
    const char *contactName;
    const char *contactPhone;
};

// The presence of a customer decides the source: its contact details are used even when blank, and
// the unregistered contact counts when there is no customer. Names are joined with a space and
// trimmed, so "Ada" with no last name gives "Ada". For a customer the phone is the mobile, or
// "other" when the mobile is missing or blank.
TEST(OrderDerivedTest, ContactNameAndPhone)
{
    // In the blank mobile row, "   " is passed over and " 07700 900456 " is trimmed to "07700
    // 900456". In the next row the fallback itself is blank, and the answer is "" with no further
    // search.
    const ContactCase cases[] = {
        { "customer with both names", true, "Ada", "Lovelace", "07700", nullptr, false,
            "Ada Lovelace", "07700" },
        { "first name only", true, "Ada", nullptr, nullptr, nullptr, false, "Ada", "" },
        { "customer wins even without names", true, nullptr, nullptr, nullptr, nullptr, true, "",
            "" },
        { "blank mobile falls back to other", true, "A", "B", "   ", " 07700 900456 ", false, "A B",
            "07700 900456" },
        { "blank other is still the answer", true, "A", "B", nullptr, "  ", false, "A B", "" },
        { "no customer, contact", false, " Sam ", nullptr, " 07700 900123 ", "ignored", true, "Sam",
            "07700 900123" },
        { "no customer, contact without mobile", false, nullptr, "Lee", nullptr, nullptr, true,
            "Lee", "" },
        { "nobody", false, "x", "y", "z", nullptr, false, "", "" },
    };
    for (const ContactCase &c : cases) {
        Order o;
        if (c.customer) {
            Customer customer;
            customer.firstName = text(c.first);
            customer.lastName = text(c.last);
            customer.mobile = text(c.mobile);
            customer.other = text(c.other);
            // Set on every customer, so a fallback to the home number would show up in the rows
            // that expect an empty phone.
            customer.home = QStringLiteral("0113 never used");
            o.customer = customer;
        } else if (c.contact) {
            // A contact has no second number, so the "ignored" text in that row's other column is
            // not passed on at all.
            o.unregisteredCustomer = OrderContact { text(c.first), text(c.last), text(c.mobile) };
        }
        // With both flags set, the branch above has filled in the customer alone. The contact gets
        // different values here, so that "Walk In" or "000" in the result would show it had been
        // preferred.
        if (c.customer && c.contact) {
            o.unregisteredCustomer = OrderContact { text("Walk"), text("In"), text("000") };
        }
        // The row's name is added to the message because all rows run inside one test.
        EXPECT_EQ(o.contactName(), QString::fromUtf8(c.contactName)) << c.name;
        EXPECT_EQ(o.contactPhone(), QString::fromUtf8(c.contactPhone)) << c.name;
    }
}

// A null label means brandLabel() must give none, which is different from an empty text.
struct BrandCase
{
    bool isDefault;
    const char *name;
    const char *label;
};

TEST(OrderDerivedTest, BrandLabel)
{
    // The default flag suppresses the label even when a name is present. Otherwise the name is
    // trimmed, and a name of spaces counts as no name: "   " gives none, not "".
    const BrandCase cases[] = {
        { true, "Pizza Palace", nullptr },
        { false, "  Pizza Palace ", "Pizza Palace" },
        { false, "   ", nullptr },
        { false, nullptr, nullptr },
    };
    for (const BrandCase &c : cases) {
        Order o;
        o.virtualBrandDefault = c.isDefault;
        o.virtualBrandName = text(c.name);
        // A null char pointer must not be streamed as text, so the row without a name prints "-"
        // instead.
        EXPECT_EQ(o.brandLabel(), text(c.label)) << (c.name ? c.name : "-");
    }
}

// ---- small parts -------------------------------------------------------------------------------

TEST(OrderPartsTest, RemovedItemsAndContactsAreLenientWhereTheServerIsLoose)
{
    // The parsed document lives until the item has been built, so the item must hold its own
    // values.
    const auto removed = [](const char *json) {
        const ParsedJson parsed = ParsedJson::parse(QByteArray(json));
        return RemovedItem::fromJson(parsed.root());
    };
    // A fraction is cut, not rounded: 2.7 gives 2. Numeric text is accepted, and text that is no
    // number falls back to 1.
    EXPECT_EQ(removed(R"({"quantity": 2.7})").quantity, 2);
    EXPECT_EQ(removed(R"({"quantity": "3"})").quantity, 3);
    EXPECT_EQ(removed(R"({"quantity": "lots", "removed_at": "not a time"})").quantity, 1);
    // An unreadable time is dropped here, whereas an unreadable "created_at" fails the whole
    // order.
    EXPECT_EQ(removed(R"({"removed_at": "not a time"})").removedAt, std::nullopt);

    const auto contact = [](const char *json) {
        const ParsedJson parsed = ParsedJson::parse(QByteArray(json));
        return OrderContact::tryFromJson(parsed.root());
    };
    // Anything other than a JSON object gives no contact. Inside an object the fields are still
    // checked: a numeric "first_name" fails the order, as a row further down shows.
    EXPECT_EQ(contact(R"("Walk in")").has_value(), false);
    EXPECT_EQ(contact("[]").has_value(), false);
    ASSERT_TRUE(contact(R"({"mobile": "07700"})"));
    // Absent names are written as null, so the three keys are present in the output.
    EXPECT_EQ(dumpJson(contact(R"({"mobile": "07700"})")->toJson()),
        QByteArray(R"({"first_name":null,"last_name":null,"mobile":"07700"})"));
}

TEST(OrderPartsTest, StatusEntryWithAnUnknownCodeIsNoneAndItsCodeIsKept)
{
    // One unknown code removes the whole current status entry, button text included, but leaves
    // the next status and the order in place. The code is listed under "order_status", the same
    // key the order's own status uses.
    const Json document = changed(fixtureJson("order_page.json"),
        { { "/data/0/attributes/order_status_details/current_status/status", "\"being_eaten\"" } });
    const Page page = readPage(document);
    ASSERT_EQ(page.orders.size(), 3);
    EXPECT_EQ(page.orders[0].currentStatus.has_value(), false);
    EXPECT_TRUE(page.orders[0].nextStatus.has_value());
    EXPECT_EQ(page.orders[0].unknownCodes,
        QList<UnknownCode>({ { QStringLiteral("order_status"), QStringLiteral("being_eaten") } }));
}

// ---- codes we do not know ----------------------------------------------------------------------

// The first order of the page with the edits still reads, with its neighbours, and lists the
// codes it kept for the report.
struct UnknownCodeCase
{
    // The name doubles as part of a test name, where googletest accepts letters and digits, plus
    // underscores as used here.
    const char *name;
    std::vector<Change> changes;
    QList<UnknownCode> kept;
};

// Googletest finds this by argument lookup, so it has to stay in the same namespace as the type.
// Without it, a failing row would be printed as raw bytes.
void PrintTo(const UnknownCodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class UnknownCodeOrderTest : public ::testing::TestWithParam<UnknownCodeCase>
{
};

TEST_P(UnknownCodeOrderTest, KeepsTheOrderAndTheCode)
{
    const Page page = readPage(changed(fixtureJson("order_page.json"), GetParam().changes));
    // The skip count separates an order that was kept from one that was dropped and miscounted.
    EXPECT_EQ(page.skipped, 0);
    ASSERT_EQ(page.orders.size(), 3);
    EXPECT_EQ(page.orders[0].id, QStringLiteral("101"));
    EXPECT_EQ(page.orders[0].unknownCodes, GetParam().kept);
    // The second order must stay clean of codes found while reading the first, so the list may not
    // be shared between orders.
    EXPECT_TRUE(page.orders[1].unknownCodes.isEmpty());
}

UnknownCode kept(const char *key, const char *code)
{
    // The key is passed as a view that owns no characters. The rows give string literals, which
    // live for the whole program.
    return UnknownCode { QLatin1StringView(key), QString::fromUtf8(code) };
}

// Codes match exactly, so "EAT_IN" and "PAID" count as unknown. A missing charge type is not an
// unknown code and lists nothing. The lists compare in order: in the last row the order type,
// order status and payment status come first, then the status entry, then the charge. Included
// records are addressed by position, with 26 and 27 the first and second charge and 28 the
// payment, so inserting a record before them in the fixture means updating these paths.
INSTANTIATE_TEST_SUITE_P(Order, UnknownCodeOrderTest,
    ::testing::Values(UnknownCodeCase { "known_codes", {}, {} },
        UnknownCodeCase { "order_type_in_capitals",
            { { "/data/0/attributes/order_type_code", "\"EAT_IN\"" } },
            { kept("order_type_code", "EAT_IN") } },
        UnknownCodeCase { "new_order_type",
            { { "/data/0/attributes/order_type_code", "\"drive_thru\"" } },
            { kept("order_type_code", "drive_thru") } },
        UnknownCodeCase { "order_status", { { "/data/0/attributes/order_status", "\"Pending\"" } },
            { kept("order_status", "Pending") } },
        UnknownCodeCase { "payment_status", { { "/data/0/attributes/payment_status", "\"PAID\"" } },
            { kept("payment_status", "PAID") } },
        UnknownCodeCase { "charge_type", { { "/included/26/attributes/charge_type", "\"tip\"" } },
            { kept("charge_type", "tip") } },
        UnknownCodeCase {
            "charge_without_type", { { "/included/26/attributes/charge_type", nullptr } }, {} },
        UnknownCodeCase { "payment_without_change_or_tendered",
            { { "/included/28/attributes/change", nullptr },
                { "/included/28/attributes/tendered", nullptr } },
            {} },
        UnknownCodeCase { "every_code_at_once",
            { { "/data/0/attributes/order_type_code", "\"drive_thru\"" },
                { "/data/0/attributes/order_status", "\"being_eaten\"" },
                { "/data/0/attributes/payment_status", "\"comped\"" },
                { "/data/0/attributes/order_status_details/next_status/status", "\"gone\"" },
                { "/included/27/attributes/charge_type", "\"tip\"" } },
            { kept("order_type_code", "drive_thru"), kept("order_status", "being_eaten"),
                kept("payment_status", "comped"), kept("order_status", "gone"),
                kept("charge_type", "tip") } }),
    testing_support::rowName);

// A plain TEST, so it runs once and has no parameter. The rows above run under the prefixed suite
// name Order/UnknownCodeOrderTest and do not clash with it.
TEST(UnknownCodeOrderTest, FieldsKeepTheCodeAsSent)
{
    const Page page = readPage(changed(fixtureJson("order_page.json"),
        { { "/data/0/attributes/order_type_code", "\"Drive Thru\"" },
            { "/data/0/attributes/payment_status", "\"comped\"" },
            { "/included/26/attributes/charge_type", "\"tip\"" },
            { "/included/27/attributes/charge_type", nullptr } }));
    ASSERT_EQ(page.orders.size(), 3);
    const Order &o = page.orders[0];
    // An unknown type still fills the field, so having a value does not mean the type is known;
    // isKnown() or knownValue() has to be asked.
    ASSERT_TRUE(o.orderType);
    EXPECT_FALSE(o.orderType->isKnown());
    EXPECT_EQ(o.orderType->code(), QStringLiteral("Drive Thru"));
    // knownValue() gives none for an unknown code, while code() still returns the text that was
    // sent.
    EXPECT_EQ(knownValue(o.paymentStatus), std::nullopt);
    EXPECT_EQ(o.paymentStatus->code(), QStringLiteral("comped"));
    EXPECT_EQ(o.orderStatus, OrderStatus::inKitchen);
    ASSERT_TRUE(o.charges);
    ASSERT_EQ(o.charges->size(), 2);
    ASSERT_TRUE(o.charges->at(0).chargeType);
    EXPECT_EQ(o.charges->at(0).chargeType->unknownCode(), QStringLiteral("tip"));
    // The second charge has no type, so there is no code to keep and the field is none, unlike the
    // first charge's "tip".
    EXPECT_EQ(o.charges->at(1).chargeType, std::nullopt);
}

// ---- bad inputs --------------------------------------------------------------------------------

class BadOrderTest : public ::testing::TestWithParam<BadInput>
{
};

// The first order of the page with the edits must fail as the row says. Read as part of the page
// list, it is skipped and its neighbours stay.
TEST_P(BadOrderTest, FailsTheOrderNamingRecordAndKey)
{
    // The same edited document is read twice: directly, so the exception can be inspected, and
    // then as a page, where it is swallowed and counted.
    const Json document = changed(fixtureJson("order_page.json"), GetParam().changes);
    expectFailure(
        [&] {
            // Edits to included records must surface here too, so reading the order has to read
            // the records it refers to. No links are passed, as they play no part in these
            // failures.
            const ServerDocument doc = toDocument(document);
            Order::fromJson(doc.resources().at(0), doc.included());
        },
        GetParam().failure, QString::fromUtf8(GetParam().mentions));

    const Page page = readPage(document);
    EXPECT_EQ(page.skipped, 1);
    ASSERT_EQ(page.orders.size(), 2);
    // With the first order dropped, the second one moves up to index 0.
    EXPECT_EQ(page.orders[0].id, QStringLiteral("102"));
}

// A row holds its name, the edits, the kind of failure and the text it must mention. A missing
// required value or a wrong JSON type gives type; a string that cannot be read gives format. So
// "price_total" sent as the number 19.0 is a type failure, because prices are read from text,
// while the text "9,50" is a format failure because of its comma. A fault in an included record
// fails the order but names that record, as with "customer" and "user". Paths into "included" go
// by position and must follow the fixture.
INSTANTIATE_TEST_SUITE_P(Order, BadOrderTest,
    ::testing::Values(BadInput { "wrong_type", { { "/data/0/type", "\"orders\"" } },
                          Failure::invalidType, "Invalid type" },
        BadInput { "numeric_id", { { "/data/0/id", "101" } }, Failure::type, "order: \"id\"" },
        BadInput { "no_created_at", { { "/data/0/attributes/created_at", nullptr } }, Failure::type,
            "order: \"created_at\"" },
        BadInput { "created_at_not_a_date", { { "/data/0/attributes/created_at", "\"today\"" } },
            Failure::format, "order: \"created_at\"" },
        BadInput { "order_id_as_text", { { "/data/0/attributes/order_id", "\"5001\"" } },
            Failure::type, "order: \"order_id\"" },
        BadInput { "order_tax_as_text", { { "/data/0/attributes/order_tax", "\"1.25\"" } },
            Failure::type, "order: \"order_tax\"" },
        BadInput { "notes_as_number", { { "/data/0/attributes/notes", "5" } }, Failure::type,
            "order: \"notes\"" },
        BadInput { "removed_item_not_a_map", { { "/data/0/attributes/removed_items/1", "\"x\"" } },
            Failure::type, "removed_items" },
        BadInput { "status_entry_not_a_map",
            { { "/data/0/attributes/order_status_details/current_status", "\"inkitchen\"" } },
            Failure::type, "\"current_status\"" },
        BadInput { "no_attributes", { { "/data/0/attributes", nullptr } }, Failure::type,
            "order: \"attributes\"" },
        BadInput { "no_relationships", { { "/data/0/relationships", nullptr } }, Failure::type,
            "order: \"relationships\"" },
        BadInput { "cart_items_a_map",
            { { "/data/0/relationships/cart_items/data",
                R"({"type": "cart_item", "id": "ci-1"})" } },
            Failure::type, "order: \"cart_items\"" },
        BadInput { "line_price_as_number", { { "/included/9/attributes/price_total", "19.0" } },
            Failure::type, "cart_item: \"price_total\"" },
        BadInput { "product_price_not_a_number",
            { { "/included/12/attributes/price", "\"9,50\"" } }, Failure::format,
            "Invalid double: \"9,50\" (order_product: \"price\")" },
        BadInput { "payment_amount_not_a_number",
            { { "/included/28/attributes/amount", "\"abc\"" } }, Failure::format,
            "Invalid double: \"abc\" (payment: \"amount\")" },
        // The third order shares the customer: it is pointed elsewhere so only the first fails.
        BadInput { "customer_fails",
            { { "/included/7/attributes/orders", "\"14\"" },
                { "/data/2/relationships/customer/data/id", "\"c-missing\"" } },
            Failure::type, "customer: \"orders\"" },
        BadInput { "order_source_fails", { { "/included/1/attributes/code", nullptr } },
            Failure::type, "order_source: \"code\"" },
        BadInput { "driver_fails", { { "/included/4/attributes/email", "false" } }, Failure::type,
            "user: \"email\"" },
        BadInput { "group_number_as_number", { { "/included/25/attributes/group_number", "1" } },
            Failure::type, "discount: \"group_number\"" },
        BadInput { "contact_name_as_number",
            { { "/data/0/attributes/unregistered_customer/first_name", "1" } }, Failure::type,
            "\"first_name\"" }),
    testing_support::rowName);

} // namespace
