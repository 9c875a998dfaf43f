/*
 * Writes the refund document from top to bottom into one GeneratorWrapper, which generateBytes
 * creates, cuts and empties into the returned bytes. Head, footer and line layout are borrowed
 * from a CustomerReceipt, so a change to those blocks shows on refunds too.
 */
#include "peripheral/escpos/refund_receipt.h"

#include "peripheral/escpos/generator_wrapper.h"
#include "server/dto/refund_result.h"

namespace escpos {

RefundReceipt::RefundReceipt(ReceiptSettings settings)
    : m_blocks(std::move(settings))
{ }

QByteArray RefundReceipt::generateBytes(const Order &order, const RefundResult &result, int columns,
    const std::optional<RasterImage> &logo, const QDateTime &printedAt) const
{
    GeneratorWrapper out(columns);
    printRefundReceiptLayout(order, result, out, logo, printedAt);
    out.cut();
    return out.getBytes();
}

void RefundReceipt::printRefundReceiptLayout(const Order &order, const RefundResult &result,
    GeneratorWrapper &out, const std::optional<RasterImage> &logo, const QDateTime &printedAt) const
{
    const ReceiptLayout &layout = m_blocks.layout();
    m_blocks.printDocumentHead(order, out, logo);
    out.hr();
    out.emptyLines(1);
    for (const RefundLine &line : result.lines) {
        // Amounts arrive positive and are negated only for print: 450 appears as -4.50.
        layout.row(
            out, QString::number(line.quantity), line.label, -line.amount, RowOptions { true, 0 });
    }
    out.hr();
    // Bold and double height, and set to the paper's width instead of the default 40.
    layout.rowTotal(out, QStringLiteral("Refund total"), -result.total,
        TotalOptions { true, true, false, out.columns() });
    layout.printReverseBanner(out, QStringLiteral("REFUND"));
    // The leg label wins over the method name; with both empty the line is left out.
    const QString to = !result.legLabel.isEmpty() ? result.legLabel : result.methodName;
    if (!to.isEmpty()) {
        out.text(sanitizeText(QStringLiteral("Refunded to ") + to), TextStyle::centred());
    }
    out.hr();
    out.emptyLines(1);
    m_blocks.printFooter(order, out, printedAt);
    out.emptyLines(1);
}

} // namespace escpos
