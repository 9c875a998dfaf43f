/*
 * Turns a shift into the texts, bar fractions and tones that the shift screen shows. Decimal
 * amounts are converted to optional minor units, combined in that form and written as text in the
 * last step. For the sales figures an empty optional means "not known" and is carried through to
 * the text instead of turning into 0. The file-local helpers handle signs, averages and counts,
 * and the functions in pos_shift_summary derive durations, labels and tones. Nothing is kept
 * between calls.
 */
#include "pages/shifts/model/pos_shift_summary.h"

#include "server/dto/shift.h"
#include "services/adopted_orders_note.h"
#include "services/shift_figures.h"

#include <QLocale>

#include <algorithm>

namespace pos_shift_summary {

QString formattedDuration(const QDateTime &start, const QDateTime &now)
{
    // secsTo is negative when the start lies ahead of the till's clock, and the clamp shows that
    // as "0h 0m". Leftover seconds are dropped: 11279 s make 187 minutes, so "3h 7m".
    const qint64 minutes = std::max<qint64>(0, start.secsTo(now) / 60);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QString tenderLabel(const QString &paymentType)
{
    // "GIFT_CARD" becomes "GIFT CARD" here and leaves as "Gift card"; a type made of underscores
    // alone trims to nothing and falls to "Other".
    QString label = QString(paymentType).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
    if (label.isEmpty()) {
        return QStringLiteral("Other");
    }
    return label.left(1).toUpper() + label.mid(1).toLower();
}

PosShiftBarTone tenderTone(const QString &paymentType)
{
    // The order of the tests decides when a type matches several: "card_reader" holds both
    // "reader" and "card" and is info, because the reader test comes first.
    const QString type = paymentType.toLower();
    if (type.contains(QLatin1String("cash"))) {
        return PosShiftBarTone::primary;
    }
    if (type.contains(QLatin1String("reader")) || type.contains(QLatin1String("terminal"))
        || type.contains(QLatin1String("stripe"))) {
        return PosShiftBarTone::info;
    }
    if (type.contains(QLatin1String("card"))) {
        return PosShiftBarTone::deal;
    }
    return PosShiftBarTone::warning;
}

} // namespace pos_shift_summary

namespace {

using shift_figures::minus;

std::optional<MinorUnits> negated(std::optional<MinorUnits> value)
{
    // An unknown amount stays unknown; negating without the test would read an empty optional.
    return value ? std::optional<MinorUnits>(-*value) : std::nullopt;
}

// total / count to the nearest minor unit, halves away from zero; 0 without orders.
std::optional<MinorUnits> average(std::optional<MinorUnits> total, qint64 count)
{
    // Tested before the total, so a shift without orders averages 0 even when its total is
    // unknown, and the division below has no zero divisor.
    if (count <= 0) {
        return 0;
    }
    if (!total) {
        return std::nullopt;
    }
    // Doubling both sides keeps half the divisor whole for odd counts: 1000 over 3 gives (2000 +
    // 3) / 6 = 333, and 5 over 2 gives (10 + 2) / 4 = 3. It works on the magnitude because integer
    // division truncates toward zero, and the sign is put back afterwards.
    const MinorUnits magnitude = (std::abs(*total) * 2 + count) / (count * 2);
    return *total < 0 ? -magnitude : magnitude;
}

QString counted(qint64 count, const QString &money)
{
    return QStringLiteral("(%1) %2").arg(count).arg(money);
}

} // namespace

PosShiftSummary PosShiftSummary::of(const Shift &shift, const QDateTime &now, const QString &symbol)
{
    using shift_figures::moneyText;
    const auto text
        = [&symbol](std::optional<MinorUnits> minor) { return moneyText(symbol, minor); };
    // A fixed locale keeps the month names English whatever language the till's system uses.
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);

    PosShiftSummary s;
    s.title = QStringLiteral("Current shift \u00b7 Terminal %1").arg(shift.terminalId);
    const QString started = shift.startTime
        ? english.toString(shift.startTime->toLocalTime(), QStringLiteral("d MMM HH:mm"))
        : shift_figures::kUnknownText;
    const QString open = shift.startTime
        ? pos_shift_summary::formattedDuration(*shift.startTime, now)
        : shift_figures::kUnknownText;
    s.subtitle = QStringLiteral("Shift #%1 \u00b7 started %2 \u00b7 open %3 \u00b7 float %4")
                     .arg(shift.id, started, open, text(shift_figures::openingAmount(shift)));

    // Without a sales summary the server said nothing about sales: unknown, not 0.
    const SalesSummary sales = shift.salesSummary.value_or(SalesSummary {});
    // Without a summary, sales is just a default-built object, so its amounts are read only behind
    // this flag.
    const bool hasSales = shift.salesSummary.has_value();
    const std::optional<MinorUnits> total
        = hasSales ? money::fromDecimal(sales.totalSales) : std::nullopt;
    const std::optional<MinorUnits> refunds
        = hasSales ? money::fromDecimal(sales.refundAmount) : std::nullopt;
    const std::optional<MinorUnits> voided
        = hasSales ? money::fromDecimal(sales.voidedAmount) : std::nullopt;
    s.salesTotal = text(total);
    s.salesCaption = QStringLiteral("%1 order%2 \u00b7 avg %3")
                         .arg(sales.orderCount)
                         .arg(sales.orderCount == 1 ? QString() : QStringLiteral("s"))
                         .arg(text(average(total, sales.orderCount)));
    // The sign of the refunds is turned for display alone; the net below subtracts the unturned
    // amounts.
    s.salesRows
        = { { QStringLiteral("Refunds"), counted(sales.refundCount, text(negated(refunds))) },
              { QStringLiteral("Voids"), counted(sales.voidedCount, text(voided)) } };
    s.netSales = text(minus(minus(total, refunds), voided));

    s.expectedInDrawer = text(shift_figures::expectedInDrawer(shift));
    if (const auto &drawer = shift.cashDrawer) {
        s.cashRows
            = { { QStringLiteral("Opening float"), text(money::fromDecimal(drawer->openingFloat)) },
                  { QStringLiteral("Cash sales"),
                      counted(drawer->cashTransactionCount,
                          text(money::fromDecimal(drawer->cashSales))) },
                  { QStringLiteral("Cash expenses"),
                      text(negated(money::fromDecimal(drawer->cashExpenses))) } };
    } else {
        // Without drawer figures the rows come from the shift itself, with cash sales shown as
        // none.
        s.cashRows
            = { { QStringLiteral("Opening float"), text(shift_figures::openingAmount(shift)) },
                  { QStringLiteral("Cash sales"), counted(0, text(0)) },
                  { QStringLiteral("Cash expenses"), text(-shift_figures::expensesTotal(shift)) } };
    }
    s.adoptedNote = adopted_orders_note::adoptedOrdersNote(
        shift, [&text](MinorUnits amount) { return text(amount); });

    const QList<PaymentTotal> tenders = shift.paymentTotals.value_or(QList<PaymentTotal> {});
    // Kiosk takings come from the sales summary and not from the tender list, so they join the
    // scale here and get a row of their own after the tenders.
    const MinorUnits kiosk = hasSales ? money::fromDecimal(sales.kioskCardSales).value_or(0) : 0;
    MinorUnits largest = kiosk;
    for (const PaymentTotal &tender : tenders) {
        largest = std::max(largest, money::fromDecimal(tender.expectedAmount).value_or(0));
    }
    // Bars are relative to the largest amount: 8000 and 2000 give 1.0 and 0.25. Negative amounts
    // clamp to an empty bar, and with nothing above 0 the division is skipped.
    const auto share = [largest](MinorUnits amount) {
        return largest > 0 ? std::clamp(double(amount) / double(largest), 0.0, 1.0) : 0.0;
    };
    for (const PaymentTotal &tender : tenders) {
        // An empty amount keeps its unknown text, but the bar needs a number and takes 0.
        const std::optional<MinorUnits> amount = money::fromDecimal(tender.expectedAmount);
        s.payments.append({ pos_shift_summary::tenderLabel(tender.paymentType),
            counted(tender.transactionCount, text(amount)), share(amount.value_or(0)),
            pos_shift_summary::tenderTone(tender.paymentType) });
    }
    if (kiosk > 0) {
        s.payments.append(
            { QStringLiteral("Kiosk card"), counted(sales.kioskCardCount.value_or(0), text(kiosk)),
                share(kiosk), PosShiftBarTone::info });
    }

    for (const ShiftExpense &expense : shift.expenses.value_or(QList<ShiftExpense> {})) {
        s.expenses.append(
            { expense.createdAt ? expense.createdAt->toLocalTime().toString(QStringLiteral("HH:mm"))
                                : shift_figures::kUnknownText,
                expense.description, text(money::fromDecimal(expense.amount)) });
    }
    s.expensesTotal = text(shift_figures::expensesTotal(shift));
    return s;
}
