/*
 * Turns the order context into a single cart patch and answers with the order the server returns.
 * attachOrderContext picks the function by order type and by whether a customer is present, and
 * each function fills one PatchCartRequest before sending it through CartService. A delivery also
 * needs an address, which is chosen before the request goes out.
 */
#include "pages/create_order/state/model/cart_context_patches.h"

#include "server/cart_service.h"
#include "server/dto/requests/patch_cart_request.h"

namespace {

bool filled(const std::optional<QString> &text)
{
    // Trimming serves the test alone: a line of spaces counts as missing, while a usable address
    // is returned with its text untouched.
    return text && !text->trimmed().isEmpty();
}

PatchCartRequest baseRequest(OrderType orderType, const std::optional<QDateTime> &dueTime)
{
    PatchCartRequest request;
    request.withOrderType(orderType).withDueTime(dueTime);
    return request;
}

} // namespace

NoDeliveryAddressError::NoDeliveryAddressError()
    : AppHttpException(QStringLiteral("No address found for delivery order"))
{ }

namespace cart_context {

std::optional<Address> deliveryAddress(const Customer &customer)
{
    if (!customer.addresses) {
        return std::nullopt;
    }
    std::optional<Address> first;
    for (const Address &address : *customer.addresses) {
        if (!filled(address.line1) || !filled(address.postCode)) {
            continue;
        }
        // A usable home address ends the search at once. For work, home, home the second entry
        // wins; for work, other the first is kept; a home entry without a postcode was already
        // skipped above.
        if (address.addrType == QStringLiteral("home")) {
            return address;
        }
        if (!first) {
            first = address;
        }
    }
    return first;
}

QCoro::Task<Order> setDeliveryOrCollectionTypeAndCustomer(CartService &carts, QString cartId,
    Customer customer, OrderType orderType, std::optional<QDateTime> dueTime,
    std::optional<QString> orderSourceCode)
{
    PatchCartRequest request;
    // A customer without an id is sent as an empty string, not left out of the request.
    request.withCustomerId(customer.id.value_or(QString()))
        .withOrderType(orderType)
        .withDueTime(dueTime);
    if (orderType == OrderType::delivery) {
        const std::optional<Address> address = deliveryAddress(customer);
        if (!address) {
            // Thrown before patchCart is reached, so the cart on the server keeps its former type
            // and customer.
            throw NoDeliveryAddressError();
        }
        PatchCartAddressRequest patch;
        patch.line1 = address->line1;
        patch.line2 = address->line2;
        patch.city = address->city;
        patch.postcode = address->postCode;
        request.withAddress(patch);
    }
    request.withOrderSourceCode(orderSourceCode);
    co_return co_await carts.patchCart(std::move(cartId), std::move(request));
}

QCoro::Task<Order> setTableTypeAndTable(CartService &carts, std::optional<QDateTime> dueTime,
    QString cartId, std::optional<QString> orderSourceCode, std::optional<QString> tableId)
{
    PatchCartRequest request;
    request.withOrderType(OrderType::tableOrder).withTableId(tableId).withDueTime(dueTime);
    request.withOrderSourceCode(orderSourceCode);
    co_return co_await carts.patchCart(std::move(cartId), std::move(request));
}

QCoro::Task<Order> setOtherType(CartService &carts, QString cartId, OrderType orderType,
    std::optional<QDateTime> dueTime, std::optional<QString> orderSourceCode)
{
    PatchCartRequest request = baseRequest(orderType, dueTime);
    request.withOrderSourceCode(orderSourceCode);
    co_return co_await carts.patchCart(std::move(cartId), std::move(request));
}

QCoro::Task<Order> attachOrderContext(CartService &carts, Order order,
    std::optional<Customer> customer, std::optional<QDateTime> dueTime, OrderType orderType,
    std::optional<QString> orderSourceCode, std::optional<QString> tableId)
{
    // A delivery or collection without a customer passes both branches: no request is made, and
    // the due time and source code given here are not applied.
    if ((orderType == OrderType::delivery || orderType == OrderType::collection) && customer) {
        co_return co_await setDeliveryOrCollectionTypeAndCustomer(carts, order.id,
            std::move(*customer), orderType, std::move(dueTime), std::move(orderSourceCode));
    }
    // order.id is copied, not moved, as is the whole order when it is returned unchanged.
    if (orderType == OrderType::tableOrder) {
        co_return co_await setTableTypeAndTable(
            carts, std::move(dueTime), order.id, std::move(orderSourceCode), std::move(tableId));
    }
    co_return order;
}

} // namespace cart_context
