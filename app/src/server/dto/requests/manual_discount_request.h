#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// The body of a manual discount on an order: {"discount": map}. Each builder sets one key and
// returns the same request; a later builder for the same key replaces the value in place.
class ManualDiscountRequest
{
public:
    using Json = nlohmann::ordered_json;

    ManualDiscountRequest &withDescription(const QString &description);
    // A discount template's own pricing type.
    ManualDiscountRequest &withPricingType(const QString &pricingType);
    ManualDiscountRequest &withPriceOff(); // "pricing_type": "price_off"
    ManualDiscountRequest &withPercentageOff(); // "pricing_type": "percentage_off"
    // The amount or percentage as text (the discount screens write two decimals).
    ManualDiscountRequest &withPricingValue(const QString &value);

    Json discount = Json::object();

    Json toJson() const;
};
