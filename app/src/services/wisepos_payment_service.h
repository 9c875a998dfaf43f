#pragma once

#include "services/order_fetcher.h"
#include "utils/broadcast_stream.h"

#include <chrono>
#include <memory>

class StripeTerminalReaderService;

// Card sales on server-driven (WisePOS) readers.
class WiseposPaymentService
{
public:
    WiseposPaymentService(std::shared_ptr<StripeTerminalReaderService> readers,
        BroadcastStream<const Order &> &orderUpdated, OrderFetcher fetchOrder,
        std::chrono::milliseconds pollInterval)
        : m_readers(std::move(readers))
        , m_orderUpdated(orderUpdated)
        , m_fetchOrder(std::move(fetchOrder))
        , m_pollInterval(pollInterval)
    { }

    std::chrono::milliseconds pollInterval() const { return m_pollInterval; }

private:
    std::shared_ptr<StripeTerminalReaderService> m_readers;
    BroadcastStream<const Order &> &m_orderUpdated;
    OrderFetcher m_fetchOrder;
    std::chrono::milliseconds m_pollInterval;
};
