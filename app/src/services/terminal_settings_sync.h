#pragma once

#include "utils/broadcast_stream.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <memory>
#include <optional>

class AppConfig;
class HttpClient;
class QTimer;
class TerminalSettingsApplication;
class WebSocketService;
struct PushEvent;

// The server side of the remote-settings sync: the terminal's pending settings request and the
// acknowledgements of what became of it.
class TerminalSettingsTransport
{
public:
    virtual ~TerminalSettingsTransport() = default;

    // The pending request (the JSON text of the answer's "sync" object), none when nothing is
    // pending.
    virtual QCoro::Task<std::optional<QByteArray>> pending(QString terminalId) = 0;
    // True when the server accepted the acknowledgement, false when it refused it (409).
    virtual QCoro::Task<bool> acknowledge(QString terminalId, nlohmann::ordered_json body) = 0;
};

// The transport over the shared HTTP client, at "terminals/<id>/settings_sync" under the API
// root. Those requests neither wait for the settings gate nor count as requests in flight. Each
// call first checks that the id is the registered terminal's and that it has an API key
// ("terminal_mismatch" otherwise); answers of the wrong form raise "invalid_sync_response" or
// "invalid_ack_response"; HTTP failures reach the caller as the client's error.
class HttpTerminalSettingsTransport final : public TerminalSettingsTransport
{
public:
    HttpTerminalSettingsTransport(
        std::shared_ptr<HttpClient> client, std::shared_ptr<AppConfig> config)
        : m_client(std::move(client))
        , m_config(std::move(config))
    { }

    QCoro::Task<std::optional<QByteArray>> pending(QString terminalId) override;
    QCoro::Task<bool> acknowledge(QString terminalId, nlohmann::ordered_json body) override;

private:
    void checkIdentity(const QString &terminalId) const;

    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<AppConfig> m_config;
};

struct TerminalSettingsSyncOptions
{
    // The tick that counts towards the next poll; tests drive tick() themselves instead.
    std::chrono::milliseconds tickInterval { 1000 };
};

// The remote-settings synchroniser; one per process, created stopped. It polls the pending
// settings request (every 15 ticks, every 300 while the store-settings channel is confirmed, and
// when the channel says so), applies it through the settings application when the gate is safe,
// acknowledges "applying", "deferred", "applied" or "failed", and keeps a receipt per terminal in
// the preferences so that a lost acknowledgement is sent again and a handled request is never
// applied twice. Its own push subscription also feeds the shift and menu change streams.
// Failures end the cycle quietly; the next tick tries again.
class TerminalSettingsSync : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPollPeriodTicks = 15;
    static constexpr int kSubscribedPollPeriodTicks = 300;
    // The preference that holds a terminal's receipt is this prefix and the terminal id.
    static const QString kReceiptKeyPrefix;

    TerminalSettingsSync(std::shared_ptr<TerminalSettingsApplication> application,
        std::shared_ptr<AppConfig> config, std::unique_ptr<WebSocketService> socket,
        std::unique_ptr<TerminalSettingsTransport> transport,
        TerminalSettingsSyncOptions options = {});
    ~TerminalSettingsSync() override;

    // Polls at once and starts the tick; nothing when running already.
    void start();
    // Stops the tick, drops the push subscription and its socket. A cycle in flight ends at its
    // next look at the terminal's identity.
    void stop();
    bool isRunning() const { return !m_stopped; }

    // One sync cycle, shared by every caller while it runs; completes at once when stopped.
    // Never raises.
    QCoro::Task<void> poll();
    // One tick of the clock: polls when the period is due, or when a deferred request waits and
    // the gate is safe.
    void tick();

    // Cycles started so far.
    int pollCount() const { return m_polls; }
    // The store-settings channel's subscription was sent / confirmed.
    bool isListening() const { return m_listening; }
    bool isSubscribed() const { return m_subscribed; }

    // What a receipt keeps to know a snapshot again: its canonical JSON without the terminal's
    // "api_key", so that the key never enters a receipt.
    static QByteArray snapshotSignature(nlohmann::ordered_json snapshot);

    // An event when the channel is confirmed and on every shift opened or closed.
    BroadcastStream<> &shiftChanges() { return m_shiftChanges; }
    // None when the channel is confirmed (check the menu now), the menu version on an update.
    BroadcastStream<std::optional<int>> &menuChanges() { return m_menuChanges; }
    const WebSocketService &socket() const { return *m_socket; }

private:
    struct Flight;
    struct Life
    {
        TerminalSettingsSync *self;
    };
    class Receipt;

    QCoro::Task<void> runFlight(std::shared_ptr<Flight> flight);
    QCoro::Task<void> cycle();
    QCoro::Task<void> handleRequest(std::weak_ptr<Life> life, QString identity, QString terminalId,
        QByteArray requestText, std::optional<Receipt> receipt);
    QCoro::Task<void> deliver(QString terminalId, Receipt receipt);
    void storeReceipt(const QString &terminalId, const Receipt &receipt) const;
    std::optional<Receipt> readReceipt(const QString &terminalId) const;
    void pollInBackground();
    void dropSubscription();
    void listen(const QString &terminalId);
    void onPushEvent(const QString &terminalId, const PushEvent &event);
    QString currentIdentity() const;
    static bool stillCurrent(const std::weak_ptr<Life> &life, const QString &identity);

    std::shared_ptr<TerminalSettingsApplication> m_application;
    std::shared_ptr<AppConfig> m_config;
    std::unique_ptr<WebSocketService> m_socket;
    std::unique_ptr<TerminalSettingsTransport> m_transport;
    TerminalSettingsSyncOptions m_options;
    QTimer *m_tickTimer;
    BroadcastStream<const PushEvent &>::Subscription m_subscription;
    std::shared_ptr<Flight> m_flight;
    std::shared_ptr<Life> m_life;
    bool m_stopped = true;
    bool m_listening = false;
    bool m_subscribed = false;
    std::optional<QString> m_identity;
    std::optional<QString> m_deferredRequestId;
    qint64 m_ticks = 0;
    bool m_deferredWaiting = false;
    BroadcastStream<> m_shiftChanges;
    BroadcastStream<std::optional<int>> m_menuChanges;
    int m_polls = 0;
};
