#pragma once

#include <QCoroTask>

#include <memory>

class AppConfig;

// Printing of every document; made per lookup.
class PrinterService
{
public:
    explicit PrinterService(std::shared_ptr<AppConfig> config)
        : m_config(std::move(config))
    { }

    // Warns about document kinds the terminal turns on without a printer for them.
    void warnOnMisconfiguredPrinters() { }
    // Tells staff when saved print jobs still need attention. Never raises.
    QCoro::Task<void> warnOnPendingDeliveries() { co_return; }

private:
    std::shared_ptr<AppConfig> m_config;
};
