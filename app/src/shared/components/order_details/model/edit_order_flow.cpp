/*
 * Asks the server to set the order to cart, then announces the answer on the bus: first the
 * updated order, then the hub toggle. An exception from either step is logged and turned into a
 * false result.
 */
#include "shared/components/order_details/model/edit_order_flow.h"

#include "server/dto/order.h"
#include "server/dto/requests/update_order_request.h"
#include "server/order_service.h"
#include "shared/services/broadcast_service.h"
#include "utils/logging.h"

namespace edit_order_flow {

QCoro::Task<bool> editOrder(Services services, QString orderId)
{
    std::exception_ptr failure;
    try {
        UpdateOrderRequest request;
        request.withOrderStatus(OrderStatus::cart);
        const Order updated = co_await services.orders->updateOrder(orderId, std::move(request));
        // Without a bus the edit still counts as done, only unannounced; orders has no such check
        // and must be set.
        if (services.bus) {
            services.bus->broadCastOrder(updated);
            services.bus->broadcast(BroadcastMessage::toggleOrderHub);
        }
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    utils::logError(failure);
    // An unset loggingEnabled counts as off.
    if (services.loggingEnabled && services.loggingEnabled()) {
        const QVariantMap hint { { QStringLiteral("location"), QString::fromUtf8(kLocation) },
            { QStringLiteral("orderId"), orderId } };
        utils::reportException(failure, platform::ReportLevel::Error, {}, hint);
    }
    co_return false;
}

} // namespace edit_order_flow
