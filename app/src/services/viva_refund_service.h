#pragma once

#include <chrono>
#include <memory>

class VivaAppBridge;
class VivaTerminalService;

// Card refunds on Viva terminals through the back office.
class VivaRefundService
{
public:
    VivaRefundService(std::shared_ptr<VivaTerminalService> terminals,
        std::chrono::milliseconds pollInterval, std::chrono::milliseconds deadline,
        std::shared_ptr<VivaAppBridge> bridge)
        : m_terminals(std::move(terminals))
        , m_pollInterval(pollInterval)
        , m_deadline(deadline)
        , m_bridge(std::move(bridge))
    { }

    std::chrono::milliseconds pollInterval() const { return m_pollInterval; }
    std::chrono::milliseconds deadline() const { return m_deadline; }

private:
    std::shared_ptr<VivaTerminalService> m_terminals;
    std::chrono::milliseconds m_pollInterval;
    std::chrono::milliseconds m_deadline;
    std::shared_ptr<VivaAppBridge> m_bridge;
};
