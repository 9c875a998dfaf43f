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

bool has(const QString &text, const char *needle)
{
    return text.contains(QLatin1String(needle));
}

bool isNoiseException(const QString &value, const QString &type)
{
    if (isPrintJobNoise(value) || (has(type, "unhandledrejection") && has(value, "job"))) {
        return true;
    }
    // The push channel reconnects by itself; its socket failures say nothing new.
    if (has(value, "websocket connection") || has(value, "failed to connect websocket")
        || value.contains(kWebSocketFailureTypeName) || type.contains(kWebSocketFailureTypeName)
        || (has(value, "connection closed") && has(value, "socket"))) {
        return true;
    }
    // A refused session is shown to staff; a report per request adds nothing.
    if ((type.contains(kHttpClientFailureTypeName) || has(type, "nonignorederror"))
        && has(value, "status code of 401")) {
        return true;
    }
    if (has(type, "invalidstateerror") && has(value, "responsetext")) {
        return true;
    }
    if (value == QLatin1String("syscall") || type == QLatin1String("syscall")) {
        return true;
    }
    return type.contains(kMissingPlatformHandlerTypeName);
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
    if (has(message, "websocket connection")
        || (has(message, "connection lost") && has(message, "reconnect"))) {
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
    // What the service groups releases by: the package's version and build number.
    options.release = QStringLiteral("orvanta-pos@" POS_VERSION "+" POS_BUILD_NUMBER);
    options.debug = false;
    options.enableLogs = true;
    options.tracesSampleRate
        = environment() == kProductionEnvironment ? kProductionTracesSampleRate : 1.0;
    options.eventFilter = crashEventFilter;
    options.logFilter = logRecordFilter;
    return options;
}

} // namespace utils
