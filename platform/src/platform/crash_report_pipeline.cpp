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
    m_options = std::move(options);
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
    if (!m_started) {
        return QString::fromLatin1(kEmptyEventId);
    }
    event.eventId = newEventId();
    event.timestamp = QDateTime::currentDateTimeUtc();
    event.environment = m_options.environment;
    event.release = m_options.release;
    event.tags = m_tags;
    event.tags.insert(scope.tags);
    event.contexts = std::move(scope.contexts);
    if (scope.fingerprint) {
        event.fingerprint = *scope.fingerprint;
    }
    event.extra = std::move(scope.extra);
    event.breadcrumbs = m_breadcrumbs;

    m_scrubber.scrub(event);
    if (m_options.eventFilter) {
        bool keep = true;
        try {
            keep = m_options.eventFilter(event);
        } catch (...) {
            // A faulty filter must not swallow the report it was judging.
            keep = true;
        }
        if (!keep) {
            return QString::fromLatin1(kEmptyEventId);
        }
    }
    deliverEvent(event);
    return event.eventId;
}

void CrashReportPipeline::addBreadcrumb(Breadcrumb crumb)
{
    if (!m_started || m_options.maxBreadcrumbs == 0) {
        return;
    }
    if (!crumb.timestamp.isValid()) {
        crumb.timestamp = QDateTime::currentDateTimeUtc();
    }
    m_scrubber.scrub(crumb);
    m_breadcrumbs.append(std::move(crumb));
    while (m_breadcrumbs.size() > m_options.maxBreadcrumbs) {
        m_breadcrumbs.removeFirst();
    }
}

void CrashReportPipeline::log(ReportLevel level, QString body, QMap<QString, QString> attributes)
{
    if (!m_started || !m_options.enableLogs) {
        return;
    }
    LogRecord record { QDateTime::currentDateTimeUtc(), level, std::move(body),
        std::move(attributes) };
    m_scrubber.scrub(record);
    if (m_options.logFilter) {
        bool keep = true;
        try {
            keep = m_options.logFilter(record);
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
    m_tags.insert(std::move(key), std::move(value));
}

void CrashReportPipeline::addSecretValue(QString secret)
{
    m_scrubber.addSecretValue(secret);
}

} // namespace platform
