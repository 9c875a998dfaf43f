/*
 * Keeps one WebSocket to the server and hands its JSON frames to one PushStream, which the callers
 * share while the connection lasts. subscribeToWS() opens or reuses the connection and sends the
 * command; onFrame() parses what arrives and adds it to the stream. A heartbeat timer sends pings
 * and a watchdog timer ends a connection gone silent. Socket errors, a close, a failed ping,
 * silence and dispose() all lead to cleanUp(), which takes down timers, socket and stream
 * together. Nothing here reconnects by itself: the next subscribeToWS() builds a new connection.
 */
#include "server/web_socket_service.h"

#include "server/api_path.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>

namespace {

// The key goes into the query percent-encoded so that "&", "=", "+" or "#" in it cannot change
// the address.
QUrl webSocketAddress(const QString &base, const QString &apiKey, const QString &clientName)
{
    ApiPath path = ApiPath("cable").withQuery("x-api-key", apiKey);
    if (!clientName.isEmpty()) {
        path.withQuery("x-client", clientName);
    }
    return QUrl(base + path.toString());
}

} // namespace

WebSocketException::WebSocketException(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

WebSocketService::WebSocketService(QString url, ApiKeyGetter apiKey, WebSocketOptions options)
    : m_url(std::move(url))
    , m_apiKey(std::move(apiKey))
    , m_options(options)
{ }

WebSocketService::~WebSocketService()
{
    // With nothing open, the cleanup and its log line are skipped.
    if (m_socket || m_stream) {
        cleanUp();
    }
}

// Gives the text under which a subscription is remembered in m_subscribed. Only a "subscribe"
// command with a non-null identifier has one; other commands give none, so they are sent on every
// call and never treated as repeats.
std::optional<QString> WebSocketService::identifierOf(const Command &command)
{
    if (!command.is_object()) {
        return std::nullopt;
    }
    const auto name = command.find("command");
    if (name == command.end() || !name->is_string() || name->get<std::string>() != "subscribe") {
        return std::nullopt;
    }
    const auto identifier = command.find("identifier");
    if (identifier == command.end() || identifier->is_null()) {
        return std::nullopt;
    }
    if (identifier->is_string()) {
        return QString::fromStdString(identifier->get<std::string>());
    }
    // An identifier that is not a string is written out as JSON, so the set holds plain text in
    // either case.
    return QString::fromUtf8(dumpJson(*identifier));
}

std::shared_ptr<PushStream> WebSocketService::subscribeToWS(const Command &command)
{
    // A missing getter counts as an empty key. Both this check and the address check throw before
    // a socket or stream is touched, so a connection already open survives the failure.
    const QString apiKey = m_apiKey ? m_apiKey() : QString();
    if (apiKey.isEmpty()) {
        qCWarning(lcPush).noquote() << QStringLiteral(
            "WebSocket: Cannot connect - API key is empty (terminal not registered)");
        throw WebSocketException(
            QStringLiteral("Cannot establish WebSocket connection: Terminal not registered"));
    }
    if (m_url.isEmpty()) {
        qCWarning(lcPush).noquote()
            << QStringLiteral("WebSocket: Cannot connect - WSS URL is empty");
        throw WebSocketException(
            QStringLiteral("Cannot establish WebSocket connection: Invalid WSS URL"));
    }
    const std::optional<QString> identifier = identifierOf(command);
    const QString commandText = QString::fromUtf8(dumpJson(command));

    // m_connected is already true while the socket is still opening, so a second subscription made
    // in that time joins this connection instead of starting another.
    if (m_connected && m_stream && !m_stream->isClosed() && m_socket) {
        qCInfo(lcPush).noquote() << QStringLiteral("WebSocket: Reusing existing connection");
        // Repeating a known identifier sends nothing and returns the same stream, so several
        // screens can ask for one channel.
        if (identifier && m_subscribed.contains(*identifier)) {
            qCInfo(lcPush).noquote()
                << QStringLiteral("WebSocket: Already subscribed to %1, not re-sending")
                       .arg(*identifier);
            return m_stream;
        }
        if (sendText(commandText)) {
            if (identifier) {
                m_subscribed.insert(*identifier);
            }
        } else {
            qCWarning(lcPush).noquote()
                << QStringLiteral("Failed to send command on existing connection: %1")
                       .arg(withoutSecrets(m_socket->errorString()));
            // A failed send drops the connection. cleanUp() clears m_stream, so the test below
            // fails and the code goes on to build a new connection that carries this command.
            cleanUp();
        }
        if (m_stream && !m_stream->isClosed()) {
            return m_stream;
        }
    }

    qCInfo(lcPush).noquote()
        << QStringLiteral("WebSocket: Creating new connection to %1").arg(m_url);
    const QUrl address = webSocketAddress(m_url, apiKey, m_options.clientName);
    if (!address.isValid()) {
        // The parser's text quotes the whole address, key included.
        const QString error = withoutSecrets(address.errorString());
        qCWarning(lcPush).noquote() << QStringLiteral("WebSocket connection failed: %1").arg(error);
        cleanUp();
        throw WebSocketException(error);
    }
    // Reached when the reuse test failed but something is left, such as a closed stream; it must
    // go before the members are overwritten.
    if (m_socket || m_stream) {
        cleanUp();
    }
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // A frame too long to read is refused by the socket as it arrives (it closes with "too much
    // data"), not gathered whole first.
    const quint64 limit
        = quint64(std::min<qint64>(m_options.maxMessageBytes, ParsedJson::kMaxBytes));
    // Both limits are needed because one message may arrive in several frames, each of them below
    // the frame limit.
    socket->setMaxAllowedIncomingMessageSize(limit);
    socket->setMaxAllowedIncomingFrameSize(limit);
    m_socket = socket;
    m_stream = std::make_shared<PushStream>();
    // Listeners come and go (a screen, a first-frame callback); the socket is the client's.
    m_stream->onLastListenerGone([] {
        qCInfo(lcPush).noquote() << QStringLiteral(
            "WebSocket: Listener cancelled, but keeping connection alive");
    });
    // QWebSocket does not keep frames that arrive before a handler is connected: connect all
    // first, open last.
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        // The handlers compare the captured socket with m_socket, so a late signal from a replaced
        // socket cannot touch the state of the current one.
        if (socket == m_socket) {
            onFrame(text);
        }
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &) {
        if (socket == m_socket) {
            // A binary frame is rejected but still proves the connection alive, so it resets the
            // watchdog's clock like a text frame.
            m_connected = true;
            m_lastFrameAt = Clock::instance().elapsed();
            qCWarning(lcPush).noquote()
                << QStringLiteral("Error decoding WebSocket message: not a text frame");
            emit frameRejected(QStringLiteral("not a text frame"));
        }
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this, socket](QAbstractSocket::SocketError) {
            if (socket == m_socket) {
                onError(socket->errorString());
            }
        });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == m_socket) {
            onClosed();
        }
    });
    // The first frame waits for the socket to open.
    connect(socket, &QWebSocket::connected, this,
        [socket, commandText] { socket->sendTextMessage(commandText); });
    // Set before the socket has opened, so that later calls share it; onError(), onClosed() and
    // cleanUp() set it back.
    m_connected = true;
    if (identifier) {
        m_subscribed.insert(*identifier);
    }

    delete m_heartbeat;
    m_heartbeat = new QTimer(this);
    connect(m_heartbeat, &QTimer::timeout, this, &WebSocketService::heartbeat);
    m_heartbeat->start(m_options.pingInterval);
    // The silence is counted from here, so a connection that never opens is also ended by the
    // watchdog.
    m_lastFrameAt = Clock::instance().elapsed();
    delete m_watchdog;
    m_watchdog = new QTimer(this);
    connect(m_watchdog, &QTimer::timeout, this, &WebSocketService::watchdog);
    m_watchdog->start(m_options.watchdogInterval);

    // Opened on the next turn of the event loop: a socket that fails at once reports its error
    // and end to the listeners the caller attaches to the returned stream.
    QTimer::singleShot(0, socket, [socket, address] { socket->open(address); });
    return m_stream;
}

void WebSocketService::dispose()
{
    qCInfo(lcPush).noquote() << QStringLiteral("WebSocket: Disposing service");
    cleanUp();
}

void WebSocketService::onFrame(const QString &text)
{
    m_connected = true;
    // Stamped before parsing: an unreadable frame still shows that the server is there. A parse
    // failure drops that one frame and leaves the connection up.
    m_lastFrameAt = Clock::instance().elapsed();
    if (!m_stream || m_stream->isClosed()) {
        return;
    }
    PushEvent event;
    try {
        auto parsed = std::make_shared<ParsedJson>(ParsedJson::parse(text.toUtf8()));
        if (!parsed->root().isObject()) {
            throw JsonTypeError(QStringLiteral("the frame is not a JSON object"));
        }
        event.frame = std::move(parsed);
    } catch (const JsonReadError &error) {
        qCWarning(lcPush).noquote()
            << QStringLiteral("Error decoding WebSocket message: %1").arg(error.message());
        emit frameRejected(error.message());
        return;
    }
    const std::shared_ptr<PushStream> stream = m_stream; // a listener may clean up
    stream->add(event);
}

// Listeners get the error event first, then the end event that cleanUp() adds before it closes the
// stream. The text is masked before it reaches either the log or the listeners.
void WebSocketService::onError(const QString &error)
{
    const QString text = withoutSecrets(error);
    qCWarning(lcPush).noquote() << QStringLiteral("WebSocket error: %1").arg(text);
    m_connected = false;
    if (m_stream && !m_stream->isClosed()) {
        PushEvent event;
        event.kind = PushEvent::Kind::error;
        event.error = text;
        const std::shared_ptr<PushStream> stream = m_stream;
        stream->add(event);
    }
    cleanUp();
}

void WebSocketService::onClosed()
{
    qCInfo(lcPush).noquote() << QStringLiteral("WebSocket connection closed");
    m_connected = false;
    cleanUp();
}

// A ping does not touch m_lastFrameAt, so sending alone cannot keep a silent connection alive;
// only inbound frames do.
void WebSocketService::heartbeat()
{
    if (!m_connected || !m_socket) {
        if (m_heartbeat) {
            m_heartbeat->stop();
        }
        return;
    }
    if (sendText(QStringLiteral(R"({"command":"ping"})"))) {
        qCInfo(lcPush).noquote() << QStringLiteral("WebSocket: Heartbeat ping sent");
        return;
    }
    qCWarning(lcPush).noquote() << QStringLiteral("WebSocket: Failed to send heartbeat: %1")
                                       .arg(withoutSecrets(m_socket->errorString()));
    m_connected = false;
    cleanUp();
}

void WebSocketService::watchdog()
{
    // cleanUp() resets the time, so there is nothing to measure without a connection.
    if (!m_lastFrameAt) {
        return;
    }
    // The limit itself is still allowed: with 45000 ms, silence of exactly 45000 passes and 45001
    // ends the connection, logged as ">45s".
    if (Clock::instance().elapsed() - *m_lastFrameAt > m_options.silenceLimit) {
        qCWarning(lcPush).noquote()
            << QStringLiteral("WebSocket: watchdog timeout — no inbound frame for >%1s, "
                              "treating connection as dead")
                   .arg(QString::number(double(m_options.silenceLimit.count()) / 1000.0));
        m_connected = false;
        cleanUp();
    }
}

// May be called repeatedly or with only some members set, since each is checked before it is taken
// down.
void WebSocketService::cleanUp()
{
    qCInfo(lcPush).noquote() << QStringLiteral("WebSocket: Cleaning up connection");
    if (m_heartbeat) {
        m_heartbeat->stop();
        // Deleted later, not at once, because heartbeat() and watchdog() call this from inside the
        // timer's own timeout signal.
        m_heartbeat->deleteLater();
        m_heartbeat = nullptr;
    }
    if (m_watchdog) {
        m_watchdog->stop();
        m_watchdog->deleteLater();
        m_watchdog = nullptr;
    }
    m_lastFrameAt.reset();
    // Subscriptions belong to one connection; an identifier left here would keep a later subscribe
    // from being sent on the next one.
    m_subscribed.clear();
    if (QWebSocket *socket = std::exchange(m_socket, nullptr)) {
        // Forgotten first, so the close's own signals are not handled as this socket's.
        socket->disconnect(this);
        socket->abort();
        // The socket's own error and disconnected signals can lead here, so it must outlive the
        // current handler.
        socket->deleteLater();
    }
    if (const std::shared_ptr<PushStream> stream = std::exchange(m_stream, nullptr)) {
        if (!stream->isClosed()) {
            PushEvent end;
            end.kind = PushEvent::Kind::end;
            stream->add(end);
            stream->close();
        }
    }
    m_connected = false;
}

// True means sent or queued, not delivered. It is false without a socket or when the socket
// accepts no bytes.
bool WebSocketService::sendText(const QString &text)
{
    if (!m_socket) {
        return false;
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        // Still opening: the frame goes once the socket is open.
        QWebSocket *socket = m_socket;
        // Qt runs handlers in the order they were connected, so the command that opened the
        // connection goes out before the frames queued here.
        connect(socket, &QWebSocket::connected, this,
            [socket, text] { socket->sendTextMessage(text); });
        return true;
    }
    return m_socket->sendTextMessage(text) > 0;
}

QString WebSocketService::withoutSecrets(QString text) const
{
    const QString apiKey = m_apiKey ? m_apiKey() : QString();
    if (!apiKey.isEmpty()) {
        // Both forms are masked because the address holds the encoded one: a key "a+b" stands
        // there as "a%2Bb", which a search for the plain key would miss.
        text.replace(ApiPath::encoded(apiKey), QStringLiteral("***"));
        text.replace(apiKey, QStringLiteral("***"));
    }
    return text;
}
