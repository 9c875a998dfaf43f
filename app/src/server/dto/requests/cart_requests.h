#pragma once

#include "server/dto/enums/order_type.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>

// The bodies of the cart calls. Each is a plain value the caller fills; toJson gives exactly the
// object the service sends.

// {"order": {"order_type_code": code}}
class CreateCartRequest
{
public:
    QString orderTypeCode; // the order type's wire code

    nlohmann::ordered_json toJson() const;
};

// One chosen option of a product being added: {"id"} and "quantity" only when one is given.
class AddProductOptionRequest
{
public:
    // The quantity that tells the server the operator took a default option off the product.
    static constexpr qint64 kRemovedQuantity = -1;

    qint64 id = 0;
    std::optional<qint64> quantity;

    // An option taken off the product.
    static AddProductOptionRequest removed(qint64 id) { return { id, kRemovedQuantity }; }

    nlohmann::ordered_json toJson() const;
};

// {"cart_item": {"order_type", "product_id", "quantity", "options"}}; every key is always sent.
// The item id goes out as "pa_<id>" for a product attribute (a variant of a product), else as
// "p_<id>".
class AddProductRequest
{
public:
    OrderType orderType = OrderType::collection;
    QString itemId;
    bool isAttribute = false;
    qint64 quantity = 1;
    QList<AddProductOptionRequest> options;

    nlohmann::ordered_json toJson() const;
};

// The note change of a cart line's product: {"id", "note"}, with a null note when it is cleared.
class OrderProductRequest
{
public:
    qint64 id = 0; // the order product's id
    std::optional<QString> note;

    nlohmann::ordered_json toJson() const;
};

// {"cart_item": {"quantity"}} ("quantity" unless sendQuantity is off) and "order_product" only
// when one is set.
class UpdateCartItemRequest
{
public:
    qint64 quantity = 0;
    // False for a change of the note alone: the line's quantity is left as the server has it.
    bool sendQuantity = true;
    std::optional<OrderProductRequest> orderProduct;

    nlohmann::ordered_json toJson() const;
};

// {"cart_item": {"order_type"}}
class RemoveCartItemRequest
{
public:
    OrderType orderType = OrderType::collection;

    nlohmann::ordered_json toJson() const;
};

// The wire code of an order type as the cart bodies send it.
QString cartOrderTypeCode(OrderType type);
