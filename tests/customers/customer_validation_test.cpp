/*
 * Runs validateCustomerForm over a table of forms and checks that it gives nothing for a valid
 * form and exactly one error, the first broken rule, for the others. The error maps the field's
 * key to the text shown, so both are compared. The table fixes which fields count for delivery and
 * collection, and which rule wins when several are broken.
 */
#include "shared/components/customer/model/customer_form_validation.h"

#include "customer_test_text.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace {

// One form and its expected outcome. The fields follow the order of the validator's arguments, and
// the rows are filled by position, so moving a field here means changing every row.
struct ValidationRow
{
    const char *name;
    std::optional<QString> firstName;
    bool collection;
    std::optional<QString> line1;
    std::optional<QString> line2;
    std::optional<QString> mobile;
    std::optional<QString> postCode;
    const char *key; // nullptr: the form is valid
    const char *text;
};

// GoogleTest finds this by the type of its argument and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ValidationRow &row, std::ostream *os)
{
    *os << row.name;
}

// Stands for a field that was not given, as opposed to one that is empty or holds spaces. The rows
// use both forms, and both count as not filled in.
const std::optional<QString> kNone;
using customer_tests::tx;

class CustomerValidationTest : public ::testing::TestWithParam<ValidationRow>
{
};

TEST_P(CustomerValidationTest, GivesTheFirstBrokenRule)
{
    const ValidationRow &r = GetParam();
    const auto errors
        = validateCustomerForm(r.firstName, r.collection, r.line1, r.line2, r.mobile, r.postCode);
    if (!r.key) {
        // The text after << is evaluated just when the check fails, that is, when there is an
        // error to read, so an empty result is not dereferenced.
        EXPECT_FALSE(errors.has_value()) << errors->first().toStdString();
        return;
    }
    ASSERT_TRUE(errors.has_value());
    // One entry even when more is wrong: a name of spaces with an empty mobile reports just the
    // name.
    EXPECT_EQ(errors->size(), 1);
    EXPECT_EQ(errors->firstKey().toStdString(), r.key);
    EXPECT_EQ(errors->first(), QString::fromUtf8(r.text));
}

INSTANTIATE_TEST_SUITE_P(Table, CustomerValidationTest,
    ::testing::Values(ValidationRow { "complete delivery", tx("Ann"), false, tx("12 Mill Lane"),
                          kNone, tx("07700900123"), tx("LS1 4AP"), nullptr, nullptr },
        ValidationRow { "nothing at all", kNone, false, kNone, kNone, kNone, kNone, "fullName",
            "Name is required" },
        ValidationRow { "name of spaces with mobile also empty", tx("   "), false, tx("1 A St"),
            kNone, tx(""), tx("LS1 4AP"), "fullName", "Name is required" },
        ValidationRow { "mobile of spaces", tx("Ann"), true, kNone, kNone, tx(" \t"), kNone,
            "mobile", "Mobile is required" },
        ValidationRow { "collection without an address", tx("Ann"), true, kNone, kNone,
            tx("07700900123"), kNone, nullptr, nullptr },
        ValidationRow { "collection with a bad postcode", tx("Ann"), true, tx("Rose Cottage"),
            kNone, tx("07700900123"), tx("12345"), nullptr, nullptr },
        ValidationRow { "delivery without a postcode comes before line 1", tx("Ann"), false, kNone,
            kNone, tx("07700900123"), tx("  "), "postCode", "Postcode is required for delivery" },
        ValidationRow { "postcode of digits only", tx("Ann"), false, tx("12 Mill Lane"), kNone,
            tx("07700900123"), tx("12345"), "postCode", "Enter a valid UK postcode" },
        ValidationRow { "invalid postcode comes before line 1", tx("Ann"), false, kNone, kNone,
            tx("07700900123"), tx("LS1 4A"), "postCode", "Enter a valid UK postcode" },
        ValidationRow { "postcode with a stray character", tx("Ann"), false, tx("1 A St"), kNone,
            tx("07700900123"), tx("LS1 4AP#"), "postCode", "Enter a valid UK postcode" },
        ValidationRow { "lower case postcode without space", tx("Ann"), false, tx("12 Mill Lane"),
            kNone, tx("07700900123"), tx("ls14ap"), nullptr, nullptr },
        ValidationRow { "GIR 0AA", tx("Ann"), false, tx("1 Bank St"), kNone, tx("07700900123"),
            tx("GIR 0AA"), nullptr, nullptr },
        ValidationRow { "gir0aa in lower case", tx("Ann"), false, tx("1 Bank St"), kNone,
            tx("07700900123"), tx(" gir0aa "), nullptr, nullptr },
        ValidationRow { "long outward code", tx("Ann"), false, tx("1 A St"), kNone,
            tx("07700900123"), tx("EC1A 1BB"), nullptr, nullptr },
        ValidationRow { "line 1 missing", tx("Ann"), false, tx("  "), tx("Flat 2"),
            tx("07700900123"), tx("LS1 4AP"), "line1",
            "House number & street are required for delivery" },
        ValidationRow { "house name without a number", tx("Ann"), false, tx("Rose Cottage"),
            tx(" "), tx("07700900123"), tx("LS1 4AP"), "line1", "Add a house or building number" },
        ValidationRow { "house name with line 2 filled", tx("Ann"), false, tx("Rose Cottage"),
            tx("Mill Lane"), tx("07700900123"), tx("LS1 4AP"), nullptr, nullptr },
        ValidationRow { "take-away is checked like delivery", tx("Zoë"), false, tx("Café Row"),
            kNone, tx("07700900123"), tx("M1 1AE"), "line1", "Add a house or building number" },
        ValidationRow { "accented name and street with a number", tx("Zoë Éclair"), false,
            tx("3 Rue Ménard"), kNone, tx("07700900123"), tx("M1 1AE"), nullptr, nullptr }),
    testing_support::rowName);

} // namespace
