#pragma once

#include <chrono>
#include <memory>

class AppConfig;
class StripeTerminalReaderService;
class VivaTerminalService;

// Finds the card reader the terminal's selection names; one per process.
class CardReaderResolver
{
public:
    CardReaderResolver(std::shared_ptr<AppConfig> config,
        std::shared_ptr<StripeTerminalReaderService> wisepos,
        std::shared_ptr<VivaTerminalService> viva, std::chrono::milliseconds timeout)
        : m_config(std::move(config))
        , m_wisepos(std::move(wisepos))
        , m_viva(std::move(viva))
        , m_timeout(timeout)
    { }

    std::chrono::milliseconds timeout() const { return m_timeout; }

private:
    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<StripeTerminalReaderService> m_wisepos;
    std::shared_ptr<VivaTerminalService> m_viva;
    std::chrono::milliseconds m_timeout;
};
