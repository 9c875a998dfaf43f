#pragma once

#include "platform/crash_report.h"
#include "platform/crash_report_scrubber.h"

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

    const QMap<QString, QString> &tags() const { return m_tags; }
    const QList<Breadcrumb> &breadcrumbs() const { return m_breadcrumbs; }

protected:
    const CrashReportOptions &options() const { return m_options; }
    const ReportScrubber &scrubber() const { return m_scrubber; }
    // Called with scrubbed events and records that passed the filters.
    virtual void deliverEvent(const ReportEvent &event) = 0;
    virtual void deliverLog(const LogRecord &record) = 0;

private:
    QString send(ReportEvent event, ReportScope scope);

    CrashReportOptions m_options;
    ReportScrubber m_scrubber;
    QMap<QString, QString> m_tags;
    QList<Breadcrumb> m_breadcrumbs;
    bool m_started = false;
};

} // namespace platform
