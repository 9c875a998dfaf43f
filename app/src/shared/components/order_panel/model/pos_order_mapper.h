#pragma once

#include "server/dto/enums/order_status.h"
#include "server/dto/enums/order_type.h"
#include "shared/components/order_panel/model/pos_order_view_models.h"

#include <QDateTime>

#include <optional>
#include <utility>

class Customer;
class Discount;
class Order;

// Turns an order or cart into what the order panel shows, and owns the small formatters other
// panels share (money, status tone, order-type label, a line's title and detail). Every
// operation is static and has no effect but filling the caller's key map; none throws for
// anything the server sends: missing names fall back, absent amounts count as 0, a null order
// gives an empty panel.
class PosOrderMapper
{
public:
    // The category blocks: Deals first, then categories as first met, then Other. A line's key is
    // "<category id>:<cart item id>"; each key is (over)written in `keys` with its cart item.
    static QList<PosOrderGroup> groups(
        const Order *order, const QString &symbol, bool editable, PosLineKeyMap &keys);
    static PosOrderTotals totals(const Order *order, const QString &symbol);
    // The pay button's amount and state; the amount due is held between 0 and the total.
    static std::pair<QString, PosPayState> pay(
        const Order *order, const QString &symbol, bool hasLines);
    // The header of a shown order. Times are local; a day other than `now`'s is named.
    static PosOrderHeader readOnlyHeader(const Order *order, const QDateTime &now);
    // The same against the process clock.
    static PosOrderHeader readOnlyHeader(const Order *order);
    static std::optional<QString> sendDisabledHint(
        const Order *order, bool hasLines, const Customer *chosenCustomer);
    static QString customerChipLabel(
        const std::optional<QString> &name, const std::optional<QString> &postcode);
    static PosStatusTone statusTone(std::optional<OrderStatus> status);
    static QString orderTypeLabel(std::optional<OrderType> type);
    // None when both times fall on the same calendar day; "Tomorrow" for the day after `now`;
    // else the day as "EEE d MMM" in the default locale ("Mon 5 Jan"). Both are local times.
    static std::optional<QString> dayLabel(const QDateTime &when, const QDateTime &now);
    // The symbol, then the amount with two decimals, no grouping: "£-2.50" for -2.5.
    static QString money(const QString &symbol, double amount);
    static QString itemTitle(const CartItem &item);
    static std::optional<QString> itemDetail(const CartItem &item);
    static std::optional<QString> discountLabel(const std::optional<QList<Discount>> &discounts);
    static std::optional<QString> splitChargeTag(const CartItem &item, const QString &symbol);

    // The number of items the key map stands for: the quantities of its distinct cart items, so a
    // line listed under two categories counts once.
    static qint64 itemCount(const PosLineKeyMap &keys);

private:
    static PosOrderLine line(const CartItem &item, const QString &categoryId, const QString &symbol,
        bool editable, PosLineKeyMap &keys);
    // The primary and the other product of a half-and-half item, when it is one.
    static std::optional<std::pair<const OrderProduct *, const OrderProduct *>> halves(
        const CartItem &item);
    static QString componentText(const OrderProduct &product);
    static QList<PosOrderOption> options(const OrderProduct &product, const QString &symbol);
};
