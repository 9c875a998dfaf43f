#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class AppConfig;
class TerminalDetails;

// A settings document was refused; the code says why ("unsupported_customer_display", ...).
class SettingsApplicationException : public std::runtime_error
{
public:
    explicit SettingsApplicationException(const QString &code)
        : std::runtime_error(code.toStdString())
        , m_code(code)
    { }
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// Applies terminal settings documents; one per process.
class TerminalSettingsApplication
{
public:
    // Applies a stored record to the running program.
    using RuntimeHook = std::function<QCoro::Task<void>(std::shared_ptr<TerminalDetails>)>;
    // Checks a remote record before anything is stored; throws SettingsApplicationException.
    using ValidationHook = std::function<QCoro::Task<void>(std::shared_ptr<const TerminalDetails>)>;

    TerminalSettingsApplication(
        std::shared_ptr<AppConfig> config, RuntimeHook runtime, ValidationHook validate)
        : m_config(std::move(config))
        , m_runtime(std::move(runtime))
        , m_validate(std::move(validate))
    { }

    const ValidationHook &validationHook() const { return m_validate; }
    bool lastApplySucceeded() const { return m_lastApplySucceeded; }

private:
    std::shared_ptr<AppConfig> m_config;
    RuntimeHook m_runtime;
    ValidationHook m_validate;
    bool m_lastApplySucceeded = false;
};
