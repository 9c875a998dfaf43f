#pragma once

#include <QString>

#include <optional>

class Resource;

// A discount applied to an order ("discount").
class Discount
{
public:
    QString id;
    std::optional<QString> description;
    // "" when absent; the server's values include "percentage_off" and "price_off".
    QString pricingType;
    // A percentage for "percentage_off", a money amount for "price_off"; lenient.
    std::optional<double> pricingValue;
    double amount = 0; // lenient, 0 when unreadable
    std::optional<QString> coupon;

    // "group_number" must be a text when present although it is not kept.
    static Discount fromJson(const Resource &resource);
};
