/*
 * Reads a loyalty rule from its resource and writes it as a flat object for embedding in a store.
 * The flat form mixes key styles: "min_cart_amount" is read but "minCartAmount" is written, so its
 * output isn't input for fromJson.
 */
#include "server/dto/loyalty_rule.h"

#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"

LoyaltyRule LoyaltyRule::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "loyalty_rule");
    in.requireAttributes();
    LoyaltyRule l;
    l.id = in.id();
    l.discountAmount = in.optionalText("discount_amount");
    l.discountPoints = in.optionalDecimalText("discount_points");
    l.earnPointsOnRedeemed = in.optionalBoolean("earn_points_on_redeemed");
    l.enabled = in.optionalBoolean("enabled");
    l.minCartAmount = in.optionalText("min_cart_amount");
    l.minDeliveryRequired = in.optionalBoolean("min_delivery_required");
    // The expect calls drop their result: these keys have no field here and don't reach the
    // written form.
    in.expectOptionalText("order_greater_than_amount");
    in.expectOptionalText("order_greater_than_points");
    in.expectOptionalText("points_new_registration");
    in.expectOptionalBoolean("redeem_points_with_deals");
    l.redeemSlogan = in.optionalText("redeem_slogan");
    in.expectOptionalText("teaser");
    return l;
}

Json LoyaltyRule::toInlineJson() const
{
    bool ok = false;
    // Surrounding spaces are accepted, so " 12 " gives 12, while "", "12a" and a number beyond 64
    // bits throw.
    const qint64 numericId = id.trimmed().toLongLong(&ok);
    if (!ok) {
        throw JsonFormatError(
            QStringLiteral("loyalty_rule: \"id\" is not an integer: \"%1\"").arg(id));
    }
    Json out = Json::object();
    out["id"] = numericId;
    out["discount_amount"] = jsonText(discountAmount);
    // Written as text, not as a number; with no points the value is the text "null" rather than a
    // JSON null.
    out["discount_points"]
        = jsonText(discountPoints ? QString::fromUtf8(dumpJson(Json(*discountPoints)))
                                  : QStringLiteral("null"));
    out["earn_points_on_redeemed"] = jsonOptional(earnPointsOnRedeemed);
    out["enabled"] = jsonOptional(enabled);
    out["minCartAmount"] = jsonText(minCartAmount);
    out["minDeliveryRequired"] = jsonOptional(minDeliveryRequired);
    out["redeemSlogan"] = jsonText(redeemSlogan);
    return out;
}
