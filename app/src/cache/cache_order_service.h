#pragma once

#include "server/dto/order.h"
#include "utils/broadcast_stream.h"

#include <memory>

class OrderService;

// The order cache. Its lists and streams are static: every instance sees the same cache.
class CacheOrderService
{
public:
    explicit CacheOrderService(std::shared_ptr<OrderService> orders)
        : m_orders(std::move(orders))
    { }

    // Every order that enters the cache.
    static BroadcastStream<const Order &> &orderUpdated()
    {
        static BroadcastStream<const Order &> stream;
        return stream;
    }

private:
    std::shared_ptr<OrderService> m_orders;
};
