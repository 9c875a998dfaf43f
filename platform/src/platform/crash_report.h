#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace platform {

// The id a capture yields when nothing was handed over (not started, filtered out, disabled).
inline constexpr char kEmptyEventId[] = "00000000000000000000000000000000";

enum class ReportLevel { Debug, Info, Warning, Error, Fatal };

// The level's name on the wire ("debug", "info", "warning", "error", "fatal").
QString reportLevelName(ReportLevel level);

// One exception of an event: its type name, its text and, where the caller has one, a stack.
struct ReportException
{
    QString type;
    QString value;
    QString stackTrace;
    bool handled = true;
};

// Turns a caught failure into a report exception: the dynamic type's name and its text.
ReportException reportExceptionFrom(const std::exception_ptr &error, QString stackTrace = {});
ReportException reportExceptionFrom(const std::exception &error, QString stackTrace = {});

// What one capture adds to the process-wide scope for that capture only.
struct ReportScope
{
    QMap<QString, QString> tags;
    QMap<QString, QVariantMap> contexts;
    std::optional<QStringList> fingerprint; // replaces the default grouping when set
    QVariantMap extra;
};

struct Breadcrumb
{
    QDateTime timestamp; // now when left invalid
    QString message;
    QString category;
    ReportLevel level = ReportLevel::Info;
    QVariantMap data;
};

// A structured log record; every attribute travels as a text.
struct LogRecord
{
    QDateTime timestamp;
    ReportLevel level = ReportLevel::Info;
    QString body;
    QMap<QString, QString> attributes;
};

// An exception or message report as it is about to leave the terminal.
struct ReportEvent
{
    QString eventId;
    QDateTime timestamp;
    ReportLevel level = ReportLevel::Error;
    QString message; // the formatted message; empty for an exception report without one
    QList<ReportException> exceptions;
    QMap<QString, QString> tags;
    QMap<QString, QVariantMap> contexts;
    QStringList fingerprint;
    QVariantMap extra;
    QList<Breadcrumb> breadcrumbs;
    QString environment;
    QString release;
    // Hints help the filters decide and are never sent: callers put whole documents in them (a
    // terminal's record), which reports must not carry.
    QVariantMap hint;
};

struct CrashReportOptions
{
    QString dsn;
    QString environment;
    QString release;
    bool debug = false;
    bool enableLogs = false;
    // Kept for the service's sampling decisions; this client sends no performance traces.
    double tracesSampleRate = 1.0;
    int maxBreadcrumbs = 100;
    // True keeps the event; runs after scrubbing, so filters never see what may not leave.
    std::function<bool(const ReportEvent &)> eventFilter;
    // True keeps the log record.
    std::function<bool(const LogRecord &)> logFilter;
};

// The crash and log reporting service as the application uses it. One instance serves the
// process (install / instance) and is used from the UI thread; captures before start are dropped.
class CrashReportClient
{
public:
    virtual ~CrashReportClient() = default;

    virtual void start(CrashReportOptions options) = 0;
    virtual bool isStarted() const = 0;

    // Both yield the event id, or kEmptyEventId when nothing was handed over.
    virtual QString captureException(ReportException exception,
        ReportLevel level = ReportLevel::Error, ReportScope scope = {}, QVariantMap hint = {})
        = 0;
    virtual QString captureMessage(QString message, ReportLevel level = ReportLevel::Info,
        ReportScope scope = {}, QVariantMap hint = {})
        = 0;
    virtual void addBreadcrumb(Breadcrumb crumb) = 0;
    virtual void log(ReportLevel level, QString body, QMap<QString, QString> attributes = {}) = 0;
    // A tag every later event carries (for example "terminal_id").
    virtual void setTag(QString key, QString value) = 0;
    // A secret that must never leave in any text (the terminal's API key). Short values are
    // ignored: blanking every "1234" would garble reports without protecting anything.
    virtual void addSecretValue(QString secret) = 0;
    // Hands over what is buffered and waits, at most the timeout, for sends in progress.
    virtual QCoro::Task<void> flush(std::chrono::milliseconds timeout) = 0;
    // Builds a message event as captureMessage does and sends it at once, waiting at most the
    // timeout for the service's answer. Safe from any thread: it is for a thread that cannot wait
    // for the UI thread (the one watching a frozen UI thread). True when the service took it;
    // false when it did not, or when this client cannot send that way.
    virtual bool sendMessageNow(
        QString message, ReportLevel level, ReportScope scope, std::chrono::milliseconds timeout);

    // The process-wide client: the installed one, else a disabled client.
    static CrashReportClient &instance();
    // Not owned; nullptr restores the disabled client.
    static void install(CrashReportClient *client);
};

// No address: the terminal starts and runs without reporting.
class DisabledCrashReportClient final : public CrashReportClient
{
public:
    void start(CrashReportOptions) override { m_started = true; }
    bool isStarted() const override { return m_started; }
    QString captureException(ReportException, ReportLevel, ReportScope, QVariantMap) override;
    QString captureMessage(QString, ReportLevel, ReportScope, QVariantMap) override;
    void addBreadcrumb(Breadcrumb) override { }
    void log(ReportLevel, QString, QMap<QString, QString>) override { }
    void setTag(QString, QString) override { }
    void addSecretValue(QString) override { }
    QCoro::Task<void> flush(std::chrono::milliseconds) override;

private:
    bool m_started = false;
};

} // namespace platform
