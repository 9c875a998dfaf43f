#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace demo {

// One discount on a demo cart: a manual one (a template's or a manager's) or a coupon's.
struct DemoDiscount
{
    std::string description;
    std::string pricingType; // "percentage_off" or "price_off"
    double value = 0;
    std::string coupon; // "" for a manual discount
};

// The coupon the demo shop knows.
inline const QString kDemoCoupon = QStringLiteral("WELCOME10");

// The discount of a "manual_discount" body ({"discount": {"pricing_type", "pricing_value",
// "description"}}), or none with the reason in `refusal` when the body is not one.
std::optional<DemoDiscount> demoManualDiscount(const nlohmann::json &body, std::string &refusal);

// The discount a coupon code gives: 10 % off for the shop's coupon (any letter case), none for
// any other code.
std::optional<DemoDiscount> demoCouponDiscount(const QString &code);

// The discounts taken off a subtotal in order (each from what the earlier ones left, never below
// zero): what each took off, in minor units.
std::vector<qint64> demoDiscountAmounts(qint64 subtotalMinor, const std::vector<DemoDiscount> &all);

// The "discount" resource of one discount with the amount it took off.
nlohmann::json demoDiscountResource(
    const std::string &id, const DemoDiscount &discount, qint64 amountMinor);

} // namespace demo
