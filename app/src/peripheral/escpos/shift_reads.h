#pragma once

#include "peripheral/escpos/receipt_layout.h"
#include "utils/money.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

class Shift;

namespace escpos {

class GeneratorWrapper;

// The X read (the open shift's running report) and the Z read (the end-of-shift report with the
// cash count), printed on the customer printer. Their total lines are 40 characters wide whatever
// the printer's columns. An amount the server left out prints "n/a", and so does anything counted
// from it; amounts are taken to whole minor units once, so a variance is exact.
class ShiftReads
{
public:
    static inline const QString kUnknown = QStringLiteral("n/a");

    // `now` is the time the reads are printed at (the terminal's clock, local time).
    ShiftReads(ReceiptCurrency currency, QDateTime now);

    // The documents, cut. Throw EscPosEncodingError only for a text the builder cannot encode;
    // expense descriptions and payment types are reduced to what the printer can print first.
    QByteArray generateXReadBytes(const Shift &shift, int columns) const;
    QByteArray generateZReadBytes(const Shift &shift, int columns, MinorUnits actualCash) const;

    // "KIOSK CARD:" with the kiosk card sales when above 0, the count when asked and above 0,
    // and "  Paid on kiosk, not in this till".
    void printKioskCard(GeneratorWrapper &out, const Shift &shift, bool showCount) const;
    // The adopted-orders note in lines of 40, when the shift took over orders.
    void printAdoptedOrdersNote(GeneratorWrapper &out, const Shift &shift) const;

private:
    void header(GeneratorWrapper &out, const Shift &shift, const QString &title) const;
    void shiftDetails(GeneratorWrapper &out, const Shift &shift, bool ended) const;
    void salesSummary(GeneratorWrapper &out, const Shift &shift) const;
    void paymentMethods(GeneratorWrapper &out, const Shift &shift, bool withCounts) const;
    void expenses(GeneratorWrapper &out, const Shift &shift) const;
    void footer(GeneratorWrapper &out, const QString &text) const;
    void total(GeneratorWrapper &out, const QString &label, std::optional<MinorUnits> amount,
        bool bold = false) const;
    void count(GeneratorWrapper &out, const QString &label, qint64 value) const;
    QString amountText(std::optional<MinorUnits> amount) const;

    ReceiptLayout m_layout;
    QDateTime m_now;
};

} // namespace escpos
