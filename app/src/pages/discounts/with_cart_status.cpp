/*
 * Runs one change on an order, between two status updates when the order has to be a cart for it.
 * Each step's exception is kept in a variable and judged after its catch block, since co_await is
 * not allowed inside a handler. The outcome of the failed call then decides whether to stop, to
 * send the status back or to read the order again.
 */
#include "pages/discounts/with_cart_status.h"

#include "cache/cache_order_service.h"
#include "pages/discounts/discount_services.h"
#include "server/app_http_exception.h"
#include "server/dto/requests/update_order_request.h"
#include "server/order_service.h"
#include "utils/logging.h"

DiscountChangeFailed::DiscountChangeFailed(
    std::exception_ptr cause, std::optional<Order> latest, bool outcomeUnknown)
    : m_cause(std::move(cause))
    , m_latest(std::move(latest))
    , m_outcomeUnknown(outcomeUnknown)
{ }

// An exception_ptr cannot be read directly, so the cause is thrown again and caught for its
// message. The fixed text serves a null cause or one not derived from std::exception.
const char *DiscountChangeFailed::what() const noexcept
{
    try {
        if (m_cause) {
            std::rethrow_exception(m_cause);
        }
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) { }
    return "discount change failed";
}

namespace discount_changes {

namespace {

// The server's copy of the order, put into the cache; none when it cannot be read either.
QCoro::Task<std::optional<Order>> readOrderAgain(DiscountServices services, QString orderId)
{
    if (!services.orders) {
        co_return std::nullopt;
    }
    std::optional<Order> read;
    try {
        read = co_await services.orders->getOrder(orderId);
    } catch (...) {
        // Logged and dropped: the caller is about to throw the failure that matters, and this one
        // must not take its place.
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        co_return std::nullopt;
    }
    const std::shared_ptr<CacheOrderService> cache = services.orderCache;
    if (cache) {
        co_await cache->insertOrReplaceOrderInCache(*read);
    }
    co_return read;
}

QCoro::Task<Order> setOrderStatus(DiscountServices services, QString orderId, OrderStatus status)
{
    UpdateOrderRequest request;
    request.withOrderStatus(status);
    co_return co_await services.orderCache->updateOrder(orderId, std::move(request));
}

} // namespace

bool needsCartRoundTrip(const Order &order)
{
    const std::optional<OrderStatus> status = knownValue(order.orderStatus);
    return status && *status != OrderStatus::cart;
}

QCoro::Task<Order> withCartStatus(DiscountServices services, Order order, Change change)
{
    const QString orderId = order.id;
    std::exception_ptr failure;
    if (!needsCartRoundTrip(order)) {
        try {
            co_return co_await change();
        } catch (...) {
            failure = std::current_exception();
        }
        const bool unknown = callOutcome(failure) == CallOutcome::unknown;
        std::optional<Order> latest;
        // Only an unknown outcome leaves doubt about what the server holds, so only then is a read
        // worthwhile.
        if (unknown) {
            latest = co_await readOrderAgain(services, orderId);
        }
        throw DiscountChangeFailed(failure, std::move(latest), unknown);
    }

    // Has a value here, as needsCartRoundTrip() is true only for a known status.
    const OrderStatus previous = *knownValue(order.orderStatus);
    try {
        co_await setOrderStatus(services, orderId, OrderStatus::cart);
    } catch (...) {
        failure = std::current_exception();
    }
    if (callOutcome(failure) == CallOutcome::refused) {
        // Refused: the order is as it was.
        throw DiscountChangeFailed(failure, std::nullopt, false);
    }
    std::optional<Order> changed;
    // A failure still set here means the update to cart failed without being refused. The change
    // is skipped, but the order may already be a cart, so the status is sent back all the same.
    if (!failure) {
        try {
            changed = co_await change();
        } catch (...) {
            failure = std::current_exception();
        }
    }

    // The status goes back whatever became of the change.
    std::optional<Order> restored;
    std::exception_ptr restoreFailure;
    try {
        restored = co_await setOrderStatus(services, orderId, previous);
    } catch (...) {
        restoreFailure = std::current_exception();
    }
    // The later answer is returned rather than `changed`, which still has the cart status.
    if (!failure && restored) {
        co_return *restored;
    }
    if (restoreFailure) {
        // The order may be left a cart: staff are told why, and see the server's copy.
        std::optional<Order> latest = co_await readOrderAgain(services, orderId);
        // With no fresh read, the change's own answer is the newest copy, if the change got that
        // far.
        if (!latest) {
            latest = changed;
        }
        throw DiscountChangeFailed(restoreFailure, std::move(latest), false);
    }
    // The status went back but the change failed or was skipped; `restored` is already the
    // server's latest copy, so no read is needed.
    throw DiscountChangeFailed(
        failure, std::move(restored), callOutcome(failure) == CallOutcome::unknown);
}

} // namespace discount_changes
