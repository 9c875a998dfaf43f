/*
 * Keeps the process-wide scope behind one mutex and turns calls into finished events and log
 * records for the deliver methods. Exceptions and messages, including those sent at once, pass
 * through prepare, which fills them in, scrubs them and then filters them; log keeps the same
 * order for records. Filters and deliver methods run after the mutex is released. Before start,
 * events, breadcrumbs and log records are dropped, but tags and secret values are already kept.
 */
#include "platform/crash_report_pipeline.h"

#include <QUuid>

namespace platform {

namespace {

QString newEventId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

void CrashReportPipeline::start(CrashReportOptions options)
{
    const std::lock_guard<std::timed_mutex> lock(m_scopeMutex);
    m_options = std::move(options);
    // A negative limit becomes 0, which turns breadcrumbs off. Left negative, it would pass the
    // zero check in addBreadcrumb and its trimming loop would go on to an empty list.
    m_options.maxBreadcrumbs = std::max(0, m_options.maxBreadcrumbs);
    m_started = true;
}

QString CrashReportPipeline::captureException(
    ReportException exception, ReportLevel level, ReportScope scope, QVariantMap hint)
{
    ReportEvent event;
    event.level = level;
    event.exceptions.append(std::move(exception));
    event.hint = std::move(hint);
    return send(std::move(event), std::move(scope));
}

QString CrashReportPipeline::captureMessage(
    QString message, ReportLevel level, ReportScope scope, QVariantMap hint)
{
    ReportEvent event;
    event.level = level;
    event.message = std::move(message);
    event.hint = std::move(hint);
    return send(std::move(event), std::move(scope));
}

QString CrashReportPipeline::send(ReportEvent event, ReportScope scope)
{
    std::optional<ReportEvent> prepared = prepare(std::move(event), std::move(scope));
    if (!prepared) {
        return QString::fromLatin1(kEmptyEventId);
    }
    deliverEvent(*prepared);
    return prepared->eventId;
}

bool CrashReportPipeline::sendMessageNow(
    QString message, ReportLevel level, ReportScope scope, std::chrono::milliseconds timeout)
{
    ReportEvent event;
    event.level = level;
    event.message = std::move(message);
    std::optional<ReportEvent> prepared = prepare(std::move(event), std::move(scope));
    return prepared && deliverEventNow(*prepared, timeout);
}

// The answer for a back end that does not override this; sendMessageNow then returns false.
bool CrashReportPipeline::deliverEventNow(const ReportEvent &, std::chrono::milliseconds)
{
    return false;
}

std::optional<ReportEvent> CrashReportPipeline::prepare(ReportEvent event, ReportScope scope)
{
    // A thread that is not the UI thread must not wait for ever on a UI thread stuck in here.
    std::unique_lock<std::timed_mutex> lock(m_scopeMutex, std::chrono::seconds(2));
    // A lock not gained within two seconds drops the event, just as when the pipeline is not
    // started.
    if (!lock.owns_lock() || !m_started) {
        return std::nullopt;
    }
    event.eventId = newEventId();
    event.timestamp = QDateTime::currentDateTimeUtc();
    event.environment = m_options.environment;
    event.release = m_options.release;
    event.tags = m_tags;
    // Inserted over the process-wide tags, so the report's own value wins where both have a key.
    event.tags.insert(scope.tags);
    event.contexts = std::move(scope.contexts);
    if (scope.fingerprint) {
        event.fingerprint = *scope.fingerprint;
    }
    event.extra = std::move(scope.extra);
    event.breadcrumbs = m_breadcrumbs;

    // Done under the mutex because addSecretValue changes the scrubber under it, and before the
    // filter so that the filter sees scrubbed data.
    m_scrubber.scrub(event);
    // Copied so that it can be called after unlocking. The mutex is not recursive: a filter that
    // adds a breadcrumb or sets a tag would otherwise block on its own thread's lock.
    const std::function<bool(const ReportEvent &)> filter = m_options.eventFilter;
    lock.unlock();
    if (filter) {
        bool keep = true;
        try {
            keep = filter(event);
        } catch (...) {
            // A faulty filter must not swallow the report it was judging.
            keep = true;
        }
        if (!keep) {
            return std::nullopt;
        }
    }
    return event;
}

void CrashReportPipeline::addBreadcrumb(Breadcrumb crumb)
{
    const std::lock_guard<std::timed_mutex> lock(m_scopeMutex);
    if (!m_started || m_options.maxBreadcrumbs == 0) {
        return;
    }
    if (!crumb.timestamp.isValid()) {
        crumb.timestamp = QDateTime::currentDateTimeUtc();
    }
    m_scrubber.scrub(crumb);
    m_breadcrumbs.append(std::move(crumb));
    // The oldest go first: with a limit of 3, adding a fourth removes the first.
    while (m_breadcrumbs.size() > m_options.maxBreadcrumbs) {
        m_breadcrumbs.removeFirst();
    }
}

void CrashReportPipeline::log(ReportLevel level, QString body, QMap<QString, QString> attributes)
{
    std::unique_lock<std::timed_mutex> lock(m_scopeMutex);
    if (!m_started || !m_options.enableLogs) {
        return;
    }
    LogRecord record { QDateTime::currentDateTimeUtc(), level, std::move(body),
        std::move(attributes) };
    m_scrubber.scrub(record);
    const std::function<bool(const LogRecord &)> filter = m_options.logFilter;
    lock.unlock();
    // As in prepare, a filter that throws lets the record through.
    if (filter) {
        bool keep = true;
        try {
            keep = filter(record);
        } catch (...) {
            keep = true;
        }
        if (!keep) {
            return;
        }
    }
    deliverLog(record);
}

void CrashReportPipeline::setTag(QString key, QString value)
{
    const std::lock_guard<std::timed_mutex> lock(m_scopeMutex);
    m_tags.insert(std::move(key), std::move(value));
}

void CrashReportPipeline::addSecretValue(QString secret)
{
    const std::lock_guard<std::timed_mutex> lock(m_scopeMutex);
    // Works on what is scrubbed from now on; records already delivered are not revisited.
    m_scrubber.addSecretValue(secret);
}

} // namespace platform
