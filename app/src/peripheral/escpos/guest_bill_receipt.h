#pragma once

#include "peripheral/escpos/customer_receipt.h"

#include <QByteArray>

#include <optional>

class Order;
struct GuestBill;

namespace escpos {

// One guest's bill on the customer printer: the customer receipt's header and order block, the
// GUEST n OF m banner, the guest's own lines, their share of what was shared, the extras, their
// total, PAID or TO PAY, the table's total and the footer.
class GuestBillReceipt
{
public:
    explicit GuestBillReceipt(ReceiptSettings settings = {});

    // The whole bill, cut. Throws EscPosEncodingError when a text cannot be printed.
    QByteArray generateGuestBillBytes(const Order &order, const GuestBill &bill, int columns,
        const std::optional<RasterImage> &logo) const;
    void printGuestBillLayout(const Order &order, const GuestBill &bill, GeneratorWrapper &out,
        const std::optional<RasterImage> &logo) const;

private:
    CustomerReceipt m_blocks;
};

} // namespace escpos
