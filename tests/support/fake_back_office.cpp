/*
 * Serves scripted HTTP answers on loopback and records the requests it gets. A new socket goes
 * into m_connections, and serve() takes complete requests off its buffer, records and announces
 * each, then passes it to answer(). That picks a scripted response, waits for its release signal
 * and its delay, and finishAnswer() sends, cuts, resets or streams it. The busy flag of a
 * connection allows one request at a time, so answers keep the order of the requests. WebSocket
 * upgrades on /cable leave this path and go to the push channel.
 */
#include "fake_back_office.h"

#include "fake_push_channel.h"
#include "http_wire.h"

#include "utils/completion_signal.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <stdexcept>

#include <sys/socket.h>

namespace testing_support {

namespace {

using http_wire::containsToken;
using http_wire::parseHead;
using http_wire::RequestHead;
using http_wire::serialise;

// A request head larger than this is refused rather than buffered without end.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
const QByteArray kHeadEnd = QByteArrayLiteral("\r\n\r\n");
// A streamed body's chunk, and the most of it waiting in the kernel to be sent.
constexpr qsizetype kStreamChunkBytes = 64 * 1024;

// Used for scripted and for received paths, so a route set as "orders" and one set as "/orders"
// are the same route.
QString normalisedPath(const QString &path)
{
    return path.startsWith('/') ? path : QLatin1Char('/') + path;
}

} // namespace

FakeBackOffice::FakeBackOffice(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_cable(new FakePushChannel(this))
{
    listen();
}

FakeBackOffice::FakeBackOffice(quint16 preferredPort, QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_cable(new FakePushChannel(this))
{
    listen(preferredPort);
}

FakeBackOffice::FakeBackOffice(const QSslConfiguration &tls, QObject *parent)
    : QObject(parent)
    , m_tls(true)
    , m_cable(new FakePushChannel(this))
{
    // QSslServer derives from QTcpServer, so the rest of the class works through the base pointer.
    // The configuration is set before listening starts, so the first handshake already has it.
    auto *server = new QSslServer(this);
    server->setSslConfiguration(tls);
    m_server = server;
    listen();
}

void FakeBackOffice::listen(quint16 preferredPort)
{
    // Port 0 means no preference. A preferred port that is taken is no failure: the second
    // listen() lets the system choose a free one, so callers have to ask port() for the real
    // number. An exception is thrown when that fails too.
    const bool onPreferred
        = preferredPort != 0 && m_server->listen(QHostAddress::LocalHost, preferredPort);
    if (!onPreferred && !m_server->listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error(
            "fake back office cannot listen: " + m_server->errorString().toStdString());
    }
    // Not newConnection: a TLS connection is pending only once its handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this,
        &FakeBackOffice::acceptConnections);
}

FakeBackOffice::~FakeBackOffice()
{
    // Upgraded sockets first: they still point at TCP sockets that the server side owns.
    delete m_cable;
    m_cable = nullptr;
    for (auto &[socket, connection] : m_connections) {
        // Disconnected first because abort() emits disconnected(), whose handler would erase from
        // m_connections while this loop walks it.
        socket->disconnect(this);
        socket->abort();
    }
    m_connections.clear();
    m_server->close();
}

quint16 FakeBackOffice::port() const
{
    return m_server->serverPort();
}

QUrl FakeBackOffice::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port()));
}

QUrl FakeBackOffice::webSocketUrl() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/cable").arg(port()));
}

// Builds the key under which routes are stored and found. For GET on "orders", a null query gives
// "GET /orders" plus a line break and "*", while the query "page=2" gives the same start plus a
// line break and "?page=2". A non-null empty query is a key of its own, matched by requests that
// carry no query text.
QString FakeBackOffice::routeKey(
    const QByteArray &method, const QString &path, const QString *query)
{
    // A line break cannot occur in a request target, so it cleanly separates "any query".
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + normalisedPath(path)
        + (query != nullptr ? QStringLiteral("\n?") + *query : QStringLiteral("\n*"));
}

void FakeBackOffice::on(const QByteArray &method, const QString &path, FakeResponse response)
{
    // Replaces an earlier response under the same key and stays in force until it is replaced or
    // cleared.
    m_routes.insert(routeKey(method, path, nullptr), std::move(response));
}

void FakeBackOffice::on(
    const QByteArray &method, const QString &path, const QString &query, FakeResponse response)
{
    m_routes.insert(routeKey(method, path, &query), std::move(response));
}

void FakeBackOffice::enqueue(const QByteArray &method, const QString &path, FakeResponse response)
{
    // One-shots under the same key are used up in the order they were added, ahead of the standing
    // routes.
    m_oneShots[routeKey(method, path, nullptr)].push_back(std::move(response));
}

void FakeBackOffice::enqueue(
    const QByteArray &method, const QString &path, const QString &query, FakeResponse response)
{
    m_oneShots[routeKey(method, path, &query)].push_back(std::move(response));
}

void FakeBackOffice::clearRoutes()
{
    m_routes.clear();
    m_oneShots.clear();
}

QList<RecordedRequest> FakeBackOffice::requests() const
{
    return m_requests;
}

// The method is compared without regard to case and the query is ignored, so "/orders?page=1" and
// "/orders?page=2" both count for "/orders".
QList<RecordedRequest> FakeBackOffice::requestsTo(
    const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> matching;
    const QString wanted = normalisedPath(path);
    for (const RecordedRequest &request : m_requests) {
        if (request.method.compare(method, Qt::CaseInsensitive) == 0 && request.path == wanted) {
            matching.append(request);
        }
    }
    return matching;
}

int FakeBackOffice::requestCount() const
{
    return int(m_requests.size());
}

RecordedRequest FakeBackOffice::lastRequest() const
{
    if (m_requests.isEmpty()) {
        throw std::logic_error("the fake back office has received no request");
    }
    return m_requests.last();
}

void FakeBackOffice::clearRequests()
{
    m_requests.clear();
}

// Upgraded sockets are not counted, as serve() takes them out of the map when it hands them over.
int FakeBackOffice::openConnectionCount() const
{
    return int(m_connections.size());
}

// Counts bytes that have arrived but are not yet taken off a socket, such as a half-received body
// or a request waiting behind a busy one.
qint64 FakeBackOffice::pendingBytes() const
{
    qint64 bytes = 0;
    for (const auto &entry : m_connections) {
        bytes += entry.first->bytesAvailable();
    }
    return bytes;
}

FakePushChannel &FakeBackOffice::cable()
{
    return *m_cable;
}

const FakePushChannel &FakeBackOffice::cable() const
{
    return *m_cable;
}

void FakeBackOffice::acceptConnections()
{
    // One signal may stand for several waiting connections, so the queue is emptied here.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_connections[socket] = Connection { m_nextConnectionId++, false };
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.erase(socket);
            socket->deleteLater();
        });
        // Data may have arrived before readyRead was connected, and no further signal would
        // announce it.
        serve(socket);
    }
}

// Works on the socket's own buffer with peek() so that a WebSocket upgrade can be handed over with
// its request still unread; a request is taken off the buffer only once it is complete.
void FakeBackOffice::serve(QTcpSocket *socket)
{
    // Goes round again after an answer sent at once, because the client may have put the next
    // request in the same buffer. It ends when data is short or the connection is busy, closing or
    // gone.
    for (;;) {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end() || it->second.busy) {
            return;
        }
        // Only the head is copied: a large body must not be copied again at every read.
        const QByteArray pending
            = socket->peek(std::min<qint64>(socket->bytesAvailable(), kMaxHeadBytes));
        const qsizetype headEnd = pending.indexOf(kHeadEnd);
        if (headEnd < 0) {
            // With 64 KiB in view and still no blank line, waiting for more would not help, since
            // peek() never looks further than that.
            if (pending.size() >= kMaxHeadBytes) {
                refuse(socket, 431, "request head too large");
            }
            return;
        }
        const std::optional<RequestHead> head = parseHead(pending.left(headEnd));
        if (!head) {
            refuse(socket, 400, "malformed request head");
            return;
        }
        // Splits at the first question mark: "/orders?page=2" gives the path "/orders" and the
        // query "page=2", which is kept as sent, without percent decoding.
        const qsizetype queryAt = head->target.indexOf('?');
        const QString path
            = QString::fromUtf8(queryAt < 0 ? head->target : head->target.left(queryAt));
        const QString query
            = queryAt < 0 ? QString() : QString::fromUtf8(head->target.mid(queryAt + 1));

        if (containsToken(head->header("Upgrade"), "websocket")) {
            if (path != QLatin1String("/cable")) {
                refuse(socket, 404, "no WebSocket endpoint at this path");
                return;
            }
            // Forgetting the socket and dropping this object's handlers comes before the handover;
            // otherwise later WebSocket data would be read here as HTTP, and the disconnected
            // handler would delete a socket that the channel now uses.
            m_connections.erase(it);
            socket->disconnect(this);
            m_cable->handleUpgrade(socket, query);
            return;
        }
        if (head->has("Transfer-Encoding")) {
            refuse(socket, 501, "the fake back office reads Content-Length bodies only");
            return;
        }
        // Without a Content-Length the request is taken to end with its head.
        qint64 length = 0;
        if (head->has("Content-Length")) {
            bool ok = false;
            length = head->header("Content-Length").toLongLong(&ok);
            if (!ok || length < 0) {
                refuse(socket, 400, "bad Content-Length");
                return;
            }
        }
        // A head of 120 bytes with a 30-byte body needs 120 + 4 + 30 = 154 bytes. Until they are
        // all there nothing is consumed, and the next readyRead starts again from the same head.
        const qint64 total = headEnd + kHeadEnd.size() + length;
        if (socket->bytesAvailable() < total) {
            return;
        }
        socket->skip(headEnd + kHeadEnd.size());

        RecordedRequest request;
        request.method = head->method;
        request.path = path;
        request.query = query;
        // Tells "/orders?" from "/orders", which both have an empty query text.
        request.hasQuery = queryAt >= 0;
        request.headers = head->headers;
        request.body = socket->read(length);
        request.connection = it->second.id;
        const QByteArray connectionHeader = head->header("Connection");
        // HTTP/1.1 keeps the connection open unless told to close it, while HTTP/1.0 closes it
        // unless asked to keep it alive.
        const bool closeAfter = containsToken(connectionHeader, "close")
            || (head->version == "HTTP/1.0" && !containsToken(connectionHeader, "keep-alive"));

        m_requests.append(request);
        // Set before the signal, so that a slot which runs an event loop cannot have this socket
        // served a second time meanwhile.
        it->second.busy = true;
        QPointer<QTcpSocket> guard(socket);
        emit requestReceived(request);
        // A slot may have let the connection end: the guard notices a deleted socket, the map one
        // that has disconnected but is not deleted yet. The response is looked up after this
        // point, so a slot can still script the answer to the request it was told about.
        if (guard.isNull() || m_connections.find(socket) == m_connections.end()) {
            return;
        }
        answer(socket, request, closeAfter);
    }
}

FakeResponse FakeBackOffice::responseFor(const RecordedRequest &request)
{
    const QString exact = routeKey(request.method, request.path, &request.query);
    const QString anyQuery = routeKey(request.method, request.path, nullptr);
    // All one-shots come before all standing routes, and within each kind the exact query comes
    // before "any query". A one-shot for any query therefore beats a standing route for exactly
    // this query.
    for (const QString &key : { exact, anyQuery }) {
        auto queued = m_oneShots.find(key);
        if (queued != m_oneShots.end() && !queued->empty()) {
            FakeResponse response = std::move(queued->front());
            queued->pop_front();
            return response;
        }
    }
    for (const QString &key : { exact, anyQuery }) {
        const auto route = m_routes.constFind(key);
        if (route != m_routes.constEnd()) {
            return *route;
        }
    }
    // The body names the method, path and query that found no route, so a failing test shows which
    // one to script.
    const std::string target = (request.method + ' ').toStdString() + request.path.toStdString()
        + (request.hasQuery ? '?' + request.query.toStdString() : std::string());
    const nlohmann::ordered_json body
        = { { "error", "no route in the fake back office for " + target } };
    return FakeResponse::json(body.dump(), 404);
}

void FakeBackOffice::answer(QTcpSocket *socket, const RecordedRequest &request, bool closeAfter)
{
    const FakeResponse response = responseFor(request);
    if (response.action == FakeResponse::Action::Stall) {
        return; // the connection stays busy: nothing more is answered on it
    }
    const bool isHead = request.method == "HEAD";
    if (response.release && !response.release->finished()) {
        // The socket is the connection's context: a connection the client gave up on drops it.
        FakeResponse released = response;
        // The stored callback keeps a copy without the signal; otherwise the signal's own
        // connection would hold a reference to the signal and keep it alive.
        released.release.reset();
        QObject::connect(
            response.release.get(), &CompletionSignal::done, socket,
            [this, socket, released, isHead, closeAfter] {
                answerAfterDelay(socket, released, isHead, closeAfter);
            },
            Qt::SingleShotConnection);
        return;
    }
    answerAfterDelay(socket, response, isHead, closeAfter);
}

void FakeBackOffice::answerAfterDelay(
    QTcpSocket *socket, const FakeResponse &response, bool isHead, bool closeAfter)
{
    // The delay starts counting here, so for a held response it runs from the release and not from
    // the request.
    if (response.delay.count() > 0) {
        // The socket is the timer's context: a connection the client gave up on cancels it.
        QTimer::singleShot(response.delay, socket, [this, socket, response, isHead, closeAfter] {
            finishAnswer(socket, response, isHead, closeAfter);
        });
        return;
    }
    finishAnswer(socket, response, isHead, closeAfter);
}

void FakeBackOffice::finishAnswer(
    QTcpSocket *socket, const FakeResponse &response, bool isHead, bool closeAfter)
{
    // The client may have disconnected during the wait, in which case the entry is gone and there
    // is nobody to answer.
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) {
        return;
    }
    if (response.action == FakeResponse::Action::Reset) {
        // Erased before abort(), which runs the disconnected handler within the call. The socket
        // option has to be set before it as well, while the descriptor is still open.
        m_connections.erase(it);
        // A zero linger time makes closing send a TCP reset instead of an orderly end.
        const linger hard { 1, 0 };
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (response.action == FakeResponse::Action::CutOff) {
        m_connections.erase(it);
        const QByteArray whole = serialise(response, false, false);
        // Drops half of the body, rounded down, but at least one byte: 101 bytes lose 50, a
        // one-byte body loses 1, and with no body the cut falls on the last byte of the head.
        const qsizetype missing = std::max<qsizetype>(1, response.body.size() / 2);
        socket->write(whole.left(whole.size() - missing));
        socket->disconnectFromHost();
        return;
    }
    if (response.action == FakeResponse::Action::Stream) {
        stream(socket, response); // stays busy until it closes
        return;
    }
    socket->write(serialise(response, isHead, closeAfter));
    if (closeAfter) {
        // disconnectFromHost() sends what is still buffered before it closes, so the answer
        // arrives whole.
        socket->disconnectFromHost(); // stays busy: nothing more is read from it
        return;
    }
    it->second.busy = false;
    // Requests that arrived meanwhile wait in the socket's buffer without a new readyRead.
    QPointer<QTcpSocket> guard(socket);
    // Queued rather than called directly, since finishAnswer() may itself be running inside
    // serve(), whose loop then goes on by itself. After a delay or a release that loop has ended,
    // and this call is what picks up the next request.
    QMetaObject::invokeMethod(
        this,
        [this, guard] {
            if (!guard.isNull()) {
                serve(guard);
            }
        },
        Qt::QueuedConnection);
}

void FakeBackOffice::stream(QTcpSocket *socket, const FakeResponse &response)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    if (response.announceLength) {
        // Without the length the client can tell the end of the body only from the connection
        // closing.
        head += "Content-Length: " + QByteArray::number(response.streamBytes) + "\r\n";
    }
    socket->write(head + "Connection: close\r\n\r\n");
    // The body goes out a small chunk at a time, the next only once the last has left this
    // process, through a small send buffer: the fake never holds more than a chunk, and the
    // bytes in flight stay few, so that what the client holds is the client's own doing.
    const int sendBuffer = int(kStreamChunkBytes);
    ::setsockopt(
        int(socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    // One block of spaces is reused for every write: 150000 bytes go out as 65536, 65536 and
    // 18928.
    const QByteArray chunk(kStreamChunkBytes, ' ');
    // Shared because the lambdas are copied into their connections, and the pump and the error
    // handler have to see the same remainder.
    auto left = std::make_shared<qint64>(response.streamBytes);
    const std::shared_ptr<qint64> sent = response.streamed;
    const auto pump = [socket, chunk, left, sent] {
        // bytesWritten may fire when only part of a chunk has gone; the next chunk waits until the
        // socket's own buffer is empty.
        if (*left <= 0 || socket->bytesToWrite() > 0) {
            return;
        }
        if (socket->state() != QAbstractSocket::ConnectedState) {
            *left = 0; // the client went away: nothing more is made
            return;
        }
        const qint64 n = std::min<qint64>(*left, chunk.size());
        socket->write(chunk.constData(), n);
        *left -= n;
        // The counter is optional and grows as bytes are handed to the socket, not as the client
        // reads them.
        if (sent) {
            *sent += n;
        }
        if (*left == 0) {
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    connect(socket, &QAbstractSocket::errorOccurred, socket, [left] { *left = 0; });
    // When the head is still in the write buffer this call does nothing, and the bytesWritten
    // signal for the head starts the body.
    pump();
}

// Answers with an error and closes the connection. Marking it busy keeps serve() from reading the
// rest of the input, which stays in the buffer. serve() calls this before it records anything, so
// a refused request does not show up in requests().
void FakeBackOffice::refuse(QTcpSocket *socket, int status, const QByteArray &message)
{
    const auto it = m_connections.find(socket);
    if (it != m_connections.end()) {
        it->second.busy = true;
    }
    const nlohmann::ordered_json body = { { "error", message.toStdString() } };
    socket->write(serialise(FakeResponse::json(body.dump(), status), false, true));
    socket->disconnectFromHost();
}

} // namespace testing_support
