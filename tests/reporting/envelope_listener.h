/*
 * Plays the server side of a crash-report client's HTTP traffic inside the test process. Bytes
 * from each accepted socket collect in a buffer of their own; once a whole request is there it is
 * cut off, stored and, unless the listener is stalled, answered over the same connection. Qt
 * signals drive it, so nothing is accepted or read until the test runs an event loop, for instance
 * while it awaits a task.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace reporting_test {

// A bare HTTP/1.1 listener on 127.0.0.1 that records each request and answers with a fixed status.
class EnvelopeListener
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };

    EnvelopeListener()
    {
        // Port 0 makes the system choose a free port, so clients must take the number from port().
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_openConnections;
                QObject::connect(
                    socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    --m_openConnections;
                    socket->deleteLater();
                });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    const QList<Request> &requests() const { return m_requests; }
    // Connections a client opened and has not closed yet.
    int openConnections() const { return m_openConnections; }
    void setStatus(int status) { m_status = status; }
    // Reads requests but never answers them.
    void setStalled(bool stalled) { m_stalled = stalled; }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            // The headers are still incomplete: the bytes stay buffered and the next readyRead
            // tries again.
            if (end < 0) {
                return;
            }
            Request request;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
            request.method = start.value(0);
            request.path = start.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0) {
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                        lines[i].mid(colon + 1).trimmed());
                }
            }
            // Without the header this converts an empty value to 0, so the request ends at its
            // blank line.
            const qsizetype length = request.headers.value("content-length").toLongLong();
            // With the blank line at offset 100 and a length of 20, 124 bytes are needed; until
            // then nothing is removed, and the next read parses the headers anew.
            if (buffer.size() < end + 4 + length) {
                return;
            }
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            m_requests.append(request);
            if (m_stalled) {
                continue;
            }
            // The stated length must match the two-byte body, or the client would misjudge where
            // the answer ends.
            socket->write("HTTP/1.1 " + QByteArray::number(m_status)
                + " Answer\r\nContent-Type: application/json\r\nContent-Length: "
                  "2\r\n\r\n{}");
        }
    }

    QTcpServer m_server;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    int m_openConnections = 0;
    int m_status = 200;
    bool m_stalled = false;
};

} // namespace reporting_test
