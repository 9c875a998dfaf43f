/*
 * Checks the arithmetic that divides an amount over split legs and works out what an order still
 * owes. Hand-worked cases pin exact results, and sweeps over many totals and leg counts then check
 * that the legs sum to the total. Results compare in minor units, while orders and the balances in
 * the table hold decimals that are converted first.
 */
#include "pages/payment/model/split_arithmetic.h"
#include "server/dto/order.h"

#include "row_name.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace {

struct FitRow
{
    std::string name;
    QList<MinorUnits> weights;
    double balance;
    QList<MinorUnits> legs;
};

void PrintTo(const FitRow &row, std::ostream *out)
{
    *out << row.name;
}

class FitLegsToBalance : public ::testing::TestWithParam<FitRow>
{
};

TEST_P(FitLegsToBalance, GivesTheLeftoverUnitsToTheLargestRemainders)
{
    const FitRow &row = GetParam();
    EXPECT_EQ(
        split_payment::fitLegsToBalance(row.weights, money::fromDecimal(row.balance)), row.legs);
}

// Five over weights 1, 2, 3 has exact shares of 0.83, 1.67 and 2.5. The whole parts 0, 1, 2 leave
// two units, which go to the largest fractions, giving 1, 2, 2. On a tie the earlier leg gets the
// unit: 1000 in three is 334, 333, 333.
INSTANTIATE_TEST_SUITE_P(Cases, FitLegsToBalance,
    ::testing::Values(FitRow { "three even legs of ten", { 1, 1, 1 }, 10.00, { 334, 333, 333 } },
        FitRow { "two to one of one", { 2, 1 }, 1.00, { 67, 33 } },
        FitRow { "five pence in sixths", { 1, 2, 3 }, 0.05, { 1, 2, 2 } },
        FitRow { "all weights zero", { 0, 0 }, 5.00, { 250, 250 } },
        FitRow { "a negative weight counts as zero", { -3, 1 }, 2.00, { 0, 200 } },
        FitRow { "below one penny", { 1, 1 }, 0.004, { 0, 0 } },
        FitRow { "no weights", {}, 10.00, {} },
        FitRow { "a negative balance shares nothing", { 1, 1 }, -3.00, { 0, 0 } },
        FitRow { "leg amounts as weights", { 1200, 500 }, 7.50, { 529, 221 } }),
    testing_support::rowName);

// Every balance from 0.00 to 100.00 over uneven weights: the legs add up to the balance to the
// penny and none is negative.
TEST(FitLegsToBalanceSums, LegsAlwaysAddUpToTheBalance)
{
    for (int count = 1; count <= 12; ++count) {
        QList<MinorUnits> weights;
        for (int i = 0; i < count; ++i) {
            weights.append((i * 37 + count * 11) % 13); // uneven, with an occasional zero
        }
        for (MinorUnits balance = 0; balance <= 10000; ++balance) {
            const QList<MinorUnits> legs = split_payment::fitLegsToBalance(weights, balance);
            ASSERT_EQ(legs.size(), count);
            ASSERT_EQ(std::accumulate(legs.cbegin(), legs.cend(), MinorUnits(0)), balance)
                << count << " weights, balance " << balance;
            for (const MinorUnits leg : legs) {
                ASSERT_GE(leg, 0);
            }
        }
    }
}

// Unlike fitLegsToBalance, the odd units land on the last leg: 1000 in three is 333, 333, 334. For
// one unit in two, the share of 0.5 rounds up to 1 and the last leg gets what remains, 0.
TEST(EvenLegs, LastLegTakesTheRemainderAndNeverGoesNegative)
{
    EXPECT_EQ(split_payment::evenLegs(1000, 3), (QList<MinorUnits> { 333, 333, 334 }));
    EXPECT_EQ(split_payment::evenLegs(1, 2), (QList<MinorUnits> { 1, 0 }));
    // Rounded-up shares of 0.11 in seven would leave -0.01 for the last leg.
    EXPECT_EQ(split_payment::evenLegs(11, 7), (QList<MinorUnits> { 1, 1, 1, 1, 1, 1, 5 }));
    EXPECT_TRUE(split_payment::evenLegs(1000, 0).isEmpty());
    for (MinorUnits total = 0; total <= 2000; ++total) {
        for (int count = 1; count <= 12; ++count) {
            const QList<MinorUnits> legs = split_payment::evenLegs(total, count);
            ASSERT_EQ(std::accumulate(legs.cbegin(), legs.cend(), MinorUnits(0)), total);
            ASSERT_GE(legs.last(), 0) << total << " in " << count;
        }
    }
}

TEST(ClampSplitLeg, ChargesNoMoreThanIsOwedAndNothingForNothing)
{
    // The result is the smaller of the two arguments, but not below zero: 1000 with 750 gives 750,
    // and 1000 with -40 gives 0.
    EXPECT_EQ(split_payment::clampSplitLeg(1000, 2000), 1000);
    EXPECT_EQ(split_payment::clampSplitLeg(1000, 750), 750);
    EXPECT_EQ(split_payment::clampSplitLeg(0, 750), 0);
    EXPECT_EQ(split_payment::clampSplitLeg(-5, 750), 0);
    EXPECT_EQ(split_payment::clampSplitLeg(1000, 0), 0);
    EXPECT_EQ(split_payment::clampSplitLeg(1000, -40), 0);
}

TEST(Round2, RoundsTheDecimalAsWrittenHalfAwayFromZero)
{
    // As a double, 0.285 lies slightly below its written value, so multiplying by 100 and rounding
    // would give 28. The result is in minor units.
    EXPECT_EQ(split_payment::round2(0.285), 29);
    EXPECT_EQ(split_payment::round2(12.5), 1250);
    EXPECT_EQ(split_payment::round2(-0.005), -1);
}

TEST(OutstandingBalance, IsThePaymentDueClampedToTheTotal)
{
    Order order;
    order.total = 20.00;
    // With no paymentDue set, the whole total is owed. Once set, it is held between zero and the
    // total: -1 gives 0 and 25 gives 2000.
    EXPECT_EQ(order_balance::outstandingBalance(order), 2000);
    order.paymentDue = -1;
    EXPECT_EQ(order_balance::outstandingBalance(order), 0);
    order.paymentDue = 25;
    EXPECT_EQ(order_balance::outstandingBalance(order), 2000);
    order.paymentDue = 7.5;
    EXPECT_EQ(order_balance::outstandingBalance(order), 750);
    order.paymentDue = 0.285;
    EXPECT_EQ(order_balance::outstandingBalance(order), 29);
}

} // namespace
