/*
 * Collects an order's changed fields in one ordered map and wraps a copy of it under "order".
 * Texts go in as UTF-8 and the driver as a number, so withDriver(42) alone gives {"order":
 * {"driver_id": 42}}.
 */
#include "server/dto/requests/update_order_request.h"

UpdateOrderRequest &UpdateOrderRequest::withOrderStatus(OrderStatus status)
{
    order["order_status"] = EnumCodec<OrderStatus>::toCode(status).toStdString();
    return *this;
}

UpdateOrderRequest &UpdateOrderRequest::withNotes(const QString &notes)
{
    order["notes"] = notes.toStdString();
    return *this;
}

UpdateOrderRequest &UpdateOrderRequest::withBoosted(bool boosted)
{
    order["boosted"] = boosted;
    return *this;
}

UpdateOrderRequest &UpdateOrderRequest::withDriver(qint64 driverUserId)
{
    order["driver_id"] = driverUserId;
    return *this;
}

UpdateOrderRequest::Json UpdateOrderRequest::toJson() const
{
    Json body = Json::object();
    body["order"] = order;
    return body;
}
