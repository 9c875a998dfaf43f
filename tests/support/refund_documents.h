#pragma once

#include "hub_documents.h"

#include <optional>
#include <string>
#include <vector>

// Orders to refund, as "orders/<id>" answers them.
namespace refund_documents {

// One payment leg of the order; a leg with a charge id was paid by a Visa card ending 4242.
struct RefundLeg
{
    const char *tenderType;
    const char *tenderName;
    qint64 tenderId;
    const char *amount;
    std::optional<std::string> charge = std::nullopt;
};

// Order "9120" (#812): one line of two units for `lineTotal`, paid with the given legs.
inline QByteArray paidOrderWithLegs(const char *lineTotal, const std::vector<RefundLeg> &legs)
{
    hub_documents::HubOrder o;
    o.id = "9120";
    o.number = 812;
    o.payment = "paid";
    o.total = QByteArray(lineTotal).toDouble();
    Json included = Json::array();
    Json data = hub_documents::hubOrderResource(o, included);
    data["relationships"]["cart_items"]
        = { { "data", Json::array({ { { "type", "cart_item" }, { "id", "ci1" } } }) } };
    included.push_back({ { "id", "ci1" }, { "type", "cart_item" },
        { "attributes",
            { { "name", "Margherita" }, { "quantity", 2 }, { "price_total", lineTotal } } },
        { "relationships",
            { { "order_products", { { "data", Json::array() } } },
                { "deal", { { "data", nullptr } } } } } });
    Json payments = Json::array();
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const RefundLeg &leg = legs[i];
        const std::string id = "p" + std::to_string(i + 1);
        const std::string method = "pm" + std::to_string(leg.tenderId);
        payments.push_back({ { "type", "payment" }, { "id", id } });
        Json payment = { { "id", qint64(i + 1) }, { "amount", leg.amount } };
        if (leg.charge) {
            payment["remote_charge_id"] = *leg.charge;
            payment["card_brand"] = "visa";
            payment["card_last4"] = "4242";
        }
        included.push_back({ { "id", id }, { "type", "payment" }, { "attributes", payment },
            { "relationships",
                { { "payment_method",
                    { { "data", { { "type", "payment_method" }, { "id", method } } } } } } } });
        hub_documents::addIncluded(included,
            { { "id", method }, { "type", "payment_method" },
                { "attributes",
                    { { "id", leg.tenderId }, { "payment_name", leg.tenderName },
                        { "payment_type", leg.tenderType } } },
                { "relationships", Json::object() } });
    }
    data["relationships"]["order_payments"] = { { "data", payments } };
    return dumpJson(Json { { "data", data }, { "included", included } });
}

// Order "9120" (#812): one line of two units for 10.00, paid with one leg of the given tender.
inline QByteArray paidOrder(const char *tenderType, const char *tenderName, qint64 tenderId,
    const char *amount, std::optional<std::string> charge = std::nullopt)
{
    return paidOrderWithLegs(
        "10.00", { RefundLeg { tenderType, tenderName, tenderId, amount, std::move(charge) } });
}

} // namespace refund_documents
