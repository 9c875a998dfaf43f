#pragma once

#include "server/dto/enums/order_status.h"

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QString>

#include <optional>

using Json = nlohmann::ordered_json;

class JsonValue;

// One entry of an order's "order_status_details": a status with the name and button caption the
// server gives for it.
class OrderStatusButton
{
public:
    OrderStatus status = OrderStatus::pending;
    std::optional<QString> statusName;
    std::optional<QString> buttonName;

    // None when "status" is missing or unknown (the order reader keeps an unknown code for the
    // report).
    static std::optional<OrderStatusButton> tryFromJson(JsonValue map);
    // {"status": code, "status_name", "button_name"}
    Json toJson() const;
};

// The contact of an order placed without a customer account.
class OrderContact
{
public:
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> mobile;

    // Anything but a map gives none; the names in a map must be texts.
    static std::optional<OrderContact> tryFromJson(JsonValue value);
    // {"first_name", "last_name", "mobile"}
    Json toJson() const;
};

// A line removed from an order after it went to the kitchen (an entry of "removed_items").
class RemovedItem
{
public:
    QString description; // "" when absent
    qint64 quantity = 1; // lenient; 1 when absent or not a number
    std::optional<QString> note;
    std::optional<QDateTime> removedAt; // lenient

    static RemovedItem fromJson(JsonValue map);
    // {"description", "quantity", "note", "removed_at"} with the time in ISO 8601 or null.
    Json toJson() const;
};
