/*
 * Starts the pipeline with log capture when asked and empties the recorded lists on clear; flush
 * ends at once because delivery only appends to them.
 */
#include "platform/crash_report_recorder.h"

namespace platform {

RecordingCrashReportClient::RecordingCrashReportClient(bool startNow)
{
    if (startNow) {
        CrashReportOptions options;
        options.enableLogs = true;
        start(std::move(options));
    }
}

QCoro::Task<void> RecordingCrashReportClient::flush(std::chrono::milliseconds)
{
    co_return;
}

void RecordingCrashReportClient::clear()
{
    m_events.clear();
    m_logs.clear();
}

} // namespace platform
