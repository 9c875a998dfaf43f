#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>

class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

namespace testing_support {

// The back office's push channel at "/cable": JSON text frames of the channel protocol. On connect
// it sends {"type":"welcome"}; it confirms each {"command":"subscribe","identifier":…} with
// {"identifier":…,"type":"confirm_subscription"}; it pings every interval with
// {"type":"ping","message":<unix time>}; broadcast() sends {"identifier":…,"message":…} to the
// sockets subscribed to that identifier. Reached through FakeBackOffice::cable().
class FakePushChannel : public QObject
{
    Q_OBJECT
public:
    struct ClientFrame
    {
        int socket = 0; // serial number of the socket that sent it
        QString text;
    };
    enum class Drop {
        Close, // a WebSocket close frame, then the connection ends
        Abort, // the TCP connection just ends
    };

    explicit FakePushChannel(QObject *parent = nullptr);
    ~FakePushChannel() override;

    void setPingInterval(std::chrono::milliseconds interval); // 0 = no pings; 3 s by default
    void setSendWelcome(bool send); // on by default
    // Sockets whose address lacks this decoded query item are refused with 401.
    void requireQueryItem(const QString &key, const QString &value);

    // Sends the message (a JSON text) to every socket subscribed to the identifier; returns how
    // many sockets it went to. Throws std::invalid_argument when the message is not JSON.
    int broadcast(const QString &identifier, const QByteArray &messageJson);
    void sendToAll(const QString &text); // any text frame, JSON or not
    void sendBinaryToAll(const QByteArray &bytes);
    void sendDisconnect(
        const QString &reason = QStringLiteral("server_restart"), bool reconnect = true);
    void dropAll(Drop how = Drop::Close);

    int openSocketCount() const;
    int acceptedSocketCount() const; // sockets accepted so far, open or closed
    int rejectedSocketCount() const;
    QStringList socketQueries() const; // the raw query of every upgrade attempt, in order
    QList<ClientFrame> clientFrames() const;
    QStringList clientFrameTexts() const;
    QStringList subscribedIdentifiers() const; // over the open sockets, in subscription order
    void clearRecords();

    // Called by the back office with a socket whose unread request is a WebSocket upgrade.
    void handleUpgrade(QTcpSocket *socket, const QString &query);

signals:
    void socketOpened(int socket);
    void socketClosed(int socket);
    void socketRejected(const QString &query);
    void frameReceived(const testing_support::FakePushChannel::ClientFrame &frame);

private:
    struct Client
    {
        int id = 0;
        QWebSocket *socket = nullptr;
        QStringList subscriptions;
    };

    void adoptSockets();
    void onFrame(QWebSocket *socket, const QString &text);
    void sendPings();
    Client *clientOf(QWebSocket *socket);

    QWebSocketServer *m_server = nullptr;
    QTimer *m_pingTimer = nullptr;
    bool m_sendWelcome = true;
    QList<QPair<QString, QString>> m_requiredQuery;
    QList<Client> m_clients;
    QStringList m_queries;
    QList<ClientFrame> m_frames;
    int m_accepted = 0;
    int m_rejected = 0;
};

} // namespace testing_support
