#pragma once

#include "server/dto/order.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class AddProductRequest;
class ApiAnswer;
class ApiPath;
class CreateCartRequest;
class HttpService;
class PatchCartRequest;
class RemoveCartItemRequest;
class UpdateCartItemRequest;

// Carts on the back office: a cart is an order in the cart state whose lines and totals the
// server keeps. Every call answers with the whole cart, which replaces the caller's copy. Keeps
// no state; failures of the transport reach the caller unchanged.
class CartService
{
public:
    explicit CartService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~CartService() = default;

    virtual QCoro::Task<Order> create(CreateCartRequest request);
    // Re-reads a cart (after the server replaced it, for one).
    virtual QCoro::Task<Order> get(QString orderId);
    // Without a cart id the server makes a new cart holding the line.
    virtual QCoro::Task<Order> add(std::optional<QString> cartId, AddProductRequest request);
    // `itemId` is the cart line's id as the cart answer gives it.
    virtual QCoro::Task<Order> updateItem(
        QString cartId, QString itemId, UpdateCartItemRequest request);
    virtual QCoro::Task<Order> removeItem(
        QString cartId, QString itemId, RemoveCartItemRequest request);
    virtual QCoro::Task<Order> patchCart(QString cartId, PatchCartRequest request);

    // The relative path of adding a line: "carts/<id>/items", or "carts/items" without a cart.
    static ApiPath addPath(const std::optional<QString> &cartId);
    // The cart of a cart answer. Its "included" must be a list or absent, its "data" an order.
    // Upsell offers that cart answers may carry are not shown on the till and are not read, so
    // they can never fail the call.
    static Order parseAndStoreUpsells(ApiAnswer answer);

protected:
    std::shared_ptr<HttpService> m_http;
};
