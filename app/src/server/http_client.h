#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class HttpClient;
class HttpClientError;

// Time-outs and connection reuse of the shared HTTP client. Qt has one transfer time-out, so the
// client keeps the three limits with timers of its own:
// - connect: from handing the request over until the connection carries its first bytes;
// - send: while the request (head and body) is being written, restarted by every chunk sent;
// - receive: from the end of the request until the answer ends, restarted by every chunk read.
struct HttpClientOptions
{
    std::chrono::milliseconds connectTimeout { 30000 };
    std::chrono::milliseconds receiveTimeout { 60000 };
    std::chrono::milliseconds sendTimeout { 30000 };
    // Kept-alive connections close after this long without use; zero leaves Qt's own expiry.
    std::chrono::milliseconds keepAliveIdle { 0 };
    // The largest answer body read (the document limit): a larger one fails the request and its
    // connection is closed, never read whole into memory first.
    qint64 maxAnswerBytes = 32 * 1024 * 1024;
};

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// Lets the owner of a request abort it; the request then fails as cancelled.
class HttpCancelToken : public QObject
{
    Q_OBJECT
public:
    void cancel()
    {
        m_cancelled = true;
        emit cancelled();
    }
    bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// One request as the interceptors see and change it.
struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url; // sent exactly as its encoded form: callers percent-encode ids and terms
    HttpHeaderList headers; // in the order they go out; names are matched without case
    std::optional<QByteArray> body;
    // Asks any response cache not to serve the answer (GET requests of the REST services).
    bool noCache = false;
    // Per-request marks that interceptors leave for their own later hooks.
    QVariantMap marks;
    std::shared_ptr<HttpCancelToken> cancelToken;

    // Sets the header, replacing any of the same name (any case).
    void setHeader(const QByteArray &name, const QByteArray &value);
    void removeHeader(const QByteArray &name);
    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const;
};

// One answer: from the server, or written on the terminal by an interceptor.
struct HttpResponse
{
    int statusCode = 0;
    QString statusMessage;
    HttpHeaderList headers;
    QByteArray body;

    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const; // empty when absent
    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
};

// One hook set on the shared client. For every request the client runs the request hooks of the
// interceptors in the order they were appended; an interceptor may answer the request on the
// terminal instead, and then the later request hooks, the network and the response and error
// hooks are skipped. An answer with a success status runs the response hooks in order, any other
// ending the error hooks. `onEnd` runs exactly once for every interceptor whose request hook ran,
// however the request ended (answered, failed, answered on the terminal, cancelled), so counts
// kept by interceptors always come back down.
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;

    // A value answers the request on the terminal.
    virtual QCoro::Task<std::optional<HttpResponse>> onRequest(
        HttpClient &client, HttpRequest &request);
    virtual void onResponse(HttpClient &client, HttpRequest &request, HttpResponse &response);
    virtual void onError(HttpClient &client, HttpRequest &request, const HttpClientError &error);
    virtual void onEnd(HttpClient &client, HttpRequest &request);
};

// What the transport layer did with one request that went on the wire; for observers that wrap
// the transport (the crash-report breadcrumbs). Carries no headers and no bodies.
struct HttpExchangeSummary
{
    QByteArray method;
    QUrl url;
    std::optional<int> statusCode; // none when no answer arrived
    QString failure; // the client's failure text when there was no answer
};

// The one HTTP client of the process, shared by every HttpService. It owns the network access
// manager, the interceptor list and the count of requests in flight. Every request is sent once.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    using ExchangeObserver = std::function<void(const HttpExchangeSummary &)>;

    explicit HttpClient(HttpClientOptions options = {}, QObject *parent = nullptr);
    ~HttpClient() override;

    const HttpClientOptions &options() const { return m_options; }
    void setOptions(const HttpClientOptions &options) { m_options = options; }
    QNetworkAccessManager &network() { return *m_network; }

    void appendInterceptor(std::shared_ptr<HttpInterceptor> interceptor);
    const std::vector<std::shared_ptr<HttpInterceptor>> &interceptors() const
    {
        return m_interceptors;
    }

    // Observers of the transport itself (not interceptors): called once per request that reached
    // the network, after it ended.
    void addExchangeObserver(ExchangeObserver observer);

    // Sends the request through the interceptors and the network. Gives the answer of a success
    // status (200 to 299); throws HttpClientError for everything else, including failure
    // statuses (with the answer's status and body).
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // Requests counted between the request hook and their end, however they end.
    int inFlightCount() const { return m_inFlight; }
    // Every request from the moment send() takes it until it has ended, counted or not (one still
    // waiting at an interceptor, one the hooks leave uncounted): what must be finished before the
    // client may go away with nothing left waiting on it.
    QList<QUrl> unfinishedRequests() const;
    // Ends every request still on its way, as cancelled: its caller sees a cancelled request once
    // the events this posts are delivered. Answers how many it ended.
    int abortUnfinished();
    void requestStarted() { ++m_inFlight; }
    void requestFinished()
    {
        if (m_inFlight > 0) {
            --m_inFlight;
        }
    }

private:
    QCoro::Task<HttpResponse> transmit(const HttpRequest &request);

    HttpClientOptions m_options;
    QNetworkAccessManager *m_network;
    std::vector<std::shared_ptr<HttpInterceptor>> m_interceptors;
    std::vector<ExchangeObserver> m_observers;
    int m_inFlight = 0;
    std::map<quint64, QUrl> m_unfinished;
    quint64 m_nextRequest = 0;
};
