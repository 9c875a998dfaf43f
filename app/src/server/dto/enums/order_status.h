#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The state of an order ("order_status"). Declaration order is part of the contract: other code
// compares the indices of values.
enum class OrderStatus {
    pending,
    unconfirmed,
    unconfirmedUnpaid,
    sent,
    inKitchen,
    readyToCollect,
    readyToServe,
    onTheWay,
    assigned,
    arrived,
    delivered,
    collected,
    toPrepare,
    accepted,
    cart,
    readyToDispatch,
    failed,
    served,
    voided,
    refunded,
    paid,
};

inline constexpr std::array<OrderStatus, 21> allOrderStatuses = { OrderStatus::pending,
    OrderStatus::unconfirmed, OrderStatus::unconfirmedUnpaid, OrderStatus::sent,
    OrderStatus::inKitchen, OrderStatus::readyToCollect, OrderStatus::readyToServe,
    OrderStatus::onTheWay, OrderStatus::assigned, OrderStatus::arrived, OrderStatus::delivered,
    OrderStatus::collected, OrderStatus::toPrepare, OrderStatus::accepted, OrderStatus::cart,
    OrderStatus::readyToDispatch, OrderStatus::failed, OrderStatus::served, OrderStatus::voided,
    OrderStatus::refunded, OrderStatus::paid };

namespace order_status {

// Every code the server sends, with "partiallyrefunded" read as `refunded` (22 entries).
const QHash<QString, OrderStatus> &orderStatusesByCode();
// The code written for each value (21 entries).
const QMap<OrderStatus, QString> &orderStatusesByValue();

// Decodes an "order_status" code, compared exactly. A missing code gives none quietly. A code we
// do not know gives none and, the first time this process sees that code, one console line and
// one warning report "Unknown order_status from API: <code>" (sent whatever the terminal's logging
// setting), so a new server status shows up without flooding the reports.
std::optional<OrderStatus> orderStatusFromJson(const std::optional<QString> &code);
std::optional<QString> orderStatusToJson(std::optional<OrderStatus> status);

// The codes already reported as unknown; it only grows, for the life of the process.
const QSet<QString> &reportedUnknownStatuses();

} // namespace order_status

// The value's name ("inKitchen"), also the fallback caption of a status.
QString orderStatusName(OrderStatus status);
std::optional<OrderStatus> orderStatusFromName(QStringView name);
// "OrderStatus.inKitchen".
QString orderStatusText(OrderStatus status);
