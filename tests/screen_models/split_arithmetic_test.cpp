/*
 * Pins down the whole-penny arithmetic behind split and cash payments, so that sharing, rounding
 * and clamping neither lose a penny nor charge below zero. Tables of named rows cover the cases
 * with known answers, and two sweeps over every balance from 0 to 10000 check what must hold
 * whatever the numbers. The split sweep goes through PaymentController, so the count, the leg
 * amounts and the limit on "+" are checked together. Decimal amounts turn into minor units before
 * any sharing starts.
 */
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/split_arithmetic.h"
#include "server/dto/order.h"

#include "row_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

namespace {

// The balance is a decimal, as in 10.00, while the expected legs are in minor units, as in 334.
// The test converts the balance first, so a row also covers rounding: 0.004 becomes 0 and both
// legs are 0.
struct FitRow
{
    std::string name;
    QList<MinorUnits> weights;
    double balance;
    QList<MinorUnits> legs;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FitRow. A failing row then prints its name instead of its raw bytes.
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

// Each leg gets its whole share, then leftover pennies go to the largest remainders, the earlier
// leg first on a tie. For 5 over 1, 2, 3 the shares are 0.83, 1.67 and 2.5: whole parts 0, 1, 2
// leave two pennies, which go to the first two legs, giving 1, 2, 2.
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
            // A zero first turns up at seven weights, where i = 6 gives (222 + 77) % 13 = 0.
            weights.append((i * 37 + count * 11) % 13); // uneven, with an occasional zero
        }
        for (MinorUnits balance = 0; balance <= 10000; ++balance) {
            const QList<MinorUnits> legs = split_payment::fitLegsToBalance(weights, balance);
            ASSERT_EQ(legs.size(), count);
            // The type of the start value is the type accumulate sums in, hence MinorUnits(0) and
            // not a plain 0.
            ASSERT_EQ(std::accumulate(legs.cbegin(), legs.cend(), MinorUnits(0)), balance)
                << count << " weights, balance " << balance;
            for (const MinorUnits leg : legs) {
                ASSERT_GE(leg, 0);
            }
        }
    }
}

TEST(EvenLegs, SpreadTheUnitsOverTheLastLegs)
{
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(split_payment::evenLegs(1000, 3), (QList<MinorUnits> { 333, 333, 334 }));
    // 11 over 7 is 1 each with 4 left over, and the last four legs take them. fitLegsToBalance
    // breaks its ties the other way, towards the first legs.
    EXPECT_EQ(split_payment::evenLegs(11, 7), (QList<MinorUnits> { 1, 1, 1, 2, 2, 2, 2 }));
    EXPECT_EQ(split_payment::evenLegs(98, 49), QList<MinorUnits>(49, 2));
    EXPECT_TRUE(split_payment::evenLegs(1000, 0).isEmpty());
    EXPECT_EQ(split_payment::maxEvenLegs(98), 98);
    EXPECT_EQ(split_payment::maxEvenLegs(0), 1);
}

// Every balance from 0.00 to 100.00, split evenly into 1 to 100 legs as staff would with the
// split key and "+": the legs add up to the balance, none is negative, none is nothing while the
// balance is not, and no two differ by more than a penny. A split into more legs than the balance
// has pennies cannot be made: "+" stops at one leg per penny (and a penny is not split at all).
TEST(EvenSplitTable, LegsAreEvenToThePennyAndNeverNothing)
{
    PaymentController c;
    for (MinorUnits balance = 0; balance <= 10000; ++balance) {
        // One controller serves the whole sweep, so the previous balance's split has to be cleared
        // before the toggle, which starts a new one at two legs.
        c.resetSplits();
        c.toggleSplitPayment(balance);
        for (int asked = 2; asked <= 100; ++asked) {
            if (asked > 2) {
                c.increaseSplits();
            }
            // Past one leg per penny the count stands still: a balance of 3 gives 2, 3, 3 and so
            // on.
            const int legs = int(std::min<MinorUnits>(asked, balance));
            if (legs < 2) {
                ASSERT_FALSE(c.isSplit()) << balance << " cannot be split";
                break;
            }
            ASSERT_EQ(c.splitCount(), legs) << balance << " in " << asked;
            ASSERT_EQ(c.legAmounts().size(), legs) << balance << " in " << asked;
            const auto [low, high]
                = std::minmax_element(c.legAmounts().cbegin(), c.legAmounts().cend());
            ASSERT_EQ(
                std::accumulate(c.legAmounts().cbegin(), c.legAmounts().cend(), MinorUnits(0)),
                balance)
                << balance << " in " << asked;
            ASSERT_GE(*low, 1) << balance << " in " << asked;
            ASSERT_LE(*high - *low, 1) << balance << " in " << asked;
            ASSERT_EQ(c.canIncreaseSplits(), legs < balance) << balance << " in " << asked;
        }
    }
}

TEST(ClampSplitLeg, ChargesNoMoreThanIsOwedAndNothingForNothing)
{
    EXPECT_EQ(split_payment::clampSplitLeg(1000, 2000), 1000);
    EXPECT_EQ(split_payment::clampSplitLeg(1000, 750), 750);
    EXPECT_EQ(split_payment::clampSplitLeg(0, 750), 0);
    EXPECT_EQ(split_payment::clampSplitLeg(-5, 750), 0);
    EXPECT_EQ(split_payment::clampSplitLeg(1000, 0), 0);
    EXPECT_EQ(split_payment::clampSplitLeg(1000, -40), 0);
}

TEST(Round2, RoundsTheDecimalAsWrittenHalfAwayFromZero)
{
    // The double nearest 0.285 lies just below it, so multiplying by 100 and rounding would give
    // 28.
    EXPECT_EQ(split_payment::round2(0.285), 29);
    EXPECT_EQ(split_payment::round2(12.5), 1250);
    EXPECT_EQ(split_payment::round2(-0.005), -1);
}

TEST(OutstandingBalance, IsThePaymentDueClampedToTheTotal)
{
    Order order;
    order.total = 20.00;
    // With no payment due set, the total is what is owed. The steps below reuse this order, so
    // each depends on the fields left by the one before.
    EXPECT_EQ(order_balance::outstandingBalance(order), 2000);
    order.paymentDue = -1;
    EXPECT_EQ(order_balance::outstandingBalance(order), 0);
    order.paymentDue = 25;
    EXPECT_EQ(order_balance::outstandingBalance(order), 2000);
    order.paymentDue = 7.5;
    EXPECT_EQ(order_balance::outstandingBalance(order), 750);
    order.paymentDue = 0.285;
    EXPECT_EQ(order_balance::outstandingBalance(order), 29);

    // A reduction larger than the order leaves nothing to pay, not a payment below zero.
    order.total = -5.00;
    order.paymentDue.reset();
    EXPECT_EQ(order_balance::outstandingBalance(order), 0);
    // Zero wins over both fields here: the due amount is positive, but the total caps it below
    // zero.
    order.paymentDue = 2.00;
    EXPECT_EQ(order_balance::outstandingBalance(order), 0);
}

struct CashRow
{
    std::string name;
    MinorUnits tendered;
    MinorUnits due;
    cash_tender::Booking booked;
};

void PrintTo(const CashRow &row, std::ostream *out)
{
    *out << row.name;
}

class CashBooking : public ::testing::TestWithParam<CashRow>
{
};

TEST_P(CashBooking, BooksWhatIsDueAndHandsBackTheRest)
{
    const CashRow &row = GetParam();
    const cash_tender::Booking booked = cash_tender::book(row.tendered, row.due);
    EXPECT_EQ(booked.amount, row.booked.amount);
    EXPECT_EQ(booked.tendered, row.booked.tendered);
    EXPECT_EQ(booked.change, row.booked.change);
    EXPECT_EQ(cash_tender::changeFor(row.tendered, row.due), row.booked.change);
}

// The expected booking reads amount, tendered, change. The amount is the smaller of tendered and
// due, never below zero, and change is given only when something was due: 4000 on 1000 books 1000
// and returns 3000, while 1000 on 0 books 0 and returns 0.
INSTANTIATE_TEST_SUITE_P(Cases, CashBooking,
    ::testing::Values(CashRow { "forty on ten due", 4000, 1000, { 1000, 4000, 3000 } },
        CashRow { "exact", 1250, 1250, { 1250, 1250, 0 } },
        CashRow { "short books what was handed over", 500, 1000, { 500, 500, 0 } },
        CashRow { "nothing due books nothing", 1000, 0, { 0, 1000, 0 } },
        CashRow { "below nothing due books nothing", 1000, -500, { 0, 1000, 0 } }),
    testing_support::rowName);

} // namespace
