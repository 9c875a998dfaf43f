#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Shift;

enum class PosShiftBarTone { primary, info, deal, warning };

struct PosShiftRow
{
    QString label;
    QString value;
};

struct PosShiftPayment
{
    QString label;
    QString value;
    double share = 0; // the bar's filled fraction, 0 to 1
    PosShiftBarTone tone = PosShiftBarTone::warning;
};

struct PosShiftExpense
{
    QString time;
    QString description;
    QString amount;
};

// What the shift screen shows of a shift, all as texts; rebuilt from the shift on every build.
struct PosShiftSummary
{
    QString title;
    QString subtitle;
    QString salesTotal;
    QString salesCaption;
    QList<PosShiftRow> salesRows; // "Refunds", "Voids"
    QString netSales;
    QString expectedInDrawer;
    QList<PosShiftRow> cashRows; // "Opening float", "Cash sales", "Cash expenses"
    std::optional<QString> adoptedNote;
    QList<PosShiftPayment> payments;
    QList<PosShiftExpense> expenses;
    QString expensesTotal;

    // The summary of the shift at `now` (the terminal's clock), amounts written with the symbol.
    static PosShiftSummary of(const Shift &shift, const QDateTime &now, const QString &symbol);
};

namespace pos_shift_summary {

// "3h 7m": whole hours and the minutes left over from start to now (never negative).
QString formattedDuration(const QDateTime &start, const QDateTime &now);
// A tender's label: "_" as blanks, trimmed, first letter upper case and the rest lower case;
// "Other" when nothing is left.
QString tenderLabel(const QString &paymentType);
// cash → primary; reader, terminal or stripe → info; card → deal; anything else warning.
PosShiftBarTone tenderTone(const QString &paymentType);

} // namespace pos_shift_summary
