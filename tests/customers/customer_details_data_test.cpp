/*
 * Checks how a customer record turns into the body sent to the server. modelFrom() builds the
 * record from a stored customer, updateModel() lays the form's edits over it or over nothing for a
 * new customer, and toRequest() writes the body. Addresses are the delicate part: the body leaves
 * them out unless one was really changed or added. The table compares exact JSON text, so the
 * order of keys, nulls and missing keys all count.
 */
#include "shared/components/customer/model/customer_details_data.h"

#include "server/customer_service.h"
#include "server/dto/customer.h"

#include "customer_test_text.h"
#include "row_name.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using customer_tests::tx;

// A null pointer leaves the field unset, while "" sets it to an empty text. The rows use both to
// make blank addresses.
Address stored(const char *id, const char *type, const char *line1, const char *postCode,
    std::optional<QString> line2 = std::nullopt, std::optional<QString> city = std::nullopt)
{
    Address a;
    a.id = id ? std::optional<QString>(tx(id)) : std::nullopt;
    a.addrType = type ? std::optional<QString>(tx(type)) : std::nullopt;
    a.line1 = line1 ? std::optional<QString>(tx(line1)) : std::nullopt;
    a.postCode = postCode ? std::optional<QString>(tx(postCode)) : std::nullopt;
    a.line2 = std::move(line2);
    a.city = std::move(city);
    return a;
}

// The base customer has no email and no home phone, so the bodies show those keys only where a row
// sets them. The id 5 never appears in a body.
Customer ann(QList<Address> addresses)
{
    Customer c;
    c.id = tx("5");
    c.firstName = tx("Ann");
    c.lastName = tx("Smith");
    c.mobile = tx("07700900123");
    c.addresses = std::move(addresses);
    return c;
}

struct RequestRow
{
    const char *name;
    // A function, so the record is built when the test runs and not while the table is being
    // registered.
    std::function<CustomerDetailsData()> record;
    const char *body; // the exact {"customer": ...} body
};

// Prints the row's name on failure, as the function member has no readable form of its own.
void PrintTo(const RequestRow &row, std::ostream *os)
{
    *os << row.name;
}

class CustomerRequestTest : public ::testing::TestWithParam<RequestRow>
{
};

TEST_P(CustomerRequestTest, SendsExactlyThis)
{
    const RequestRow &r = GetParam();
    // Text is compared, not parsed JSON, so an additional key or another order fails too.
    EXPECT_EQ(r.record().toRequest().toJson().dump(), r.body);
}

// Without an old record this makes a new customer. Edits that are left unset keep the old value.
CustomerDetailsData edit(const std::optional<CustomerDetailsData> &old, CustomerEdits e)
{
    return CustomerDetailsData::updateModel(old, e);
}

INSTANTIATE_TEST_SUITE_P(Table, CustomerRequestTest,
    ::testing::Values(
        RequestRow { "new customer for delivery",
            [] {
                CustomerEdits e;
                e.firstName = tx("Ann");
                e.lastName = tx("Smith");
                e.mobile = tx("07700900123");
                e.line1 = tx("12 Mill Lane");
                e.postCode = tx("ls1 4ap");
                return edit(std::nullopt, e);
            },
            R"({"customer":{"addresses_attributes":[{"addr_type":"home","line1":"12 Mill Lane","line2":"","city":"","country_code":"GB","post_code":"ls1 4ap","lat":null,"lng":null}],"first_name":"Ann","last_name":"Smith","mobile":"07700900123"}})" },
        RequestRow { "re-typed case and spacing sends no addresses",
            [] {
                const auto old = CustomerDetailsData::modelFrom(ann({ stored(
                    "31", "home", "12 Mill Lane", "LS1 4AP", tx("Flat 2"), tx("Leeds")) }));
                CustomerEdits e;
                // Case and spacing are ignored in the comparison: this equals the stored 12 Mill
                // Lane, and the other three fields match in the same way. The address therefore
                // counts as unchanged and its key is left out.
                e.line1 = tx("  12   MILL lane ");
                e.line2 = tx("flat  2");
                e.city = tx("LEEDS");
                e.postCode = tx("ls1  4ap");
                return edit(old, e);
            },
            R"({"customer":{"first_name":"Ann","last_name":"Smith","mobile":"07700900123"}})" },
        RequestRow { "changed first address keeps its id and stored type only",
            [] {
                const auto old = CustomerDetailsData::modelFrom(
                    ann({ stored("31", "office", "12 Mill Lane", "LS1 4AP"),
                        stored("32", "home", "1 High St", "M1 1AE") }));
                CustomerEdits e;
                // The edit applies to the first address. Its id, the text 31 in the stored record,
                // is sent as a number and its type office is kept, while address 32 is not
                // mentioned.
                e.line1 = tx("14 Mill Lane");
                return edit(old, e);
            },
            R"({"customer":{"addresses_attributes":[{"id":31,"addr_type":"office","line1":"14 Mill Lane","line2":"","city":"","country_code":"GB","post_code":"LS1 4AP","lat":null,"lng":null}],"first_name":"Ann","last_name":"Smith","mobile":"07700900123"}})" },
        RequestRow { "email never typed is not sent",
            [] {
                CustomerEdits e;
                e.firstName = tx("Ann");
                // The stored customer has no email and the edit sets none, so the body has no
                // email key. The next row shows the other case.
                return edit(CustomerDetailsData::modelFrom(ann({})), e);
            },
            R"({"customer":{"first_name":"Ann","last_name":"Smith","mobile":"07700900123"}})" },
        RequestRow { "email cleared is sent empty",
            [] {
                Customer c = ann({});
                c.email = tx("ann@example.com");
                CustomerEdits e;
                // The edit is set, but to an empty text. That means cleared, and the key must be
                // sent empty; leaving it out would not tell the server of the change.
                e.email = QString();
                return edit(CustomerDetailsData::modelFrom(c), e);
            },
            R"({"customer":{"first_name":"Ann","last_name":"Smith","email":"","mobile":"07700900123"}})" },
        RequestRow { "new address takes the first free type",
            [] {
                // The stored ones are blank, so the form starts on a fresh address.
                auto old = CustomerDetailsData::modelFrom(
                    ann({ stored("40", "home", "", ""), stored("41", "office", " ", nullptr) }));
                // The form starts empty, but the stored addresses still count for the types. Home
                // and office are taken even though those addresses are blank, so the new one
                // becomes other.
                old.workingAddresses = {};
                CustomerEdits e;
                e.line1 = tx("Rose Cottage");
                e.line2 = tx("Mill Lane");
                e.postCode = tx("GIR 0AA");
                return edit(old, e);
            },
            R"({"customer":{"addresses_attributes":[{"addr_type":"other","line1":"Rose Cottage","line2":"Mill Lane","city":"","country_code":"GB","post_code":"GIR 0AA","lat":null,"lng":null}],"first_name":"Ann","last_name":"Smith","mobile":"07700900123"}})" },
        RequestRow { "no type left when all three are used",
            [] {
                auto old = CustomerDetailsData::modelFrom(ann({ stored("1", "home", "", ""),
                    stored("2", "office", "", ""), stored("3", "other", "", "") }));
                // With home, office and other all taken there is no type left, and the addr_type
                // key is missing from the body instead of repeating one.
                old.workingAddresses = {};
                CustomerEdits e;
                e.line1 = tx("9 Elm Rd");
                e.postCode = tx("M1 1AE");
                return edit(old, e);
            },
            R"({"customer":{"addresses_attributes":[{"line1":"9 Elm Rd","line2":"","city":"","country_code":"GB","post_code":"M1 1AE","lat":null,"lng":null}],"first_name":"Ann","last_name":"Smith","mobile":"07700900123"}})" },
        RequestRow { "blank address and blank phones",
            [] {
                CustomerEdits e;
                e.firstName = tx("Zoë");
                e.mobile = tx("");
                e.home = tx("");
                // Spaces alone make no address, so no addresses are sent. The phones were set to
                // empty texts and go out empty, and the last name is sent empty although it was
                // never typed.
                e.line1 = tx("  ");
                return edit(std::nullopt, e);
            },
            R"({"customer":{"first_name":"Zoë","last_name":"","mobile":"","home":""}})" },
        RequestRow { "stored address without an id is not sent again",
            [] {
                // New addresses are sent without an id, so sending this one would make it look
                // like a new address. Unedited, it stays out of the body.
                return CustomerDetailsData::modelFrom(
                    ann({ stored(nullptr, "home", "12 Mill Lane", "LS1 4AP") }));
            },
            R"({"customer":{"first_name":"Ann","last_name":"Smith","mobile":"07700900123"}})" },
        RequestRow { "unedited record of several addresses sends none",
            [] {
                // No edit is made here, so having several addresses, one of them without a type,
                // is no reason to send them.
                return CustomerDetailsData::modelFrom(
                    ann({ stored("31", "home", "1 A St", "M1 1AE"),
                        stored("32", nullptr, "2 B St", "M1 1AE") }));
            },
            R"({"customer":{"first_name":"Ann","last_name":"Smith","mobile":"07700900123"}})" }),
    testing_support::rowName);

TEST(CustomerDetailsDataTest, ShowsTheFirstUsableAddressAndKeepsEveryStoredOne)
{
    // Address 1 is blank, 2 is complete and 3 has a postcode alone, which is enough to make it
    // usable.
    const auto data = CustomerDetailsData::modelFrom(ann({ stored("1", "home", " ", nullptr),
        stored("2", "office", "2 B St", "M1 1AE"), stored("3", nullptr, nullptr, "LS1 4AP") }));
    ASSERT_EQ(data.workingAddresses.size(), 3);
    // Usable addresses move to the front in their stored order and blank ones go last, so 1, 2, 3
    // becomes 2, 3, 1. The form shows the first of them.
    EXPECT_EQ(data.workingAddresses[0].id, 2);
    EXPECT_EQ(data.workingAddresses[1].id, 3);
    EXPECT_EQ(data.workingAddresses[1].line1, QString());
    EXPECT_EQ(data.workingAddresses[2].id, 1);
    ASSERT_EQ(data.storedAddresses.size(), 3);
    // The stored list keeps the original order, blank address included.
    EXPECT_EQ(data.storedAddresses[0].id, 1);

    CustomerEdits e;
    // Only the city is edited, so the other parts have to come from address 2, the one the form
    // shows.
    e.city = tx("Manchester");
    const auto edited = CustomerDetailsData::updateModel(data, e);
    // After an edit the working list holds just the edited address, so addresses 3 and 1 cannot
    // end up in a request.
    ASSERT_EQ(edited.workingAddresses.size(), 1);
    EXPECT_EQ(edited.workingAddresses[0].id, 2);
    EXPECT_EQ(edited.workingAddresses[0].addressType, tx("office"));
    EXPECT_EQ(edited.workingAddresses[0].line1, tx("2 B St"));
    EXPECT_EQ(edited.workingAddresses[0].city, tx("Manchester"));
    // The stored list is untouched by the edit, so later comparisons and the choice of a free type
    // still see what the server has.
    EXPECT_EQ(edited.storedAddresses, data.storedAddresses);
    EXPECT_EQ(edited.firstName, tx("Ann"));
    // The email stays unset, not empty, and so would not be sent.
    EXPECT_FALSE(edited.email.has_value());
}

} // namespace
