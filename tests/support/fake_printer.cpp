/*
 * Accepts raw TCP connections, records what each one sends and replies to model queries found in
 * the bytes. acceptConnections() applies the current mode to each new socket; those of a working
 * printer go into m_open with an index into m_bytes and m_closed, which grow together.
 * onReadyRead() appends and scans, and onClosed() reads the rest before it retires the socket. In
 * one-at-a-time mode a closed connection starts the turnaround timer, which accepts the next.
 * Everything runs through the event loop of the owning thread.
 */
#include "fake_printer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

const QByteArray FakePrinter::kModelQuery = QByteArray::fromHex("1d4943");

FakePrinter::FakePrinter(quint16 port, QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_port(port)
{
    connect(m_server, &QTcpServer::newConnection, this, &FakePrinter::acceptConnections);
    listen();
}

FakePrinter::~FakePrinter()
{
    releasePort();
    for (const QPointer<QTcpSocket> &socket : m_stalled) {
        if (socket) {
            socket->abort();
        }
    }
    for (auto &[socket, connection] : m_open) {
        // abort() would otherwise reach onClosed(), which erases from m_open while this loop walks
        // it.
        socket->disconnect(this);
        socket->abort();
    }
    m_open.clear();
}

void FakePrinter::holdPort()
{
    m_held = ::socket(AF_INET, SOCK_STREAM, 0);
    // As the listening socket has it: a connection the printer took (still open, or closing)
    // shares the port, and without it the port would go unheld.
    const int reuse = 1;
    ::setsockopt(m_held, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed bind raises no error: connections are still refused because nothing listens, but
    // the port is not reserved.
    if (m_held >= 0
        && ::bind(m_held, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        releasePort();
    }
}

void FakePrinter::releasePort()
{
    if (m_held >= 0) {
        ::close(m_held);
        m_held = -1;
    }
}

void FakePrinter::listen()
{
    releasePort();
    if (!m_server->listen(QHostAddress::LocalHost, m_port)) {
        throw std::runtime_error("fake printer cannot listen on port " + std::to_string(m_port)
            + ": " + m_server->errorString().toStdString());
    }
    // With port 0 the system has just picked one; keeping it lets a later listen() come back on
    // the same port.
    m_port = m_server->serverPort();
}

void FakePrinter::setModelReply(QByteArray reply, std::chrono::milliseconds delay)
{
    m_modelReply = std::move(reply);
    m_replyDelay = delay;
}

QByteArray FakePrinter::modelReplyFor(const QByteArray &model)
{
    // The '\0' is added as a char, so it becomes a real last byte: "AB" gives 5F 41 42 00.
    return '_' + model + '\0';
}

void FakePrinter::setMode(Mode mode)
{
    // Refusing twice would hold the port twice and leave it held when listening again.
    if (mode == Mode::Refuse && m_mode == Mode::Refuse) {
        return;
    }
    // The mode is looked at when a connection is accepted; connections already open carry on as
    // they were.
    m_mode = mode;
    if (mode == Mode::Refuse) {
        m_server->close();
        holdPort();
    } else if (!m_server->isListening()) {
        listen();
    }
}

QList<QByteArray> FakePrinter::connections() const
{
    return m_bytes;
}

QByteArray FakePrinter::allBytes() const
{
    QByteArray all;
    for (const QByteArray &bytes : m_bytes) {
        all += bytes;
    }
    return all;
}

int FakePrinter::connectionCount() const
{
    return int(m_bytes.size());
}

int FakePrinter::closedConnectionCount() const
{
    return int(m_closed.count(true));
}

int FakePrinter::stalledConnectionCount() const
{
    return int(m_stalled.size());
}

int FakePrinter::modelQueryCount() const
{
    return m_modelQueries;
}

void FakePrinter::clear()
{
    m_bytes.clear();
    m_closed.clear();
    m_modelQueries = 0;
    // Open connections need new entries because their old indexes are gone. If three were recorded
    // and one is still open, it now writes to entry 0. The scan restarts too, so a query whose
    // first bytes came before clear() is not recognised.
    for (auto &[socket, connection] : m_open) {
        connection.index = int(m_bytes.size());
        connection.scanned = 0;
        m_bytes.append(QByteArray());
        m_closed.append(false);
    }
}

void FakePrinter::closeAll()
{
    // Copied first: disconnectFromHost() may emit disconnected at once, and onClosed() then erases
    // the entry from m_open.
    std::vector<QTcpSocket *> sockets;
    for (const auto &entry : m_open) {
        sockets.push_back(entry.first);
    }
    for (QTcpSocket *socket : sockets) {
        socket->disconnectFromHost();
    }
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_stalled)) {
        if (socket) {
            // The entries stay in m_stalled, so stalledConnectionCount() still counts them.
            socket->abort();
        }
    }
}

void FakePrinter::setOneAtATime(bool on, std::chrono::milliseconds turnaround)
{
    m_oneAtATime = on;
    m_turnaround = turnaround;
}

// Runs on newConnection and again after each turnaround. It loops until the queue is empty, since
// one signal may stand for several waiting connections.
void FakePrinter::acceptConnections()
{
    for (;;) {
        if (m_oneAtATime && (!m_open.empty() || m_turning)) {
            return; // left queued until the printer is free
        }
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket) {
            return;
        }
        if (m_mode == Mode::CloseOnConnect) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_mode == Mode::Stall) {
            // Qt stops taking bytes from the kernel once its own small buffer is full.
            socket->setReadBufferSize(1);
            m_stalled.append(socket);
            continue;
        }
        if (m_mode == Mode::ResetOnData) {
            connect(socket, &QTcpSocket::readyRead, this, [socket] {
                // Lingering switched on with zero seconds makes the close send an RST instead of
                // the normal FIN. These connections get no entry in m_bytes and are not counted.
                const linger reset { 1, 0 };
                ::setsockopt(
                    int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                socket->abort();
                socket->deleteLater();
            });
            continue;
        }
        const int index = int(m_bytes.size());
        m_bytes.append(QByteArray());
        m_closed.append(false);
        m_open[socket] = Connection { index, 0 };
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onClosed(socket); });
        // Bytes that were buffered before readyRead was connected may bring no further signal, so
        // they are read here.
        onReadyRead(socket);
        if (m_oneAtATime) {
            // The next connections stay in the kernel's queue, unaccepted and unread.
            m_server->pauseAccepting();
        }
        if (socket->state() != QAbstractSocket::ConnectedState) {
            onClosed(socket); // its sender finished while it waited in the queue
        }
    }
}

void FakePrinter::onReadyRead(QTcpSocket *socket)
{
    const auto it = m_open.find(socket);
    if (it == m_open.end()) {
        return;
    }
    const QByteArray chunk = socket->readAll();
    if (chunk.isEmpty()) {
        return;
    }
    Connection &connection = it->second;
    QByteArray &bytes = m_bytes[connection.index];
    bytes += chunk;
    // Slots of the signals below may call clear() or end the connection, which invalidates
    // `connection` and `bytes`; after the first emit only this copy is used.
    const int index = connection.index;
    int queries = 0;
    // The query may arrive split over reads, so the search resumes just before the new bytes.
    for (;;) {
        const qsizetype at = bytes.indexOf(kModelQuery, connection.scanned);
        if (at < 0) {
            // Leaves the last two bytes to be searched again. After "41 1D 49" scanned is 1, so a
            // following 43 completes the match at 1 and scanned becomes 4. The maximum keeps it
            // from going below zero or back into a query already counted.
            connection.scanned
                = std::max<qsizetype>(connection.scanned, bytes.size() - (kModelQuery.size() - 1));
            break;
        }
        connection.scanned = at + kModelQuery.size();
        ++queries;
    }
    emit bytesReceived(index);
    for (int i = 0; i < queries; ++i) {
        ++m_modelQueries;
        emit modelQueried(index);
        if (m_modelReply.isEmpty()) {
            continue;
        }
        if (m_replyDelay.count() > 0) {
            // The socket is the timer's context, so the reply is dropped if the socket is deleted
            // first. The reply is captured by value, so a later setModelReply() does not alter one
            // already on its way.
            QTimer::singleShot(
                m_replyDelay, socket, [socket, reply = m_modelReply] { socket->write(reply); });
        } else {
            socket->write(m_modelReply);
        }
    }
}

// May be reached twice for one socket, from acceptConnections() and from the disconnected signal;
// the second call finds no entry and returns.
void FakePrinter::onClosed(QTcpSocket *socket)
{
    const auto it = m_open.find(socket);
    if (it == m_open.end()) {
        return;
    }
    onReadyRead(socket); // bytes that came with the end of the connection
    // Looked up again because slots run by onReadyRead() may have led back here and erased the
    // entry, leaving `it` dangling.
    const auto still = m_open.find(socket);
    if (still == m_open.end()) {
        return;
    }
    const int index = still->second.index;
    m_open.erase(still);
    m_closed[index] = true;
    socket->deleteLater();
    // Emitted after the entry is erased and marked closed, so a slot sees the updated counts.
    emit connectionClosed(index, m_bytes[index]);
    if (m_oneAtATime) {
        m_turning = true;
        QTimer::singleShot(m_turnaround, this, [this] {
            m_turning = false;
            m_server->resumeAccepting();
            // Called directly because connections Qt had already queued before the pause do not
            // announce themselves again.
            acceptConnections();
        });
    }
}

} // namespace testing_support
