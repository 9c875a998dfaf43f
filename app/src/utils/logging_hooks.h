#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace utils {

// The status line of an HTTP answer, as the status bar shows it.
struct HttpAnswerStatus
{
    int code = 0;
    QString message;
};

// What the logging operations need from parts of the application built after them (the
// configuration store, the store-status controller, the HTTP client's failures, the staff texts,
// the root view's toasts). Start-up installs them; every member left empty keeps a safe default:
// nothing is configured yet, logging is off, the store is enabled, no failure is special, nothing
// is shown or recorded.
struct LoggingHooks
{
    // True once the service container is built and the configuration can be looked up.
    std::function<bool()> configurationReady;
    // The registered terminal's "enable_logging"; false without a terminal or flag. Read every
    // time it is needed, never cached.
    std::function<bool()> terminalLoggingEnabled;
    // True while a store-status controller is registered and says the store is disabled.
    std::function<bool()> storeDisabled;
    // True for a failure the caller asked to be ignored (the transport's ignored error).
    std::function<bool(const std::exception_ptr &)> isIgnoredError;
    // For a raw failure of the HTTP client itself (one the transport did not map) that carries
    // an answer: that answer's status. None for everything else.
    std::function<std::optional<HttpAnswerStatus>(const std::exception_ptr &)> rawHttpAnswer;
    // Keeps the status of the last HTTP answer for the status bar.
    std::function<void(const HttpAnswerStatus &)> recordLastStatus;
    // The one sentence staff see for a failure; "" when nothing is to be shown.
    std::function<QString(const std::exception_ptr &)> staffMessage;
    // Shows an error toast on the screen that is up; does nothing when no screen is mounted.
    std::function<void(const QString &)> showErrorToast;
};

// Replaces the installed hooks; empty members fall back to the defaults above.
void installLoggingHooks(LoggingHooks hooks);
const LoggingHooks &loggingHooks();

// Until the configuration exists, reports under the terminal's setting are off.
bool configurationReady();
// The logging switch: the terminal's "enable_logging", off until the configuration exists.
bool loggingSwitchOn();

} // namespace utils
