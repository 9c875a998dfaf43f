#pragma once

#include "platform/crash_report.h"

#include <QString>

// How start-up configures the crash-report client: its options and the two filters that decide
// what leaves the terminal.
namespace utils {

// Lower-cased type names of failures that are noise when reported: the push channel's socket
// failure, the HTTP client's own failure (noise only for 401 answers) and a platform layer that
// has no native handler on this machine. Matched as "contains".
inline const QString kWebSocketFailureTypeName = QStringLiteral("websocketchannelexception");
inline const QString kHttpClientFailureTypeName = QStringLiteral("httpclienterror");
inline const QString kMissingPlatformHandlerTypeName = QStringLiteral("missingpluginexception");

// True keeps the event. Drops print-spooler and print-job noise, push-channel connection
// failures, 401 answers of the HTTP client, "syscall" and missing platform handlers.
bool crashEventFilter(const platform::ReportEvent &event);

// True keeps the log record: always in "staging" and before the configuration exists, else
// only while the terminal's "enable_logging" is on.
bool logRecordFilter(const platform::LogRecord &record);

// The client's options for the given address: structured logs on, traces sampled at 0.2 in
// "production" (1.0 otherwise), the environment, the release ("orvanta-pos@<version>+<build>")
// and the two filters above.
platform::CrashReportOptions crashReportOptions(const QString &dsn);

} // namespace utils
