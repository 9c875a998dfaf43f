#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

using Json = nlohmann::ordered_json;

class Resource;

// The store's loyalty programme (a "loyalty_rule" resource). Nothing on the terminal acts on it;
// it is carried in the store and written back.
class LoyaltyRule
{
public:
    QString id;
    std::optional<QString> discountAmount; // money in text form
    std::optional<double> discountPoints;
    std::optional<bool> earnPointsOnRedeemed;
    std::optional<bool> enabled;
    std::optional<bool> minDeliveryRequired;
    std::optional<QString> minCartAmount; // money in text form
    std::optional<QString> redeemSlogan;

    static LoyaltyRule fromJson(const Resource &resource);
    // The flat form inside a written store. Throws JsonFormatError when `id` is not an integer
    // text (the server's ids are; the form carries it as a number).
    Json toInlineJson() const;
};
