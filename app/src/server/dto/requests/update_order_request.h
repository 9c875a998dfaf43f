#pragma once

#include "server/dto/enums/order_status.h"

#include <nlohmann/json.hpp>

#include <QString>

// The body of changing an order: {"order": map}. Each builder sets one key and returns the same
// request; keys nothing set are not sent, and keys keep their first-set order.
class UpdateOrderRequest
{
public:
    using Json = nlohmann::ordered_json;

    UpdateOrderRequest &withOrderStatus(OrderStatus status); // "order_status", its wire code
    UpdateOrderRequest &withNotes(const QString &notes);
    UpdateOrderRequest &withBoosted(bool boosted); // the order hub's priority toggle
    UpdateOrderRequest &withDriver(qint64 driverUserId); // "driver_id"

    Json order = Json::object();

    Json toJson() const;
};
