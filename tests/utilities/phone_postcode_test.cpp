#include "shared/utils/phone_number/phone_number.h"
#include "shared/utils/postcode/postcode.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct PhoneCase
{
    const char *raw;
    std::optional<const char *> key;
};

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

INSTANTIATE_TEST_SUITE_P(Table, PhoneNumberTest,
    ::testing::Values(
        // The three forms of one UK mobile number give one key.
        PhoneCase { "+44 7700 900123", "7700900123" },
        PhoneCase { "0044 7700 900123", "7700900123" }, PhoneCase { "07700 900123", "7700900123" },
        PhoneCase { "(0)7700-900-123", "7700900123" },
        // London landline with the international and national prefixes.
        PhoneCase { "+44 (0)20 7946 0958", "2079460958" },
        PhoneCase { "020 7946 0958", "2079460958" },
        // "44" is dropped only for 11 to 13 digits: a short number keeps it.
        PhoneCase { "4412345678", "4412345678" }, PhoneCase { "44123456789", "123456789" },
        PhoneCase { "4412345678901", "12345678901" },
        PhoneCase { "44123456789012", "44123456789012" },
        // Another country's number keeps its code once "00" is gone.
        PhoneCase { "0033 1 23 45 67 89", "33123456789" },
        // Six digits are the least key; five are none.
        PhoneCase { "123456", "123456" }, PhoneCase { "12345", std::nullopt },
        PhoneCase { "0000123456", "123456" }, PhoneCase { "00", std::nullopt },
        PhoneCase { "000000000", std::nullopt }, PhoneCase { "", std::nullopt },
        PhoneCase { "withheld", std::nullopt },
        // Digits of other scripts are not dialled digits.
        PhoneCase { "٠٧٧٠٠٩٠٠١٢٣", std::nullopt }));

struct PostcodeCase
{
    const char *text;
    bool valid;
};

class PostcodeTest : public ::testing::TestWithParam<PostcodeCase>
{
};

TEST_P(PostcodeTest, TellsAUkPostcode)
{
    const PostcodeCase &c = GetParam();
    EXPECT_EQ(postcode::isValidUkPostcode(QString::fromUtf8(c.text)), c.valid) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, PostcodeTest,
    ::testing::Values(PostcodeCase { "SW1A 1AA", true }, PostcodeCase { "sw1a1aa", true },
        PostcodeCase { "  M1 1AE \t", true }, PostcodeCase { "B33 8TH", true },
        PostcodeCase { "CR2 6XH", true }, PostcodeCase { "DN55 1PT", true },
        PostcodeCase { "W1A    0AX", true }, PostcodeCase { "EC1A 1BB", true },
        PostcodeCase { "GIR 0AA", true }, PostcodeCase { "gir0aa", true },
        PostcodeCase { "", false }, PostcodeCase { "   ", false }, PostcodeCase { "SW1A", false },
        PostcodeCase { "SW1A 1A", false }, PostcodeCase { "SW1A 1AAA", false },
        PostcodeCase { "ABC1 1AA", false }, PostcodeCase { "1A 1AA", false },
        PostcodeCase { "SW1A-1AA", false }, PostcodeCase { "GIR 0AB", false },
        PostcodeCase { "M1 1AE\nX", false }, PostcodeCase { "M١ ١AE", false }));

} // namespace
