#pragma once

#include "peripheral/escpos/escpos_builder.h"
#include "peripheral/escpos/receipt_layout.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

class Order;
class OrderProduct;
class OrderProductOptionValue;
class Payment;

namespace escpos {

class GeneratorWrapper;

// What a customer-facing receipt takes from the terminal's configuration.
struct ReceiptSettings
{
    ReceiptCurrency currency;
    bool companyWhiteLabel = false;
    bool companyHasLogo = false;
    QTimeZone timeZone = QTimeZone::systemTimeZone(); // where dates are shown
};

// "EAT IN", "TAKE AWAY", "DELIVERY", "COLLECTION" or "TABLE"; an unknown type as the server sent
// it; "" without a type.
QString orderTypeCaption(const Order &order);

// The customer's name for how a payment was made: "Card" (with the card when known) for card
// payments, else the payment method's name.
QString customerPaymentLabel(const Payment &payment);

// The customer receipt: store header, order block, items, totals, payment status and footer.
// The blocks are shared with the dispatch slip, the refund receipt and the guest bills.
class CustomerReceipt
{
public:
    explicit CustomerReceipt(ReceiptSettings settings = {});

    // The whole document, cut. Throws EscPosEncodingError when a text cannot be printed.
    QByteArray generateBytes(
        const Order &order, int columns, const std::optional<RasterImage> &logo) const;
    void printCustomerReceiptLayout(
        const Order &order, GeneratorWrapper &out, const std::optional<RasterImage> &logo) const;

    // What every customer-printer document opens with: a reset, the logo when there is one, the
    // store header, a rule and the order block.
    void printDocumentHead(
        const Order &order, GeneratorWrapper &out, const std::optional<RasterImage> &logo) const;
    void printStoreHeader(const Order &order, GeneratorWrapper &out) const;
    void printOrderBlock(const Order &order, GeneratorWrapper &out) const;
    void printPlatformOrderNumber(const Order &order, GeneratorWrapper &out) const;
    void printItems(const Order &order, GeneratorWrapper &out) const;
    void printRemovedItems(const Order &order, GeneratorWrapper &out) const;
    void printTotals(const Order &order, GeneratorWrapper &out) const;
    void printPaymentStatus(const Order &order, GeneratorWrapper &out) const;
    void printFooter(const Order &order, GeneratorWrapper &out,
        std::optional<QDateTime> timestamp = std::nullopt) const;

    QString orderTypeLine(const Order &order) const;
    // The table as printed after the order type: its area's name and its own, as two words
    // ("Restaurant 5"); "" without a table.
    static QString tableText(const Order &order);
    std::optional<QString> dueLineText(const Order &order) const;
    QString formatDueTime(const QDateTime &time) const;
    static QString formatPhone(const QString &text);
    static QString itemCountLabel(const Order &order);
    static QString resolvedProductDescription(const OrderProduct &product);
    // What the customer still owes: the server's balance when it sent one, else the total less
    // what was paid, never below zero.
    static MinorUnits outstandingBalance(const Order &order);

    const ReceiptLayout &layout() const { return m_layout; }

private:
    QString local(const QDateTime &time, const QString &pattern) const;

    ReceiptSettings m_settings;
    ReceiptLayout m_layout;
};

} // namespace escpos
