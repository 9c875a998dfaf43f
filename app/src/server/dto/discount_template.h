#pragma once

#include "server/json/json_value.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

using Json = nlohmann::ordered_json;

// One preset discount of the store (an element of the store's "discount_templates", a plain map).
class DiscountTemplate
{
public:
    QString id; // in text form whatever kind the server sent; "null" when it sent none
    QString name;
    QString pricingType; // the discounts sheet offers "percentage_off" and "price_off"
    std::optional<double> pricingValue;
    bool pinRequired = false; // a manager's PIN is asked for before it is applied

    static DiscountTemplate fromInlineJson(JsonValue map);
    // {"id", "name", "pricing_type", "pricing_value", "pin_required"}
    Json toJson() const;

    bool operator==(const DiscountTemplate &) const = default;
};
