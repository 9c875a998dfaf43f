#pragma once

#include "hub_documents.h"

#include <optional>
#include <string>

// Orders to refund, as "orders/<id>" answers them.
namespace refund_documents {

// Order "9120" (#812): one line of two units for 10.00, paid with one leg of the given tender.
inline QByteArray paidOrder(const char *tenderType, const char *tenderName, qint64 tenderId,
    const char *amount, std::optional<std::string> charge = std::nullopt)
{
    hub_documents::HubOrder o;
    o.id = "9120";
    o.number = 812;
    o.payment = "paid";
    o.total = 10.0;
    Json included = Json::array();
    Json data = hub_documents::hubOrderResource(o, included);
    data["relationships"]["cart_items"]
        = { { "data", Json::array({ { { "type", "cart_item" }, { "id", "ci1" } } }) } };
    data["relationships"]["order_payments"]
        = { { "data", Json::array({ { { "type", "payment" }, { "id", "p1" } } }) } };
    included.push_back({ { "id", "ci1" }, { "type", "cart_item" },
        { "attributes",
            { { "name", "Margherita" }, { "quantity", 2 }, { "price_total", "10.00" } } },
        { "relationships",
            { { "order_products", { { "data", Json::array() } } },
                { "deal", { { "data", nullptr } } } } } });
    Json payment = { { "id", 1 }, { "amount", amount } };
    if (charge) {
        payment["remote_charge_id"] = *charge;
        payment["card_brand"] = "visa";
        payment["card_last4"] = "4242";
    }
    included.push_back({ { "id", "p1" }, { "type", "payment" }, { "attributes", payment },
        { "relationships",
            { { "payment_method",
                { { "data", { { "type", "payment_method" }, { "id", "pm" } } } } } } } });
    included.push_back({ { "id", "pm" }, { "type", "payment_method" },
        { "attributes",
            { { "id", tenderId }, { "payment_name", tenderName },
                { "payment_type", tenderType } } },
        { "relationships", Json::object() } });
    return dumpJson(Json { { "data", data }, { "included", included } });
}

} // namespace refund_documents
