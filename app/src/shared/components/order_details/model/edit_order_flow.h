#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class BroadcastService;
class OrderService;

// Taking a placed order back into the cart: the server sets it to cart, the root view makes it
// the order-taking screen's cart, and the order hub gives way to that screen.
namespace edit_order_flow {

// The hint a failure is reported with.
inline constexpr const char *kLocation = "editOrder";

struct Services
{
    std::shared_ptr<OrderService> orders;
    std::shared_ptr<BroadcastService> bus;
    // The terminal's "enable_logging" switch: a failure is then reported with its hint too.
    std::function<bool()> loggingEnabled;
};

// True when the order went back to the cart. A failure is shown as a toast through the error
// sink, nothing is broadcast and the hub stays.
QCoro::Task<bool> editOrder(Services services, QString orderId);

} // namespace edit_order_flow
