#include "server/http_client.h"

#include "server/http_client_error.h"
#include "server/http_reply_watch.h"
#include "server/http_send_once_body.h"
#include "server/json/parsed_json.h"

#include <QCoroNetworkReply>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

static_assert(HttpClientOptions {}.maxAnswerBytes == ParsedJson::kMaxBytes,
    "answers are capped at the document limit");

namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray headerIn(const HttpHeaderList &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return {};
}

bool hasHeaderIn(const HttpHeaderList &headers, const QByteArray &name)
{
    return std::any_of(headers.begin(), headers.end(),
        [&](const auto &pair) { return sameName(pair.first, name); });
}

QString badStatusMessage(int status)
{
    // The words "status code of <n>" are what the crash-report filter recognises a refused
    // session by.
    return QStringLiteral("The request failed with status code of %1").arg(status);
}

// Qt reports failure statuses as errors of its own; those still carry a whole answer. A 400 (and
// a 418) is reported as an invalid operation of the protocol: it is the server's refusal too.
bool carriesWholeAnswer(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    if (error == QNetworkReply::ContentReSendError) {
        return false;
    }
    return code == 0 || (code >= 201 && code <= 299) || (code >= 401 && code <= 499)
        || error == QNetworkReply::ProtocolInvalidOperationError;
}

HttpClientError::Kind kindOfTransportError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError: // closed before the answer; not sent a second time
        return HttpClientError::Kind::connectionAborted;
    case QNetworkReply::TimeoutError:
        return HttpClientError::Kind::receiveTimeout;
    case QNetworkReply::OperationCanceledError:
        return HttpClientError::Kind::cancelled;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return HttpClientError::Kind::connectionError;
    default:
        return HttpClientError::Kind::other;
    }
}

QString timeoutText(HttpClientError::Kind kind, std::chrono::milliseconds limit)
{
    const char *what = kind == HttpClientError::Kind::connectTimeout ? "connect"
        : kind == HttpClientError::Kind::sendTimeout                 ? "send"
                                                                     : "receive";
    return QStringLiteral("The %1 time-out of %2 ms was reached")
        .arg(QLatin1String(what))
        .arg(limit.count());
}

} // namespace

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    removeHeader(name);
    headers.append({ name, value });
}

void HttpRequest::removeHeader(const QByteArray &name)
{
    headers.removeIf([&](const auto &pair) { return sameName(pair.first, name); });
}

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    return hasHeaderIn(headers, name);
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    return headerIn(headers, name);
}

bool HttpResponse::hasHeader(const QByteArray &name) const
{
    return hasHeaderIn(headers, name);
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    return headerIn(headers, name);
}

QCoro::Task<std::optional<HttpResponse>> HttpInterceptor::onRequest(HttpClient &, HttpRequest &)
{
    co_return std::nullopt;
}

void HttpInterceptor::onResponse(HttpClient &, HttpRequest &, HttpResponse &)
{ }

void HttpInterceptor::onError(HttpClient &, HttpRequest &, const HttpClientError &)
{ }

void HttpInterceptor::onEnd(HttpClient &, HttpRequest &)
{ }

HttpClient::HttpClient(HttpClientOptions options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_network(new QNetworkAccessManager(this))
{
    // The three limits are kept per request (HttpReplyWatch); Qt's single transfer time-out
    // would cut a slow but moving answer.
    m_network->setTransferTimeout(0);
    // No response cache: every answer comes from the server.
    m_network->setCache(nullptr);
}

// A request still on its way is ended here, as cancelled, while this client still exists:
// destroying the network manager would delete its reply without a word, and the request's
// caller would wait for ever.
HttpClient::~HttpClient()
{
    abortUnfinished();
}

int HttpClient::abortUnfinished()
{
    int aborted = 0;
    for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>()) {
        if (reply->isRunning()) {
            reply->abort();
            ++aborted;
        }
    }
    return aborted;
}

void HttpClient::appendInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    if (interceptor) {
        m_interceptors.push_back(std::move(interceptor));
    }
}

void HttpClient::addExchangeObserver(ExchangeObserver observer)
{
    if (observer) {
        m_observers.push_back(std::move(observer));
    }
}

QList<QUrl> HttpClient::unfinishedRequests() const
{
    QList<QUrl> urls;
    for (const auto &[serial, url] : m_unfinished) {
        urls.append(url);
    }
    return urls;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    // Noted until this frame ends, however it ends.
    const quint64 serial = m_nextRequest++;
    m_unfinished.emplace(serial, request.url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
    struct Finished
    {
        HttpClient &client;
        quint64 serial;
        ~Finished() { client.m_unfinished.erase(serial); }
    } finished { *this, serial };

    // The chain as it was when the request started: an interceptor appended meanwhile does not
    // see its end without having seen its start.
    const std::vector<std::shared_ptr<HttpInterceptor>> chain = m_interceptors;
    std::size_t entered = 0;
    const auto endAll = [&] {
        for (std::size_t i = 0; i < entered; ++i) {
            try {
                chain[i]->onEnd(*this, request);
            } catch (...) {
                // An end hook only releases what its request hook took; it has nothing to fail.
            }
        }
    };

    std::optional<HttpResponse> local;
    std::exception_ptr failure;
    try {
        while (entered < chain.size() && !local) {
            HttpInterceptor &interceptor = *chain[entered];
            ++entered;
            local = co_await interceptor.onRequest(*this, request);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        endAll();
        std::rethrow_exception(failure);
    }
    if (local) {
        endAll();
        if (!local->isSuccess()) {
            throw HttpClientError(HttpClientError::Kind::badResponse,
                badStatusMessage(local->statusCode), local->statusCode, local->statusMessage,
                local->body);
        }
        co_return std::move(*local);
    }

    std::optional<HttpClientError> clientFailure;
    HttpResponse response;
    try {
        response = co_await transmit(request);
    } catch (const HttpClientError &error) {
        clientFailure = error;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (clientFailure) {
            for (const auto &interceptor : chain) {
                interceptor->onError(*this, request, *clientFailure);
            }
        } else if (!failure) {
            for (const auto &interceptor : chain) {
                interceptor->onResponse(*this, request, response);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    endAll();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (clientFailure) {
        throw *clientFailure;
    }
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::transmit(const HttpRequest &request)
{
    HttpExchangeSummary summary { request.method, request.url, std::nullopt, {} };
    const auto tell = [this, &summary] {
        for (const auto &observer : m_observers) {
            try {
                observer(summary);
            } catch (...) {
                // Observers record; they never decide the request's fate.
            }
        }
    };
    const auto fail = [&](HttpClientError error) {
        summary.failure = error.message();
        summary.statusCode = error.statusCode();
        tell();
        return error;
    };

    if (request.cancelToken && request.cancelToken->isCancelled()) {
        throw fail(HttpClientError(
            HttpClientError::Kind::cancelled, QStringLiteral("The request was cancelled")));
    }
    if (!request.url.isValid()) {
        throw fail(HttpClientError(HttpClientError::Kind::other,
            QStringLiteral("The address is not valid: ") + request.url.errorString()));
    }

    QNetworkRequest out(request.url);
    for (const auto &[name, value] : request.headers) {
        // Qt drops a header whose value is a null array; an empty value must still go out.
        out.setRawHeader(name, value.isNull() ? QByteArray("", 0) : value);
    }
    if (request.noCache) {
        out.setAttribute(
            QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        out.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }
    if (m_options.keepAliveIdle.count() > 0) {
        const auto seconds
            = std::chrono::duration_cast<std::chrono::seconds>(m_options.keepAliveIdle).count();
        out.setAttribute(
            QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, int(seconds));
    }

    // Reads may go out again when a kept-alive connection closed under them; everything else is
    // sent with a body that cannot be rewound, so it goes out at most once (see HttpSendOnceBody).
    const bool mayResend = request.method == "GET" || request.method == "HEAD";
    QNetworkReply *reply = nullptr;
    if (mayResend && !request.body) {
        reply = m_network->sendCustomRequest(out, request.method);
    } else {
        auto *body = new HttpSendOnceBody(request.body.value_or(QByteArray()));
        out.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        out.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        reply = m_network->sendCustomRequest(out, request.method, body);
        body->setParent(reply);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(
        reply, [](QNetworkReply *r) { r->deleteLater(); });
    HttpReplyWatch watch(
        reply, m_options, request.body ? request.body->size() : 0, request.cancelToken.get());

    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));

    if (watch.timedOut()) {
        const HttpClientError::Kind kind = *watch.timedOut();
        const auto limit = kind == HttpClientError::Kind::connectTimeout ? m_options.connectTimeout
            : kind == HttpClientError::Kind::sendTimeout                 ? m_options.sendTimeout
                                                                         : m_options.receiveTimeout;
        throw fail(HttpClientError(kind, timeoutText(kind, limit)));
    }
    const auto tooLarge = [&] {
        return fail(HttpClientError(HttpClientError::Kind::other,
            QStringLiteral("The answer is larger than the limit of %1 bytes and was not read")
                .arg(m_options.maxAnswerBytes)));
    };
    if (watch.tooLarge()) {
        throw tooLarge();
    }
    if (watch.cancelled()) {
        throw fail(HttpClientError(
            HttpClientError::Kind::cancelled, QStringLiteral("The request was cancelled")));
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!carriesWholeAnswer(error) || !status.isValid()) {
        const HttpClientError::Kind kind = kindOfTransportError(error);
        QString text = reply->errorString();
        if (kind == HttpClientError::Kind::connectionAborted) {
            text = QStringLiteral("Connection aborted: ") + text;
        }
        if (error == QNetworkReply::SslHandshakeFailedError) {
            throw fail(HttpClientError::tlsHandshakeFailure(text));
        }
        throw fail(HttpClientError(kind, text));
    }

    HttpResponse response;
    response.statusCode = status.toInt();
    response.statusMessage
        = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    response.headers = reply->rawHeaderPairs();
    // Room is left past the end so that a document (a page of orders can be megabytes) is
    // parsed where it lies instead of being copied for the parser first.
    response.body = watch.takeBody(ParsedJson::kRoomPastEnd);
    if (watch.tooLarge()) {
        throw tooLarge();
    }
    summary.statusCode = response.statusCode;
    tell();
    if (!response.isSuccess()) {
        throw HttpClientError(HttpClientError::Kind::badResponse,
            badStatusMessage(response.statusCode), response.statusCode, response.statusMessage,
            response.body);
    }
    co_return response;
}
