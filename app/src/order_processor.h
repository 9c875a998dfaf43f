#pragma once

#include <QVariantMap>

#include <memory>

class AppConfig;
class CacheOrderService;
class PrintManager;

// The live order engine; the root view keeps the one instance the process uses.
class OrderProcessor
{
public:
    OrderProcessor(std::shared_ptr<CacheOrderService> cache, std::shared_ptr<AppConfig> config,
        std::shared_ptr<PrintManager> printing)
        : m_cache(std::move(cache))
        , m_config(std::move(config))
        , m_printing(std::move(printing))
    { }

    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }

    QVariantMap getMetrics() const
    {
        return { { QStringLiteral("totalProcessedOrders"), 0 },
            { QStringLiteral("failedConfirmations"), 0 },
            { QStringLiteral("lastSuccessfulProcessing"), QVariant() },
            { QStringLiteral("consecutiveFailures"), 0 },
            { QStringLiteral("circuitBreakerActive"), false },
            { QStringLiteral("websocketActive"), false },
            { QStringLiteral("pollingActive"), m_running } };
    }

private:
    std::shared_ptr<CacheOrderService> m_cache;
    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<PrintManager> m_printing;
    bool m_running = false;
};
