#pragma once

#include "server/dto/enums/order_status.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// An order-list tab. Its wire code is its name: the "status" value of the order-list query and
// the id of the server's tab resources. Note that the tab `pending` holds orders in the kitchen;
// orders whose status is OrderStatus::pending are under `scheduled`.
enum class OrderStatusFilterId {
    scheduled,
    pending,
    ready,
    completed,
};

inline constexpr std::array<OrderStatusFilterId, 4> allOrderStatusFilterIds
    = { OrderStatusFilterId::scheduled, OrderStatusFilterId::pending, OrderStatusFilterId::ready,
          OrderStatusFilterId::completed };

namespace order_filter {

const QHash<QString, OrderStatusFilterId> &orderStatusFilterIdsByCode();
const QMap<OrderStatusFilterId, QString> &orderStatusFilterIdsByValue();
// The tab of every order status but `refunded` and `paid` (19 entries).
const QMap<OrderStatus, OrderStatusFilterId> &orderStatusFilterIdsByStatus();

// Lower-cased before the look-up ("READY" is `ready`; "ready " is none); none quietly otherwise.
std::optional<OrderStatusFilterId> orderStatusFilterIdFromJson(const std::optional<QString> &code);
QString orderStatusFilterIdToJson(OrderStatusFilterId id);

// The tab that shows an order of this status; `scheduled` for `refunded`, `paid` and none.
OrderStatusFilterId orderStatusFilterIdByStatus(std::optional<OrderStatus> status);

} // namespace order_filter

QString orderStatusFilterIdName(OrderStatusFilterId id);
std::optional<OrderStatusFilterId> orderStatusFilterIdFromName(QStringView name);
// "OrderStatusFilterId.ready".
QString orderStatusFilterIdText(OrderStatusFilterId id);
