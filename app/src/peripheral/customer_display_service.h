#pragma once

#include "peripheral/customer_display_bridge.h"

#include <QCoroTask>

#include <memory>

class AppConfig;

// The customer display's state; one per process.
class CustomerDisplayService
{
public:
    CustomerDisplayService(
        std::shared_ptr<AppConfig> config, std::shared_ptr<CustomerDisplayBridge> bridge)
        : m_config(std::move(config))
        , m_bridge(std::move(bridge))
    { }

    // Asks the bridge whether a display is supported; without support nothing more happens.
    QCoro::Task<void> bootstrap() { m_supported = co_await m_bridge->isSupported(); }

    void refreshIdleConfig() { }
    // Follows the registered terminal's customer-display switch.
    QCoro::Task<void> applyTerminalSettings()
    {
        refreshIdleConfig();
        co_return;
    }
    bool supported() const { return m_supported; }
    // Back to the idle content once the till holds no order. No second window is driven here
    // yet, so there is nothing on it to take away.
    void resetToIdle() { }

private:
    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<CustomerDisplayBridge> m_bridge;
    bool m_supported = false;
};
