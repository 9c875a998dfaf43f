#pragma once

#include "platform/crash_report_pipeline.h"

namespace platform {

// Keeps everything that would have left the terminal, for tests; the trail of breadcrumbs and
// the scope's tags are the pipeline's. Started with log capture on unless told not to start.
class RecordingCrashReportClient final : public CrashReportPipeline
{
public:
    explicit RecordingCrashReportClient(bool startNow = true);

    QCoro::Task<void> flush(std::chrono::milliseconds timeout) override;

    const QList<ReportEvent> &events() const { return m_events; }
    const QList<LogRecord> &logs() const { return m_logs; }
    void clear();

protected:
    void deliverEvent(const ReportEvent &event) override { m_events.append(event); }
    void deliverLog(const LogRecord &record) override { m_logs.append(record); }

private:
    QList<ReportEvent> m_events;
    QList<LogRecord> m_logs;
};

} // namespace platform
