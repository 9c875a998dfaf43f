#pragma once

#include "platform/crash_report.h"

#include <QCoroTask>
#include <QMap>
#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <exception>
#include <optional>

// Console lines, structured log records and error reports for the whole application. Reports go
// to the process-wide crash-report client (platform::CrashReportClient::instance()). Console
// lines are written on the categories of utils/log_categories.h and printed by one handler.
namespace utils {

// The console line of a message: its category's prefix and the text, with every secret taken
// out (registered secret values, values of secret keys such as "api_key", "pin" and "user_pin",
// and the query strings of addresses).
QString consoleLine(QtMsgType type, const char *category, const QString &message);

// Installs the process's message handler: from then on every line (ours and Qt's) is written to
// standard output as consoleLine() forms it.
void installConsoleHandler();

// A value that may never appear in a console line or a report (the terminal's API key).
void protectSecret(const QString &value);

// The names of the two error hooks, as the reports' hints give them.
inline const QString kFrameworkErrorHook = QStringLiteral("QCoreApplication::notify");
inline const QString kUnhandledAsyncErrorHook = QStringLiteral("unhandledAsyncError");

// A value's text as log attributes and console lines carry it: absent as "null", numbers in
// decimal, lists as "[a, b]" and maps as "{key: value}".
QString textForm(const QVariant &value);

// A console line on the category "pos.log" ("[INFO] ", "[WARNING] ", "[SUCCESS] " and the
// message) and a crash-report log record with the attributes as texts.
void logInfo(const QString &message, const QVariantMap &attributes = {});
void logWarning(const QString &message, const QVariantMap &attributes = {});
void logSuccess(const QString &message, const QVariantMap &attributes = {});

// logError(error, LogErrorOptions().withStackTrace(trace).withoutToast())
struct LogErrorOptions
{
    QString stackTrace;
    bool sendToSentry = true;
    bool showUI = true;
    QVariantMap hint; // sent with the report

    LogErrorOptions withStackTrace(QString trace) const
    {
        LogErrorOptions o = *this;
        o.stackTrace = std::move(trace);
        return o;
    }
    LogErrorOptions withHint(QVariantMap values) const
    {
        LogErrorOptions o = *this;
        o.hint = std::move(values);
        return o;
    }
    LogErrorOptions withoutReport() const
    {
        LogErrorOptions o = *this;
        o.sendToSentry = false;
        return o;
    }
    LogErrorOptions withoutToast() const
    {
        LogErrorOptions o = *this;
        o.showUI = false;
        return o;
    }
};

// The central error sink: skips ignored failures and everything while the store is disabled,
// keeps the status of a raw HTTP failure for the status bar, shows the staff text as a toast and
// reports the failure when the terminal's logging switch is on. Never throws; writes no console
// line of its own. Call it from a catch block with std::current_exception().
void logError(const std::exception_ptr &error, const LogErrorOptions &options = {});

// Framework errors: always reported, marked fatal, whatever the terminal's setting.
void logFatalError(const std::exception_ptr &error, const QString &stackTrace = {},
    const QString &location = kFrameworkErrorHook);

// Uncaught asynchronous failures: reported only while the logging switch is on. Always returns
// true: the failure counts as handled and the application keeps running.
bool platformErrorHandler(const std::exception_ptr &error, const QString &stackTrace = {});

// True in "staging"; otherwise the logging switch.
bool printerTelemetryEnabled();

struct PrinterReportOptions
{
    QVariantMap hint;
    std::optional<QMap<QString, QString>> tags;
    std::optional<QVariantMap> contexts; // attached as the context "printer"
    std::optional<QStringList> fingerprint;
};

// Sends the failure when printer telemetry is on, else prints it; completes once handed over.
QCoro::Task<void> capturePrinterException(
    std::exception_ptr error, QString stackTrace, PrinterReportOptions options = {});
// An info-level log record tagged "component" = "printer"; always yields the empty event id.
QCoro::Task<QString> capturePrinterMessage(QString message, QVariantMap attributes = {});
// A message event with the data as extras, sent only when printer telemetry is on.
QCoro::Task<void> capturePrinterDiagnostic(
    QString message, QVariantMap data, platform::ReportLevel level = platform::ReportLevel::Info);

} // namespace utils
