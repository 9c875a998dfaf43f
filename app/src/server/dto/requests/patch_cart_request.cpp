/*
 * Collects cart changes in one ordered map and wraps a copy of it under "order" when the body is
 * asked for. Setters write straight into the map, so a repeated call replaces the earlier value;
 * only the due time setter also removes a key.
 */
#include "server/dto/requests/patch_cart_request.h"

#include "server/dto/requests/cart_requests.h"
#include "server/json/json_write.h"

#include <stdexcept>

Json PatchCartAddressRequest::toJson() const
{
    Json out = Json::object();
    out["lat"] = jsonOptional(lat);
    out["lng"] = jsonOptional(lng);
    out["line1"] = jsonText(line1);
    out["line2"] = jsonText(line2);
    out["city"] = jsonText(city);
    out["post_code"] = jsonText(postcode);
    return out;
}

PatchCartRequest &PatchCartRequest::withCustomerId(const QString &customerId)
{
    m_order["customer_id"] = jsonText(customerId);
    return *this;
}

PatchCartRequest &PatchCartRequest::withOrderType(OrderType type)
{
    m_order["order_type_code"] = jsonText(cartOrderTypeCode(type));
    return *this;
}

PatchCartRequest &PatchCartRequest::withTableId(const QString &tableId)
{
    m_order["table_id"] = jsonText(tableId);
    return *this;
}

PatchCartRequest &PatchCartRequest::withTableId(const std::optional<QString> &tableId)
{
    if (tableId) {
        // The dereferenced optional is a plain QString, so this picks the other overload and does
        // not call itself.
        return withTableId(*tableId);
    }
    m_order["table_id"] = nullptr;
    return *this;
}

PatchCartRequest &PatchCartRequest::withDueTime(const std::optional<QDateTime> &dueTime)
{
    if (dueTime) {
        // An invalid time would go out as "" and leave the server to guess.
        if (!dueTime->isValid()) {
            // Thrown before the map is touched, so an earlier due time or "due_asap" stays in
            // place.
            throw std::invalid_argument("PatchCartRequest: the due time is not a valid date-time");
        }
        m_order["due_time"] = jsonText(isoDateTimeText(*dueTime));
        // The two keys exclude each other: none followed by 18:30 leaves only "due_time", and the
        // reverse order leaves only "due_asap".
        m_order.erase("due_asap");
    } else {
        m_order["due_asap"] = true;
        m_order.erase("due_time");
    }
    return *this;
}

PatchCartRequest &PatchCartRequest::withAddress(const PatchCartAddressRequest &address)
{
    m_order["address_attributes"] = address.toJson();
    return *this;
}

PatchCartRequest &PatchCartRequest::withOrderSourceCode(const std::optional<QString> &code)
{
    if (code) {
        m_order["order_source_code"] = jsonText(*code);
    }
    return *this;
}

PatchCartRequest &PatchCartRequest::withCoupon(const QString &code)
{
    m_order["coupon"] = jsonText(code);
    return *this;
}

Json PatchCartRequest::toJson() const
{
    Json body = Json::object();
    body["order"] = m_order;
    return body;
}
