#pragma once

#include <QDateTime>

class Order;

namespace live_order {

// Whether the order still counts as live: its status is one of an order still on its way (from
// pending to arrived) and its due time, or its creation time when it has none, lies at most 24 h
// ahead of `now` or at most 12 h behind it. An order without a status is not live.
bool isOrderLive(const Order &order, const QDateTime &now);
// The same against the process clock.
bool isOrderLive(const Order &order);

} // namespace live_order
