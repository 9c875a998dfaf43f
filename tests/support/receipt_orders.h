/*
 * Builds whole orders in memory for receipts, with no JSON read on the way. Small builders each
 * fill one record and leave its other fields at their defaults, and the order functions put those
 * records together. No amount is calculated: subTotal, total, paymentDue and payments are typed in
 * beside the lines, so a changed price has to be carried through by hand. Some orders start as a
 * copy of another one here, so an edit to tableOrder() also reaches amended(), and one to
 * paidByCard() reaches whiteLabel() and manyLines().
 */
#pragma once

#include "server/dto/order.h"

#include <QDateTime>
#include <QTimeZone>

// Orders as the back office sends them for receipts, built field by field. Times are UTC; the
// receipts that print them are shown in UTC too.
namespace receipt_orders {

// Year and month are fixed, so only day and time tell two moments apart: at(6, 9, 15) is the
// morning after at(5, 11, 50).
inline QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 1, day), QTime(hour, minute), QTimeZone::utc());
}

// Each call makes a new store, so two orders hold equal stores but not the same object. Every show
// flag set here is true, and the texts they go with are filled in; the VAT number sits on the
// store itself, not on the receipt settings.
inline std::shared_ptr<const Store> shop()
{
    Store store;
    store.id = QStringLiteral("7");
    store.vatRegistrationNo = QStringLiteral("GB123456789");
    Receipt r;
    r.showStoreName = true;
    r.storeName = QStringLiteral("Luca\u2019s Kitchen");
    r.showAddress = true;
    r.address = QStringLiteral("12 High Street");
    r.showCity = true;
    r.city = QStringLiteral("Leeds");
    r.showPostcode = true;
    r.postcode = QStringLiteral("LS1 4AB");
    r.showTelephoneNo = true;
    r.telephoneNo = QStringLiteral("0113 496 0000");
    r.showWebaddress = true;
    r.webaddress = QStringLiteral("lucas.example");
    r.showVat = true;
    r.showServiceCharges = true;
    // The emoji lies beyond U+FFFF and takes two QChars in the string, so code that cuts or counts
    // by QChar can split it.
    r.message = QStringLiteral("Thank you! \U0001F60A");
    // The settings are copied in here, so a change to r has to come before this line to reach the
    // store.
    store.receipt = r;
    return std::make_shared<const Store>(store);
}

// The quantity is signed and stored as given; callers also pass 0 and -1. The price goes in as the
// subtotal and is not multiplied by the quantity.
inline OrderProductOptionValue option(const QString &name, qint64 quantity, double price)
{
    OrderProductOptionValue value;
    value.name = name;
    value.quantity = quantity;
    value.priceSubtotal = price;
    return value;
}

// The price covers the whole quantity: the two Cokes of paidByCard() are passed as 2 and 3.0, and
// add 3.0, not 6.0, to its subtotal.
inline OrderProduct product(const QString &description, qint64 quantity, double price)
{
    OrderProduct p;
    p.description = description;
    p.quantity = quantity;
    p.priceSubtotal = price;
    return p;
}

// The line's price is independent of its products' prices; nothing here checks that they agree.
inline CartItem line(
    const QString &name, qint64 quantity, double price, QList<OrderProduct> products)
{
    CartItem item;
    item.name = name;
    item.quantity = quantity;
    item.price = price;
    item.orderProducts = std::move(products);
    return item;
}

inline Payment payment(double amount, const QString &name, const QString &type)
{
    Payment p;
    p.amount = amount;
    PaymentMethod method;
    method.paymentName = name;
    method.paymentType = type;
    p.paymentMethod = method;
    return p;
}

inline OrderSource source(const QString &name)
{
    OrderSource s;
    s.name = name;
    return s;
}

// A take-away of a pizza with a size and toppings and two drinks, paid by card.
inline Order paidByCard()
{
    Order o;
    o.id = QStringLiteral("90121");
    o.orderId = 1042;
    o.createdAt = at(5, 11, 30);
    o.orderType = OrderType::takeAway;
    o.paymentStatus = PaymentStatus::paid;
    o.store = shop();
    o.orderSource = source(QStringLiteral("Till"));
    OrderProduct pizza = product(QStringLiteral("Margherita"), 1, 9.5);
    pizza.attributeName = QStringLiteral("Large");
    OrderAttribute size;
    size.description = QStringLiteral("Pizza");
    // The quantities cover one, minus one, zero and several. These options hang under an attribute
    // of the product, while scheduledTomorrow() and manyLines() put theirs directly on the
    // product, so the two places are both covered.
    size.orderProductOptionValues = { option(QStringLiteral("Olives"), 1, 0.5),
        option(QStringLiteral("Onion"), -1, 0), option(QStringLiteral("Basil"), 0, 0),
        option(QStringLiteral("Extra cheese"), 3, 3.0) };
    size.note = QStringLiteral("Well done");
    // The attribute is copied into the pizza, so its options and note must be set before this.
    pizza.orderAttributes = { size };
    OrderProduct coke = product(QStringLiteral("Coke 330ml"), 2, 3.0);
    coke.note = QStringLiteral("No ice");
    o.cartItems = QList<CartItem> { line(QStringLiteral("Margherita"), 1, 9.5, { pizza }),
        line(QStringLiteral("Coke"), 2, 3.0, { coke }) };
    Charge fee;
    fee.amount = 0.5;
    fee.chargeType = ChargeType::processingFee;
    o.charges = QList<Charge> { fee };
    // The lines give 9.5 + 3.0 = 12.5; less the discount of 1.0 and plus the fee of 0.5 that makes
    // the total of 12.0, which the card payment covers in full. The tax of 1.95 is not added on
    // top, and neither are the option prices.
    o.subTotal = 12.5;
    o.discount = 1.0;
    o.orderTax = 1.95;
    o.total = 12.0;
    Payment card = payment(12.0, QStringLiteral("Card"), QStringLiteral("stripe"));
    card.cardBrand = QStringLiteral("visa");
    card.cardLast4 = QStringLiteral("4242");
    o.orderPayments = QList<Payment> { card };
    Customer ann;
    ann.firstName = QStringLiteral("Ann");
    ann.lastName = QStringLiteral("Lee");
    ann.mobile = QStringLiteral("07700 900123");
    ann.orders = 12;
    o.customer = ann;
    return o;
}

// A delivery with part of it paid in cash: the customer owes the balance.
inline Order unpaidDelivery()
{
    Order o;
    o.id = QStringLiteral("90122");
    o.orderId = 1043;
    o.createdAt = at(5, 11, 40);
    o.orderType = OrderType::delivery;
    o.paymentStatus = PaymentStatus::unpaid;
    o.store = shop();
    // The product's description runs to 54 characters while the line's own name is short, which
    // shows which of the two is printed and how a long text is laid out.
    o.cartItems = QList<CartItem> { line(QStringLiteral("Curry"), 1, 11.0,
        { product(
            QStringLiteral("Chicken tikka masala with pilau rice and a garlic naan"), 1, 11.0) }) };
    Charge delivery;
    delivery.amount = 2.5;
    delivery.chargeType = ChargeType::delivery;
    Charge service;
    service.amount = 1.0;
    service.chargeType = ChargeType::service;
    // The service charge comes first in the list although it is built second; a test that expects
    // charges in list order depends on this.
    o.charges = QList<Charge> { service, delivery };
    o.subTotal = 11.0;
    o.total = 14.5;
    // The total is 11.0 + 1.0 + 2.5 = 14.5, and the 4.5 in cash leaves 10.0 due.
    o.paymentDue = 10.0;
    o.orderPayments
        = QList<Payment> { payment(4.5, QStringLiteral("Cash"), QStringLiteral("cash")) };
    o.notes = QStringLiteral("Ring the bell twice \u2013 side door");
    // The contact goes in unregisteredCustomer and the customer field stays unset, so name and
    // phone can come only from here.
    OrderContact guest;
    guest.firstName = QStringLiteral("Sam");
    guest.mobile = QStringLiteral("+44 (0) 7911-123456");
    o.unregisteredCustomer = guest;
    Address address;
    address.line1 = QStringLiteral("4 Park Row");
    address.line2 = QStringLiteral("Flat 2");
    address.city = QStringLiteral("Leeds");
    address.postCode = QStringLiteral("LS1 5HD");
    o.address = address;
    return o;
}

// Table 12 in the bar, due this evening, nothing paid yet.
inline Order tableOrder()
{
    Order o;
    o.id = QStringLiteral("90123");
    o.orderId = 1044;
    o.createdAt = at(5, 11, 45);
    o.orderType = OrderType::tableOrder;
    o.paymentStatus = PaymentStatus::unpaid;
    o.dueTime = at(5, 19, 30);
    Table table;
    table.name = QStringLiteral("12");
    TableArea bar;
    bar.name = QStringLiteral("Bar");
    table.tableArea = bar;
    o.table = table;
    o.store = shop();
    o.cartItems = QList<CartItem> { line(
        QStringLiteral("Lager"), 2, 11.0, { product(QStringLiteral("Lager pint"), 2, 11.0) }) };
    o.subTotal = 11.0;
    o.total = 11.0;
    return o;
}

// A platform collection order for tomorrow morning, as soon as possible.
inline Order scheduledTomorrow()
{
    Order o;
    o.id = QStringLiteral("90124");
    o.orderId = 1045;
    o.createdAt = at(5, 11, 50);
    o.orderType = OrderType::collection;
    o.paymentStatus = PaymentStatus::paid;
    o.dueTime = at(6, 9, 15);
    o.dueAsap = true;
    o.remoteDisplayId = QStringLiteral("UE-4821");
    o.orderSource = source(QStringLiteral("Uber Eats"));
    o.store = shop();
    Deal meal;
    meal.name = QStringLiteral("Breakfast deal");
    CartItem deal = line(QStringLiteral("Breakfast deal"), 1, 8.0,
        { product(QStringLiteral("Bacon roll"), 1, 4.0),
            product(QStringLiteral("Latte"), 1, 4.0) });
    deal.deal = meal;
    // Index 1 is the latte, so the order of the products above matters. Its 0.4 is not in the
    // deal's price of 8.0 but is in the subtotal: 8.0 + 0.4 = 8.4.
    deal.orderProducts[1].orderProductOptionValues = { option(QStringLiteral("Oat milk"), 1, 0.4) };
    o.cartItems = QList<CartItem> { deal };
    // The address is optional and must hold a value before the next line writes through the arrow.
    o.address = Address();
    o.address->line1 = QStringLiteral("Not printed for collection");
    o.subTotal = 8.4;
    o.total = 8.4;
    o.orderPayments
        = QList<Payment> { payment(8.4, QStringLiteral("Uber Eats"), QStringLiteral("online")) };
    return o;
}

// An order changed twice after it was placed, with a line taken out.
inline Order amended()
{
    Order o = tableOrder();
    o.id = QStringLiteral("90125");
    o.orderId = 1046;
    o.orderType = OrderType::eatIn;
    // Table and due time come along with the copied table order and have to be cleared, or this
    // eat-in order would still carry them.
    o.table.reset();
    o.dueTime.reset();
    o.amendmentCount = 2;
    o.amendedAt = at(5, 14, 5);
    RemovedItem chips;
    chips.description = QStringLiteral("Chips");
    chips.quantity = 2;
    o.removedItems = { chips };
    o.paymentStatus = PaymentStatus::paid;
    // The 11.0 matches the total copied from tableOrder(); the removed chips do not change it.
    o.orderPayments
        = QList<Payment> { payment(11.0, QStringLiteral("Cash"), QStringLiteral("cash")) };
    Customer regular;
    regular.firstName = QStringLiteral("Priya");
    regular.lastName = QStringLiteral("Patel-Robertson-Smythe the Third");
    regular.mobile = QStringLiteral("0044 7700 900456");
    regular.orders = 1;
    regular.specialInstructions = QStringLiteral("Nut allergy");
    o.customer = regular;
    return o;
}

// An order under a virtual brand whose logo the back office serves at logoUrl.
inline Order whiteLabel(const QString &logoUrl)
{
    Order o = paidByCard();
    o.id = QStringLiteral("90126");
    o.orderId = 1047;
    o.virtualBrandDefault = false;
    // The spaces around the name are part of the data, so a test can tell whether they are
    // trimmed.
    o.virtualBrandName = QStringLiteral("  Burger Lab  ");
    o.virtualBrandLogoUrl = logoUrl;
    o.customer.reset();
    return o;
}

// A long order: `lines` products with options, for timing the layout.
inline Order manyLines(int lines)
{
    Order o = paidByCard();
    QList<CartItem> items;
    for (int i = 0; i < lines; ++i) {
        // Quantities run 1, 2, 3 and start again, and prices grow with i. For i = 4 the product
        // has quantity 2 and price 6.5, and with the option's 0.5 its line costs 7.0.
        OrderProduct p = product(
            QStringLiteral("Product number %1 with a longer name").arg(i), 1 + i % 3, 2.5 + i);
        p.orderProductOptionValues = { option(QStringLiteral("Extra %1").arg(i), 1, 0.5) };
        items.append(line(QStringLiteral("Line %1").arg(i), 1, 3.0 + i, { p }));
    }
    // Only the lines are replaced; subtotal, total and payment stay those of paidByCard(). A count
    // of zero or less gives an empty list.
    o.cartItems = items;
    return o;
}

} // namespace receipt_orders
