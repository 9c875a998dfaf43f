/*
 * Holds the process's one set of logging hooks and answers the two switch questions from it.
 * withDefaults fills each empty member before a set is stored, so callers can invoke hooks without
 * testing them first, even before start-up installs any.
 */
#include "utils/logging_hooks.h"

namespace utils {

namespace {

LoggingHooks withDefaults(LoggingHooks hooks)
{
    if (!hooks.configurationReady) {
        hooks.configurationReady = [] { return false; };
    }
    if (!hooks.terminalLoggingEnabled) {
        hooks.terminalLoggingEnabled = [] { return false; };
    }
    if (!hooks.storeDisabled) {
        hooks.storeDisabled = [] { return false; };
    }
    if (!hooks.isIgnoredError) {
        hooks.isIgnoredError = [](const std::exception_ptr &) { return false; };
    }
    if (!hooks.rawHttpAnswer) {
        hooks.rawHttpAnswer
            = [](const std::exception_ptr &) -> std::optional<HttpAnswerStatus> { return {}; };
    }
    if (!hooks.recordLastStatus) {
        hooks.recordLastStatus = [](const HttpAnswerStatus &) {};
    }
    if (!hooks.staffMessage) {
        hooks.staffMessage = [](const std::exception_ptr &) { return QString(); };
    }
    if (!hooks.showErrorToast) {
        hooks.showErrorToast = [](const QString &) {};
    }
    return hooks;
}

LoggingHooks &installed()
{
    static LoggingHooks hooks = withDefaults({});
    return hooks;
}

} // namespace

void installLoggingHooks(LoggingHooks hooks)
{
    // The whole set is replaced: a member left empty returns to its default, not to the hook
    // installed earlier.
    installed() = withDefaults(std::move(hooks));
}

const LoggingHooks &loggingHooks()
{
    return installed();
}

bool configurationReady()
{
    try {
        return installed().configurationReady();
    } catch (...) {
        return false;
    }
}

bool loggingSwitchOn()
{
    try {
        // The order matters: the terminal's setting is not looked up until the configuration is
        // ready.
        return configurationReady() && installed().terminalLoggingEnabled();
    } catch (...) {
        return false;
    }
}

} // namespace utils
