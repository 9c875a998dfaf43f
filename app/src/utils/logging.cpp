/*
 * Turns messages, attributes and exceptions into console lines and crash-report records. Qt log
 * output reaches writeConsoleLine once installConsoleHandler has run, and consoleLine scrubs it
 * before it is printed; attributes are flattened by textForm on their way to the crash-report
 * client. Whether an exception is reported depends on the entry point: logError,
 * platformErrorHandler and capturePrinterException ask a switch first, logFatalError does not. The
 * console filter is shared by all threads, and a secret is only known to it after protectSecret
 * has run.
 */
#include "utils/logging.h"

#include "utils/app_environment.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_scrubber.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace utils {

namespace {

using platform::CrashReportClient;
using platform::ReportLevel;

// Nested values collapse into one text per top-level key: {"ok": true, "ids": [1, 2]} becomes "ok"
// = "true" and "ids" = "[1, 2]".
QMap<QString, QString> textAttributes(const QVariantMap &attributes)
{
    QMap<QString, QString> out;
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        out.insert(it.key(), textForm(it.value()));
    }
    return out;
}

void sendLog(ReportLevel level, const QString &message, const QVariantMap &attributes)
{
    CrashReportClient::instance().log(level, message, textAttributes(attributes));
}

// The one secrets filter of console lines; reports pass the same kind of filter on their way out.
class ConsoleFilter
{
public:
    QString filtered(const QString &line) const
    {
        const QMutexLocker lock(&m_mutex);
        return m_scrubber.scrubText(line);
    }
    void addSecret(const QString &value)
    {
        const QMutexLocker lock(&m_mutex);
        m_scrubber.addSecretValue(value);
    }

private:
    // Guards the scrubber, since one thread may log while another registers a secret; mutable
    // because filtered() is const and still has to lock.
    mutable QMutex m_mutex;
    platform::ReportScrubber m_scrubber;
};

ConsoleFilter &consoleFilter()
{
    // Built on first use, so a line or secret that arrives during static initialisation already
    // finds it.
    static ConsoleFilter filter;
    return filter;
}

void writeConsoleLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static QMutex output;
    // The line is formed, newline included, before the output lock is taken. consoleLine takes the
    // filter's own mutex, so the two locks are not held together, and one write under the lock
    // keeps lines of different threads from mixing.
    const QByteArray bytes
        = (consoleLine(type, context.category, message) + QLatin1Char('\n')).toUtf8();
    const QMutexLocker lock(&output);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // Flushed per line so that the last lines before a crash are not left in the buffer.
    std::fflush(stdout);
}

QString errorText(const std::exception_ptr &error)
{
    return platform::reportExceptionFrom(error).value;
}

} // namespace

QString consoleLine(QtMsgType type, const char *category, const QString &message)
{
    // Prefix and message are joined first, so the filter sees the line as it will be printed.
    return consoleFilter().filtered(consolePrefix(category, type) + message);
}

void installConsoleHandler()
{
    qInstallMessageHandler(writeConsoleLine);
}

void protectSecret(const QString &value)
{
    if (value.isEmpty()) {
        return;
    }
    // Console and reports are scrubbed separately, so the value must go to both; lines already
    // written stay as they are.
    consoleFilter().addSecret(value);
    CrashReportClient::instance().addSecretValue(value);
}

QString textForm(const QVariant &value)
{
    // Tested before the type switch, so a missing value reads "null" and not the empty text
    // toString() would give.
    if (!value.isValid() || value.isNull()) {
        return QStringLiteral("null");
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same double: 0.1 gives "0.1" without a tail of
        // digits.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        for (const QVariant &element : value.toList()) {
            // Elements pass through textForm again, so a list of true and a missing value gives
            // "[true, null]".
            parts.append(textForm(element));
        }
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QMetaType::QVariantMap: {
        QStringList parts;
        const QVariantMap map = value.toMap();
        // QMap iterates in key order, so the text does not depend on the order of insertion.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            parts.append(it.key() + QStringLiteral(": ") + textForm(it.value()));
        }
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    default:
        return value.toString();
    }
}

void logInfo(const QString &message, const QVariantMap &attributes)
{
    // Without noquote() QDebug would put the message in quotes and escape its special characters.
    qCInfo(lcLog).noquote() << message;
    sendLog(ReportLevel::Info, message, attributes);
}

void logWarning(const QString &message, const QVariantMap &attributes)
{
    qCWarning(lcLog).noquote() << message;
    sendLog(ReportLevel::Warning, message, attributes);
}

void logSuccess(const QString &message, const QVariantMap &attributes)
{
    qCInfo(lcLogSuccess).noquote() << message;
    // Reported at Info level like logInfo; only the console category sets a success apart.
    sendLog(ReportLevel::Info, message, attributes);
}

void logError(const std::exception_ptr &error, const LogErrorOptions &options)
{
    const LoggingHooks &hooks = loggingHooks();
    // Runs first because it decides whether anything else happens. A hook that throws here ends
    // the call as if the error were ignored; the later steps each have their own try, so one
    // failing does not stop the next.
    try {
        if (hooks.isIgnoredError(error) || hooks.storeDisabled()) {
            return;
        }
    } catch (...) {
        return;
    }
    try {
        if (const std::optional<HttpAnswerStatus> status = hooks.rawHttpAnswer(error)) {
            hooks.recordLastStatus(*status);
        }
    } catch (...) {
        // The status bar keeps its previous status; the rest of the sink still runs.
    }
    if (options.showUI) {
        try {
            const QString text = hooks.staffMessage(error);
            if (!text.isEmpty()) {
                hooks.showErrorToast(text);
            }
        } catch (...) { }
    }
    if (options.sendToSentry) {
        try {
            // Asked at each error, so a change of the terminal's setting applies from the next one
            // on. The toast above does not depend on it.
            if (loggingSwitchOn()) {
                CrashReportClient::instance().captureException(
                    platform::reportExceptionFrom(error, options.stackTrace), ReportLevel::Error,
                    {}, options.hint);
            }
        } catch (...) { }
    }
}

void logFatalError(
    const std::exception_ptr &error, const QString &stackTrace, const QString &location)
{
    try {
        platform::ReportException exception = platform::reportExceptionFrom(error, stackTrace);
        // Marks the failure as one nobody caught. The switch is deliberately absent here, and a
        // failure while reporting is swallowed so that it cannot raise a second error from inside
        // the hook.
        exception.handled = false;
        CrashReportClient::instance().captureException(std::move(exception), ReportLevel::Fatal, {},
            QVariantMap {
                { QStringLiteral("location"), location }, { QStringLiteral("fatal"), true } });
    } catch (...) { }
}

bool platformErrorHandler(const std::exception_ptr &error, const QString &stackTrace)
{
    try {
        if (loggingSwitchOn()) {
            CrashReportClient::instance().captureException(
                platform::reportExceptionFrom(error, stackTrace), ReportLevel::Error, {},
                QVariantMap { { QStringLiteral("location"), kUnhandledAsyncErrorHook },
                    { QStringLiteral("error"), errorText(error) } });
        }
    } catch (...) { }
    // Reached also when the switch is off or reporting itself threw.
    return true;
}

bool printerTelemetryEnabled()
{
    // In staging the left side settles it and the logging switch is not consulted.
    return isStaging() || loggingSwitchOn();
}

// Parameters are taken by value so that they live in the coroutine's frame, independent of the
// caller's temporaries. Unlike logError it catches nothing: an exception thrown here is kept in
// the task and surfaces when that is awaited.
QCoro::Task<void> capturePrinterException(
    std::exception_ptr error, QString stackTrace, PrinterReportOptions options)
{
    if (!printerTelemetryEnabled()) {
        qCWarning(lcPrinter).noquote()
            << QStringLiteral("Printer error (Sentry logging disabled for this terminal): ")
                + errorText(error);
        qCWarning(lcPrinter).noquote() << QStringLiteral("Stack trace: ") + stackTrace;
        co_return;
    }
    platform::ReportScope scope;
    // Only the parts the caller supplied are set; the others keep the scope's defaults.
    if (options.fingerprint) {
        scope.fingerprint = *options.fingerprint;
    }
    if (options.tags) {
        scope.tags = *options.tags;
    }
    if (options.contexts) {
        scope.contexts.insert(QStringLiteral("printer"), *options.contexts);
    }
    CrashReportClient::instance().captureException(platform::reportExceptionFrom(error, stackTrace),
        ReportLevel::Error, std::move(scope), std::move(options.hint));
}

QCoro::Task<QString> capturePrinterMessage(QString message, QVariantMap attributes)
{
    qCInfo(lcPrinter).noquote() << message;
    QMap<QString, QString> text {
        { QStringLiteral("component"), QStringLiteral("printer") },
        { QStringLiteral("log_time"), Clock::instance().now().toUTC().toString(Qt::ISODateWithMs) },
    };
    // Inserted after the two defaults, so a caller's own "component" or "log_time" replaces them.
    text.insert(textAttributes(attributes));
    CrashReportClient::instance().log(ReportLevel::Info, message, std::move(text));
    co_return QString::fromLatin1(platform::kEmptyEventId);
}

QCoro::Task<void> capturePrinterDiagnostic(
    QString message, QVariantMap data, platform::ReportLevel level)
{
    // Must come before the block below, which moves message and data away. The console gets the
    // line even when telemetry is off.
    qCInfo(lcPrinterDiag).noquote() << message + QLatin1Char(' ') + textForm(data);
    if (printerTelemetryEnabled()) {
        platform::ReportScope scope;
        scope.tags.insert(QStringLiteral("component"), QStringLiteral("printer"));
        scope.extra = std::move(data);
        CrashReportClient::instance().captureMessage(std::move(message), level, std::move(scope));
    }
    co_return;
}

} // namespace utils
