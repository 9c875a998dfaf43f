/*
 * Reads customers, staff, driver shifts and delivery groups from documents built on the shared
 * order page, and checks values, missing parts and failures. `pageDocumentOf` picks the main
 * record, `changed` alters it, and `readData` turns it into the type asked for. Relationships are
 * followed into the included records, so one read can run from a user through shifts and orders to
 * a delivery group. Such chains lead back to where they began, and the tests pin down where the
 * reading stops. Bad input is kept in tables that give each change its kind of failure and the
 * words to look for.
 */
#include "order_fixtures.h"
#include "server/dto/customer.h"
#include "server/dto/delivery_group.h"
#include "server/dto/driver_shift.h"
#include "server/dto/order.h"
#include "server/dto/user.h"
#include "server/json/parsed_json.h"

#include "row_name.h"

#include <gtest/gtest.h>

using namespace order_fixtures;

namespace {

// ---- customers ---------------------------------------------------------------------------------

Json customerDocument()
{
    return pageDocumentOf("customer", "c-1");
}

TEST(CustomerTest, ReadsContactConsentsFiguresAndAddresses)
{
    // Contact texts are kept as sent: the spaces around the number in `other` are not trimmed.
    const Customer c = readData<Customer>(customerDocument());
    EXPECT_EQ(c.id, QStringLiteral("c-1"));
    EXPECT_EQ(c.title, QStringLiteral("Ms"));
    EXPECT_EQ(c.companyName, std::nullopt);
    EXPECT_EQ(c.other, QStringLiteral(" 07700 900456 "));
    EXPECT_EQ(c.orders, 14);
    EXPECT_EQ(c.emailMarketing, true);
    EXPECT_EQ(c.smsMarketing, false);
    // Numbers held as the texts they were sent as.
    EXPECT_EQ(c.loyaltyPoints, QStringLiteral("120"));
    EXPECT_EQ(c.lifetimeOrdersValue, QStringLiteral("100.0"));
    EXPECT_EQ(c.lifetimeOrdersAverage, QStringLiteral("7.14"));
    // The address not included is left out.
    ASSERT_TRUE(c.addresses);
    // The size is asserted first, so that a wrong count ends the test before `at(0)` is reached.
    ASSERT_EQ(c.addresses->size(), 1);
    EXPECT_EQ(c.addresses->at(0).line1, QStringLiteral("12 Analytical Row"));
    EXPECT_EQ(c.addresses->at(0).lat, 51.0); // a whole number where a decimal is read
    // The last order is read, and its customer (this one) is not read again inside it.
    ASSERT_TRUE(c.lastOrder);
    // Customer and order refer to each other. Leaving the customer out of the nested order is what
    // ends the chain.
    EXPECT_EQ(c.lastOrder->id, QStringLiteral("101"));
    EXPECT_FALSE(c.lastOrder->customer);
}

TEST(CustomerTest, AddressesNoneEmptyOrFiltered)
{
    // None (not sent) and an empty list (sent empty, or nothing of it included) differ.
    const auto count = [](std::vector<Change> changes) -> std::optional<qsizetype> {
        // A bad change throws here instead of returning none, so the results below tell only the
        // accepted forms apart.
        const auto addresses = readData<Customer>(changed(customerDocument(), changes)).addresses;
        return addresses ? std::optional(addresses->size()) : std::nullopt;
    };
    // Comparing with 0 also demands that the list is there, since an optional without a value does
    // not equal 0.
    EXPECT_EQ(count({ { "/data/relationships/addresses/data", "[]" } }), 0);
    EXPECT_EQ(count({ { "/data/relationships/addresses/data", nullptr } }), std::nullopt);
    EXPECT_EQ(count({ { "/data/relationships/addresses", nullptr } }), std::nullopt);
    EXPECT_EQ(count({ { "/data/relationships/addresses/data",
                  R"([{"type": "address", "id": "a-missing"}])" } }),
        0);
}

struct NameCase
{
    const char *first; // nullptr: none
    const char *last;
    const char *company;
    const char *fullName;
};

// First and last name are joined by a space, or the one that is there is used alone. The company
// counts only when both are missing, and "Unknown" is the last resort. Nothing is trimmed: " Ada "
// comes back with its spaces.
TEST(CustomerTest, FullName)
{
    const NameCase cases[] = {
        { "Ada", "Lovelace", "Engines Ltd", "Ada Lovelace" },
        { "Ada", nullptr, "Engines Ltd", "Ada" },
        { nullptr, "Lovelace", nullptr, "Lovelace" },
        { nullptr, nullptr, "Engines Ltd", "Engines Ltd" },
        { nullptr, nullptr, nullptr, "Unknown" },
        { "", "", nullptr, " " },
        { "", nullptr, "Engines Ltd", "" },
        { " Ada ", nullptr, nullptr, " Ada " },
    };
    // Keeps a missing name apart from an empty one: nullptr becomes no value, and text that is
    // given becomes a value whatever it holds.
    const auto text = [](const char *t) {
        return t ? std::optional(QString::fromUtf8(t)) : std::optional<QString>();
    };
    for (const NameCase &c : cases) {
        Customer customer;
        customer.firstName = text(c.first);
        customer.lastName = text(c.last);
        customer.companyName = text(c.company);
        EXPECT_EQ(customer.fullName(), QString::fromUtf8(c.fullName))
            << (c.first ? c.first : "-") << "/" << (c.last ? c.last : "-");
    }
}

TEST(CustomerTest, FlatFormHasTheEighteenAttributeKeys)
{
    // The flat form holds the id and the plain attributes only: the addresses and last order read
    // here are not written. A missing company is written as null and its key stays. The comparison
    // is by bytes, so key order counts too.
    const Customer c = readData<Customer>(customerDocument());
    EXPECT_EQ(dumpJson(c.toJson()),
        QByteArray(R"({"id":"c-1","title":"Ms","first_name":"Ada","last_name":"Lovelace",)"
                   R"("company_name":null,"mobile":"   ","home":"0113 000",)"
                   R"("other":" 07700 900456 ","email":"ada@example.com","loyalty_points":"120",)"
                   R"("special_instructions":"Side door","orders":14,"email_marketing":true,)"
                   R"("sms_marketing":false,"stripe_customer_id":"cus_1",)"
                   R"("lifetime_orders_count":14,"lifetime_orders_value":"100.0",)"
                   R"("lifetime_orders_average":"7.14"})"));
}

// Holds no state; it only ties the parameter type to the tests below.
class BadCustomerTest : public ::testing::TestWithParam<BadInput>
{
};

TEST_P(BadCustomerTest, FailsNamingRecordAndKey)
{
    // Every case starts again from an unchanged document, so the changes of one row cannot affect
    // another.
    const Json document = changed(customerDocument(), GetParam().changes);
    expectFailure([&] { readData<Customer>(document); }, GetParam().failure,
        QString::fromUtf8(GetParam().mentions));
}

// A failure names the record it happened in, so a bad latitude in an included address is reported
// under address and not customer. The path /included/8 is a position in the document: if the
// fixture's included records are reordered, it will point at another record. A latitude sent as
// text is refused, though a whole number is accepted for it.
INSTANTIATE_TEST_SUITE_P(Customer, BadCustomerTest,
    ::testing::Values(BadInput { "wrong_type", { { "/data/type", "\"client\"" } },
                          Failure::invalidType, "Invalid type" },
        BadInput { "numeric_id", { { "/data/id", "7" } }, Failure::type, "customer: \"id\"" },
        BadInput { "orders_as_text", { { "/data/attributes/orders", "\"14\"" } }, Failure::type,
            "customer: \"orders\"" },
        BadInput { "consent_as_text", { { "/data/attributes/email_marketing", "\"true\"" } },
            Failure::type, "customer: \"email_marketing\"" },
        BadInput { "addresses_data_a_map",
            { { "/data/relationships/addresses/data", R"({"type": "address", "id": "a-1"})" } },
            Failure::type, "customer: \"addresses\"" },
        BadInput { "no_relationships", { { "/data/relationships", nullptr } }, Failure::type,
            "customer: \"relationships\"" },
        BadInput { "address_lat_as_text", { { "/included/8/attributes/lat", "\"51.5\"" } },
            Failure::type, "address: \"lat\"" }),
    testing_support::rowName);

// ---- staff, drivers, shifts, delivery groups ---------------------------------------------------

TEST(UserTest, ReadsADriverWithProfileCountersAndShifts)
{
    // One read covers the whole chain: the user's open shift, the unpaid order in that shift, and
    // that order's delivery group.
    const User u = readData<User>(pageDocumentOf("user", "u-1"));
    EXPECT_EQ(u.id, QStringLiteral("u-1"));
    EXPECT_EQ(u.name, QStringLiteral("Dan Driver"));
    EXPECT_FALSE(u.isManager);
    EXPECT_EQ(u.totalUnpaidDeliveriesAmount, QStringLiteral("12.5"));
    ASSERT_TRUE(u.profile);
    EXPECT_EQ(u.profile->firstName, QStringLiteral("Dan"));
    EXPECT_EQ(u.profile->lastName, QString()); // null gives "", not none
    ASSERT_TRUE(u.deliveries);
    // The counters are checked through their JSON form, which covers all four values and their
    // order at once.
    EXPECT_EQ(dumpJson(u.deliveries->toJson()),
        QByteArray(R"({"scheduled":1,"pending":2,"ready":0,"completed":7})"));
    ASSERT_TRUE(u.openShifts);
    ASSERT_EQ(u.openShifts->size(), 1);
    // This and `unpaid` below are references into `u`, so they are valid only as long as `u` is.
    const DriverShift &shift = u.openShifts->at(0);
    // `QDateTime` equality compares moments in time, so the check does not depend on the offset
    // the value is kept in.
    EXPECT_EQ(shift.startTime, QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(shift.endTime, std::nullopt);
    // The float is sent as text and read as a number; a JSON number in its place is refused, as
    // the table of bad staff records shows.
    EXPECT_DOUBLE_EQ(shift.floatAmount, 25.0);
    ASSERT_TRUE(shift.unpaidOrders);
    ASSERT_EQ(shift.unpaidOrders->size(), 1);
    const Order &unpaid = shift.unpaidOrders->at(0);
    EXPECT_EQ(unpaid.id, QStringLiteral("101"));
    // The order's delivery group names this driver again; that reference reads as not included.
    ASSERT_TRUE(unpaid.deliveryGroup);
    EXPECT_FALSE(unpaid.deliveryGroup->driver);
}

TEST(UserTest, KeysAndRelationships)
{
    // Builds a new user document on each call, so the changes do not add up from one check to the
    // next.
    const auto read = [](std::vector<Change> changes) {
        return readData<User>(changed(pageDocumentOf("user", "u-1"), changes));
    };
    EXPECT_TRUE(read({ { "/data/attributes/is_manager", "true" } }).isManager);
    // Null counts as not a manager, but text such as "true" is an error and not a yes.
    EXPECT_FALSE(read({ { "/data/attributes/is_manager", "null" } }).isManager);
    EXPECT_EQ(read({ { "/data/attributes/total_unpaid_deliveries_amount", "\"7.50\"" } })
                  .totalUnpaidDeliveriesAmount,
        QStringLiteral("7.50"));
    // Without an amount the text is "0.0", so callers need not handle a missing one. An amount
    // that was sent keeps its exact digits, such as "7.50".
    EXPECT_EQ(read({ { "/data/attributes/total_unpaid_deliveries_amount", "null" } })
                  .totalUnpaidDeliveriesAmount,
        QStringLiteral("0.0"));
    // The counters may be missing as a whole, but once the map is there each lack is an error: the
    // bad input table removes `ready` alone and expects a failure.
    EXPECT_EQ(read({ { "/data/attributes/deliveries", "null" } }).deliveries, std::nullopt);
    EXPECT_EQ(read({ { "/data/relationships/profile", nullptr } }).profile, std::nullopt);
    // As with a customer's addresses, a list that was not sent gives none and a list sent empty
    // gives an empty one.
    EXPECT_EQ(
        read({ { "/data/relationships/open_shifts/data", nullptr } }).openShifts, std::nullopt);
    EXPECT_EQ(read({ { "/data/relationships/open_shifts/data", "[]" } }).openShifts->size(), 0);
    // Two shifts are named but only ds-1 is included. The other is dropped without an error, which
    // leaves one.
    EXPECT_EQ(read({ { "/data/relationships/open_shifts/data",
                       R"([{"type": "driver_shift", "id": "ds-1"},
                             {"type": "driver_shift", "id": "ds-missing"}])" } })
                  .openShifts->size(),
        1);
}

// The parameter pairs a record name with its bad input. The name picks both the document to change
// and the type to read it as.
class BadStaffTest : public ::testing::TestWithParam<std::pair<const char *, BadInput>>
{
};

TEST_P(BadStaffTest, FailsNamingRecordAndKey)
{
    const auto &[recordName, c] = GetParam();
    // A `std::string` makes the comparisons below compare text; between two `const char *` values,
    // `==` would compare addresses.
    const std::string record(recordName);
    Json document;
    if (record == "user") {
        document = pageDocumentOf("user", "u-1");
    } else if (record == "driver_shift") {
        document = pageDocumentOf("driver_shift", "ds-1");
    } else {
        // Any name other than the two above ends up here, so a misspelt record name in the table
        // would be run as a delivery group.
        document = pageDocumentOf("delivery_group", "dg-1");
    }
    document = changed(document, c.changes);
    expectFailure(
        [&] {
            // The choice is made a second time because the type given to `readData` must be known
            // at compile time and cannot be kept in a variable from the first choice.
            if (record == "user") {
                readData<User>(document);
            } else if (record == "driver_shift") {
                readData<DriverShift>(document);
            } else {
                readData<DeliveryGroup>(document);
            }
        },
        c.failure, QString::fromUtf8(c.mentions));
}

// Gives the braced lists in the table a parameter of type `BadInput` to initialise, so that the
// rows need not spell the type out.
std::pair<const char *, BadInput> bad(const char *record, BadInput input)
{
    // The input was taken by value, so moving it hands over its list of changes without another
    // copy.
    return { record, std::move(input) };
}

INSTANTIATE_TEST_SUITE_P(Staff, BadStaffTest,
    ::testing::Values(bad("user",
                          { "user_wrong_type", { { "/data/type", "\"users\"" } },
                              Failure::invalidType, "Invalid type" }),
        bad("user", { "user_numeric_id", { { "/data/id", "5" } }, Failure::type, "user: \"id\"" }),
        bad("user",
            { "manager_as_text", { { "/data/attributes/is_manager", "\"true\"" } }, Failure::type,
                "user: \"is_manager\"" }),
        bad("user",
            { "counter_missing", { { "/data/attributes/deliveries/ready", nullptr } },
                Failure::type, "deliveries: \"ready\"" }),
        bad("user",
            { "counter_decimal", { { "/data/attributes/deliveries/ready", "1.0" } }, Failure::type,
                "deliveries: \"ready\"" }),
        bad("user",
            { "open_shifts_a_map",
                { { "/data/relationships/open_shifts/data",
                    R"({"type": "driver_shift", "id": "ds-1"})" } },
                Failure::type, "user: \"open_shifts\"" }),
        bad("user",
            { "profile_without_attributes", { { "/included/5/attributes", nullptr } },
                Failure::type, "profile: \"attributes\"" }),
        bad("driver_shift",
            { "float_as_number", { { "/data/attributes/float", "25" } }, Failure::type,
                "driver_shift: \"float\"" }),
        bad("driver_shift",
            { "float_not_a_number", { { "/data/attributes/float", "\"lots\"" } }, Failure::format,
                "driver_shift: \"float\"" }),
        bad("driver_shift",
            { "no_start", { { "/data/attributes/start_time", nullptr } }, Failure::type,
                "driver_shift: \"start_time\"" }),
        bad("driver_shift",
            { "start_not_a_date", { { "/data/attributes/start_time", "\"soon\"" } },
                Failure::format, "driver_shift: \"start_time\"" }),
        bad("driver_shift",
            { "end_not_a_date", { { "/data/attributes/end_time", "\"later\"" } }, Failure::format,
                "driver_shift: \"end_time\"" }),
        bad("driver_shift",
            { "unpaid_orders_a_map",
                { { "/data/relationships/unpaid_orders/data",
                    R"({"type": "order", "id": "101"})" } },
                Failure::type, "driver_shift: \"unpaid_orders\"" }),
        bad("driver_shift",
            { "no_relationships", { { "/data/relationships", nullptr } }, Failure::type,
                "driver_shift: \"relationships\"" }),
        bad("delivery_group",
            { "order_ids_as_texts", { { "/data/attributes/order_ids", "[\"3\"]" } }, Failure::type,
                "delivery_group: \"order_ids\"" }),
        bad("delivery_group",
            { "no_pay_per_delivery", { { "/data/attributes/pay_per_delivery", nullptr } },
                Failure::type, "delivery_group: \"pay_per_delivery\"" }),
        bad("delivery_group",
            { "pay_per_delivery_not_a_number",
                { { "/data/attributes/pay_per_delivery", "\"free\"" } }, Failure::type,
                "delivery_group: \"pay_per_delivery\"" }),
        bad("delivery_group",
            { "colour_too_short", { { "/data/attributes/color", "\"#f00\"" } }, Failure::format,
                "delivery_group: \"color\"" }),
        bad("delivery_group",
            { "orders_numeric_id",
                { { "/data/relationships/orders/data", R"([{"type": "order", "id": 101}])" } },
                Failure::type, "delivery_group: \"orders\"" }),
        bad("delivery_group",
            { "driver_fails", { { "/included/4/attributes/is_manager", "\"no\"" } }, Failure::type,
                "user: \"is_manager\"" })),
    [](const auto &info) { return std::string(info.param.second.name); });

TEST(DeliveryGroupTest, ReadsOrdersBothWaysColourAndDriver)
{
    // The group lists its orders in two ways: `orderIds` holds numbers from the attributes, while
    // `orders` holds the record ids named in the relationship, as text.
    const DeliveryGroup g = readData<DeliveryGroup>(pageDocumentOf("delivery_group", "dg-1"));
    EXPECT_EQ(g.id, QStringLiteral("dg-1"));
    EXPECT_EQ(g.orderIds, QList<qint64>({ 5001, 5004 }));
    // As sent: "104" is not included and is still listed.
    EXPECT_EQ(g.orders, QList<QString>({ QStringLiteral("101"), QStringLiteral("104") }));
    EXPECT_EQ(g.color, 0xFFFF0000u);
    ASSERT_TRUE(g.driver);
    EXPECT_EQ(g.driver->name, QStringLiteral("Dan Driver"));

    // Starts each check from a fresh group document, as the user test does.
    const auto read = [](std::vector<Change> changes) {
        return readData<DeliveryGroup>(changed(pageDocumentOf("delivery_group", "dg-1"), changes));
    };
    EXPECT_EQ(read({ { "/data/attributes/color", "null" } }).color, std::nullopt);
    // Only acceptance is checked: the key is required and text is refused, yet a plain 0 must pass
    // as a valid number.
    EXPECT_NO_THROW(read({ { "/data/attributes/pay_per_delivery", "0" } }));
    // Null or missing lists give none here, which keeps "not sent" apart from a group without
    // orders.
    EXPECT_EQ(read({ { "/data/attributes/order_ids", "null" } }).orderIds, std::nullopt);
    EXPECT_EQ(read({ { "/data/relationships/orders/data", nullptr } }).orders, std::nullopt);
    // A group without a driver is valid, so null data gives no driver and no failure.
    EXPECT_FALSE(read({ { "/data/relationships/driver/data", "null" } }).driver);
}

} // namespace
