#pragma once

#include "server/api_path.h"
#include "server/json/json_value.h"
#include "server/json/parsed_json.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;
class ServerDocument;

// Reports a server failure to the crash-report service: the error, the "api_response" context
// and the grouping fingerprint.
using HttpErrorReporter
    = std::function<void(std::exception_ptr error, QVariantMap context, QStringList fingerprint)>;

namespace http_service {
// The default reporter: an exception event whose scope carries the fingerprint and the context
// "api_response". Not awaited; a failing report changes nothing for the call.
void sentryErrorReporter(std::exception_ptr error, QVariantMap context, QStringList fingerprint);

// The back office's answer for a switched-off store: a map whose "success" and "store_enabled"
// are both the JSON value false.
bool isStoreDisabledEnvelope(JsonValue body);
} // namespace http_service

// Per-call choices of a request; every call takes them, `{}` for the usual call
// (named first, then `get(path, options)`: no aggregate is built inside a co_await operand).
struct HttpCallOptions
{
    bool newApi = false; // the "new_api_v2" root instead of "api/v3"
    bool ignoreError = false; // leftover failures become IgnoredError
    // Sent as "Idempotency-Key" when not empty: the same for every try of one money call, so a
    // server that honours it books a retried call once (one that ignores it loses nothing).
    QString idempotencyKey {};
};

// A decoded answer body: JSON (a map or a list) when it parses, else its text.
class ApiAnswer
{
public:
    // `path`: the API path asked, without its query (kept for reports).
    ApiAnswer(int statusCode, QByteArray body, QString path = {});
    ApiAnswer(ApiAnswer &&) noexcept = default;
    ApiAnswer &operator=(ApiAnswer &&) noexcept = default;

    int statusCode() const { return m_statusCode; }
    const QByteArray &body() const { return m_body; }
    const QString &path() const { return m_path; }
    bool isJson() const { return m_json.has_value(); }
    // The parsed body; a missing value when the body is not JSON.
    JsonValue json() const { return m_json ? m_json->root() : JsonValue(); }
    QString text() const { return QString::fromUtf8(m_body); }
    // The body as a server document (data, included); throws the JSON layer's failures when it
    // is not one.
    ServerDocument document() &&;

private:
    int m_statusCode;
    QByteArray m_body;
    std::optional<ParsedJson> m_json;
    QString m_path;
};

// The REST transport over the shared client: made per lookup, each with its own reference to the
// one client. Every call is sent once; its failures reach the caller only as the AppHttpException
// kinds, IgnoredError or NonIgnoredError. Paths are relative to the API root and may carry a
// query; ApiPath has encoded the ids and search terms in them.
class HttpService
{
public:
    using Json = nlohmann::ordered_json;

    HttpService(std::shared_ptr<HttpClient> client, QString apiUrl, HttpErrorReporter reporter);

    const std::shared_ptr<HttpClient> &client() const { return m_client; }
    const QString &apiUrl() const { return m_apiUrl; }

    QCoro::Task<ApiAnswer> get(ApiPath path, HttpCallOptions options = {});
    QCoro::Task<ApiAnswer> post(ApiPath path, Json body, HttpCallOptions options = {});
    QCoro::Task<ApiAnswer> put(ApiPath path, Json body, HttpCallOptions options = {});
    QCoro::Task<ApiAnswer> patch(ApiPath path, Json body, HttpCallOptions options = {});
    // DELETE ("delete" is a keyword).
    QCoro::Task<ApiAnswer> del(ApiPath path, HttpCallOptions options = {});
    QCoro::Task<ApiAnswer> del(ApiPath path, Json body, HttpCallOptions options = {});

    // GET whose answer is not read.
    QCoro::Task<void> getIgnoringAnswer(ApiPath path, HttpCallOptions options = {});

    // Sends one call: the address is the API root, "new_api_v2" or "api/v3", "/" and the path.
    // A success-false answer raises ApiException (reported unless it is the store-disabled
    // answer); failures are mapped (and server failures reported).
    QCoro::Task<ApiAnswer> runApi(
        ApiPath path, QByteArray method, std::optional<QByteArray> body, HttpCallOptions options);

private:
    std::exception_ptr mapFailure(
        std::exception_ptr failure, const QString &path, bool ignoreError) const;
    void reportSuccessFalse(const QString &path, const ApiAnswer &answer,
        const std::optional<QString> &serverText) const;

    std::shared_ptr<HttpClient> m_client;
    QString m_apiUrl;
    HttpErrorReporter m_reporter;
};
