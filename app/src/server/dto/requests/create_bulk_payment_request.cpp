/*
 * Builds the body that pays several orders at once, listing their ids beside one payment type and
 * one amount.
 */
#include "server/dto/requests/create_bulk_payment_request.h"

#include <nlohmann/json.hpp>

nlohmann::ordered_json CreateBulkPaymentRequest::toJson() const
{
    using Json = nlohmann::ordered_json;
    // Created as an array so that no orders gives [] and not null.
    Json ids = Json::array();
    for (const qint64 id : orderIds) {
        ids.push_back(id);
    }
    Json payment = Json::object();
    payment["order_ids"] = std::move(ids);
    payment["payment_type"] = paymentType.toStdString();
    payment["amount"] = amount;
    Json body = Json::object();
    body["orders_payment"] = std::move(payment);
    return body;
}
