/*
 * Converts a cart line between three shapes: the server's resource with included records, the
 * CartItem itself, and the flat form with everything nested. The server reader resolves references
 * through the included records, whereas the flat reader finds products and deal in place. The two
 * forms use different keys, so one reader cannot take the other's input.
 */
#include "server/dto/cart_item.h"

#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

// Tells three cases apart: no relationship is an error, a relationship without data means no deal,
// and a reference gives either the full deal or a bare one.
std::optional<Deal> readDeal(const RecordReader &in, const Included &included)
{
    const JsonValue relationship = in.relationship("deal");
    if (relationship.isMissing()) {
        in.fail("deal", QStringLiteral("relationship is required"));
    }
    // The relationship found above, not looked up again: its "data", null counting as absent.
    const JsonValue data = relationship["data"];
    if (data.isAbsent()) {
        return std::nullopt;
    }
    std::optional<Deal> deal;
    // The lambda fills `deal` only when the referenced record is included. Otherwise the reference
    // itself is used: an id of "7" gives a deal with id "7" and defaults elsewhere. Without a text
    // id there is nothing to build from, so the read fails.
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
    // Unlike a deal, a product that is referenced but not included fails the whole line.
    c.orderProducts
        = in.requiredToMany<OrderProduct>("order_products", included, WhenNotIncluded::fail);
    c.deal = readDeal(in, included);
    c.id = in.id();
    return c;
}

// Key names here must match fromInlineJson exactly, including the camel-case "orderProducts". The
// price is written as a number under "price", not as the server's "price_total" text.
Json CartItem::toInlineJson() const
{
    Json products = Json::array();
    for (const OrderProduct &p : orderProducts) {
        products.push_back(p.toInlineJson());
    }
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["name"] = jsonText(name);
    out["quantity"] = quantity;
    out["price"] = price;
    out["orderProducts"] = std::move(products);
    out["deal"] = deal ? deal->toInlineJson() : Json(nullptr);
    return out;
}

// Stricter than the server reader about the name, which is required here because toInlineJson
// writes it even when empty.
CartItem CartItem::fromInlineJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "cart_item");
    CartItem c;
    c.id = in.text("id");
    c.name = in.text("name");
    c.quantity = in.integer("quantity");
    c.price = in.parsedDecimal("price");
    c.orderProducts = in.objects<OrderProduct>("orderProducts");
    // A null, which is what toInlineJson writes for a line without a deal, reads back as none.
    c.deal = in.optionalObject<Deal>("deal");
    return c;
}
