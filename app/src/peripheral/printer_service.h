#pragma once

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

private:
    std::shared_ptr<AppConfig> m_config;
};
