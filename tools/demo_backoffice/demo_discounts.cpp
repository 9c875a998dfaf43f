/*
 * Reads discounts out of request bodies and coupon codes, works out what a list of them takes off
 * a subtotal, and writes each as a resource. The two readers check the input and yield a
 * DemoDiscount; demoDiscountAmounts turns a list of those into minor units, and
 * demoDiscountResource puts one amount next to its discount.
 */
#include "demo_discounts.h"

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

using Json = nlohmann::json;

// The value may come as a number or as numeric text, so 10 and "10" both give 10; text that does
// not parse and other types give none.
std::optional<double> pricingValueOf(const Json &value)
{
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        bool ok = false;
        const double parsed = QString::fromStdString(value.get<std::string>()).toDouble(&ok);
        return ok ? std::optional<double>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

std::string minorText(qint64 minor)
{
    return QString::number(double(minor) / 100.0, 'f', 2).toStdString();
}

} // namespace

std::optional<DemoDiscount> demoManualDiscount(const Json &body, std::string &refusal)
{
    // value() throws on anything but an object, hence the type check before the lookup.
    const Json discount = body.is_object() ? body.value("discount", Json()) : Json();
    if (!discount.is_object()) {
        refusal = "\"discount\" must be a map";
        return std::nullopt;
    }
    DemoDiscount d;
    const Json type = discount.value("pricing_type", Json());
    d.pricingType = type.is_string() ? type.get<std::string>() : std::string();
    if (d.pricingType != "percentage_off" && d.pricingType != "price_off") {
        refusal = "Pricing type must be percentage_off or price_off";
        return std::nullopt;
    }
    const std::optional<double> value = pricingValueOf(discount.value("pricing_value", Json()));
    // Only a percentage has an upper bound here; a large price_off is cut down to what is left in
    // demoDiscountAmounts.
    if (!value || *value <= 0 || (d.pricingType == "percentage_off" && *value > 100)) {
        refusal = "Pricing value is not valid";
        return std::nullopt;
    }
    d.value = *value;
    const Json description = discount.value("description", Json());
    d.description = description.is_string() ? description.get<std::string>() : std::string();
    return d;
}

std::optional<DemoDiscount> demoCouponDiscount(const QString &code)
{
    if (code.trimmed().compare(kDemoCoupon, Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    return DemoDiscount { "Welcome 10%", "percentage_off", 10, kDemoCoupon.toStdString() };
}

std::vector<qint64> demoDiscountAmounts(qint64 subtotalMinor, const std::vector<DemoDiscount> &all)
{
    std::vector<qint64> amounts;
    qint64 left = subtotalMinor;
    for (const DemoDiscount &d : all) {
        // A percentage works on what is left, a price_off is in major units: from 2000, 10 % takes
        // 200, then 5.00 takes 500, leaving 1300.
        const double wanted
            = d.pricingType == "percentage_off" ? double(left) * d.value / 100.0 : d.value * 100.0;
        const qint64 off = std::clamp<qint64>(qint64(std::llround(wanted)), 0, left);
        amounts.push_back(off);
        left -= off;
    }
    return amounts;
}

Json demoDiscountResource(const std::string &id, const DemoDiscount &discount, qint64 amountMinor)
{
    Json attributes
        = { { "description", discount.description }, { "pricing_type", discount.pricingType },
              { "pricing_value", discount.value }, { "amount", minorText(amountMinor) } };
    if (!discount.coupon.empty()) {
        attributes["coupon"] = discount.coupon;
    }
    return { { "id", id }, { "type", "discount" }, { "attributes", attributes } };
}

} // namespace demo
