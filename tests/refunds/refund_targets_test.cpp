/*
 * Checks the arithmetic of a refund in two stages. First resolveRefundTargets groups an order's
 * payments into legs and works out what each can still return; then RefundDialogState turns ticked
 * lines and charges into refund lines, a total and a result tied to a leg. Inputs are decimal
 * prices, while results are whole minor units, so rounding is part of what is pinned. Most cases
 * are table rows whose names state the rule they hold.
 */
#include "pages/payment/refund/model/refund_dialog_state.h"
#include "pages/payment/refund/model/refund_target.h"

#include "refund_orders.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace {

using namespace refund_orders;

const QString kVisa = QStringLiteral("Visa");
const QString k4242 = QStringLiteral("4242");

// A leg as the table expects it: label, charge, paid and refundable in minor units.
struct LegRow
{
    QString label;
    std::optional<QString> charge;
    MinorUnits paid;
    MinorUnits refundable;
};

// Absent payments and an empty list are separate inputs, which is why the field is optional. The
// legs are listed in the order the resolver must return them.
struct TargetsRow
{
    const char *name;
    std::optional<QList<Payment>> payments;
    QList<LegRow> legs;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in a failure instead
// of raw bytes.
void PrintTo(const TargetsRow &row, std::ostream *os)
{
    *os << row.name;
}

class RefundTargetsTable : public ::testing::TestWithParam<TargetsRow>
{
};

// A leg returns the smaller of two amounts: what it was paid less its own refunds, and what the
// whole order still holds. Neither goes below zero. A leg with a charge counts the remote refunds
// of that charge; a leg without one counts local refunds of its method and those that name no
// method.
TEST_P(RefundTargetsTable, GroupsLegsAndWhatEachCanReturn)
{
    const RefundResolution r = refund_target::resolveRefundTargets(GetParam().payments);
    QList<LegRow> got;
    for (const RefundTarget &t : r.targets) {
        got.append({ t.label, t.chargeId, t.paid, t.refundable });
    }
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(got.size(), GetParam().legs.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].label, GetParam().legs[i].label);
        EXPECT_EQ(got[i].charge, GetParam().legs[i].charge);
        EXPECT_EQ(got[i].paid, GetParam().legs[i].paid);
        EXPECT_EQ(got[i].refundable, GetParam().legs[i].refundable);
    }
}

const QString kA = QStringLiteral("A");
const QString kB = QStringLiteral("B");
const QString kCashLabel = QStringLiteral("Cash");
const QString kVisaLabel = QStringLiteral("Card \u00b7 Visa ****4242");

// In the fourth row the card leg has 2000 less the local 500, so 1500, but the order holds only
// 2000 - 500 - 300 = 1200, and that is the limit. In the third row the refund without a method
// lowers both legs, to 1500 and 500; the order still holds 2200, so the limit does not bite. In
// the last row 10 + 20 - 30 is exactly 0 in minor units, where adding the doubles would leave a
// tiny remainder.
INSTANTIATE_TEST_SUITE_P(Table, RefundTargetsTable,
    ::testing::Values(TargetsRow { "cash payments of one method form one leg",
                          payments({ { 10.00, kCash }, { 5.00, kCash } }),
                          { { kCashLabel, std::nullopt, 1500, 1500 } } },
        TargetsRow { "each card charge is its own leg and counts its own remote refunds",
            payments({ { 20.00, kStripe, kA, false, kVisa, k4242 }, { 20.00, kStripe, kB },
                { -5.00, kStripe, kA, true } }),
            { { kVisaLabel, kA, 2000, 1500 }, { QStringLiteral("Card"), kB, 2000, 2000 } } },
        TargetsRow { "a card leg without a charge counts the local refunds",
            payments({ { 20.00, kStripe }, { 10.00, kCash }, { -5.00, std::nullopt },
                { -3.00, kStripe, kA, true } }),
            { { QStringLiteral("Card"), std::nullopt, 2000, 1500 },
                { kCashLabel, std::nullopt, 1000, 500 } } },
        TargetsRow { "every refund, remote ones too, lowers what the order holds",
            payments({ { 20.00, kStripe }, { -5.00, std::nullopt }, { -3.00, kStripe, kA, true } }),
            { { QStringLiteral("Card"), std::nullopt, 2000, 1200 } } },
        TargetsRow { "local refunds come off a cash leg",
            payments({ { 30.00, kCash }, { -10.00, kCash }, { -5.00, kCash } }),
            { { kCashLabel, std::nullopt, 3000, 1500 } } },
        TargetsRow { "refunds beyond the leg leave nothing, never less",
            payments({ { 30.00, kCash }, { -40.00, kCash } }),
            { { kCashLabel, std::nullopt, 3000, 0 } } },
        TargetsRow { "a payment without a method is no leg",
            payments({ { 12.00, std::nullopt }, { 8.00, kCash } }),
            { { kCashLabel, std::nullopt, 800, 800 } } },
        TargetsRow { "no payments", std::nullopt, {} },
        TargetsRow { "an empty list", QList<Payment> {}, {} },
        TargetsRow { "a payment of zero is neither leg nor refund",
            payments({ { 0.00, kCash }, { 0.00, kVoucher } }), {} },
        TargetsRow { "a cash refund leaves a voucher leg whole",
            payments({ { 10.00, kCash }, { 10.00, kVoucher }, { -4.00, kCash } }),
            { { kCashLabel, std::nullopt, 1000, 600 },
                { QStringLiteral("Voucher"), std::nullopt, 1000, 1000 } } },
        TargetsRow { "no leg returns more than the order still holds",
            payments({ { 20.00, kStripe, kA }, { -20.00, kCash } }),
            { { QStringLiteral("Card"), kA, 2000, 0 } } },
        TargetsRow { "decimal amounts add up exactly",
            payments({ { 0.10, kCash }, { 0.20, kCash }, { -0.30, kCash } }),
            { { kCashLabel, std::nullopt, 30, 0 } } }),
    testing_support::rowName);

TEST(RefundTargets, FlagsNamesAndTheSingleLeg)
{
    // An empty payment name must give "Unknown" both as method name and as label, so staff never
    // see a blank leg.
    PaymentMethod unnamed = method(9, QString(), QStringLiteral("gift"));
    const RefundResolution r = refund_target::resolveRefundTargets(
        payments({ { 12.50, kViva, QStringLiteral("V1") }, { 5.00, unnamed } }));
    ASSERT_EQ(r.targets.size(), 2);
    // Two legs are ambiguous and single() is empty, so a choice is needed. One leg is returned by
    // single(), and no legs at all is unresolvable.
    EXPECT_TRUE(r.isAmbiguous());
    EXPECT_FALSE(r.isUnresolvable());
    EXPECT_EQ(r.single(), std::nullopt);
    const RefundTarget &viva = r.targets[0];
    EXPECT_TRUE(viva.isViva);
    EXPECT_FALSE(viva.isStripe);
    EXPECT_EQ(viva.paymentMethodId, 3);
    EXPECT_EQ(viva.methodName, QStringLiteral("Viva"));
    EXPECT_EQ(r.targets[1].methodName, QStringLiteral("Unknown"));
    EXPECT_EQ(r.targets[1].label, QStringLiteral("Unknown"));

    const RefundResolution one = refund_target::resolveRefundTargets(payments({ { 4.00, kCash } }));
    ASSERT_TRUE(one.single().has_value());
    EXPECT_EQ(one.single()->paymentMethodId, 1);
    EXPECT_TRUE(refund_target::resolveRefundTargets(std::nullopt).isUnresolvable());
}

// The price is for the whole line of that quantity, not for one unit.
struct ShareRow
{
    const char *name;
    qint64 quantity;
    double price;
    qint64 selected;
    MinorUnits share;
};

void PrintTo(const ShareRow &row, std::ostream *os)
{
    *os << row.name;
}

class UnitsShareTable : public ::testing::TestWithParam<ShareRow>
{
};

TEST_P(UnitsShareTable, RoundsEachSelectionToTheMinorUnit)
{
    const ShareRow &row = GetParam();
    const CartItem item
        = line(QStringLiteral("l"), QStringLiteral("Pizza"), row.quantity, row.price);
    // The second argument is what the line is worth in minor units. Here it is the full price; for
    // a discounted order it is the smaller amount paid for the line.
    EXPECT_EQ(RefundDialogState::unitsShare(item, money::fromDecimal(row.price), row.selected),
        row.share);
}

// The share is rounded once for the whole selection. Two of three from 1000 is 666.67, so 667, and
// three give the full 1000; rounding one unit to 333 and multiplying would give 666 and 999. A
// quantity of zero counts as one, which also avoids a division by zero.
INSTANTIATE_TEST_SUITE_P(Table, UnitsShareTable,
    ::testing::Values(ShareRow { "one of three tens", 3, 10.00, 1, 333 },
        ShareRow { "two of three tens", 3, 10.00, 2, 667 },
        ShareRow { "three of three tens is the whole line", 3, 10.00, 3, 1000 },
        ShareRow { "two of three at nine", 3, 9.00, 2, 600 },
        ShareRow { "quantity zero is one unit at the full price", 0, 4.50, 1, 450 }),
    testing_support::rowName);

// The refund's lines follow the order's own lists, items first and then charges, whatever order
// the selection was made in.
TEST(RefundSelection, LinesAndChargesInOrderOrderAndTheirTotals)
{
    const QList<CartItem> items = { line(QStringLiteral("a"), QStringLiteral("Pizza"), 3, 10.00),
        line(QStringLiteral("b"), QStringLiteral("Cola"), 1, 2.00),
        line(QStringLiteral("c"), QStringLiteral("Chips"), 2, 5.00) };
    const QList<Charge> charges = { charge(QStringLiteral("f"), ChargeType::processingFee, 0.50),
        charge(QStringLiteral("d"), ChargeType::delivery, 2.50),
        charge(QStringLiteral("s"), ChargeType::service, 1.25) };
    // The map names c before a, yet Pizza must come before Chips. Cola is present with 0 units and
    // must produce no line.
    const QMap<QString, qint64> quantities
        = { { QStringLiteral("c"), 1 }, { QStringLiteral("a"), 2 }, { QStringLiteral("b"), 0 } };
    const QSet<QString> chosen = { QStringLiteral("s"), QStringLiteral("d") };

    const QMap<QString, MinorUnits> undiscounted; // every line at its own price
    // Two of three pizzas from 10.00 give 667 and one of two chips from 5.00 gives 250.
    EXPECT_EQ(RefundDialogState::calculateRefundTotal(items, undiscounted, quantities), 667 + 250);
    // Delivery 250 and service 125 make 375; the processing fee was not chosen and stays out.
    EXPECT_EQ(RefundDialogState::calculateChargesTotal(charges, chosen), 375);
    const QList<RefundLine> expected = { { QStringLiteral("Pizza"), 2, 667 },
        { QStringLiteral("Chips"), 1, 250 }, { QStringLiteral("Delivery"), 1, 250 },
        { QStringLiteral("Service charge"), 1, 125 } };
    EXPECT_EQ(RefundDialogState::buildRefundLines(items, undiscounted, quantities, charges, chosen),
        expected);
    EXPECT_EQ(RefundDialogState::chargeLabel(charges[0]), QStringLiteral("Processing fee"));
}

struct DiscountedRow
{
    const char *name;
    QList<CartItem> lines;
    QList<Charge> charges;
    double total; // what the customer was charged
    // Units to refund by line id. A line that is not in the map is never ticked.
    QMap<QString, qint64> selected;
    QSet<QString> selectedCharges;
    // Item amounts come first, followed by the chosen charges.
    QList<MinorUnits> lineAmounts; // the refund's lines, in order
    // The order's record carries no total (read as 0) while its payment still holds the money.
    bool totalMissing = false;
};

void PrintTo(const DiscountedRow &row, std::ostream *os)
{
    *os << row.name;
}

class DiscountedRefund : public ::testing::TestWithParam<DiscountedRow>
{
};

// A line gives back its share of what the customer paid, never its price before the discount;
// the charges are not discounted.
TEST_P(DiscountedRefund, ALineGivesBackItsShareOfWhatWasPaid)
{
    const DiscountedRow &row = GetParam();
    // One cash payment of the full total means nothing was refunded before, so no row reaches the
    // cap and the result must equal the sum of its lines.
    Order o = order(820, row.lines, row.charges, payments({ { row.total, kCash } }));
    // Replaces the undiscounted total that order() summed up. At 0 the state has to take the
    // amount paid from the payment instead.
    o.total = row.totalMissing ? 0.0 : row.total;
    RefundDialogState state(o);
    state.initState();
    for (const CartItem &l : row.lines) {
        if (row.selected.contains(l.id)) {
            state.setLineTicked(l.id, true);
            // Ticking selects the full quantity, so the step is the difference: two of three is a
            // step of -1, and a whole line is a step of 0.
            state.stepLine(l.id, int(row.selected[l.id] - RefundDialogState::fullQuantity(l)));
        }
    }
    for (const QString &id : row.selectedCharges) {
        state.setChargeTicked(id, true);
    }
    const std::optional<RefundResult> result = state.result();
    ASSERT_TRUE(result.has_value());
    QList<MinorUnits> amounts;
    MinorUnits sum = 0;
    for (const RefundLine &l : result->lines) {
        amounts << l.amount;
        sum += l.amount;
    }
    EXPECT_EQ(amounts, row.lineAmounts);
    EXPECT_EQ(state.selectedTotal(), sum);
    EXPECT_EQ(result->total, sum);
}

// Charges are taken off the total first and the rest is shared by price. In the second row 29.50 -
// 2.50 leaves 27.00 for items priced 30.00, so the 20.00 platter gives back 18.00 and the delivery
// its full 2.50. In the third row 8.00 was paid for 12.00, the wings are worth 6.00, and two of
// three give 400. Three teas share 200 as 67, 67 and 66, so refunding all of them returns neither
// more nor less than was paid.
INSTANTIATE_TEST_SUITE_P(Orders, DiscountedRefund,
    ::testing::Values(DiscountedRow { "half off: a line of 10.00 gives back 5.00",
                          { line("a", "Pizza", 1, 10.00), line("b", "Pasta", 1, 10.00) }, {}, 10.00,
                          { { "a", 1 } }, {}, { 500 } },
        DiscountedRow { "the discount is shared by price, the delivery charge is not",
            { line("a", "Pizza", 1, 10.00), line("b", "Platter", 1, 20.00) },
            { charge("d", ChargeType::delivery, 2.50) }, 29.50, { { "b", 1 } }, { "d" },
            { 1800, 250 } },
        DiscountedRow { "two of three discounted units",
            { line("a", "Wings", 3, 9.00), line("b", "Cola", 1, 3.00) }, {}, 8.00, { { "a", 2 } },
            {}, { 400 } },
        DiscountedRow { "every line gives back exactly what the items cost",
            { line("a", "Tea", 1, 1.00), line("b", "Tea", 1, 1.00), line("c", "Tea", 1, 1.00) }, {},
            2.00, { { "a", 1 }, { "b", 1 }, { "c", 1 } }, {}, { 67, 67, 66 } },
        DiscountedRow { "without a discount a line gives back its price",
            { line("a", "Pizza", 2, 10.00), line("b", "Cola", 1, 2.00) },
            { charge("s", ChargeType::service, 1.20) }, 13.20, { { "a", 1 } }, {}, { 500 } },
        DiscountedRow { "without a total, half off still gives back what was paid",
            { line("a", "Pizza", 1, 10.00), line("b", "Pasta", 1, 10.00) }, {}, 10.00,
            { { "a", 1 } }, {}, { 500 }, true },
        DiscountedRow { "without a total, an undiscounted line and its charge come back whole",
            { line("a", "Pizza", 1, 10.00), line("b", "Platter", 1, 20.00) },
            { charge("d", ChargeType::delivery, 2.50) }, 32.50, { { "b", 1 } }, { "d" },
            { 2000, 250 }, true }),
    testing_support::rowName);

// The cash leg took 30.00 and has already returned 10.00, so 2000 is left while the platter
// selects 3000. The cap lowers only the total; the refund's lines are not scaled down to match it.
TEST(RefundSelection, TheResultIsTheCappedAmountWhileItsLinesKeepTheSelection)
{
    RefundDialogState state(
        order(812, { line(QStringLiteral("a"), QStringLiteral("Platter"), 1, 30.00) }, {},
            payments({ { 30.00, kCash }, { -10.00, kCash } })));
    state.initState();
    state.setLineTicked(QStringLiteral("a"), true);
    EXPECT_EQ(state.selectedTotal(), 3000);
    EXPECT_EQ(state.refundTotal(), 2000);
    EXPECT_TRUE(state.isCapped());
    const std::optional<RefundResult> result = state.result();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->total, 2000);
    MinorUnits lines = 0;
    for (const RefundLine &l : result->lines) {
        lines += l.amount;
    }
    EXPECT_EQ(lines, 3000);
    // No leg is chosen by hand: with a single leg the state uses that one.
    EXPECT_EQ(result->paymentMethodId, 1);
    EXPECT_EQ(result->legLabel, QStringLiteral("Cash"));
    // The text shows the capped amount and the order number 812, not the id "8120".
    EXPECT_EQ(state.confirmationText(QStringLiteral("\u00a3")),
        QStringLiteral("Refund \u00a320.00 for order #812 in Cash?"));
}

} // namespace
