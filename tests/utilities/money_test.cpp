/*
 * Checks the conversions between decimal amounts and whole minor units: doubles and typed texts go
 * in, and integers, display texts or a double come out. The parameterised suite feeds fromDecimal
 * one row at a time, and the plain tests after it cover sums, parsing and formatting. The
 * expectations count a hundred minor units to one unit, so 12.5 is 1250.
 */
#include "utils/money.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct DecimalCase
{
    const char *name;
    double value;
    MinorUnits minor;
};

class MoneyFromDecimal : public testing::TestWithParam<DecimalCase>
{
};

// In binary, 0.285 * 100 comes to just under 28.5, so rounding the plain product would give 28.
// The rows ask for 29, the result for the decimal as it is written; 1.005 gives 101 in the same
// way. NaN has no amount and gives 0.
TEST_P(MoneyFromDecimal, RoundsTheDecimalAsWrittenHalfAwayFromZero)
{
    EXPECT_EQ(money::fromDecimal(GetParam().value), GetParam().minor);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoneyFromDecimal,
    testing::Values(DecimalCase { "binary_below_half", 0.285, 29 },
        DecimalCase { "negative_half", -0.005, -1 }, DecimalCase { "large", 999999.99, 99999999 },
        DecimalCase { "whole", 12.0, 1200 }, DecimalCase { "just_below_half", 0.2849, 28 },
        DecimalCase { "one_point_oh_oh_five", 1.005, 101 }, DecimalCase { "tiny", 0.00001, 0 },
        DecimalCase { "negative", -12.5, -1250 }, DecimalCase { "zero", 0.0, 0 },
        DecimalCase { "negative_zero", -0.0, 0 },
        DecimalCase { "nan", std::numeric_limits<double>::quiet_NaN(), 0 }),
    [](const testing::TestParamInfo<DecimalCase> &info) { return std::string(info.param.name); });

TEST(Money, SumsAreExactWhereDoublesAreNot)
{
    // Proves the premise first: as doubles the sum is 0.30000000000000004, while in minor units it
    // is 10 + 20 = 30.
    ASSERT_NE(0.10 + 0.20, 0.30);
    EXPECT_EQ(money::fromDecimal(0.10) + money::fromDecimal(0.20), money::fromDecimal(0.30));
}

TEST(Money, ParsesDecimalTextsAndRefusesOthers)
{
    EXPECT_EQ(money::parse(u"12.5"), 1250);
    // Blanks around the number are ignored, and the third decimal rounds away from zero: -28.5
    // becomes -29.
    EXPECT_EQ(money::parse(u" -0.285 "), -29);
    EXPECT_EQ(money::parse(u"7"), 700);
    EXPECT_EQ(money::parse(u".5"), 50);
    EXPECT_EQ(money::parse(u"abc"), std::nullopt);
    EXPECT_EQ(money::parse(u""), std::nullopt);
    EXPECT_EQ(money::parse(u"1.2.3"), std::nullopt);
    EXPECT_EQ(money::parse(u"1e3"), std::nullopt);
}

TEST(Money, FormatsAndWritesOnce)
{
    EXPECT_EQ(money::format(QStringLiteral("\u00a3"), 1250), QStringLiteral("\u00a312.50"));
    EXPECT_EQ(money::format(QStringLiteral("\u00a3"), -300), QStringLiteral("\u00a3-3.00"));
    EXPECT_EQ(money::digits(5), QStringLiteral("0.05"));
    EXPECT_EQ(money::digits(-5), QStringLiteral("-0.05"));
    // The lowest value has no positive counterpart in its type, so a formatter that negates it
    // before printing would overflow. The sign and first digit are enough to show that it did not.
    EXPECT_EQ(money::digits(std::numeric_limits<MinorUnits>::min()).left(2), QStringLiteral("-9"));
    EXPECT_EQ(money::toWire(1734), 17.34);
    EXPECT_EQ(money::symbolOr(std::nullopt), QStringLiteral("\u00a3"));
    EXPECT_EQ(money::symbolOr(QString()), QStringLiteral("\u00a3"));
    EXPECT_EQ(money::symbolOr(QStringLiteral("\u20ac")), QStringLiteral("\u20ac"));
}

} // namespace
