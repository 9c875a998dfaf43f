/*
 * Composes the X and Z reads from shared section methods that write to one GeneratorWrapper in
 * paper order. Amounts and counts go through total() and count() at a fixed width, while the title
 * follows the paper's. An amount that is not known prints as kUnknown, never as zero. Sections
 * without data print nothing, but the rules between them, drawn by the two generate methods,
 * remain. The time given to the constructor serves as print time, shift end and end of the
 * duration, so these agree.
 */
#include "peripheral/escpos/shift_reads.h"

#include "peripheral/escpos/generator_wrapper.h"
#include "server/dto/shift.h"
#include "services/adopted_orders_note.h"
#include "services/shift_figures.h"

#include <QLocale>

#include <algorithm>

namespace escpos {

namespace {

// Total lines end at this column even on wider paper.
constexpr int kTotalWidth = 40;

TextStyle sectionStyle()
{
    TextStyle style;
    style.bold = true;
    return style;
}

TextStyle centredStyle(bool bold = false, int size = 1)
{
    TextStyle style;
    style.bold = bold;
    style.align = Align::centre;
    style.height = size;
    style.width = size;
    return style;
}

QString localText(const QDateTime &time, const QString &pattern)
{
    // The fixed locale keeps month names English whatever the machine is set to.
    return QLocale(QLocale::English, QLocale::UnitedKingdom).toString(time.toLocalTime(), pattern);
}

// Two blanks, whole hours and the minutes left over: "  2h 5m".
QString durationText(const QDateTime &start, const QDateTime &now)
{
    // A start later than now counts as zero, and left-over seconds are dropped: 7550 seconds are
    // 125 minutes, printed as "  2h 5m".
    const qint64 minutes = std::max<qint64>(0, start.secsTo(now) / 60);
    return QStringLiteral("  %1h %2m").arg(minutes / 60).arg(minutes % 60);
}

} // namespace

ShiftReads::ShiftReads(ReceiptCurrency currency, QDateTime now)
    : m_layout(std::move(currency))
    , m_now(std::move(now))
{ }

QString ShiftReads::amountText(std::optional<MinorUnits> amount) const
{
    return amount ? m_layout.money(*amount) : kUnknown;
}

void ShiftReads::total(
    GeneratorWrapper &out, const QString &label, std::optional<MinorUnits> amount, bool bold) const
{
    TotalOptions options;
    options.bold = bold;
    options.width = kTotalWidth;
    // rowTotal would leave the value blank for a missing amount; handing over finished text lets
    // kUnknown appear instead.
    m_layout.rowTotalText(out, label, amountText(amount), options);
}

void ShiftReads::count(GeneratorWrapper &out, const QString &label, qint64 value) const
{
    TotalOptions options;
    options.width = kTotalWidth;
    m_layout.rowTotalText(out, label, QString::number(value), options);
}

void ShiftReads::header(GeneratorWrapper &out, const Shift &shift, const QString &title) const
{
    out.reset();
    // The title prints at up to triple size, as large as the paper holds it on one line.
    const int size = std::clamp(out.columns() / std::max(1, int(title.size())), 1, 3);
    // On 42 columns "X READ" (6 characters) is capped at size 3, while "Z READ - END OF SHIFT"
    // (21) gets 42 / 21 = 2. Wrapping only matters for a title longer than the paper, which has
    // size 1.
    for (const QString &line : wrapToWidth(title, out.columns())) {
        out.text(line, centredStyle(true, size));
    }
    out.text(QStringLiteral("Terminal %1").arg(shift.terminalId), centredStyle());
    out.text(QStringLiteral("Shift ID: #") + sanitizeText(shift.id), centredStyle());
    out.text(localText(m_now, QStringLiteral("dd-MMM-yyyy HH:mm")), centredStyle());
    out.hr();
}

void ShiftReads::shiftDetails(GeneratorWrapper &out, const Shift &shift, bool ended) const
{
    TotalOptions blank;
    blank.width = kTotalWidth;
    out.text(QStringLiteral("SHIFT DETAILS"), sectionStyle());
    // Without a value this prints only the caption; the time follows on a line of its own,
    // indented by two blanks.
    m_layout.rowTotal(out, QStringLiteral("Started:"), std::nullopt, blank);
    out.text(QStringLiteral("  ")
        + (shift.startTime ? localText(*shift.startTime, QStringLiteral("dd-MMM HH:mm"))
                           : kUnknown));
    // The end is the moment of printing, not a time read from the shift, so it matches the header.
    if (ended) {
        m_layout.rowTotal(out, QStringLiteral("Ended:"), std::nullopt, blank);
        out.text(QStringLiteral("  ") + localText(m_now, QStringLiteral("dd-MMM HH:mm")));
    }
    m_layout.rowTotal(out, QStringLiteral("Duration:"), std::nullopt, blank);
    out.text(
        shift.startTime ? durationText(*shift.startTime, m_now) : QStringLiteral("  ") + kUnknown);
    total(out, QStringLiteral("Opening Float:"), shift_figures::openingAmount(shift));
}

void ShiftReads::salesSummary(GeneratorWrapper &out, const Shift &shift) const
{
    // A missing summary leaves the section out, so that it cannot be taken for a shift without
    // sales.
    if (!shift.salesSummary) {
        return;
    }
    const SalesSummary &sales = *shift.salesSummary;
    out.text(QStringLiteral("SALES SUMMARY"), sectionStyle());
    total(out, QStringLiteral("Total Sales:"), money::fromDecimal(sales.totalSales));
    count(out, QStringLiteral("Orders:"), sales.orderCount);
    const std::optional<MinorUnits> refunds = money::fromDecimal(sales.refundAmount);
    // An amount left out may hide refunds: the line says it is unknown rather than vanish.
    if (!refunds || *refunds > 0) {
        total(out, QStringLiteral("Refunds:"), refunds);
        count(out, QStringLiteral("Refund Count:"), sales.refundCount);
    }
    const std::optional<MinorUnits> voided = money::fromDecimal(sales.voidedAmount);
    // Same rule as for refunds: only a known amount of zero or less hides the two lines.
    if (!voided || *voided > 0) {
        total(out, QStringLiteral("Voids:"), voided);
        count(out, QStringLiteral("Void Count:"), sales.voidedCount);
    }
}

// Lists each tender that is not cash, then the kiosk card takings. Without counts for the X read,
// with them for the Z read.
void ShiftReads::paymentMethods(GeneratorWrapper &out, const Shift &shift, bool withCounts) const
{
    const QList<PaymentTotal> tenders = shift.paymentTotals.value_or(QList<PaymentTotal> {});
    const std::optional<double> kiosk
        = shift.salesSummary ? shift.salesSummary->kioskCardSales : std::nullopt;
    // Cash is not listed here (the drawer's figures say it): a shift of cash alone has no section.
    const bool listed = std::any_of(tenders.begin(), tenders.end(), [](const PaymentTotal &t) {
        // Any type whose name contains "cash", in whatever case, is treated as cash. The loop
        // below repeats this test, and the two must stay alike, or the heading could print with
        // nothing under it.
        return !t.paymentType.toLower().contains(QLatin1String("cash"));
    });
    // Kiosk takings alone are enough to open the section, as printKioskCard prints them under the
    // same heading.
    if (!listed && money::fromDecimal(kiosk.value_or(0)) <= 0) {
        return;
    }
    out.text(QStringLiteral("PAYMENT METHODS"), sectionStyle());
    for (const PaymentTotal &tender : tenders) {
        if (tender.paymentType.toLower().contains(QLatin1String("cash"))) {
            continue;
        }
        total(out, sanitizeText(tender.paymentType).toUpper() + QLatin1Char(':'),
            money::fromDecimal(tender.expectedAmount));
        if (withCounts && tender.transactionCount > 0) {
            count(out, QStringLiteral("  Count:"), tender.transactionCount);
        }
    }
    // Applies its own test for takings above zero, so it can be called whether or not there are
    // any.
    printKioskCard(out, shift, withCounts);
}

void ShiftReads::expenses(GeneratorWrapper &out, const Shift &shift) const
{
    // A list that was not sent and an empty one are treated alike: no section.
    const QList<ShiftExpense> list = shift.expenses.value_or(QList<ShiftExpense> {});
    if (list.isEmpty()) {
        return;
    }
    out.text(QStringLiteral("EXPENSES"), sectionStyle());
    for (const ShiftExpense &expense : list) {
        // The description is free text and total lines do not sanitise their labels, so it is
        // reduced here.
        total(out, sanitizeText(expense.description), money::fromDecimal(expense.amount));
    }
    out.hr();
    // The sum comes from shift_figures, not from adding up the lines printed above.
    total(out, QStringLiteral("Total Expenses:"), shift_figures::expensesTotal(shift), true);
}

// Cuts the paper, so it has to be the last section written.
void ShiftReads::footer(GeneratorWrapper &out, const QString &text) const
{
    out.emptyLines(2);
    out.text(text, centredStyle(true));
    out.cut();
}

void ShiftReads::printKioskCard(GeneratorWrapper &out, const Shift &shift, bool showCount) const
{
    const SalesSummary sales = shift.salesSummary.value_or(SalesSummary {});
    // An amount that is not set counts as zero here and prints nothing, unlike the unknown figures
    // elsewhere.
    const MinorUnits kiosk = money::fromDecimal(sales.kioskCardSales.value_or(0));
    if (kiosk <= 0) {
        return;
    }
    total(out, QStringLiteral("KIOSK CARD:"), kiosk);
    if (showCount && sales.kioskCardCount.value_or(0) > 0) {
        // The dereference holds because an unset count became 0 in the test above and did not get
        // here.
        count(out, QStringLiteral("  Count:"), *sales.kioskCardCount);
    }
    out.text(QStringLiteral("  Paid on kiosk, not in this till"));
}

void ShiftReads::printAdoptedOrdersNote(GeneratorWrapper &out, const Shift &shift) const
{
    // The note formats its amounts through this layout, so they carry the same currency prefix as
    // the totals.
    const std::optional<QString> note = adopted_orders_note::adoptedOrdersNote(
        shift, [this](MinorUnits amount) { return m_layout.money(amount); });
    if (!note) {
        return;
    }
    for (const QString &line : wrapToWidth(*note, kTotalWidth)) {
        out.text(line);
    }
}

// The read of a running shift: no end time, no payment counts, and the drawer's figures in place
// of a reconciliation.
QByteArray ShiftReads::generateXReadBytes(const Shift &shift, int columns) const
{
    GeneratorWrapper out(columns);
    header(out, shift, QStringLiteral("X READ"));
    shiftDetails(out, shift, false);
    out.hr();
    salesSummary(out, shift);
    out.hr();
    // Without drawer data the whole block is left out, the note on adopted orders included.
    if (const auto &drawer = shift.cashDrawer) {
        out.text(QStringLiteral("CASH DRAWER"), sectionStyle());
        total(out, QStringLiteral("Opening Float:"), money::fromDecimal(drawer->openingFloat));
        total(out, QStringLiteral("Cash Sales:"), money::fromDecimal(drawer->cashSales));
        count(out, QStringLiteral("Cash Count:"), drawer->cashTransactionCount);
        total(out, QStringLiteral("Cash Expenses:"), money::fromDecimal(drawer->cashExpenses));
        total(out, QStringLiteral("Expected Cash:"), shift_figures::expectedInDrawer(shift));
        printAdoptedOrdersNote(out, shift);
    }
    out.hr();
    paymentMethods(out, shift, false);
    out.hr();
    expenses(out, shift);
    footer(out, QStringLiteral("--- END OF X READ ---"));
    return out.getBytes();
}

// The closing read. Its reconciliation prints even without an expected figure, which then shows as
// kUnknown beside the counted cash.
QByteArray ShiftReads::generateZReadBytes(
    const Shift &shift, int columns, MinorUnits actualCash) const
{
    GeneratorWrapper out(columns);
    header(out, shift, QStringLiteral("Z READ - END OF SHIFT"));
    shiftDetails(out, shift, true);
    out.hr();
    salesSummary(out, shift);
    out.hr();
    paymentMethods(out, shift, true);
    out.hr();
    out.text(QStringLiteral("CASH RECONCILIATION"), sectionStyle());
    const std::optional<MinorUnits> expected = shift_figures::expectedInDrawer(shift);
    total(out, QStringLiteral("Expected Cash:"), expected);
    total(out, QStringLiteral("Actual Cash:"), actualCash);
    // Counted minus expected, so a plus means too much cash in the drawer: 19850 counted against
    // 20000 expected is a variance of -150.
    const std::optional<MinorUnits> variance = shift_figures::minus(actualCash, expected);
    TextStyle varianceStyle;
    varianceStyle.bold = true;
    varianceStyle.align = Align::right;
    // Any known difference, over or short, is printed white on black; an unknown variance stays
    // plain.
    varianceStyle.reverse = variance.value_or(0) != 0;
    out.text(QStringLiteral("Variance: ")
            + (variance
                    ? (*variance >= 0 ? QStringLiteral("+") : QString()) + money::digits(*variance)
                    : kUnknown),
        varianceStyle);
    printAdoptedOrdersNote(out, shift);
    out.hr();
    expenses(out, shift);
    footer(out, QStringLiteral("--- END OF SHIFT ---"));
    return out.getBytes();
}

} // namespace escpos
