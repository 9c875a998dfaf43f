#pragma once

#include "server/error_texts.h"
#include "utils/logging_hooks.h"

#include <functional>

namespace faults {

// The logging hooks of the running program as far as staff see them: a failure the program logs
// with its notice reaches `shown` as the sentence the program would show. Installed while it
// lives.
class StaffNotices
{
public:
    explicit StaffNotices(std::function<void(const QString &)> shown)
    {
        utils::LoggingHooks hooks;
        hooks.configurationReady = [] { return true; };
        hooks.terminalLoggingEnabled = [] { return false; };
        hooks.staffMessage = [](const std::exception_ptr &error) { return posErrorMessage(error); };
        hooks.showErrorToast = std::move(shown);
        utils::installLoggingHooks(std::move(hooks));
    }
    ~StaffNotices() { utils::installLoggingHooks({}); }
    StaffNotices(const StaffNotices &) = delete;
    StaffNotices &operator=(const StaffNotices &) = delete;
};

} // namespace faults
