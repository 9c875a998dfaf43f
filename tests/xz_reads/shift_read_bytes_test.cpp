// The printed X and Z reads: golden documents at 42 and 48 columns, and the lines that carry the
// rules (sections shown only with their figures, total lines of 40, the exact variance).
#include "pages/shifts/model/pos_shift_summary.h"
#include "peripheral/escpos/shift_reads.h"
#include "shared/components/end_shift_dialog.h"

#include "escpos_support.h"
#include "row_name.h"
#include "shift_cases.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace shift_cases;

// The print time is pinned so that the documents come out the same on every run and times derived
// from it can be written as literals: a shift started at 09:07 has been open for 2h 5m at 11:12.
// The ExpectedCash test hands the same moment to the screen summary, so screen and paper describe
// one instant.
const QDateTime kPrintedAt = local(5, 11, 12);

escpos::ShiftReads reads()
{
    return escpos::ShiftReads({}, kPrintedAt);
}

QStringList xLines(const Shift &shift, int columns = 42)
{
    return printedLines(reads().generateXReadBytes(shift, columns));
}

// The counted cash is in pence, so 17250 means £172.50. It comes before the width here but after
// it in generateZReadBytes; take care not to swap the two when editing either call.
QStringList zLines(const Shift &shift, MinorUnits actual, int columns = 42)
{
    return printedLines(reads().generateZReadBytes(shift, columns, actual));
}

// The line that starts with the text, trailing blanks cut; "" when there is none.
QString lineStarting(const QStringList &lines, const QString &start)
{
    // The match is case-sensitive and the first hit wins, so "CASH:" does not pick up "Cash
    // Sales:". Callers also use the empty result to assert that a line was not printed.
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

// Builds the whole line, a label padded to 30 characters and a value to 10, because contains()
// compares complete lines and the blanks must match too. Neither padding call cuts its text, so a
// label over 30 characters would push the value past character 40.
QString total(const QString &label, const QString &value)
{
    return label.leftJustified(30, QLatin1Char(' ')) + value.rightJustified(10, QLatin1Char(' '));
}

TEST(ShiftReadBytes, GoldenDocuments)
{
    EXPECT_TRUE(matchesGolden(reads().generateXReadBytes(busyShift(), 42), "x_read_42"));
    EXPECT_TRUE(matchesGolden(reads().generateXReadBytes(busyShift(), 48), "x_read_48"));
    // The busy shift expects £172.50 in the drawer, so a count of 17000 gives the Z documents a
    // variance of -2.50 rather than an even drawer.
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
    // A tender without a type name still prints its amount, with a bare colon as the label.
    EXPECT_TRUE(lines.contains(total(":", "\u00a320.00")));
    EXPECT_FALSE(lineStarting(lines, "CASH:").size()) << "cash is counted in the drawer section";
    EXPECT_TRUE(lines.contains(total("KIOSK CARD:", "\u00a340.00")));
    EXPECT_TRUE(lineStarting(lines, "  Count:").isEmpty()) << "counts are the Z read's";
    // The note wraps at the 40 characters of the total lines, not at the paper's 48. Up to "taken"
    // it takes 37, and " before" would bring it to 44.
    EXPECT_TRUE(lines.contains(QStringLiteral("Includes 2 orders (\u00a312.50 cash) taken")));
    // An unprintable character is dropped, not the read.
    EXPECT_TRUE(lines.contains(total("Caf\u00e9  5", "\u00a32.50")));
    EXPECT_TRUE(lines.contains(total("Total Expenses:", "\u00a37.50")));
    EXPECT_TRUE(lines.contains(QStringLiteral("--- END OF X READ ---")));
}

struct VarianceCase
{
    const char *name;
    // In pounds, as the shift record holds it, while the count beside it is in pence. No value
    // means the record carries no expected figure.
    std::optional<double> expected;
    MinorUnits actual;
    const char *printed;
    bool reversed;
};

// GoogleTest finds this overload through the parameter's namespace and prints the row's name on a
// failure instead of a dump of the struct's bytes. It has to stay in the same namespace as the
// struct.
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
    // The drawer record is optional, so this relies on busyShift() supplying one. The printed
    // variance is the count less this figure, both in pence: 100.1 becomes 10010, and a count of
    // 10020 leaves +0.10.
    shift.cashDrawer->expectedCashTotal = c.expected;
    const QByteArray bytes = reads().generateZReadBytes(shift, 42, c.actual);
    const QStringList lines = printedLines(bytes);
    EXPECT_EQ(lineStarting(lines, "Variance:"), QString::fromUtf8(c.printed));
    // The search for the reverse-print command is limited to the 24 bytes just ahead of the label,
    // so reverse printing used earlier in the document does not count as belonging to this line.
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

// Each printed line with the width it takes on paper: its characters times the character width
// set by the last GS ! before it (ESC @ sets it back to 1).
QList<std::pair<QString, int>> paperWidths(const QByteArray &bytes)
{
    QList<std::pair<QString, int>> lines;
    // The scale carries over from one line to the next, as it does on the printer, until another
    // size command or a reset changes it.
    int scale = 1;
    for (qsizetype i = 0; i + 2 < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && bytes[i + 1] == '@') {
            scale = 1;
        } else if (bytes[i] == '\x1d' && bytes[i + 1] == '!') {
            // The high four bits of the size byte hold the width multiplier less one: 0x11 gives 2
            // and 0x00 gives 1. The low bits set the height, which does not affect the width.
            scale = (quint8(bytes[i + 2]) >> 4) + 1;
            // Together with the loop's own step this moves past the size byte, so its value cannot
            // be mistaken for the start of another command.
            i += 2;
        } else if (bytes[i] == '\x1c' && bytes[i + 1] == '.' && i + 4 < bytes.size()) {
            const qsizetype start = i + 5; // FS . ESC t n
            const qsizetype end = bytes.indexOf('\n', start);
            // Latin-1 turns each byte into exactly one character, so the text's length equals the
            // number of character cells printed. UTF-8 decoding would not keep that for the pound
            // sign's single byte.
            const QString text = QString::fromLatin1(bytes.mid(start, end - start));
            lines.append({ text, int(text.size()) * scale });
            // Continues after the line feed, so the text itself is not scanned for commands.
            i = end;
        }
    }
    return lines;
}

class ReadOnPaper : public testing::TestWithParam<int>
{
};

// Nothing runs off the paper: the titles print as large as fit on one line, a long expense or
// payment type wraps, and every amount still ends at character 40 with a blank before it.
TEST_P(ReadOnPaper, EveryLineFitsAndAmountsKeepTheirColumn)
{
    const int columns = GetParam();
    Shift shift = busyShift();
    // With its colon this label is exactly 30 characters. The amount below, £123456.78, fills the
    // other 10, so on one line they would touch. The label therefore has to stand alone, with the
    // amount on the next line behind 30 blanks.
    const QString longType = QStringLiteral("contactless_card_terminal_one");
    shift.paymentTotals->append(tender(longType, 123456.78, 4));
    // Wrapped at 40 characters, this breaks after "door" (36 characters) and after "by" (37). The
    // last piece is "the glaziers", which shares its line with the amount.
    const QString longExpense = QStringLiteral("Replacement glass for the front door after the "
                                               "storm last night, fitted by the glaziers");
    shift.expenses->append(expense(5, longExpense, local(5, 11, 50)));
    for (const QByteArray &bytes : { reads().generateXReadBytes(shift, columns),
             reads().generateZReadBytes(shift, columns, 17000) }) {
        const QList<std::pair<QString, int>> lines = paperWidths(bytes);
        QStringList texts;
        for (const auto &[text, width] : lines) {
            // The width includes the character scale, so a short title in large type can fail here
            // just as a long line in normal type can.
            EXPECT_LE(width, columns) << text.toStdString();
            texts << text;
        }
        EXPECT_TRUE(texts.contains(longType.toUpper() + QLatin1Char(':')))
            << texts.join('\n').toStdString();
        EXPECT_TRUE(
            texts.contains(QString(30, QLatin1Char(' ')) + QStringLiteral("\u00a3123456.78")));
        const QString expenseLine = lineStarting(texts, "the glaziers");
        EXPECT_EQ(expenseLine.size(), 40) << expenseLine.toStdString();
        EXPECT_TRUE(expenseLine.endsWith(QStringLiteral(" \u00a35.00")));
    }
    const QList<std::pair<QString, int>> z
        = paperWidths(reads().generateZReadBytes(shift, columns, 17000));
    const auto title = std::find_if(z.cbegin(), z.cend(),
        [](const auto &line) { return line.first == QStringLiteral("Z READ - END OF SHIFT"); });
    // This has to stop the test, because the next check dereferences the iterator.
    ASSERT_NE(title, z.cend()) << "the title is one line";
    // The title has 21 characters: doubled they take 42 columns, tripled 63, which is too wide
    // even for 48.
    EXPECT_EQ(title->second, 42) << "double width: triple would run off the paper";
}

INSTANTIATE_TEST_SUITE_P(Columns, ReadOnPaper, testing::Values(42, 48));

TEST(ShiftReadBytes, AShiftWithoutADrawerPrintsNoDrawerSection)
{
    Shift shift = busyShift();
    shift.cashDrawer.reset();
    EXPECT_FALSE(xLines(shift).contains(QStringLiteral("CASH DRAWER")));
}

struct ExpectedCashCase
{
    const char *name;
    // Changes a fresh busy shift before the screen, the count and the paper are all built from it,
    // so the three see the same input.
    std::function<void(Shift &)> edit;
    const char *expected; // as the screen, the count and the paper show it
    const char *variance; // printed for a count of 100.00
};

void PrintTo(const ExpectedCashCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExpectedCash : public testing::TestWithParam<ExpectedCashCase>
{
};

// The cash the drawer should hold is one figure: the shift screen, the end-of-shift count and
// the printed Z read show the same amount, and the printed variance is measured against it.
TEST_P(ExpectedCash, IsTheSameOnTheScreenInTheCountAndOnThePaper)
{
    const ExpectedCashCase &c = GetParam();
    Shift shift = busyShift();
    c.edit(shift);
    const QString expected = QString::fromUtf8(c.expected);
    const QString pound = QStringLiteral("\u00a3");

    EXPECT_EQ(PosShiftSummary::of(shift, kPrintedAt, pound).expectedInDrawer, expected);
    const EndShiftDialogState count(
        shift, pound,
        [](Shift, MinorUnits) -> QCoro::Task<shift_read_printing::Outcome> {
            co_return shift_read_printing::Outcome {};
        },
        [](MinorUnits) -> QCoro::Task<bool> { co_return true; });
    // value(0) yields a default entry when the list is empty, so a missing tender fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(count.tenders().value(0).expected, expected);
    const QStringList z = zLines(shift, 10000);
    EXPECT_TRUE(z.contains(total("Expected Cash:", expected))) << z.join('\n').toStdString();
    EXPECT_EQ(lineStarting(z, "Variance:"), QString::fromUtf8(c.variance));
}

// The variance is the count of 100.00 less the expected cash. With the drawer record that is
// 100.00 - 172.50 = -72.50. Without it the expected cash is 100.00 - 7.50 = 92.50, leaving +7.50,
// and absent expenses deduct nothing.
INSTANTIATE_TEST_SUITE_P(Shifts, ExpectedCash,
    testing::Values(ExpectedCashCase { "the drawer record's figure", [](Shift &) {}, "\u00a3172.50",
                        "Variance: -72.50" },
        ExpectedCashCase { "no drawer record: the float less the expenses",
            [](Shift &s) { s.cashDrawer.reset(); }, "\u00a392.50", "Variance: +7.50" },
        ExpectedCashCase { "no drawer record and no expenses: the float",
            [](Shift &s) {
                s.cashDrawer.reset();
                s.expenses.reset();
            },
            "\u00a3100.00", "Variance: +0.00" }),
    testing_support::rowName);

TEST(ShiftReadBytes, KioskSalesAloneMakeThePaymentSectionAndOnlyTheZReadCountsThem)
{
    Shift shift = bareShift();
    SalesSummary sales;
    sales.totalSales = 12;
    // Refunds and voids are explicit zeros because the checks below expect a zero figure to leave
    // its line out altogether.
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
    // Mixed spellings on purpose: "card" must print in capitals, and "Cash" must be recognised as
    // cash and kept out of the payment section.
    shift.paymentTotals = QList<PaymentTotal> { tender("Cash", 80, 9), tender("card", 30, 4) };
    const QStringList z = zLines(shift, 17250);
    EXPECT_TRUE(z.contains(QStringLiteral("Z READ - END OF SHIFT")));
    EXPECT_TRUE(z.contains(total("CARD:", "\u00a330.00")));
    // The kiosk card line has a count of its own, 3 for the busy shift, so a 4 can only come from
    // the card tender.
    EXPECT_TRUE(z.contains(total("  Count:", "4")));
    EXPECT_TRUE(lineStarting(z, "CASH:").isEmpty());
    // The label line has no value but is still padded to 40 characters. The time follows on an
    // indented line of its own and equals kPrintedAt.
    EXPECT_TRUE(z.contains(total("Ended:", "")));
    EXPECT_TRUE(z.contains(QStringLiteral("  05-Mar 11:12")));
    EXPECT_TRUE(z.contains(QStringLiteral("CASH RECONCILIATION")));
    EXPECT_TRUE(z.contains(QStringLiteral("--- END OF SHIFT ---")));
}

TEST(ShiftReadBytes, AShiftOfCashAlonePrintsNoEmptyPaymentSection)
{
    Shift shift = bareShift();
    // Cash is left out of the payment section, so with no other tender and no kiosk sales the
    // heading would stand over nothing.
    shift.paymentTotals = QList<PaymentTotal> { tender("Cash", 80, 9) };
    EXPECT_FALSE(xLines(shift).contains(QStringLiteral("PAYMENT METHODS")));
    EXPECT_FALSE(zLines(shift, 8000).contains(QStringLiteral("PAYMENT METHODS")));
}

TEST(ShiftReadBytes, FiguresTheServerLeftOutPrintNotAvailable)
{
    Shift shift = busyShift();
    shift.salesSummary->totalSales.reset();
    shift.cashDrawer->cashSales.reset();
    // A tender with an unknown amount keeps its line and prints n/a. Dropping it, or printing
    // £0.00, would hide that the figure is missing.
    shift.paymentTotals = QList<PaymentTotal> { tender("card", std::nullopt, 1) };
    const QStringList x = xLines(shift);
    EXPECT_TRUE(x.contains(total("Total Sales:", "n/a")));
    EXPECT_TRUE(x.contains(total("Cash Sales:", "n/a")));
    EXPECT_TRUE(x.contains(total("CARD:", "n/a")));
}

} // namespace
