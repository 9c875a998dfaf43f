#include "server/dto/cart_item.h"

#include "server/dto/order_reading.h"

namespace {

std::optional<Deal> readDeal(const RecordReader &in, const Included &included)
{
    if (in.relationship("deal").isMissing()) {
        in.fail("deal", QStringLiteral("relationship is required"));
    }
    const JsonValue data = in.linkage("deal");
    if (data.isAbsent()) {
        return std::nullopt;
    }
    std::optional<Deal> deal;
    if (!in.resolve(data, included, [&](const Resource &r) { deal = Deal::fromJson(r); })) {
        const JsonValue id = data["id"];
        if (!id.isText()) {
            in.fail("deal", QStringLiteral("reference must have a text \"id\""));
        }
        deal.emplace();
        deal->id = id.text();
    }
    return deal;
}

} // namespace

CartItem CartItem::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "cart_item");
    in.requireAttributes();
    in.requireRelationships();
    CartItem c;
    c.name = in.optionalText("name").value_or(QString());
    c.quantity = in.integer("quantity");
    c.price = in.decimalText("price_total");
    c.orderProducts = order_reading::requiredMany<OrderProduct>(
        in, "order_products", included, order_reading::WhenNotIncluded::fail);
    c.deal = readDeal(in, included);
    c.id = in.id();
    return c;
}
