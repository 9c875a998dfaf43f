#pragma once

#include "server/json/parsed_json.h"
#include "utils/broadcast_stream.h"

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QTimer;
class QWebSocket;

// A subscription that cannot start (no API key, no address, an address that does not parse).
class WebSocketException : public std::runtime_error
{
public:
    explicit WebSocketException(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// One event of a push stream: an inbound JSON object, a socket error, or the end of the socket.
struct PushEvent
{
    enum class Kind { frame, error, end };
    Kind kind = Kind::frame;
    std::shared_ptr<const ParsedJson> frame; // the decoded object of a frame event
    QString error; // the text of an error event (never the socket address with its key)

    JsonValue object() const { return frame ? frame->root() : JsonValue(); }
};
using PushStream = BroadcastStream<const PushEvent &>;

// How often the client pings and how long a silent socket is kept.
struct WebSocketOptions
{
    std::chrono::milliseconds pingInterval { 30000 };
    std::chrono::milliseconds watchdogInterval { 5000 };
    // A socket silent for strictly longer than this is dropped.
    std::chrono::milliseconds silenceLimit { 20000 };
    // Sent as the address's "x-client" query item; empty sends none (the key is then the only one).
    QString clientName = QStringLiteral("pos");
    // The longest message the socket takes: a longer one closes it as it arrives, before it is
    // gathered whole. Orders pushed whole are large; a channel of small notifications sets less.
    qint64 maxMessageBytes = 32 * 1024 * 1024;
};

// The push-channel client for one socket: subscribes channels on it (each identifier once per
// socket), hands every inbound JSON object to one stream, pings, and drops a silent socket. It
// never reconnects by itself: when the socket ends, the stream ends and listeners subscribe again.
class WebSocketService : public QObject
{
    Q_OBJECT
public:
    using ApiKeyGetter = std::function<QString()>;
    using Command = nlohmann::ordered_json;

    WebSocketService(QString url, ApiKeyGetter apiKey, WebSocketOptions options = {});
    ~WebSocketService() override;

    const QString &url() const { return m_url; }

    // Sends the command on the live socket, or opens a new one with it as the first frame, and
    // gives the socket's stream. Throws WebSocketException without an API key or address, or
    // when the socket address does not parse.
    std::shared_ptr<PushStream> subscribeToWS(const Command &command);
    // Closes the socket and ends the stream; the client can be used again afterwards.
    void dispose();

    // The identifier's text of a subscribe command; none for any other command.
    static std::optional<QString> identifierOf(const Command &command);

    bool isConnected() const { return m_connected; }

signals:
    // An inbound frame that is not a JSON object (binary, not JSON, an array); it is dropped and
    // the socket stays open.
    void frameRejected(const QString &error);

private:
    void onFrame(const QString &text);
    void onError(const QString &error);
    void onClosed();
    void heartbeat();
    void watchdog();
    void cleanUp();
    bool sendText(const QString &text);
    QString withoutSecrets(QString text) const;

    QString m_url;
    ApiKeyGetter m_apiKey;
    WebSocketOptions m_options;
    QWebSocket *m_socket = nullptr;
    bool m_connected = false;
    std::shared_ptr<PushStream> m_stream;
    QSet<QString> m_subscribed;
    // Elapsed time of the process clock at the last frame; none when there is no last frame.
    std::optional<std::chrono::milliseconds> m_lastFrameAt;
    QTimer *m_heartbeat = nullptr;
    QTimer *m_watchdog = nullptr;
};
