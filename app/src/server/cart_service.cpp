/*
 * Sends cart reads and changes to the server and turns each answer into an order. Each call builds
 * its path, awaits the HTTP service and hands the answer to parseAndStoreUpsells(), so all of them
 * parse and report in the same way.
 */
#include "server/cart_service.h"

#include "server/dto/requests/cart_requests.h"
#include "server/dto/requests/patch_cart_request.h"
#include "server/http_service.h"
#include "server/json/server_document.h"
#include "server/service_reading.h"
#include "server/unknown_code_report.h"
#include "server/upsell_reading.h"

namespace {

// The ids are percent-encoded while the fixed words are not: cart "7" and item "a/b" give
// "carts/7/items/a%2Fb".
ApiPath cartItemPath(const QString &cartId, const QString &itemId)
{
    return ApiPath("carts", cartId, "items", itemId);
}

} // namespace

// Only an absent id means a new cart. An id that is present but empty makes ApiPath throw
// std::invalid_argument, so no line lands in a new cart by mistake.
ApiPath CartService::addPath(const std::optional<QString> &cartId)
{
    if (!cartId) {
        return ApiPath("carts/items");
    }
    return ApiPath("carts", *cartId, "items");
}

Order CartService::parseAndStoreUpsells(ApiAnswer answer)
{
    // Reading the document uses up the answer, so the offers check and the order both work from
    // this one document.
    const ServerDocument document = std::move(answer).document();
    // Offers are checked for the log only; nothing wrong in them fails the cart.
    upsell_reading::checkOffers(document);
    Order cart = Order::fromJson(document.resource(), document.included());
    unknown_code_report::reportOrder(cart);
    return cart;
}

QCoro::Task<Order> CartService::create(CreateCartRequest request)
{
    co_return parseAndStoreUpsells(co_await m_http->post(ApiPath("carts"), request.toJson()));
}

QCoro::Task<Order> CartService::get(QString orderId)
{
    // Reads through the orders address, as a cart is an order, yet the answer is parsed like that
    // of a change.
    co_return parseAndStoreUpsells(co_await m_http->get(ApiPath("orders", orderId)));
}

QCoro::Task<Order> CartService::add(std::optional<QString> cartId, AddProductRequest request)
{
    co_return parseAndStoreUpsells(co_await m_http->post(addPath(cartId), request.toJson()));
}

QCoro::Task<Order> CartService::updateItem(
    QString cartId, QString itemId, UpdateCartItemRequest request)
{
    co_return parseAndStoreUpsells(
        co_await m_http->patch(cartItemPath(cartId, itemId), request.toJson()));
}

QCoro::Task<Order> CartService::removeItem(
    QString cartId, QString itemId, RemoveCartItemRequest request)
{
    co_return parseAndStoreUpsells(
        co_await m_http->del(cartItemPath(cartId, itemId), request.toJson()));
}

QCoro::Task<Order> CartService::patchCart(QString cartId, PatchCartRequest request)
{
    co_return parseAndStoreUpsells(
        co_await m_http->patch(ApiPath("carts", cartId), request.toJson()));
}
