#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class AppConfig;

// The caller-ID push channel; made per lookup.
class CallerIdChannel
{
public:
    // Acknowledges one call notification by its id.
    using Acknowledge = std::function<QCoro::Task<void>(QString notificationId)>;

    CallerIdChannel(std::shared_ptr<AppConfig> config, Acknowledge acknowledge)
        : m_config(std::move(config))
        , m_acknowledge(std::move(acknowledge))
    { }

    const Acknowledge &acknowledge() const { return m_acknowledge; }

private:
    std::shared_ptr<AppConfig> m_config;
    Acknowledge m_acknowledge;
};
