/*
 * Plays the server end of a WebSocket push channel inside the test process. A raw TCP socket
 * enters through handleUpgrade(), which either answers 401 itself or passes it to the
 * QWebSocketServer; after the handshake adoptSockets() makes it an entry of m_clients. Text frames
 * from the client then go through onFrame(), which records them and edits that entry's
 * subscriptions, and broadcast() picks its receivers from those lists. An entry leaves m_clients
 * when its socket reports disconnected, so sending, pinging and counting all work on the sockets
 * known at that moment.
 */
#include "fake_push_channel.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace testing_support {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::chrono::milliseconds kDefaultPingInterval { 3000 };

// The ordered Json keeps keys as written and dump() adds no spaces, so the welcome frame is
// exactly {"type":"welcome"}.
QString frameText(const Json &frame)
{
    return QString::fromStdString(frame.dump());
}

} // namespace

FakePushChannel::FakePushChannel(QObject *parent)
    : QObject(parent)
    , m_server(new QWebSocketServer(
          QStringLiteral("fake back office"), QWebSocketServer::NonSecureMode, this))
    , m_pingTimer(new QTimer(this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &FakePushChannel::adoptSockets);
    connect(m_pingTimer, &QTimer::timeout, this, &FakePushChannel::sendPings);
    m_pingTimer->start(kDefaultPingInterval);
}

FakePushChannel::~FakePushChannel()
{
    m_pingTimer->stop();
    // The WebSockets go before the TCP sockets they run on, which may still be children of ours.
    const QList<Client> clients = m_clients;
    m_clients.clear();
    for (const Client &client : clients) {
        // Without this, abort() could run our disconnected handler, which would schedule a second
        // deletion and emit socketClosed from an object being destroyed.
        client.socket->disconnect(this);
        client.socket->abort();
        delete client.socket;
    }
}

void FakePushChannel::setPingInterval(std::chrono::milliseconds interval)
{
    m_pingTimer->stop();
    // A QTimer with interval 0 fires on every pass of the event loop, so zero has to leave the
    // timer stopped.
    if (interval.count() > 0) {
        m_pingTimer->start(interval);
    }
}

void FakePushChannel::setSendWelcome(bool send)
{
    m_sendWelcome = send;
}

void FakePushChannel::requireQueryItem(const QString &key, const QString &value)
{
    // Requirements add up: an upgrade must carry every pair listed here. Sockets already open are
    // not checked again.
    m_requiredQuery.append({ key, value });
}

int FakePushChannel::broadcast(const QString &identifier, const QByteArray &messageJson)
{
    // With exceptions off, bad input comes back as a discarded value. Parsing also nests the
    // message as JSON: {"id":5} goes out as "message":{"id":5}, not as a quoted string.
    Json message = Json::parse(messageJson.toStdString(), nullptr, false);
    if (message.is_discarded()) {
        throw std::invalid_argument("broadcast message is not JSON: " + messageJson.toStdString());
    }
    const QString frame = frameText(
        Json { { "identifier", identifier.toStdString() }, { "message", std::move(message) } });
    int sent = 0;
    for (const Client &client : std::as_const(m_clients)) {
        // Identifiers are compared as plain text, so the same JSON with other spacing or key order
        // does not match.
        if (client.subscriptions.contains(identifier)) {
            client.socket->sendTextMessage(frame);
            ++sent;
        }
    }
    return sent;
}

void FakePushChannel::sendToAll(const QString &text)
{
    for (const Client &client : std::as_const(m_clients)) {
        client.socket->sendTextMessage(text);
    }
}

void FakePushChannel::sendBinaryToAll(const QByteArray &bytes)
{
    for (const Client &client : std::as_const(m_clients)) {
        client.socket->sendBinaryMessage(bytes);
    }
}

void FakePushChannel::sendDisconnect(const QString &reason, bool reconnect)
{
    // This only announces the disconnect; the sockets stay open until dropAll() or the client ends
    // them.
    sendToAll(frameText(Json { { "type", "disconnect" }, { "reason", reason.toStdString() },
        { "reconnect", reconnect } }));
}

void FakePushChannel::dropAll(Drop how)
{
    // abort() can emit disconnected at once, and that handler removes the entry from m_clients, so
    // the loop walks a copy.
    const QList<Client> clients = m_clients;
    for (const Client &client : clients) {
        if (how == Drop::Close) {
            client.socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        } else {
            client.socket->abort();
        }
    }
}

int FakePushChannel::openSocketCount() const
{
    return int(m_clients.size());
}

int FakePushChannel::acceptedSocketCount() const
{
    return m_accepted;
}

int FakePushChannel::rejectedSocketCount() const
{
    return m_rejected;
}

QStringList FakePushChannel::socketQueries() const
{
    return m_queries;
}

QList<FakePushChannel::ClientFrame> FakePushChannel::clientFrames() const
{
    return m_frames;
}

QStringList FakePushChannel::clientFrameTexts() const
{
    QStringList texts;
    for (const ClientFrame &frame : m_frames) {
        texts.append(frame.text);
    }
    return texts;
}

QStringList FakePushChannel::subscribedIdentifiers() const
{
    // The result is grouped by socket: if socket 1 subscribes to A, socket 2 to B and then socket
    // 1 to C, it is A, C, B.
    QStringList identifiers;
    for (const Client &client : m_clients) {
        for (const QString &identifier : client.subscriptions) {
            if (!identifiers.contains(identifier)) {
                identifiers.append(identifier);
            }
        }
    }
    return identifiers;
}

void FakePushChannel::clearRecords()
{
    // The accepted and rejected counts stay, as do the subscriptions; socket serial numbers
    // therefore go on rising.
    m_queries.clear();
    m_frames.clear();
}

void FakePushChannel::handleUpgrade(QTcpSocket *socket, const QString &query)
{
    socket->setParent(this);
    // Recorded before the check, so refused attempts are listed too.
    m_queries.append(query);
    const auto items = QUrlQuery(query).queryItems(QUrl::FullyDecoded);
    bool allowed = true;
    for (const auto &required : std::as_const(m_requiredQuery)) {
        allowed = allowed && items.contains(required);
    }
    if (!allowed) {
        ++m_rejected;
        const QByteArray body = R"({"error":"unauthorized"})";
        socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\n"
                      "Content-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Connected before disconnectFromHost(), which may emit disconnected within the call. That
        // call first lets the buffered answer go out.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        emit socketRejected(query);
        return;
    }
    m_server->handleConnection(socket);
}

void FakePushChannel::adoptSockets()
{
    // Loops until null, so that several sockets waiting behind one signal are all taken.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        const int id = ++m_accepted;
        m_clients.append(Client { id, socket, {} });
        connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &text) { onFrame(socket, text); });
        // The entry goes first, so a slot on socketClosed already sees the lower count.
        // deleteLater() is needed because the socket is still emitting.
        connect(socket, &QWebSocket::disconnected, this, [this, socket, id] {
            m_clients.removeIf([socket](const Client &c) { return c.socket == socket; });
            socket->deleteLater();
            emit socketClosed(id);
        });
        // Sent before socketOpened, so whatever a slot sends in response follows the welcome.
        if (m_sendWelcome) {
            socket->sendTextMessage(frameText(Json { { "type", "welcome" } }));
        }
        emit socketOpened(id);
    }
}

FakePushChannel::Client *FakePushChannel::clientOf(QWebSocket *socket)
{
    // The pointer refers into m_clients and holds only until that list changes.
    for (Client &client : m_clients) {
        if (client.socket == socket) {
            return &client;
        }
    }
    return nullptr;
}

void FakePushChannel::onFrame(QWebSocket *socket, const QString &text)
{
    Client *client = clientOf(socket);
    if (client == nullptr) {
        return;
    }
    const ClientFrame frame { client->id, text };
    // Recorded before parsing, so text that is not JSON is kept as well.
    m_frames.append(frame);
    const Json command = Json::parse(text.toStdString(), nullptr, false);
    // The order of the tests matters: reading a missing key of a const Json is undefined.
    if (command.is_object() && command.contains("identifier") && command["identifier"].is_string()
        && command.contains("command") && command["command"].is_string()) {
        const QString identifier = QString::fromStdString(command["identifier"].get<std::string>());
        const std::string name = command["command"].get<std::string>();
        if (name == "subscribe") {
            // A repeated subscribe is confirmed again but stored once, so a broadcast still
            // reaches the socket once.
            if (!client->subscriptions.contains(identifier)) {
                client->subscriptions.append(identifier);
            }
            socket->sendTextMessage(frameText(Json {
                { "identifier", identifier.toStdString() }, { "type", "confirm_subscription" } }));
        } else if (name == "unsubscribe") {
            client->subscriptions.removeAll(identifier);
        }
    }
    // Emitted last, so slots see the updated subscriptions, and the client pointer is no longer
    // needed if they change m_clients.
    emit frameReceived(frame);
}

void FakePushChannel::sendPings()
{
    const QString ping
        = frameText(Json { { "type", "ping" }, { "message", QDateTime::currentSecsSinceEpoch() } });
    for (const Client &client : std::as_const(m_clients)) {
        client.socket->sendTextMessage(ping);
    }
}

} // namespace testing_support
