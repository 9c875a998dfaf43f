#pragma once

#include "server/dto/enums/order_type.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <optional>

// The delivery address of a cart: {"lat", "lng", "line1", "line2", "city", "post_code"}, every
// key always sent and none written as null.
class PatchCartAddressRequest
{
public:
    std::optional<double> lat;
    std::optional<double> lng;
    std::optional<QString> line1;
    std::optional<QString> line2;
    std::optional<QString> city;
    std::optional<QString> postcode;

    nlohmann::ordered_json toJson() const;
};

// A change of a cart's own fields: {"order": map}. Each builder sets its keys and returns the
// same request; keys nothing set are not sent, and keys keep their first-set order.
class PatchCartRequest
{
public:
    PatchCartRequest &withCustomerId(const QString &customerId);
    PatchCartRequest &withOrderType(OrderType type);
    PatchCartRequest &withTableId(const QString &tableId);
    // None sends "table_id": null (the order leaves its table).
    PatchCartRequest &withTableId(const std::optional<QString> &tableId);
    // A time sets "due_time" and drops "due_asap"; none asks for as soon as possible
    // ("due_asap": true) and drops "due_time". A local time goes out as wall-clock time without
    // a zone (2024-05-01T18:30:00.000), a UTC time with "Z". An invalid time throws
    // std::invalid_argument.
    PatchCartRequest &withDueTime(const std::optional<QDateTime> &dueTime);
    PatchCartRequest &withAddress(const PatchCartAddressRequest &address);
    // None leaves the map as it is.
    PatchCartRequest &withOrderSourceCode(const std::optional<QString> &code);
    // "" takes the coupon off.
    PatchCartRequest &withCoupon(const QString &code);

    const nlohmann::ordered_json &order() const { return m_order; }
    nlohmann::ordered_json toJson() const;

private:
    nlohmann::ordered_json m_order = nlohmann::ordered_json::object();
};
