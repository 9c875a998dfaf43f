/*
 * Builds a JSON tree from an order so that two readings can be compared as plain values. dumpOrder
 * writes the order's own fields and hands nested records to the file-local functions, which pass
 * through one() for a single record that may be absent and each() for lists. Customers and driver
 * shifts call dumpOrder again for the orders they hold, and tables and their areas call each
 * other. Nothing here limits the depth or remembers what was visited, so the walk ends only where
 * the records themselves end.
 */
#include "order_dump.h"

#include "server/dto/driver_shift.h"
#include "server/dto/order.h"
#include "server/dto/user.h"

#include <memory>

namespace json_tests {

namespace {

// The wall-clock text with its offset and whether the time is UTC, local or at a fixed offset,
// so a change of zone shows.
Json when(const QDateTime &t)
{
    // 10:00 UTC on 1 May 2024 gives ["2024-05-01T10:00:00.000Z", 1]. The same clock time in local
    // time has no suffix and the number 0, and a named zone differs from a fixed offset of the
    // same size only by the number.
    return Json::array({ jsonText(t.toString(Qt::ISODateWithMs)), int(t.timeSpec()) });
}

// Gives null for no time, which can't be mistaken for the two-element array of a time that is set.
Json when(const std::optional<QDateTime> &t)
{
    return t ? when(*t) : Json(nullptr);
}

// Keeps the recognised flag beside the text, so a code that one reading knows and another doesn't
// makes the trees differ even though the text is the same. An absent value is null, not an array.
template<class E> Json code(const std::optional<EnumValue<E>> &value)
{
    if (!value) {
        return nullptr;
    }
    return Json::array({ jsonText(value->code()), value->isKnown() });
}

template<class List, class Dump> Json each(const List &list, Dump dump)
{
    // Starts as an array because a default Json is null: an empty list must come out as [], which
    // the overload below keeps apart from an absent one.
    Json out = Json::array();
    for (const auto &item : list) {
        out.push_back(dump(item));
    }
    return out;
}

// Overload resolution prefers this form for an optional list, being the more specialised; it then
// unwraps the list and calls the form above. No list gives null, an empty list gives [].
template<class List, class Dump> Json each(const std::optional<List> &list, Dump dump)
{
    return list ? each(*list, dump) : Json(nullptr);
}

template<class T, class Dump> Json one(const std::optional<T> &value, Dump dump)
{
    return value ? dump(*value) : Json(nullptr);
}

// Dumps what the pointer refers to and not the pointer, so a record shared between places and an
// equal copy of it give the same tree.
template<class T, class Dump> Json one(const std::shared_ptr<const T> &value, Dump dump)
{
    return value ? dump(*value) : Json(nullptr);
}

Json address(const Address &a)
{
    return { { "id", jsonText(a.id) }, { "addr_type", jsonText(a.addrType) },
        { "line1", jsonText(a.line1) }, { "line2", jsonText(a.line2) },
        { "city", jsonText(a.city) }, { "post_code", jsonText(a.postCode) },
        { "country_code", jsonText(a.countryCode) }, { "lat", jsonOptional(a.lat) },
        { "lng", jsonOptional(a.lng) } };
}

// Starts from the customer's own toJson() and then sets two keys, replacing them if they were
// already there. The last order is dumped in full through dumpOrder; where the reading cut it, the
// key holds null.
Json customer(const Customer &c)
{
    Json out = c.toJson();
    out["addresses"] = each(c.addresses, address);
    out["last_order"] = one(c.lastOrder, dumpOrder);
    return out;
}

Json store(const Store &s)
{
    Json out = s.toJson();
    // A receipt is represented by its id alone, set after toJson() so that this value is the one
    // that stays.
    out["receipt"] = s.receipt ? Json(jsonText(s.receipt->id)) : Json(nullptr);
    return out;
}

Json paymentMethod(const PaymentMethod &m)
{
    return { { "id", jsonText(m.id) }, { "method_id", m.methodId },
        { "payment_name", jsonText(m.paymentName) }, { "payment_type", jsonText(m.paymentType) } };
}

Json payment(const Payment &p)
{
    return { { "id", jsonText(p.id) }, { "amount", p.amount }, { "change", jsonOptional(p.change) },
        { "tendered", jsonOptional(p.tendered) },
        { "payment_method", one(p.paymentMethod, paymentMethod) },
        { "remote_charge_id", jsonText(p.remoteChargeId) }, { "remote_refunded", p.remoteRefunded },
        { "card_brand", jsonText(p.cardBrand) }, { "card_last4", jsonText(p.cardLast4) } };
}

Json charge(const Charge &c)
{
    return { { "id", jsonText(c.id) }, { "amount", c.amount },
        { "charge_type", code(c.chargeType) } };
}

Json discount(const Discount &d)
{
    return { { "id", jsonText(d.id) }, { "description", jsonText(d.description) },
        { "pricing_type", jsonText(d.pricingType) },
        { "pricing_value", jsonOptional(d.pricingValue) }, { "amount", d.amount },
        { "coupon", jsonText(d.coupon) } };
}

// Declared ahead because an area dumps its tables and a table dumps its area. The two stop where a
// table holds no area or an area holds no tables.
Json table(const Table &t);

Json tableArea(const TableArea &a)
{
    return { { "id", jsonText(a.id) }, { "name", jsonText(a.name) },
        { "tables", each(a.tables, table) } };
}

Json table(const Table &t)
{
    return { { "id", jsonText(t.id) }, { "name", jsonText(t.name) },
        { "table_area", one(t.tableArea, tableArea) } };
}

Json driverShift(const DriverShift &s)
{
    // Iterating the unpaid orders skips those left out for this place, so a list shared between
    // places is dumped as each place shows it. Every order shown is dumped whole, which can lead
    // on to its customer and that customer's last order.
    return { { "id", jsonText(s.id) }, { "start_time", when(s.startTime) },
        { "end_time", when(s.endTime) }, { "float", s.floatAmount },
        { "unpaid_orders", each(s.unpaidOrders, dumpOrder) } };
}

Json user(const User &u)
{
    const auto profile = [](const Profile &p) {
        return Json { { "id", jsonText(p.id) }, { "first_name", jsonText(p.firstName) },
            { "last_name", jsonText(p.lastName) } };
    };
    // An absent list of open shifts is null and a driver with none is [], so the two readings stay
    // distinct.
    return { { "id", jsonText(u.id) }, { "name", jsonText(u.name) }, { "email", jsonText(u.email) },
        { "is_manager", u.isManager },
        { "deliveries", one(u.deliveries, [](const Deliveries &d) { return d.toJson(); }) },
        { "profile", one(u.profile, profile) }, { "open_shifts", each(u.openShifts, driverShift) },
        { "total_unpaid_deliveries_amount", jsonText(u.totalUnpaidDeliveriesAmount) } };
}

Json deliveryGroup(const DeliveryGroup &g)
{
    const auto number = [](qint64 n) { return Json(n); };
    const auto reference = [](const QString &id) { return jsonText(id); };
    // The group's orders are texts here, not records, so the walk goes no further through them. It
    // can still reach orders through the driver's open shifts.
    return { { "id", jsonText(g.id) }, { "order_ids", each(g.orderIds, number) },
        { "color", jsonOptional(g.color) }, { "driver", one(g.driver, user) },
        { "orders", each(g.orders, reference) } };
}

Json orderSource(const OrderSource &s)
{
    const auto setting = [](const OrderSourceSetting &o) { return o.toJson(); };
    return { { "id", jsonText(s.id) }, { "name", jsonText(s.name) }, { "code", jsonText(s.code) },
        { "color", jsonOptional(s.color) }, { "setting", one(s.orderSourceSetting, setting) } };
}

// Wraps the member function in a free one, the form in which one() takes its dump.
Json statusButton(const OrderStatusButton &b)
{
    return b.toJson();
}

Json contact(const OrderContact &c)
{
    return c.toJson();
}

} // namespace

// Writes every key whatever the order holds, so a difference shows under its own name and not as a
// shifted or lacking entry. A field added to Order has to be added here as well, or a change in it
// goes unnoticed by a comparison.
Json dumpOrder(const Order &o)
{
    Json out = Json::object();
    out["id"] = jsonText(o.id);
    out["order_id"] = o.orderId;
    out["delivery_group_id"] = jsonOptional(o.deliveryGroupId);
    out["remote_system_id"] = jsonText(o.remoteSystemId);
    out["remote_display_id"] = jsonText(o.remoteDisplayId);
    out["created_at"] = when(o.createdAt);
    out["completed_at"] = when(o.completedAt);
    out["order_type"] = code(o.orderType);
    out["notes"] = jsonText(o.notes);
    out["payment_status"] = code(o.paymentStatus);
    out["payment_due"] = jsonOptional(o.paymentDue);
    out["kitchen_send_time"] = when(o.kitchenSendTime);
    out["order_status"] = code(o.orderStatus);
    out["due_time"] = when(o.dueTime);
    out["boosted_at"] = when(o.boostedAt);
    out["kitchen_sent_at"] = when(o.kitchenSentAt);
    out["amended_at"] = when(o.amendedAt);
    out["amendment_count"] = o.amendmentCount;
    // Removed items, like cart items, status buttons and contacts, are shown as their own JSON
    // methods write them, so a change in those methods changes this tree too.
    out["removed_items"] = each(o.removedItems, [](const RemovedItem &r) { return r.toJson(); });
    out["virtual_brand_name"] = jsonText(o.virtualBrandName);
    out["virtual_brand_logo_url"] = jsonText(o.virtualBrandLogoUrl);
    out["virtual_brand_default"] = o.virtualBrandDefault;
    out["order_tax"] = jsonOptional(o.orderTax);
    out["discount"] = o.discount;
    out["discount_total"] = o.discountTotal;
    out["sub_total"] = o.subTotal;
    out["total"] = o.total;
    out["current_status"] = one(o.currentStatus, statusButton);
    out["next_status"] = one(o.nextStatus, statusButton);
    out["cart_items"] = each(o.cartItems, [](const CartItem &c) { return c.toInlineJson(); });
    out["discounts"] = each(o.discounts, discount);
    out["charges"] = each(o.charges, charge);
    out["customer"] = one(o.customer, customer);
    out["unregistered_customer"] = one(o.unregisteredCustomer, contact);
    out["order_source"] = one(o.orderSource, orderSource);
    out["delivery_group"] = one(o.deliveryGroup, deliveryGroup);
    out["address"] = one(o.address, address);
    out["order_payments"] = each(o.orderPayments, payment);
    out["store"] = one(o.store, store);
    out["table"] = one(o.table, table);
    out["next"] = jsonText(o.next);
    out["due_asap"] = jsonOptional(o.dueAsap);
    out["is_weborder"] = jsonOptional(o.isWeborder);
    // Keeps each code with the key it came under, so the same code under another key gives a
    // different tree. The order of the list counts as well.
    out["unknown_codes"] = each(o.unknownCodes, [](const UnknownCode &c) {
        return Json::array({ jsonText(c.key), jsonText(c.code) });
    });
    return out;
}

} // namespace json_tests
