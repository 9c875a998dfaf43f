/*
 * Decides whether an order is live by two tests that must both pass: its status, then its distance
 * in time from now. The form without a time only supplies the clock's, so the rule stands in one
 * place.
 */
#include "shared/utils/live_order/live_order.h"

#include "server/dto/order.h"
#include "utils/clock.h"

namespace live_order {

namespace {

constexpr qint64 kAheadLimitMs = 24LL * 60 * 60 * 1000;
constexpr qint64 kBehindLimitMs = 12LL * 60 * 60 * 1000;

bool isLiveStatus(OrderStatus status)
{
    switch (status) {
    case OrderStatus::pending:
    case OrderStatus::unconfirmed:
    case OrderStatus::unconfirmedUnpaid:
    case OrderStatus::accepted:
    case OrderStatus::toPrepare:
    case OrderStatus::sent:
    case OrderStatus::inKitchen:
    case OrderStatus::readyToCollect:
    case OrderStatus::readyToServe:
    case OrderStatus::readyToDispatch:
    case OrderStatus::assigned:
    case OrderStatus::onTheWay:
    case OrderStatus::arrived:
        return true;
    default:
        return false;
    }
}

} // namespace

bool isOrderLive(const Order &order, const QDateTime &now)
{
    const std::optional<OrderStatus> status = knownValue(order.orderStatus);
    if (!status || !isLiveStatus(*status)) {
        return false;
    }
    // A due time that is present but invalid is not replaced by the creation time; the order is
    // then not live.
    const QDateTime when = order.dueTime ? *order.dueTime : order.createdAt;
    if (!when.isValid() || !now.isValid()) {
        return false;
    }
    // Negative once the time has passed: exactly 12 h ago gives -43,200,000 ms and is still live.
    const qint64 ahead = now.msecsTo(when);
    return ahead >= 0 ? ahead <= kAheadLimitMs : -ahead <= kBehindLimitMs;
}

bool isOrderLive(const Order &order)
{
    return isOrderLive(order, Clock::instance().now());
}

} // namespace live_order
