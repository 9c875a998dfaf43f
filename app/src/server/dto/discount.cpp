/*
 * Reads an order's discount, in which only the id has no fallback; an unreadable pricing value
 * stays none, whereas an unreadable amount becomes 0.
 */
#include "server/dto/discount.h"

#include "server/json/record_reader.h"

Discount Discount::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "discount");
    in.requireAttributes();
    Discount d;
    d.description = in.optionalText("description");
    d.pricingType = in.optionalText("pricing_type").value_or(QString());
    d.pricingValue = in.lenientDecimal("pricing_value");
    d.amount = in.lenientDecimal("amount").value_or(0.0);
    in.expectOptionalText("group_number");
    d.coupon = in.optionalText("coupon");
    d.id = in.id();
    return d;
}
