/*
 * Posts finished events and log records over HTTP. An event goes straight to post, while log
 * records gather in m_pendingLogs until the batch is full, the timer fires or flush is called, and
 * then leave together through sendLogs. post counts open sends in m_inFlight, and flush waits for
 * the idle signal given when that count returns to zero. deliverEventNow stays outside this count
 * and uses none of the shared network state.
 */
#include "platform/crash_report_envelope_client.h"

#include "platform/crash_report_envelope.h"
#include "platform/log_categories.h"

#include <QCoroSignal>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

namespace platform {

namespace {

const QString kSdkName = QStringLiteral("orvanta.pos");

QString sdkVersion()
{
    return QStringLiteral(POS_VERSION);
}

} // namespace

// The trace id is drawn once here, so all log batches of one client carry the same id.
EnvelopeCrashReportClient::EnvelopeCrashReportClient(
    CrashReportDsn dsn, EnvelopeClientSettings settings, QObject *parent)
    : QObject(parent)
    , m_dsn(std::move(dsn))
    , m_settings(settings)
    , m_traceId(QUuid::createUuid().toString(QUuid::Id128))
{
    // Single shot, because the timer should run only while records wait; deliverLog starts it
    // again for the next batch.
    m_logTimer.setSingleShot(true);
    m_logTimer.setInterval(m_settings.logFlushInterval);
    connect(&m_logTimer, &QTimer::timeout, this, [this] { sendLogs(); });
}

EnvelopeCrashReportClient::~EnvelopeCrashReportClient()
{
    // Sends still open are dropped, not waited for; their endings must not reach a half-gone
    // client.
    m_logTimer.stop();
    const auto replies = m_network.findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        // Disconnecting has to come before abort: abort emits finished, which would run the
        // handler from post on this client during its destruction.
        QObject::disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
}

QByteArray EnvelopeCrashReportClient::eventEnvelope(const ReportEvent &event) const
{
    return encodeEventEnvelope(
        event, EnvelopeContext { m_dsn, QDateTime::currentDateTimeUtc(), kSdkName, sdkVersion() });
}

void EnvelopeCrashReportClient::deliverEvent(const ReportEvent &event)
{
    post(eventEnvelope(event));
}

bool EnvelopeCrashReportClient::deliverEventNow(
    const ReportEvent &event, std::chrono::milliseconds timeout)
{
    // The client's own network access belongs to the UI thread, which may be the one that
    // cannot run: this thread sends with its own and waits in a loop of its own.
    QNetworkAccessManager network;
    QEventLoop loop;
    QNetworkReply *reply = network.post(envelopeRequest(timeout), eventEnvelope(event));
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // abort also emits finished, so a timeout ends the loop like an answer does. With the reply as
    // context, the timer cannot fire on it once it is deleted.
    QTimer::singleShot(timeout, reply, &QNetworkReply::abort);
    // A finished signal given before the loop runs cannot end it, so a reply that is already done
    // must skip the wait.
    if (!reply->isFinished()) {
        loop.exec();
    }
    // Without an HTTP answer the attribute is empty and this is 0, which the 200 to 299 check
    // refuses.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool taken = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
    if (!taken) {
        qCWarning(lcCrashReport).noquote()
            << "report not accepted: status" << status << "network error" << reply->error();
    }
    delete reply;
    return taken;
}

void EnvelopeCrashReportClient::deliverLog(const LogRecord &record)
{
    m_pendingLogs.append(record);
    // With the default of 100, the hundredth record sends the batch at once. Before that, the
    // first record starts the timer and later ones leave it running, so a steady stream cannot
    // keep putting the send off.
    if (m_pendingLogs.size() >= m_settings.maxLogBatch) {
        sendLogs();
    } else if (!m_logTimer.isActive()) {
        m_logTimer.start();
    }
}

void EnvelopeCrashReportClient::sendLogs()
{
    // A full batch or flush can get here before the timer fires; stopping it gives the next batch
    // its whole interval.
    m_logTimer.stop();
    if (m_pendingLogs.isEmpty()) {
        return;
    }
    const QList<LogRecord> batch = std::exchange(m_pendingLogs, {});
    post(encodeLogEnvelope(batch, m_traceId, options().environment, options().release,
        EnvelopeContext { m_dsn, QDateTime::currentDateTimeUtc(), kSdkName, sdkVersion() }));
}

QNetworkRequest EnvelopeCrashReportClient::envelopeRequest(std::chrono::milliseconds timeout) const
{
    QNetworkRequest request(m_dsn.envelopeUrl());
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-sentry-envelope"));
    request.setRawHeader(QByteArrayLiteral("X-Sentry-Auth"),
        m_dsn.authHeader(kSdkName + QLatin1Char('/') + sdkVersion()));
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    return request;
}

void EnvelopeCrashReportClient::post(QByteArray envelope)
{
    QNetworkReply *reply = m_network.post(envelopeRequest(m_settings.sendTimeout), envelope);
    ++m_inFlight;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            // The answer body stays out of the line: only what went wrong.
            qCWarning(lcCrashReport).noquote()
                << "report not accepted: status" << status << "network error" << reply->error();
        }
        // The reply is still emitting its signal here, so it must not be deleted directly.
        reply->deleteLater();
        if (--m_inFlight == 0) {
            Q_EMIT idle();
        }
    });
}

QCoro::Task<void> EnvelopeCrashReportClient::flush(std::chrono::milliseconds timeout)
{
    // Waiting records are posted first so that they count as open sends. With nothing open, idle
    // would not be emitted and the wait would last the full timeout, hence the check.
    sendLogs();
    if (m_inFlight > 0) {
        co_await qCoro(this, &EnvelopeCrashReportClient::idle, timeout);
    }
}

std::unique_ptr<CrashReportClient> startCrashReportClient(CrashReportOptions options)
{
    std::unique_ptr<CrashReportClient> client;
    if (options.dsn.trimmed().isEmpty()) {
        qCInfo(lcCrashReport) << "no crash-report address configured; reporting is off";
        client = std::make_unique<DisabledCrashReportClient>();
    } else {
        QString why;
        if (auto dsn = CrashReportDsn::parse(options.dsn, &why)) {
            client = std::make_unique<EnvelopeCrashReportClient>(std::move(*dsn));
        } else {
            qCWarning(lcCrashReport).noquote() << "reporting is off:" << why;
            client = std::make_unique<DisabledCrashReportClient>();
        }
    }
    // The options are moved only now, after their address has been read. A disabled client is
    // started in the same way.
    client->start(std::move(options));
    return client;
}

} // namespace platform
