#pragma once

#include "peripheral/escpos/customer_receipt.h"

#include <QByteArray>

class KitchenPrinter;

namespace escpos {

// The ticket a kitchen station prepares from: the whole order grouped by menu category, without
// prices, payment or removed items. Only the station's name at the top differs between stations.
class KitchenTicket
{
public:
    explicit KitchenTicket(ReceiptSettings settings = {});

    // The whole ticket, cut. Throws EscPosEncodingError when a text cannot be printed.
    QByteArray generateBytes(const Order &order, const KitchenPrinter &printer, int columns) const;

private:
    ReceiptSettings m_settings;
    CustomerReceipt m_receipt;
};

} // namespace escpos
