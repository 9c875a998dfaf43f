#pragma once

#include "server/web_socket_service.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class JsonValue;
class Timers;

// How the caller-ID channel waits: the reconnect delay, the timers it is armed on and the
// socket's ping and silence limits (a socket silent for over 20 s is dropped, as the other push
// sockets are; servers ping every 3 s).
struct CallerIdChannelOptions
{
    std::chrono::milliseconds reconnectDelay { 5000 };
    // Event-loop timers when none.
    std::shared_ptr<Timers> timers;
    WebSocketOptions socket = plainSocketOptions();

    // The push client's limits, with no query item but the key on the address. A call
    // notification is a few hundred bytes: anything near the cap is not one, and reading it would
    // hold the till.
    static WebSocketOptions plainSocketOptions()
    {
        WebSocketOptions options;
        options.clientName.clear();
        options.maxMessageBytes = kMaxMessageBytes;
        return options;
    }
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;
};

// The terminal's own push-channel client for call-centre notifications: one socket of its own
// (not the order engine's), subscribed once to "CallcentreWebhooksChannel". Each notification is
// acknowledged to the back office, repeats are filtered, and the caller's number and a call id
// go to onIncomingCall. It reconnects by itself after the socket fails or closes while it is
// wanted (between connect and dispose). Made per lookup; the caller-ID controller holds the one
// that is used.
class CallerIdChannel
{
public:
    // Acknowledges one call notification by its id.
    using Acknowledge = std::function<QCoro::Task<void>(QString notificationId)>;
    using IncomingCall = std::function<void(const QString &number, const QString &callId)>;
    using Options = CallerIdChannelOptions;

    // Frames with the same content arriving within this many whole seconds of each other, with
    // no other frame between, are handled once.
    static constexpr std::chrono::seconds kDuplicateWindow { 10 };
    // {"command":"subscribe","identifier":"{\"channel\":\"CallcentreWebhooksChannel\"}"}
    static const QString &subscribeFrame();

    CallerIdChannel(
        std::shared_ptr<AppConfig> config, Acknowledge acknowledge, Options options = Options());
    ~CallerIdChannel();
    CallerIdChannel(const CallerIdChannel &) = delete;
    CallerIdChannel &operator=(const CallerIdChannel &) = delete;

    const Acknowledge &acknowledge() const { return m_acknowledge; }
    // Where the terminal's record and API key are read.
    const std::shared_ptr<AppConfig> &config() const { return m_config; }

    // Opens the socket unless one is open; from now on a lost socket is opened again.
    void connect();
    // Stops reconnecting and closes the socket; nothing is logged for it afterwards.
    void dispose();

    // One decoded frame (an object). Throws JsonTypeError for a form the channel cannot read
    // (a "caller_id" that is not a text); the listener logs it and drops the frame.
    void handleMessage(JsonValue frame);

    // The call id of a notification: the first present of primary "id", "call_id", "uuid" and
    // secondary "id" as text; without one, primary "number" (or "unknown"), "-" and a stable hash
    // of both objects' text forms.
    static QString generateCallId(JsonValue primary, JsonValue secondary);

    void setOnIncomingCall(IncomingCall handler) { m_onIncomingCall = std::move(handler); }

    bool isConnected() const { return m_connected; }
    bool shouldReconnect() const { return m_shouldReconnect; }
    bool reconnectPending() const { return m_reconnect != nullptr; }

private:
    void subscribe();
    void onEvent(const PushEvent &event);
    void connectionLost();
    void scheduleReconnect();
    void sendAcknowledgement(JsonValue id);
    // Hands a usable number to onIncomingCall, or logs why not.
    void deliver(
        const std::optional<QString> &number, const QString &callId, const QString &numberName);
    void closeSocket();

    std::shared_ptr<AppConfig> m_config;
    Acknowledge m_acknowledge;
    Options m_options;
    IncomingCall m_onIncomingCall;
    std::unique_ptr<WebSocketService> m_socket;
    PushStream::Subscription m_subscription;
    bool m_connected = false;
    bool m_shouldReconnect = false;
    std::shared_ptr<void> m_reconnect;
    std::optional<QString> m_lastMessageKey;
    std::optional<std::chrono::milliseconds> m_lastMessageAt;
};
