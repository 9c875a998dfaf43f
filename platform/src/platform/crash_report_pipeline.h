#pragma once

#include "platform/crash_report.h"
#include "platform/crash_report_scrubber.h"

#include <mutex>
#include <optional>

namespace platform {

// What every reporting back end shares: the process-wide scope (tags, breadcrumbs), building
// events, one scrub step before anything is filtered or handed over, then the filters. Back ends
// only say how a finished event or log record leaves.
class CrashReportPipeline : public CrashReportClient
{
public:
    void start(CrashReportOptions options) override;
    bool isStarted() const override { return m_started; }

    QString captureException(
        ReportException exception, ReportLevel level, ReportScope scope, QVariantMap hint) override;
    QString captureMessage(
        QString message, ReportLevel level, ReportScope scope, QVariantMap hint) override;
    void addBreadcrumb(Breadcrumb crumb) override;
    void log(ReportLevel level, QString body, QMap<QString, QString> attributes) override;
    void setTag(QString key, QString value) override;
    void addSecretValue(QString secret) override;
    bool sendMessageNow(QString message, ReportLevel level, ReportScope scope,
        std::chrono::milliseconds timeout) override;

    const QMap<QString, QString> &tags() const { return m_tags; }
    const QList<Breadcrumb> &breadcrumbs() const { return m_breadcrumbs; }

protected:
    const CrashReportOptions &options() const { return m_options; }
    const ReportScrubber &scrubber() const { return m_scrubber; }
    // Called with scrubbed events and records that passed the filters.
    virtual void deliverEvent(const ReportEvent &event) = 0;
    virtual void deliverLog(const LogRecord &record) = 0;
    // Called on any thread by sendMessageNow: sends at once and waits for the answer, at most the
    // timeout. False: not taken, or this back end cannot send that way.
    virtual bool deliverEventNow(const ReportEvent &event, std::chrono::milliseconds timeout);

private:
    QString send(ReportEvent event, ReportScope scope);
    // The event with the process-wide scope, scrubbed; none when not started or filtered out.
    std::optional<ReportEvent> prepare(ReportEvent event, ReportScope scope);

    // The scope is changed on the UI thread and read by sendMessageNow from any thread.
    mutable std::timed_mutex m_scopeMutex;
    CrashReportOptions m_options;
    ReportScrubber m_scrubber;
    QMap<QString, QString> m_tags;
    QList<Breadcrumb> m_breadcrumbs;
    bool m_started = false;
};

} // namespace platform
