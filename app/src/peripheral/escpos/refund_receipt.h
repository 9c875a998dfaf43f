#pragma once

#include "peripheral/escpos/customer_receipt.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

class Order;
struct RefundResult;

namespace escpos {

// The refund receipt: the customer receipt's header and order block, the refunded lines as minus
// amounts, the refund total, the REFUND banner, where the money went and the footer stamped with
// the time of printing.
class RefundReceipt
{
public:
    explicit RefundReceipt(ReceiptSettings settings = {});

    // The whole document, cut. Throws EscPosEncodingError when a text cannot be printed.
    QByteArray generateBytes(const Order &order, const RefundResult &result, int columns,
        const std::optional<RasterImage> &logo, const QDateTime &printedAt) const;
    void printRefundReceiptLayout(const Order &order, const RefundResult &result,
        GeneratorWrapper &out, const std::optional<RasterImage> &logo,
        const QDateTime &printedAt) const;

private:
    CustomerReceipt m_blocks;
};

} // namespace escpos
