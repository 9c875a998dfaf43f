// What the X and Z reads screen shows of a shift: every figure in whole minor units, unknown
// figures as a dash, the configured currency symbol.
#include "pages/shifts/model/pos_shift_summary.h"
#include "services/shift_figures.h"

#include "row_name.h"
#include "shift_cases.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace shift_cases;

const QString kPound = QStringLiteral("\u00a3");
// This is the true minus sign, not the hyphen the printed reads use in lines such as "Variance:
// -5.00". A hyphen in an expected screen text would not match.
const QString kMinus = QStringLiteral("\u2212");
const QString kDash = QStringLiteral("\u2014");

// The fixed time is 12:14, which makes a shift started at 09:07 read as open for 3h 7m.
PosShiftSummary summaryOf(const Shift &shift, const QString &symbol = kPound)
{
    return PosShiftSummary::of(shift, local(5, 12, 14), symbol);
}

QString row(const QList<PosShiftRow> &rows, const QString &label)
{
    for (const PosShiftRow &r : rows) {
        if (r.label == label) {
            return r.value;
        }
    }
    // A marker rather than an empty string, so that a row which was dropped or renamed shows up
    // plainly in the failure message and cannot pass for a blank value.
    return QStringLiteral("<missing>");
}

TEST(ShiftSummary, ABusyShiftReadsAsTheServerCountedIt)
{
    const PosShiftSummary s = summaryOf(busyShift());
    EXPECT_EQ(s.title, QStringLiteral("Current shift \u00b7 Terminal 12"));
    EXPECT_EQ(s.subtitle,
        QStringLiteral("Shift #42 \u00b7 started 5 Mar 09:07 \u00b7 open 3h 7m \u00b7 float "
                       "\u00a3100.00"));
    EXPECT_EQ(s.salesTotal, QStringLiteral("\u00a3250.00"));
    // The average is the sales total over the order count: £250.00 / 20 = £12.50.
    EXPECT_EQ(s.salesCaption, QStringLiteral("20 orders \u00b7 avg \u00a312.50"));
    // The count stands in brackets ahead of the amount. Refunds carry a minus sign while voids do
    // not, although both are taken off the net sales.
    EXPECT_EQ(row(s.salesRows, "Refunds"), QStringLiteral("(2) ") + kMinus + "\u00a312.50");
    EXPECT_EQ(row(s.salesRows, "Voids"), QStringLiteral("(1) \u00a38.00"));
    // Sales less refunds less voids: 250.00 - 12.50 - 8.00 = 229.50.
    EXPECT_EQ(s.netSales, QStringLiteral("\u00a3229.50"));
    EXPECT_EQ(s.expectedInDrawer, QStringLiteral("\u00a3172.50"));
    EXPECT_EQ(row(s.cashRows, "Opening float"), QStringLiteral("\u00a3100.00"));
    EXPECT_EQ(row(s.cashRows, "Cash sales"), QStringLiteral("(9) \u00a380.00"));
    EXPECT_EQ(row(s.cashRows, "Cash expenses"), kMinus + "\u00a37.50");
    EXPECT_EQ(s.adoptedNote,
        std::optional<QString>("Includes 2 orders (\u00a312.50 cash) taken before this shift "
                               "opened"));

    // Stops the test on a wrong size, since the checks that follow index into the list.
    ASSERT_EQ(s.payments.size(), 4);
    EXPECT_EQ(s.payments[0].label, QStringLiteral("Cash"));
    EXPECT_EQ(s.payments[0].tone, PosShiftBarTone::primary);
    EXPECT_EQ(s.payments[1].label, QStringLiteral("Card reader"));
    EXPECT_EQ(s.payments[1].value, QStringLiteral("(10) \u00a3150.00"));
    EXPECT_EQ(s.payments[1].tone, PosShiftBarTone::info);
    // A bar's share is the amount divided by the largest one shown, not by the sum of all
    // payments. The card reader's £150.00 is the largest here, so its bar is full.
    EXPECT_DOUBLE_EQ(s.payments[1].share, 1.0);
    EXPECT_EQ(s.payments[2].label, QStringLiteral("Other"));
    EXPECT_EQ(s.payments[2].tone, PosShiftBarTone::warning);
    EXPECT_EQ(s.payments[3].label, QStringLiteral("Kiosk card"));
    EXPECT_EQ(s.payments[3].value, QStringLiteral("(3) \u00a340.00"));
    // Kiosk sales are measured on the same scale as the tenders, 40 against 150. They also take
    // part in finding the largest amount, so kiosk sales of 500 would fill this bar and shrink the
    // others.
    EXPECT_DOUBLE_EQ(s.payments[3].share, 40.0 / 150.0);

    ASSERT_EQ(s.expenses.size(), 2);
    EXPECT_EQ(s.expenses[0].time, QStringLiteral("10:15"));
    EXPECT_EQ(s.expenses[0].amount, QStringLiteral("\u00a35.00"));
    // The screen keeps the cup and the euro sign, which the printed read drops from the same
    // description.
    EXPECT_EQ(s.expenses[1].description, QStringLiteral("Caf\u00e9 \u2615 5\u20ac"));
    EXPECT_EQ(s.expensesTotal, QStringLiteral("\u00a37.50"));
}

TEST(ShiftSummary, WithoutACashDrawerTheDrawerIsTheFloatLessTheExpenses)
{
    Shift shift = busyShift();
    shift.cashDrawer.reset();
    const PosShiftSummary s = summaryOf(shift);
    // The float less the expenses: 100.00 - 7.50 = 92.50.
    EXPECT_EQ(s.expectedInDrawer, QStringLiteral("\u00a392.50"));
    EXPECT_EQ(row(s.cashRows, "Cash expenses"), kMinus + "\u00a37.50");
    // An absent drawer record reads as zero cash sales. That differs from a record that is present
    // but lacks its expected total, where the expected cash becomes a dash.
    EXPECT_EQ(row(s.cashRows, "Cash sales"), QStringLiteral("(0) \u00a30.00"));
    EXPECT_EQ(row(s.cashRows, "Opening float"), QStringLiteral("\u00a3100.00"));
}

// What the server left out is shown as unknown, and so is what is counted from it.
TEST(ShiftSummary, FiguresTheServerLeftOutShowADashNeverZero)
{
    Shift shift = busyShift();
    // Net sales and the average both depend on this figure, so clearing it must turn all three
    // into dashes. The order count is separate and still shows.
    shift.salesSummary->totalSales.reset();
    shift.cashDrawer->expectedCashTotal.reset();
    shift.paymentTotals = QList<PaymentTotal> { tender(QStringLiteral("card"), std::nullopt, 2) };
    const PosShiftSummary s = summaryOf(shift);
    EXPECT_EQ(s.salesTotal, kDash);
    EXPECT_EQ(s.netSales, kDash);
    EXPECT_EQ(s.salesCaption, QStringLiteral("20 orders \u00b7 avg ") + kDash);
    EXPECT_EQ(s.expectedInDrawer, kDash);
    EXPECT_EQ(s.payments[0].value, QStringLiteral("(2) ") + kDash);
    // An unknown amount has no size to draw, so the bar stays empty although the tender and its
    // count are listed.
    EXPECT_DOUBLE_EQ(s.payments[0].share, 0);

    const PosShiftSummary bare = summaryOf(bareShift());
    EXPECT_EQ(bare.salesTotal, kDash) << "no sales summary: sales are unknown";
    // Zero orders give an average of zero even though the sales total is unknown, whereas 20
    // orders with an unknown total give a dash. The order count therefore decides first.
    EXPECT_EQ(bare.salesCaption, QStringLiteral("0 orders \u00b7 avg \u00a30.00"));
    EXPECT_TRUE(bare.payments.isEmpty());
    // Having no expenses is a known zero, so the total is an amount and not a dash.
    EXPECT_EQ(bare.expensesTotal, QStringLiteral("\u00a30.00"));
}

// One row is a small test of its own: edit changes a busy shift, read picks one text out of the
// resulting summary, and shows is the text expected there.
struct MoneyCase
{
    const char *name;
    std::function<void(Shift &)> edit;
    std::function<QString(const PosShiftSummary &)> read;
    QString shows;
};

void PrintTo(const MoneyCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShiftSummaryCases : public testing::TestWithParam<MoneyCase>
{
};

TEST_P(ShiftSummaryCases, Shows)
{
    // Each row starts from a new busy shift, so edits do not carry over between rows and whatever
    // a row leaves alone keeps its busy value.
    Shift shift = busyShift();
    GetParam().edit(shift);
    EXPECT_EQ(GetParam().read(summaryOf(shift)), GetParam().shows);
}

INSTANTIATE_TEST_SUITE_P(Figures, ShiftSummaryCases,
    testing::Values(MoneyCase { "OneOrderHasNoPlural",
                        [](Shift &s) {
                            s.salesSummary->orderCount = 1;
                            s.salesSummary->totalSales = 12;
                        },
                        [](const PosShiftSummary &s) { return s.salesCaption; },
                        QStringLiteral("1 order \u00b7 avg \u00a312.00") },
        MoneyCase { "NoOrdersAverageZero",
            [](Shift &s) {
                // Without orders there is nothing to divide by, so the average has to be fixed at
                // zero instead of being calculated.
                s.salesSummary->orderCount = 0;
                s.salesSummary->totalSales = 0;
            },
            [](const PosShiftSummary &s) { return s.salesCaption; },
            QStringLiteral("0 orders \u00b7 avg \u00a30.00") },
        MoneyCase { "NoRefundsAreNeverNegative",
            [](Shift &s) {
                // A zero refund must lose the minus sign that other refunds carry, or the row
                // would read as minus nothing.
                s.salesSummary->refundAmount = 0;
                s.salesSummary->refundCount = 0;
            },
            [](const PosShiftSummary &s) { return row(s.salesRows, "Refunds"); },
            QStringLiteral("(0) \u00a30.00") },
        // 0.10 + 0.20 as doubles is 0.30000000000000004: counted in pence it nets to zero.
        MoneyCase { "NetSalesOfTenthsIsExactlyZero",
            [](Shift &s) {
                s.salesSummary->totalSales = 0.3;
                s.salesSummary->refundAmount = 0.1;
                s.salesSummary->voidedAmount = 0.2;
            },
            [](const PosShiftSummary &s) { return s.netSales; }, QStringLiteral("\u00a30.00") },
        MoneyCase { "ANegativeTenderShowsItsSignAndAnEmptyBar",
            [](Shift &s) { s.paymentTotals = QList<PaymentTotal> { tender("cash", -5, 1) }; },
            [](const PosShiftSummary &s) {
                // The share is joined to the amount so that one comparison covers both. A negative
                // tender would give a negative share, which is held at 0.
                return s.payments[0].value + QStringLiteral(" %1").arg(s.payments[0].share);
            },
            QStringLiteral("(1) \u2212\u00a35.00 0") },
        MoneyCase { "TheLargestTenderFillsItsBar",
            [](Shift &s) {
                // With zero kiosk sales the kiosk row disappears, which is why the size is 2. The
                // cash tender of 80 then sets the scale, and the card's bar is 20 / 80 = 0.25.
                s.salesSummary->kioskCardSales = 0;
                s.paymentTotals
                    = QList<PaymentTotal> { tender("cash", 80, 1), tender("card", 20, 1) };
            },
            [](const PosShiftSummary &s) {
                return QStringLiteral("%1 %2 %3")
                    .arg(s.payments[0].share)
                    .arg(s.payments[1].share)
                    .arg(s.payments.size());
            },
            QStringLiteral("1 0.25 2") },
        MoneyCase { "KioskSalesLargerThanEveryTenderFillTheKioskBar",
            [](Shift &s) { s.salesSummary->kioskCardSales = 500; },
            [](const PosShiftSummary &s) { return QString::number(s.payments.last().share); },
            QStringLiteral("1") },
        MoneyCase { "TheConfiguredSymbolIsUsed", [](Shift &) {},
            [](const PosShiftSummary &) {
                // Ignores the summary passed in, because summaryOf() built that one with the pound
                // sign, and makes another with the euro.
                return PosShiftSummary::of(busyShift(), local(5, 12, 14), QStringLiteral("\u20ac"))
                    .salesTotal;
            },
            QStringLiteral("\u20ac250.00") }),
    testing_support::rowName);

struct ToneCase
{
    const char *name;
    const char *type;
    const char *label;
    PosShiftBarTone tone;
};

void PrintTo(const ToneCase &c, std::ostream *os)
{
    *os << c.name;
}

class TenderLabels : public testing::TestWithParam<ToneCase>
{
};

// Label and tone are worked out separately from the same raw type, so both are checked for each
// row.
TEST_P(TenderLabels, LabelAndTone)
{
    EXPECT_EQ(pos_shift_summary::tenderLabel(QString::fromUtf8(GetParam().type)),
        QString::fromUtf8(GetParam().label));
    EXPECT_EQ(pos_shift_summary::tenderTone(QString::fromUtf8(GetParam().type)), GetParam().tone);
}

// Underscores become spaces and just the first letter is a capital, so CASH_CARD reads "Cash
// card". A type with nothing left after that becomes "Other". CASH_CARD mentions both kinds and
// takes the cash tone, so cash is decided ahead of card, while a plain card has a different tone
// from a card reader.
INSTANTIATE_TEST_SUITE_P(Types, TenderLabels,
    testing::Values(ToneCase { "CardReader", "card_reader", "Card reader", PosShiftBarTone::info },
        ToneCase { "Empty", "", "Other", PosShiftBarTone::warning },
        ToneCase { "Blank", " _ ", "Other", PosShiftBarTone::warning },
        ToneCase { "CashCard", "CASH_CARD", "Cash card", PosShiftBarTone::primary },
        ToneCase { "Stripe", "stripe", "Stripe", PosShiftBarTone::info },
        ToneCase { "Card", "card", "Card", PosShiftBarTone::deal },
        ToneCase { "Voucher", "voucher", "Voucher", PosShiftBarTone::warning }),
    testing_support::rowName);

TEST(ShiftSummary, DurationIsWholeHoursAndMinutesAndNeverNegative)
{
    EXPECT_EQ(pos_shift_summary::formattedDuration(local(5, 9, 7), local(5, 12, 14)),
        QStringLiteral("3h 7m"));
    // The end lies seven minutes before the start, as can happen when two clocks disagree. The
    // result is held at zero rather than shown as negative minutes.
    EXPECT_EQ(pos_shift_summary::formattedDuration(local(5, 9, 7), local(5, 9, 0)),
        QStringLiteral("0h 0m"));
}

TEST(ShiftFigures, MoneyTextNeverSignsZero)
{
    EXPECT_EQ(shift_figures::moneyText(kPound, 0), QStringLiteral("\u00a30.00"));
    EXPECT_EQ(shift_figures::signedMoneyText(kPound, 0), QStringLiteral("\u00a30.00"));
    // Amounts are in pence, so 5 is £0.05 and needs its leading zero. The sign goes in front of
    // the currency symbol, and a gain gets an explicit plus.
    EXPECT_EQ(shift_figures::signedMoneyText(kPound, 5), QStringLiteral("+\u00a30.05"));
    EXPECT_EQ(shift_figures::signedMoneyText(kPound, -1250), kMinus + "\u00a312.50");
    // No value and zero are different inputs: the first gives a dash without any currency symbol,
    // the second gives £0.00.
    EXPECT_EQ(shift_figures::moneyText(kPound, std::nullopt), kDash);
}

} // namespace
