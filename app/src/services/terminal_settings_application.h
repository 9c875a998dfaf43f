#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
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

// Turns terminal settings documents from the back office into the registered terminal, safely:
// a document is checked before anything is stored, stored only while the settings gate is free,
// and on a failure the previous terminal is put back. One per process.
class TerminalSettingsApplication
{
public:
    // Applies a stored record to the running program.
    using RuntimeHook = std::function<QCoro::Task<void>(std::shared_ptr<TerminalDetails>)>;
    // Checks a remote record before anything is stored; throws SettingsApplicationException.
    using ValidationHook = std::function<QCoro::Task<void>(std::shared_ptr<const TerminalDetails>)>;

    static constexpr std::chrono::milliseconds kRetryInterval { 100 };

    TerminalSettingsApplication(
        std::shared_ptr<AppConfig> config, RuntimeHook runtime, ValidationHook validate);

    const ValidationHook &validationHook() const { return m_validate; }
    bool lastApplySucceeded() const { return m_lastApplySucceeded; }

    // Stores the terminal of a pairing answer ({"data": terminal, "included": [...]}) as the
    // registered one, with the answer as its document. Throws SettingsApplicationException
    // "invalid_terminal_registration" without a terminal id or API key; nothing is stored then.
    QCoro::Task<std::shared_ptr<TerminalDetails>> registerTerminal(QByteArray answer);

    // Stores and applies a terminal document for the registered terminal. False (nothing
    // changed) while the settings gate is busy. A document that does not read, names another
    // terminal or store, or (remote) changes what this terminal cannot change, throws before
    // anything is stored. A failure while storing or applying puts the previous terminal back and
    // is raised as it was, even when the put-back fails too (that failure is only logged).
    QCoro::Task<bool> apply(QByteArray envelope, QString terminalId, bool remote = false);

    // Tries a local apply every kRetryInterval while waitWhileCurrent() holds and the registered
    // terminal keeps its id and API key; true once applied, false when it stopped trying.
    QCoro::Task<bool> applyWhenSafe(
        QByteArray envelope, QString terminalId, std::function<bool()> waitWhileCurrent);

    // The record a document describes for the registered terminal (its API key kept).
    std::shared_ptr<TerminalDetails> decode(const QByteArray &envelope, const QString &terminalId);
    // Settings a remote document may not change on this terminal.
    void validateSupported(const TerminalDetails &incoming) const;

    // The compact JSON text of the value with the keys of every object in ascending order (lists
    // keep theirs): two documents compare equal by content, whatever their key order.
    static QByteArray canonicalJson(const nlohmann::ordered_json &value);

private:
    std::shared_ptr<AppConfig> m_config;
    RuntimeHook m_runtime;
    ValidationHook m_validate;
    bool m_lastApplySucceeded = false;
};
