/*
 * Turns short brace lists into the records the refund code reads. An entry such as { -5.00, kCash
 * } becomes a PaymentLeg, payments() makes Payment records of the entries in the order given, and
 * order() joins them with lines and charges. Amounts are decimal major units, and a negative one
 * is an earlier refund.
 */
#pragma once

#include "server/dto/order.h"

#include <QList>

#include <optional>

// Payments, lines and charges of orders to refund, built field by field.
namespace refund_orders {

inline PaymentMethod method(qint64 id, const QString &name, const QString &type)
{
    PaymentMethod m;
    m.id = QString::number(id);
    m.methodId = id;
    m.paymentName = name;
    m.paymentType = type;
    return m;
}

// The tests compare paymentMethodId with these numbers, for example 1 for cash and 3 for Viva.
inline const PaymentMethod kCash = method(1, QStringLiteral("Cash"), QStringLiteral("cash"));
inline const PaymentMethod kStripe = method(2, QStringLiteral("Stripe"), QStringLiteral("stripe"));
inline const PaymentMethod kViva = method(3, QStringLiteral("Viva"), QStringLiteral("viva"));
inline const PaymentMethod kVoucher
    = method(4, QStringLiteral("Voucher"), QStringLiteral("voucher"));

// The constructor's defaults let a row leave out what it does not need, so a plain cash payment is
// just an amount and a method.
struct PaymentLeg
{
    PaymentLeg(double amount, std::optional<PaymentMethod> method,
        std::optional<QString> charge = std::nullopt, bool remoteRefunded = false,
        std::optional<QString> brand = std::nullopt, std::optional<QString> last4 = std::nullopt)
        : amount(amount)
        , method(std::move(method))
        , charge(std::move(charge))
        , remoteRefunded(remoteRefunded)
        , brand(std::move(brand))
        , last4(std::move(last4))
    { }

    double amount;
    std::optional<PaymentMethod> method;
    std::optional<QString> charge;
    bool remoteRefunded;
    std::optional<QString> brand;
    std::optional<QString> last4;
};

inline Payment payment(const PaymentLeg &leg)
{
    // One counter serves the whole test program, so ids never repeat between orders, but their
    // values depend on what ran before.
    static int counter = 0;
    Payment p;
    p.id = QStringLiteral("p%1").arg(++counter);
    p.amount = leg.amount;
    p.paymentMethod = leg.method;
    p.remoteChargeId = leg.charge;
    p.remoteRefunded = leg.remoteRefunded;
    p.cardBrand = leg.brand;
    p.cardLast4 = leg.last4;
    return p;
}

inline QList<Payment> payments(std::initializer_list<PaymentLeg> legs)
{
    QList<Payment> out;
    for (const PaymentLeg &s : legs) {
        out.append(payment(s));
    }
    return out;
}

inline CartItem line(const QString &id, const QString &name, qint64 quantity, double price)
{
    CartItem item;
    item.id = id;
    item.name = name;
    item.quantity = quantity;
    item.price = price;
    return item;
}

inline Charge charge(const QString &id, ChargeType type, double amount)
{
    Charge c;
    c.id = id;
    c.chargeType = EnumValue<ChargeType>(type);
    c.amount = amount;
    return c;
}

// The id is ten times the number, so order 812 has the id "8120" and a mix-up of the two shows.
// The total is summed before the lists are moved away.
inline Order order(
    qint64 number, QList<CartItem> lines, QList<Charge> charges, std::optional<QList<Payment>> paid)
{
    Order o;
    o.id = QString::number(number * 10);
    o.orderId = number;
    // Without a discount the customer paid the lines and the charges.
    for (const CartItem &l : lines) {
        // The price belongs to the whole line, so it is not multiplied: three units at 10.00 add
        // 10.00.
        o.total += l.price;
    }
    for (const Charge &c : charges) {
        o.total += c.amount;
    }
    o.cartItems = std::move(lines);
    o.charges = std::move(charges);
    o.orderPayments = std::move(paid);
    o.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::paid);
    return o;
}

} // namespace refund_orders
