#pragma once

#include "fake_http_exchange.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QUrl>

#include <deque>
#include <map>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

namespace testing_support {

class FakePushChannel;

// An HTTP/1.1 back office on 127.0.0.1 (a free port) for tests that talk to it through real
// sockets. Answers come from a route table (method + path, optionally + exact query); every request
// is recorded. Keep-alive and pipelined requests are served in order on each connection. A
// WebSocket upgrade to "/cable" on the same port is handed to the push channel (cable()).
//
// Paths and queries are matched exactly as they travel on the wire (percent-encoded, no "?").
// Note: Qt's HTTP client sends a request again when its connection closes before any answer byte,
// so a Reset route may see the same request more than once (see FakeResponse::Action).
class FakeBackOffice : public QObject
{
    Q_OBJECT
public:
    explicit FakeBackOffice(
        QObject *parent = nullptr); // throws std::runtime_error if it cannot listen
    // On `preferredPort` when it is free, else on a free port (0: always a free port).
    explicit FakeBackOffice(quint16 preferredPort, QObject *parent = nullptr);
    // The same over HTTPS with the configuration's certificate and key (baseUrl() is "https://").
    explicit FakeBackOffice(const QSslConfiguration &tls, QObject *parent = nullptr);
    ~FakeBackOffice() override;
    FakeBackOffice(const FakeBackOffice &) = delete;
    FakeBackOffice &operator=(const FakeBackOffice &) = delete;

    quint16 port() const;
    QUrl baseUrl() const; // "http://127.0.0.1:<port>/" ("https" with TLS)
    QUrl webSocketUrl() const; // "ws://127.0.0.1:<port>/cable"

    // The answer for every request to method + path (any query), replacing an earlier one.
    void on(const QByteArray &method, const QString &path, FakeResponse response);
    // The answer for method + path with exactly this query; wins over the any-query route.
    void on(
        const QByteArray &method, const QString &path, const QString &query, FakeResponse response);
    // One-shot answers, used in order before the routes; the route answers once they are used up.
    void enqueue(const QByteArray &method, const QString &path, FakeResponse response);
    void enqueue(
        const QByteArray &method, const QString &path, const QString &query, FakeResponse response);
    void clearRoutes(); // routes and one-shot answers

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) const;
    int requestCount() const;
    RecordedRequest lastRequest() const; // throws std::logic_error when nothing arrived
    void clearRequests();
    int openConnectionCount() const; // HTTP connections, not counting upgraded sockets
    // Bytes received on the open HTTP connections and not yet taken off as a request.
    qint64 pendingBytes() const;

    FakePushChannel &cable();
    const FakePushChannel &cable() const;

signals:
    void requestReceived(const testing_support::RecordedRequest &request);

private:
    struct Connection
    {
        int id = 0;
        bool busy = false; // an answer is pending: later requests wait their turn
    };

    void acceptConnections();
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const RecordedRequest &request, bool closeAfter);
    void stream(QTcpSocket *socket, const FakeResponse &response);
    void answerAfterDelay(
        QTcpSocket *socket, const FakeResponse &response, bool isHead, bool closeAfter);
    void finishAnswer(
        QTcpSocket *socket, const FakeResponse &response, bool isHead, bool closeAfter);
    FakeResponse responseFor(const RecordedRequest &request);
    void refuse(QTcpSocket *socket, int status, const QByteArray &message);
    static QString routeKey(const QByteArray &method, const QString &path, const QString *query);

    void listen(quint16 preferredPort = 0);

    QTcpServer *m_server = nullptr;
    bool m_tls = false;
    FakePushChannel *m_cable = nullptr;
    std::map<QTcpSocket *, Connection> m_connections;
    QHash<QString, FakeResponse> m_routes;
    QHash<QString, std::deque<FakeResponse>> m_oneShots;
    QList<RecordedRequest> m_requests;
    int m_nextConnectionId = 1;
};

} // namespace testing_support
