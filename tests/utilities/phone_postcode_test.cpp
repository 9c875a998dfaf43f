/*
 * Runs two tables of texts through the phone number and postcode helpers. Phone rows say which
 * lookup key the different spellings of a number come down to, or that there is none; postcode
 * rows expect a plain yes or no. Texts pass through UTF-8 on the way to a QString, so digits of
 * other scripts reach the helpers as they are.
 */
#include "shared/utils/phone_number/phone_number.h"
#include "shared/utils/postcode/postcode.h"

#include "row_name.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct PhoneCase
{
    const char *name;
    const char *raw;
    // An empty optional means that no key may come back, which is not the same as an empty key.
    std::optional<const char *> key;
};

// GoogleTest finds this by the argument's namespace when it prints a parameter. Without it a
// failure would show the row as raw bytes.
void PrintTo(const PhoneCase &c, std::ostream *os)
{
    *os << c.name << ": \"" << c.raw << '"';
}

class PhoneNumberTest : public ::testing::TestWithParam<PhoneCase>
{
};

TEST_P(PhoneNumberTest, GivesTheLookupKey)
{
    const PhoneCase &c = GetParam();
    const auto key = phone_number::normalisePhoneNumberForLookup(QString::fromUtf8(c.raw));
    if (c.key)
        EXPECT_EQ(key, std::optional<QString>(QString::fromUtf8(*c.key))) << c.raw;
    else
        EXPECT_EQ(key, std::nullopt) << c.raw;
}

// "0044 7700 900123" has fourteen digits as written, so its zeros must go before the length is
// judged: 447700900123 has twelve, loses the 44 and leaves 7700900123. "+44 (0)20 7946 0958" gives
// 4402079460958, thirteen digits, and the zero behind the 44 must go as well to leave 2079460958.
// A change to the length limits or to the order of these steps breaks one of the rows.
INSTANTIATE_TEST_SUITE_P(Table, PhoneNumberTest,
    ::testing::Values(
        // The three forms of one UK mobile number give one key.
        PhoneCase { "mobile_international", "+44 7700 900123", "7700900123" },
        PhoneCase { "mobile_double_zero", "0044 7700 900123", "7700900123" },
        PhoneCase { "mobile_national", "07700 900123", "7700900123" },
        PhoneCase { "mobile_bracketed_zero", "(0)7700-900-123", "7700900123" },
        // London landline with the international and national prefixes.
        PhoneCase { "landline_international", "+44 (0)20 7946 0958", "2079460958" },
        PhoneCase { "landline_national", "020 7946 0958", "2079460958" },
        // "44" is dropped only for 11 to 13 digits: a short number keeps it.
        PhoneCase { "ten_digits_keep_44", "4412345678", "4412345678" },
        PhoneCase { "eleven_digits_drop_44", "44123456789", "123456789" },
        PhoneCase { "thirteen_digits_drop_44", "4412345678901", "12345678901" },
        PhoneCase { "fourteen_digits_keep_44", "44123456789012", "44123456789012" },
        // Another country's number keeps its code once "00" is gone.
        PhoneCase { "other_country", "0033 1 23 45 67 89", "33123456789" },
        // Six digits are the least key; five are none.
        PhoneCase { "six_digits", "123456", "123456" },
        PhoneCase { "five_digits", "12345", std::nullopt },
        PhoneCase { "leading_zeros_dropped", "0000123456", "123456" },
        PhoneCase { "double_zero_alone", "00", std::nullopt },
        PhoneCase { "only_zeros", "000000000", std::nullopt },
        PhoneCase { "empty", "", std::nullopt }, PhoneCase { "withheld", "withheld", std::nullopt },
        // Digits of other scripts are not dialled digits.
        PhoneCase { "arabic_indic_digits", "٠٧٧٠٠٩٠٠١٢٣", std::nullopt }),
    testing_support::rowName);

struct PostcodeCase
{
    const char *name;
    const char *text;
    bool valid;
};

void PrintTo(const PostcodeCase &c, std::ostream *os)
{
    *os << c.name << ": \"" << c.text << '"';
}

class PostcodeTest : public ::testing::TestWithParam<PostcodeCase>
{
};

// The text goes in as typed, with its blanks and letter case, so the helper itself has to cope
// with both.
TEST_P(PostcodeTest, TellsAUkPostcode)
{
    const PostcodeCase &c = GetParam();
    EXPECT_EQ(postcode::isValidUkPostcode(QString::fromUtf8(c.text)), c.valid) << c.text;
}

// The inward part is one digit and two letters, as in 1AA. Three area letters are refused, as ABC1
// 1AA shows, and GIR 0AA passes as a whole: changing its last letter makes it invalid. The row
// with a line break shows that the entire text has to match, not just a valid first line.
INSTANTIATE_TEST_SUITE_P(Table, PostcodeTest,
    ::testing::Values(PostcodeCase { "london_central", "SW1A 1AA", true },
        PostcodeCase { "lower_case_without_space", "sw1a1aa", true },
        PostcodeCase { "blanks_around", "  M1 1AE \t", true },
        PostcodeCase { "area_digit_digit", "B33 8TH", true },
        PostcodeCase { "two_letter_area", "CR2 6XH", true },
        PostcodeCase { "two_digit_district", "DN55 1PT", true },
        PostcodeCase { "several_spaces", "W1A    0AX", true },
        PostcodeCase { "district_with_letter", "EC1A 1BB", true },
        PostcodeCase { "girobank", "GIR 0AA", true },
        PostcodeCase { "girobank_lower_case", "gir0aa", true }, PostcodeCase { "empty", "", false },
        PostcodeCase { "blank", "   ", false }, PostcodeCase { "outward_only", "SW1A", false },
        PostcodeCase { "inward_too_short", "SW1A 1A", false },
        PostcodeCase { "inward_too_long", "SW1A 1AAA", false },
        PostcodeCase { "three_letter_area", "ABC1 1AA", false },
        PostcodeCase { "no_area_letters", "1A 1AA", false },
        PostcodeCase { "hyphen", "SW1A-1AA", false },
        PostcodeCase { "girobank_lookalike", "GIR 0AB", false },
        PostcodeCase { "second_line", "M1 1AE\nX", false },
        PostcodeCase { "arabic_indic_digits", "M١ ١AE", false }),
    testing_support::rowName);

} // namespace
