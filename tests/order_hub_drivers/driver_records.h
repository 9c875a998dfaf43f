/*
 * Builds orders, shifts, drivers and customers in memory as plain values. The builders nest:
 * orders from unpaidOrder go into the list that shiftOf takes, and its shift and the counts from
 * deliveriesOf go into driverOf. An optional argument left out leaves its field unset or at its
 * default, so a test names just what it is about.
 */
#pragma once

#include "server/dto/customer.h"
#include "server/dto/delivery_group.h"
#include "server/dto/driver_shift.h"
#include "server/dto/order.h"
#include "server/dto/user.h"

#include <QDateTime>

#include <optional>

// Drivers, shifts and orders built in memory for the drivers' mappers and dialogs.
namespace driver_records {

// Local time, fixed so that results do not change with the day of the run.
inline const QDateTime kNow(QDate(2026, 1, 5), QTime(18, 12));

inline Order unpaidOrder(const char *id, qint64 number, double total,
    std::optional<QString> postCode = std::nullopt, std::optional<QDateTime> due = std::nullopt,
    std::optional<OrderStatus> status = std::nullopt)
{
    Order o;
    o.id = QString::fromLatin1(id);
    o.orderId = number;
    o.total = total;
    // Without a post code the address is not touched at all, which differs from an address with an
    // empty post code.
    if (postCode) {
        Address a;
        a.postCode = postCode;
        o.address = a;
    }
    o.dueTime = due;
    if (status) {
        OrderStatusButton current;
        current.status = *status;
        o.currentStatus = current;
    }
    return o;
}

inline DriverShift shiftOf(const QDateTime &start, std::optional<QDateTime> end = std::nullopt,
    double floatAmount = 20.0, QList<Order> unpaid = {})
{
    DriverShift s;
    s.id = QStringLiteral("900");
    s.startTime = start;
    s.endTime = end;
    s.floatAmount = floatAmount;
    s.unpaidOrders = RecordList<Order>(std::move(unpaid));
    return s;
}

inline User driverOf(const char *id, std::optional<QString> name,
    std::optional<DriverShift> shift = std::nullopt,
    std::optional<Deliveries> deliveries = std::nullopt, QString unpaid = QStringLiteral("0.0"))
{
    User u;
    u.id = QString::fromLatin1(id);
    u.name = std::move(name);
    // One shift becomes a list of one; with none, openShifts stays as User sets it up.
    if (shift) {
        u.openShifts = QList<DriverShift> { *shift };
    }
    u.deliveries = deliveries;
    u.totalUnpaidDeliveriesAmount = std::move(unpaid);
    return u;
}

inline Deliveries deliveriesOf(qint64 pending, qint64 ready, qint64 completed)
{
    Deliveries d;
    d.pending = pending;
    d.ready = ready;
    d.completed = completed;
    return d;
}

// Filled while still mutable, then returned as a pointer to const, so holders share one customer
// they cannot change through it.
inline std::shared_ptr<const Customer> customerOf(
    std::optional<QString> first, std::optional<QString> last)
{
    auto c = std::make_shared<Customer>();
    c->firstName = std::move(first);
    c->lastName = std::move(last);
    return c;
}

} // namespace driver_records
