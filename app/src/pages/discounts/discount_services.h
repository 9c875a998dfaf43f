#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class AppConfig;
class CacheOrderService;
class CartService;
class OrderService;
class StoreService;

// What the discounts sheet and the manual discount use of the running program. Every change goes
// through the order cache (so the lists and the open screens see the answer); the order service
// reads an order again when a change's answer never came.
struct DiscountServices
{
    std::shared_ptr<AppConfig> config; // templates, currency symbol, "enable_logging"
    std::shared_ptr<CacheOrderService> orderCache;
    std::shared_ptr<OrderService> orders;
    std::shared_ptr<CartService> carts; // the coupon
    std::shared_ptr<StoreService> stores; // the discount templates when none are known
    // A manager's approval for the reason given; none: refused.
    std::function<QCoro::Task<bool>(QString reason)> requireManagerAuth;
};
