#pragma once

#include "platform/crash_report_dsn.h"
#include "platform/crash_report_pipeline.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>

#include <memory>

namespace platform {

struct EnvelopeClientSettings
{
    std::chrono::milliseconds logFlushInterval { 5000 };
    int maxLogBatch = 100;
    std::chrono::milliseconds sendTimeout { 30000 };
};

// Sends reports to the crash-report service as envelopes posted to the address's endpoint.
// Events leave at once; log records are batched. Sends are never retried and a refused send only
// writes a console warning: reporting must not disturb the terminal.
class EnvelopeCrashReportClient final : public QObject, public CrashReportPipeline
{
    Q_OBJECT
public:
    explicit EnvelopeCrashReportClient(
        CrashReportDsn dsn, EnvelopeClientSettings settings = {}, QObject *parent = nullptr);
    ~EnvelopeCrashReportClient() override;

    QCoro::Task<void> flush(std::chrono::milliseconds timeout) override;
    int sendsInProgress() const { return m_inFlight; }

Q_SIGNALS:
    void idle();

protected:
    void deliverEvent(const ReportEvent &event) override;
    void deliverLog(const LogRecord &record) override;
    // A network access of the calling thread's own and a loop of its own until the answer.
    bool deliverEventNow(const ReportEvent &event, std::chrono::milliseconds timeout) override;

private:
    QNetworkRequest envelopeRequest(std::chrono::milliseconds timeout) const;
    QByteArray eventEnvelope(const ReportEvent &event) const;
    void sendLogs();
    void post(QByteArray envelope);

    CrashReportDsn m_dsn;
    EnvelopeClientSettings m_settings;
    QNetworkAccessManager m_network;
    QTimer m_logTimer;
    QList<LogRecord> m_pendingLogs;
    QString m_traceId;
    int m_inFlight = 0;
};

// The client start-up installs: the envelope client for a usable address, else a disabled
// client (no address means the terminal runs without reporting; a bad one is said once).
// The returned client is started with the options.
std::unique_ptr<CrashReportClient> startCrashReportClient(CrashReportOptions options);

} // namespace platform
