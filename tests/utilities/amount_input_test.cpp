/*
 * Checks the arithmetic of an amount typed digit by digit in minor units.
 */
#include "shared/utils/amount_input/amount_input.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase
{
    const char *name;
    MinorUnits current;
    const char16_t *key;
    MinorUnits max;
    MinorUnits expected;
};

class AppendAmountDigit : public testing::TestWithParam<KeyCase>
{
};

TEST_P(AppendAmountDigit, ShiftsDigitsInWithinTheLimit)
{
    const KeyCase &c = GetParam();
    EXPECT_EQ(amount_input::appendAmountDigit(c.current, c.key, c.max), c.expected);
}

// A digit multiplies by ten and adds: 123 and "4" give 1234. "00" goes in one zero at a time: 99
// becomes 990, the next step to 9900 would pass 1000, so 990 stays.
INSTANTIATE_TEST_SUITE_P(Cases, AppendAmountDigit,
    testing::Values(KeyCase { "digit", 123, u"4", 999999, 1234 },
        KeyCase { "double_zero", 123, u"00", 999999, 12300 },
        KeyCase { "at_limit", 999999, u"1", 999999, 999999 },
        KeyCase { "double_zero_at_limit", 999999, u"00", 999999, 999999 },
        KeyCase { "negative_starts_from_zero", -5, u"7", 999999, 7 },
        KeyCase { "not_a_digit", 12, u"x", 999999, 12 },
        KeyCase { "second_zero_over_limit", 99, u"00", 1000, 990 },
        KeyCase { "from_zero", 0, u"0", 999999, 0 }),
    [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

TEST(AmountInput, BackspaceDropsTheLastDigitOfAPositiveAmount)
{
    // Backspace is a division by ten that drops the remainder, 1234 to 123 and 7 to 0; a negative
    // amount is returned unchanged.
    EXPECT_EQ(amount_input::removeAmountDigit(1234), 123);
    EXPECT_EQ(amount_input::removeAmountDigit(7), 0);
    EXPECT_EQ(amount_input::removeAmountDigit(0), 0);
    EXPECT_EQ(amount_input::removeAmountDigit(-5), -5);
}

} // namespace
