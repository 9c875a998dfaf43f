/*
 * Builds the JSON bodies of the cart calls from plain request values. Adding, updating and
 * removing an item each fill an object and pass it to cartItemBody for the shared "cart_item"
 * wrapper, while creating a cart has its own "order" wrapper. Nested requests build their own part
 * through their toJson.
 */
#include "server/dto/requests/cart_requests.h"

#include "server/json/json_write.h"

namespace {

Json cartItemBody(Json item)
{
    Json body = Json::object();
    body["cart_item"] = std::move(item);
    return body;
}

} // namespace

QString cartOrderTypeCode(OrderType type)
{
    return EnumCodec<OrderType>::toCode(type);
}

Json CreateCartRequest::toJson() const
{
    Json order = Json::object();
    order["order_type_code"] = jsonText(orderTypeCode);
    Json body = Json::object();
    body["order"] = std::move(order);
    return body;
}

Json AddProductOptionRequest::toJson() const
{
    Json option = Json::object();
    option["id"] = id;
    // removed(7) gives {"id": 7, "quantity": -1}, while an option with no quantity gives just
    // {"id": 7}.
    putIfSet(option, "quantity", quantity);
    return option;
}

Json AddProductRequest::toJson() const
{
    Json item = Json::object();
    item["order_type"] = jsonText(cartOrderTypeCode(orderType));
    item["product_id"]
        = jsonText((isAttribute ? QStringLiteral("pa_") : QStringLiteral("p_")) + itemId);
    item["quantity"] = quantity;
    // Starting from an array makes a product without options send [] instead of null.
    Json list = Json::array();
    for (const AddProductOptionRequest &option : options) {
        list.push_back(option.toJson());
    }
    item["options"] = std::move(list);
    return cartItemBody(std::move(item));
}

Json OrderProductRequest::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["note"] = jsonText(note);
    return out;
}

Json UpdateCartItemRequest::toJson() const
{
    Json item = Json::object();
    // With sendQuantity off and no orderProduct the item stays empty, and the body is
    // {"cart_item": {}}.
    if (sendQuantity) {
        item["quantity"] = quantity;
    }
    if (orderProduct) {
        item["order_product"] = orderProduct->toJson();
    }
    return cartItemBody(std::move(item));
}

Json RemoveCartItemRequest::toJson() const
{
    Json item = Json::object();
    item["order_type"] = jsonText(cartOrderTypeCode(orderType));
    return cartItemBody(std::move(item));
}
