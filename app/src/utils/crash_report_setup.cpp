#include "utils/crash_report_setup.h"

#include "utils/app_environment.h"
#include "utils/logging_hooks.h"

namespace utils {

namespace {

constexpr double kProductionTracesSampleRate = 0.2;

bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *needle : needles) {
        if (text.contains(QLatin1String(needle))) {
            return true;
        }
    }
    return false;
}

// Print-spooler chatter about jobs that finished, vanished or changed state.
bool isPrintJobNoise(const QString &text)
{
    if (text.contains(QLatin1String("malformed message"))) {
        return true;
    }
    if (!text.contains(QLatin1String("job"))) {
        return false;
    }
    return text.contains(QLatin1String("doesn't exist"))
        || containsAny(text,
            { "state", "deleting", "printed", "spooling", "completed-pages", "clientprintjob" });
}

bool isNoiseException(const QString &value, const QString &type)
{
    return isPrintJobNoise(value)
        || (type.contains(QLatin1String("unhandledrejection"))
            && value.contains(QLatin1String("job")))
        || value.contains(QLatin1String("websocket connection"))
        || value.contains(QLatin1String("failed to connect websocket"))
        || value.contains(kWebSocketFailureTypeName) || type.contains(kWebSocketFailureTypeName)
        || (value.contains(QLatin1String("connection closed"))
            && value.contains(QLatin1String("socket")))
        || ((type.contains(kHttpClientFailureTypeName)
                || type.contains(QLatin1String("nonignorederror")))
            && value.contains(QLatin1String("status code of 401")))
        || (type.contains(QLatin1String("invalidstateerror"))
            && value.contains(QLatin1String("responsetext")))
        || value == QLatin1String("syscall") || type == QLatin1String("syscall")
        || type.contains(kMissingPlatformHandlerTypeName);
}

} // namespace

bool crashEventFilter(const platform::ReportEvent &event)
{
    const QString message = event.message.toLower();
    if (isPrintJobNoise(message)) {
        return false;
    }
    for (const platform::ReportException &exception : event.exceptions) {
        if (isNoiseException(exception.value.toLower(), exception.type.toLower())) {
            return false;
        }
    }
    // Only an event whose exceptions all passed gets here; the connection rules below are judged
    // on the message alone.
    if (message.contains(QLatin1String("websocket connection"))
        || (message.contains(QLatin1String("connection lost"))
            && message.contains(QLatin1String("reconnect")))) {
        return false;
    }
    return true;
}

bool logRecordFilter(const platform::LogRecord &)
{
    if (isStaging() || !configurationReady()) {
        return true;
    }
    return loggingSwitchOn();
}

platform::CrashReportOptions crashReportOptions(const QString &dsn)
{
    platform::CrashReportOptions options;
    options.dsn = dsn;
    options.environment = environment();
    options.debug = false;
    options.enableLogs = true;
    options.tracesSampleRate
        = environment() == kProductionEnvironment ? kProductionTracesSampleRate : 1.0;
    options.eventFilter = crashEventFilter;
    options.logFilter = logRecordFilter;
    return options;
}

} // namespace utils
