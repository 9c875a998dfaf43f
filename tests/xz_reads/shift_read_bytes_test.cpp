// The printed X and Z reads: golden documents at 42 and 48 columns, and the lines that carry the
// rules (sections shown only with their figures, total lines of 40, the exact variance).
#include "peripheral/escpos/shift_reads.h"

#include "escpos_support.h"
#include "row_name.h"
#include "shift_cases.h"

#include <gtest/gtest.h>

namespace {

using namespace shift_cases;

const QDateTime kPrintedAt = local(5, 11, 12);

escpos::ShiftReads reads()
{
    return escpos::ShiftReads({}, kPrintedAt);
}

QStringList xLines(const Shift &shift, int columns = 42)
{
    return printedLines(reads().generateXReadBytes(shift, columns));
}

QStringList zLines(const Shift &shift, MinorUnits actual, int columns = 42)
{
    return printedLines(reads().generateZReadBytes(shift, columns, actual));
}

// The line that starts with the text, trailing blanks cut; "" when there is none.
QString lineStarting(const QStringList &lines, const QString &start)
{
    for (const QString &line : lines) {
        if (line.startsWith(start)) {
            QString cut = line;
            while (cut.endsWith(QLatin1Char(' '))) {
                cut.chop(1);
            }
            return cut;
        }
    }
    return QString();
}

QString total(const QString &label, const QString &value)
{
    return label.leftJustified(30, QLatin1Char(' ')) + value.rightJustified(10, QLatin1Char(' '));
}

TEST(ShiftReadBytes, GoldenDocuments)
{
    EXPECT_TRUE(matchesGolden(reads().generateXReadBytes(busyShift(), 42), "x_read_42"));
    EXPECT_TRUE(matchesGolden(reads().generateXReadBytes(busyShift(), 48), "x_read_48"));
    EXPECT_TRUE(matchesGolden(reads().generateZReadBytes(busyShift(), 42, 17000), "z_read_42"));
    EXPECT_TRUE(matchesGolden(reads().generateZReadBytes(busyShift(), 48, 17000), "z_read_48"));
}

TEST(ShiftReadBytes, TheXReadCarriesEverySectionOfABusyShift)
{
    const QStringList lines = xLines(busyShift(), 48);
    EXPECT_TRUE(lines.contains(QStringLiteral("X READ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Shift ID: #42")));
    EXPECT_TRUE(lines.contains(QStringLiteral("05-Mar-2026 11:12")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  05-Mar 09:07")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  2h 5m")));
    // Total lines end at character 40 even on a 48-column printer.
    EXPECT_TRUE(lines.contains(total("Total Sales:", "\u00a3250.00")));
    EXPECT_TRUE(lines.contains(total("Orders:", "20")));
    EXPECT_TRUE(lines.contains(total("Refunds:", "\u00a312.50")));
    EXPECT_TRUE(lines.contains(total("Void Count:", "1")));
    EXPECT_TRUE(lines.contains(total("Expected Cash:", "\u00a3172.50")));
    EXPECT_TRUE(lines.contains(total("CARD_READER:", "\u00a3150.00")));
    EXPECT_TRUE(lines.contains(total(":", "\u00a320.00")));
    EXPECT_FALSE(lineStarting(lines, "CASH:").size()) << "cash is counted in the drawer section";
    EXPECT_TRUE(lines.contains(total("KIOSK CARD:", "\u00a340.00")));
    EXPECT_TRUE(lineStarting(lines, "  Count:").isEmpty()) << "counts are the Z read's";
    EXPECT_TRUE(lines.contains(QStringLiteral("Includes 2 orders (\u00a312.50 cash) taken")));
    // An unprintable character is dropped, not the read.
    EXPECT_TRUE(lines.contains(total("Caf\u00e9  5", "\u00a32.50")));
    EXPECT_TRUE(lines.contains(total("Total Expenses:", "\u00a37.50")));
    EXPECT_TRUE(lines.contains(QStringLiteral("--- END OF X READ ---")));
}

struct VarianceCase
{
    const char *name;
    std::optional<double> expected;
    MinorUnits actual;
    const char *printed;
    bool reversed;
};

void PrintTo(const VarianceCase &c, std::ostream *os)
{
    *os << c.name;
}

class ZReadVariance : public testing::TestWithParam<VarianceCase>
{
};

TEST_P(ZReadVariance, IsCountedInWholePence)
{
    const VarianceCase &c = GetParam();
    Shift shift = busyShift();
    shift.cashDrawer->expectedCashTotal = c.expected;
    const QByteArray bytes = reads().generateZReadBytes(shift, 42, c.actual);
    const QStringList lines = printedLines(bytes);
    EXPECT_EQ(lineStarting(lines, "Variance:"), QString::fromUtf8(c.printed));
    const qsizetype at = bytes.indexOf("Variance:");
    // GS B 1 (white on black) is set for the variance line only when it is not zero.
    const QByteArray before = bytes.mid(std::max<qsizetype>(0, at - 24), 24);
    EXPECT_EQ(before.contains(QByteArray::fromHex("1d4201")), c.reversed);
}

INSTANTIATE_TEST_SUITE_P(Counts, ZReadVariance,
    testing::Values(VarianceCase { "Even", 100, 10000, "Variance: +0.00", false },
        VarianceCase { "Short", 100, 9500, "Variance: -5.00", true },
        VarianceCase { "Over", 100.1, 10020, "Variance: +0.10", true },
        VarianceCase { "TenthsSumExactly", 0.3, 30, "Variance: +0.00", false },
        VarianceCase { "ExpectedLeftOut", std::nullopt, 100, "Variance: n/a", false }),
    testing_support::rowName);

TEST(ShiftReadBytes, AShiftWithoutADrawerPrintsNoDrawerAndExpectsNothingOnTheZRead)
{
    Shift shift = busyShift();
    shift.cashDrawer.reset();
    EXPECT_FALSE(xLines(shift).contains(QStringLiteral("CASH DRAWER")));
    const QStringList z = zLines(shift, 0);
    EXPECT_TRUE(z.contains(total("Expected Cash:", "\u00a30.00")));
    EXPECT_TRUE(z.contains(total("Actual Cash:", "\u00a30.00")));
}

TEST(ShiftReadBytes, KioskSalesAloneMakeThePaymentSectionAndOnlyTheZReadCountsThem)
{
    Shift shift = bareShift();
    SalesSummary sales;
    sales.totalSales = 12;
    sales.refundAmount = 0;
    sales.voidedAmount = 0;
    sales.kioskCardSales = 12;
    sales.kioskCardCount = 2;
    shift.salesSummary = sales;
    const QStringList x = xLines(shift);
    EXPECT_TRUE(x.contains(QStringLiteral("PAYMENT METHODS")));
    EXPECT_TRUE(x.contains(total("KIOSK CARD:", "\u00a312.00")));
    EXPECT_TRUE(x.contains(QStringLiteral("  Paid on kiosk, not in this till")));
    EXPECT_TRUE(lineStarting(x, "Refunds:").isEmpty());
    EXPECT_TRUE(lineStarting(x, "Voids:").isEmpty());
    EXPECT_TRUE(zLines(shift, 0).contains(total("  Count:", "2")));
}

TEST(ShiftReadBytes, TheZReadCountsCardTendersAndShowsTheEnd)
{
    Shift shift = busyShift();
    shift.paymentTotals = QList<PaymentTotal> { tender("Cash", 80, 9), tender("card", 30, 4) };
    const QStringList z = zLines(shift, 17250);
    EXPECT_TRUE(z.contains(QStringLiteral("Z READ - END OF SHIFT")));
    EXPECT_TRUE(z.contains(total("CARD:", "\u00a330.00")));
    EXPECT_TRUE(z.contains(total("  Count:", "4")));
    EXPECT_TRUE(lineStarting(z, "CASH:").isEmpty());
    EXPECT_TRUE(z.contains(total("Ended:", "")));
    EXPECT_TRUE(z.contains(QStringLiteral("  05-Mar 11:12")));
    EXPECT_TRUE(z.contains(QStringLiteral("CASH RECONCILIATION")));
    EXPECT_TRUE(z.contains(QStringLiteral("--- END OF SHIFT ---")));
}

TEST(ShiftReadBytes, FiguresTheServerLeftOutPrintNotAvailable)
{
    Shift shift = busyShift();
    shift.salesSummary->totalSales.reset();
    shift.cashDrawer->cashSales.reset();
    shift.paymentTotals = QList<PaymentTotal> { tender("card", std::nullopt, 1) };
    const QStringList x = xLines(shift);
    EXPECT_TRUE(x.contains(total("Total Sales:", "n/a")));
    EXPECT_TRUE(x.contains(total("Cash Sales:", "n/a")));
    EXPECT_TRUE(x.contains(total("CARD:", "n/a")));
}

} // namespace
