/*
 * Collects a manual discount's fields in one ordered map and wraps a copy of it under "discount"
 * when the body is asked for. An untouched request gives {"discount": {}}.
 */
#include "server/dto/requests/manual_discount_request.h"

ManualDiscountRequest &ManualDiscountRequest::withDescription(const QString &description)
{
    discount["description"] = description.toStdString();
    return *this;
}

ManualDiscountRequest &ManualDiscountRequest::withPricingType(const QString &pricingType)
{
    discount["pricing_type"] = pricingType.toStdString();
    return *this;
}

ManualDiscountRequest &ManualDiscountRequest::withPriceOff()
{
    // Both fixed kinds go through withPricingType, so price_off followed by percentage_off leaves
    // only percentage_off.
    return withPricingType(QStringLiteral("price_off"));
}

ManualDiscountRequest &ManualDiscountRequest::withPercentageOff()
{
    return withPricingType(QStringLiteral("percentage_off"));
}

ManualDiscountRequest &ManualDiscountRequest::withPricingValue(const QString &value)
{
    discount["pricing_value"] = value.toStdString();
    return *this;
}

ManualDiscountRequest::Json ManualDiscountRequest::toJson() const
{
    Json body = Json::object();
    body["discount"] = discount;
    return body;
}
