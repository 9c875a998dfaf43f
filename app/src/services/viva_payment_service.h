#pragma once

#include "services/order_fetcher.h"
#include "utils/broadcast_stream.h"

#include <chrono>
#include <memory>

class VivaAppBridge;
class VivaTerminalService;

// Card sales on Viva terminals through the back office.
class VivaPaymentService
{
public:
    VivaPaymentService(std::shared_ptr<VivaTerminalService> terminals,
        BroadcastStream<const Order &> &orderUpdated, OrderFetcher fetchOrder,
        std::chrono::milliseconds pollInterval, std::shared_ptr<VivaAppBridge> bridge,
        std::chrono::milliseconds timeout)
        : m_terminals(std::move(terminals))
        , m_orderUpdated(orderUpdated)
        , m_fetchOrder(std::move(fetchOrder))
        , m_pollInterval(pollInterval)
        , m_bridge(std::move(bridge))
        , m_timeout(timeout)
    { }

    std::chrono::milliseconds pollInterval() const { return m_pollInterval; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

private:
    std::shared_ptr<VivaTerminalService> m_terminals;
    BroadcastStream<const Order &> &m_orderUpdated;
    OrderFetcher m_fetchOrder;
    std::chrono::milliseconds m_pollInterval;
    std::shared_ptr<VivaAppBridge> m_bridge;
    std::chrono::milliseconds m_timeout;
};
