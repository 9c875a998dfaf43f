#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QList>

#include <optional>

// The bodies of the drivers service's writes. Times go out in UTC ending in "Z", whatever zone the
// terminal keeps; amounts are decimals in the currency's major unit.

// Creating a delivery group or changing its driver or orders: {"delivery_group": {...}}. For a
// change the order ids are the group's complete list after it.
class CreateUpdateDeliveryGroupRequest
{
public:
    std::optional<qint64> driverId; // "driver_id", sent first and only when set
    QList<qint64> orderIds; // "order_ids", the orders' numeric ids

    nlohmann::ordered_json toJson() const;
};

// Starting a driver's shift with the cash float the driver takes: {"driver_shift": {"user_id",
// "start_time", "float"}}.
class CreateDriverShiftRequest
{
public:
    qint64 userId = 0;
    QDateTime startTime;
    double floatAmount = 0;

    nlohmann::ordered_json toJson() const;
};

// Ending a driver's shift with the cash handed in: {"driver_shift": {"end_time", "float"}}.
class UpdateDriverShiftRequest
{
public:
    QDateTime endTime;
    double floatAmount = 0;

    nlohmann::ordered_json toJson() const;
};
