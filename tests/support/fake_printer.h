#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <map>

class QTcpServer;
class QTcpSocket;

namespace testing_support {

// A raw-TCP receipt printer on 127.0.0.1 that records the bytes of each connection and answers the
// model query (GS I C: 1D 49 43) with a configured reply.
class FakePrinter : public QObject
{
    Q_OBJECT
public:
    enum class Mode {
        Accept, // a working printer
        CloseOnConnect, // accepts and drops the connection at once
        Refuse, // not listening: connections are refused
        Stall, // accepts and never reads, so a sender's bytes back up once the buffers fill
        ResetOnData, // resets the connection (TCP RST) as soon as the first bytes arrive
    };

    static const QByteArray kModelQuery;

    // Port 0 picks a free one. Throws std::runtime_error if it cannot listen.
    explicit FakePrinter(quint16 port = 0, QObject *parent = nullptr);
    ~FakePrinter() override;
    FakePrinter(const FakePrinter &) = delete;
    FakePrinter &operator=(const FakePrinter &) = delete;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }

    // Sent, after the delay, each time a connection has sent the model query; empty = no answer.
    void setModelReply(QByteArray reply, std::chrono::milliseconds delay = {});
    // The reply of a printer reporting this model name: "_" + name + NUL.
    static QByteArray modelReplyFor(const QByteArray &model);
    void setMode(Mode mode); // Refuse stops listening; Accept listens again on the same port
    // Like a raw-9100 printer: one connection at a time, the next taken `turnaround` after the
    // last one closed (the kernel holds it meanwhile, so its sender sees it connected).
    void setOneAtATime(bool on, std::chrono::milliseconds turnaround = {});

    QList<QByteArray> connections() const; // bytes of each connection, in the order they opened
    QByteArray allBytes() const; // every connection's bytes, concatenated in that order
    int connectionCount() const;
    int closedConnectionCount() const;
    int stalledConnectionCount() const; // connections taken (and never read) in Stall mode
    int modelQueryCount() const;
    void clear(); // forgets what was recorded; open connections keep recording into new entries
    void closeAll(); // the printer ends every open connection (drops the stalled ones)

signals:
    void bytesReceived(int connection);
    void connectionClosed(int connection, const QByteArray &bytes);
    void modelQueried(int connection);

private:
    struct Connection
    {
        int index = 0;
        qsizetype scanned = 0; // bytes already searched for the model query
    };

    void listen();
    void holdPort();
    void releasePort();
    void acceptConnections();
    void onReadyRead(QTcpSocket *socket);
    void onClosed(QTcpSocket *socket);

    QTcpServer *m_server = nullptr;
    // While refusing: a socket bound to the port but not listening, so connections are refused
    // and no other process can take the port meanwhile.
    int m_held = -1;
    quint16 m_port = 0;
    Mode m_mode = Mode::Accept;
    bool m_oneAtATime = false;
    bool m_turning = false; // between a closed connection and the next taken
    std::chrono::milliseconds m_turnaround { 0 };
    QByteArray m_modelReply;
    std::chrono::milliseconds m_replyDelay { 0 };
    std::map<QTcpSocket *, Connection> m_open;
    QList<QByteArray> m_bytes;
    QList<bool> m_closed;
    int m_modelQueries = 0;
    QList<QPointer<QTcpSocket>> m_stalled; // children of the server, aborted with it
};

} // namespace testing_support
