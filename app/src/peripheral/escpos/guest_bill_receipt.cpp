/*
 * Lays out one guest's share of a split order as a printed document. The head and footer come from
 * the customer receipt's blocks and the rows from that receipt's layout, so all of them write to
 * one GeneratorWrapper in printing order. Amounts are taken from the bill and never added up or
 * checked against each other here.
 */
#include "peripheral/escpos/guest_bill_receipt.h"

#include "peripheral/escpos/generator_wrapper.h"
#include "peripheral/escpos/guest_bill.h"
#include "server/dto/order.h"

namespace escpos {

GuestBillReceipt::GuestBillReceipt(ReceiptSettings settings)
    : m_blocks(std::move(settings))
{ }

QByteArray GuestBillReceipt::generateGuestBillBytes(const Order &order, const GuestBill &bill,
    int columns, const std::optional<RasterImage> &logo) const
{
    GeneratorWrapper out(columns);
    printGuestBillLayout(order, bill, out, logo);
    // The cut is added here, so printGuestBillLayout on its own leaves the paper uncut.
    out.cut();
    return out.getBytes();
}

void GuestBillReceipt::printGuestBillLayout(const Order &order, const GuestBill &bill,
    GeneratorWrapper &out, const std::optional<RasterImage> &logo) const
{
    const ReceiptLayout &layout = m_blocks.layout();
    // The index counts from 0: index 1 with a count of 3 prints "GUEST 2 OF 3".
    const QString guest = QString::number(bill.guestIndex + 1);
    const QString guests = QString::number(bill.guestCount);
    // A detail or caption under its line, indented past the line's text.
    const RowOptions under { false, 3 };
    // This has to come first, because the head begins with a printer reset.
    m_blocks.printDocumentHead(order, out, logo);
    layout.printReverseBanner(
        out, QStringLiteral("GUEST ") + guest + QStringLiteral(" OF ") + guests);
    out.hr();
    out.emptyLines(1);
    for (const GuestBillLine &line : bill.lines) {
        layout.row(
            out, QString::number(line.quantity), line.name, line.amount, RowOptions { true, 0 });
        if (line.detail && !line.detail->isEmpty()) {
            layout.row(out, std::nullopt, *line.detail, std::nullopt, under);
        }
    }
    // Captions of shared items depend on the amount: when the guest's share is 0, neither the row
    // nor its captions print. With three guests the row reads "Shared (1/3)", whatever the amount
    // is.
    if (bill.sharedAmount != 0) {
        layout.row(out, std::nullopt, QStringLiteral("Shared (1/") + guests + QLatin1Char(')'),
            bill.sharedAmount, RowOptions { true, 0 });
        for (const QString &caption : bill.sharedLabels) {
            layout.row(out, std::nullopt, caption, std::nullopt, under);
        }
    }
    out.hr();
    for (const GuestBillExtra &extra : bill.extras) {
        if (extra.amount != 0) {
            layout.rowTotal(out, sanitizeText(extra.label), extra.amount,
                TotalOptions { false, false, false, out.columns() });
        }
    }
    layout.rowTotal(out, QStringLiteral("Guest ") + guest + QStringLiteral(" total"),
        bill.guestTotal, TotalOptions { true, true, false, out.columns() });
    if (bill.paid) {
        QString paid = QStringLiteral("PAID");
        // A missing and an empty payment name both leave plain "PAID".
        if (bill.paidWith && !bill.paidWith->isEmpty()) {
            paid += QStringLiteral(" \u00b7 ") + *bill.paidWith;
        }
        out.text(sanitizeText(paid), TextStyle::centred(true));
    } else {
        layout.printReverseBanner(
            out, QStringLiteral("TO PAY ") + layout.money(bill.guestTotal), 2);
    }
    // The whole order's total, named for a table unless the order is known to be another kind
    // (a takeaway split between guests).
    const std::optional<OrderType> type = knownValue(order.orderType);
    // A missing or unrecognised type counts as a table, and so does an order of another kind that
    // carries a table. Only a known other type without a table prints "Order total".
    const bool atTable = !type || *type == OrderType::tableOrder || order.table.has_value();
    out.text((atTable ? QStringLiteral("Table total ") : QStringLiteral("Order total "))
            + layout.money(bill.tableTotal),
        TextStyle::centred());
    out.hr();
    out.emptyLines(1);
    m_blocks.printFooter(order, out);
    out.emptyLines(1);
}

} // namespace escpos
