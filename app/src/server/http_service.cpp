/*
 * Sends the REST calls and turns each outcome into an ApiAnswer or an exception. The verb methods
 * all end in runApi, which builds the address, awaits the client and has the body parsed on the
 * reading thread. A failure of the sending goes through mapFailure, while a delivered answer that
 * says "success": false is raised as ApiException. Both ways can report through m_reporter, with
 * the path grouped so that calls differing only in their ids fall together.
 */
#include "server/http_service.h"

#include "server/app_http_exception.h"
#include "server/http_client.h"
#include "server/http_client_error.h"
#include "server/http_failure_mapping.h"
#include "server/http_failure_text.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/reading_thread.h"
#include "server/json/server_document.h"
#include "utils/errors.h"
#include "utils/logging.h"

#include "platform/crash_report.h"

namespace http_service {

void sentryErrorReporter(std::exception_ptr error, QVariantMap context, QStringList fingerprint)
{
    platform::ReportScope scope;
    scope.fingerprint = std::move(fingerprint);
    scope.contexts.insert(QStringLiteral("api_response"), std::move(context));
    utils::reportException(error, platform::ReportLevel::Error, std::move(scope));
}

bool isStoreDisabledEnvelope(JsonValue body)
{
    if (!body.isObject()) {
        return false;
    }
    // Both values must be real JSON bools: a missing "store_enabled", a null or the text "false"
    // leaves this an ordinary failure, which is reported.
    const JsonValue success = body["success"];
    const JsonValue enabled = body["store_enabled"];
    return success.isBool() && !success.toBool() && enabled.isBool() && !enabled.toBool();
}

} // namespace http_service

namespace {

std::optional<ParsedJson> parseIfJson(const QByteArray &body)
{
    // An empty or blank body is a normal answer without JSON, so it is not given to the parser.
    if (body.trimmed().isEmpty()) {
        return std::nullopt;
    }
    try {
        return ParsedJson::parse(body);
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

// The caller's path for a report: never its query, which may carry search terms or codes.
QString pathWithoutQuery(const QString &path)
{
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    return mark < 0 ? path : path.left(mark);
}

QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

// m_json is parsed from m_body, not from the moved parameter, so m_body has to stay declared
// before m_json in the class.
ApiAnswer::ApiAnswer(int statusCode, QByteArray body, QString path)
    : m_statusCode(statusCode)
    , m_body(std::move(body))
    , m_json(parseIfJson(m_body))
    , m_path(std::move(path))
{ }

// Callable only on an answer that is given up, because the parsed JSON is moved out instead of
// copied.
ServerDocument ApiAnswer::document() &&
{
    if (!m_json) {
        // Parsing again gives the JSON layer's own failure for a body that is not JSON.
        ServerDocument document = ServerDocument::parse(m_body);
        document.setSource(m_path);
        return document;
    }
    // After this move the answer's own json() must not be used any more.
    ServerDocument document(std::move(*m_json));
    document.setSource(m_path);
    return document;
}

HttpService::HttpService(
    std::shared_ptr<HttpClient> client, QString apiUrl, HttpErrorReporter reporter)
    : m_client(std::move(client))
    , m_apiUrl(std::move(apiUrl))
    , m_reporter(std::move(reporter))
{ }

QCoro::Task<ApiAnswer> HttpService::get(ApiPath path, HttpCallOptions options)
{
    co_return co_await runApi(std::move(path), "GET", std::nullopt, options);
}

QCoro::Task<ApiAnswer> HttpService::post(ApiPath path, Json body, HttpCallOptions options)
{
    // The body is turned into bytes here, so runApi deals only with raw bytes and does not depend
    // on the Json type.
    co_return co_await runApi(std::move(path), "POST", dumpJson(body), options);
}

QCoro::Task<ApiAnswer> HttpService::put(ApiPath path, Json body, HttpCallOptions options)
{
    co_return co_await runApi(std::move(path), "PUT", dumpJson(body), options);
}

QCoro::Task<ApiAnswer> HttpService::patch(ApiPath path, Json body, HttpCallOptions options)
{
    co_return co_await runApi(std::move(path), "PATCH", dumpJson(body), options);
}

QCoro::Task<ApiAnswer> HttpService::del(ApiPath path, HttpCallOptions options)
{
    co_return co_await runApi(std::move(path), "DELETE", std::nullopt, options);
}

QCoro::Task<ApiAnswer> HttpService::del(ApiPath path, Json body, HttpCallOptions options)
{
    // Unlike the overload above, this one sends a body with the DELETE.
    co_return co_await runApi(std::move(path), "DELETE", dumpJson(body), options);
}

QCoro::Task<void> HttpService::getIgnoringAnswer(ApiPath path, HttpCallOptions options)
{
    // Only the answer is dropped: a transport failure or a success-false answer still throws to
    // the caller.
    co_await get(std::move(path), options);
}

QCoro::Task<ApiAnswer> HttpService::runApi(
    ApiPath apiPath, QByteArray method, std::optional<QByteArray> body, HttpCallOptions options)
{
    // Taken as text once, since the address, the failure mapping and the reports all need it.
    const QString path = apiPath.toString();
    // The failure is only stored in the handler and mapped after it, so that whatever the sending
    // throws takes the same way out.
    std::exception_ptr failure;
    HttpResponse response;
    try {
        HttpRequest request;
        // The method is copied, not moved, because noCache is decided from it further down.
        // Nothing is put between the API root and the version, so m_apiUrl has to end with a
        // slash: path "orders" with newApi gives the root followed by "new_api_v2/orders".
        request.method = method;
        // One text parsed as one address: what ApiPath encoded stays encoded.
        request.url = QUrl(m_apiUrl
            + (options.newApi ? QStringLiteral("new_api_v2") : QStringLiteral("api/v3"))
            + QLatin1Char('/') + path);
        request.setHeader("Content-Type", "application/json");
        // Without a key the header is left out altogether instead of being sent empty.
        if (!options.idempotencyKey.isEmpty()) {
            request.setHeader("Idempotency-Key", options.idempotencyKey.toUtf8());
        }
        request.body = std::move(body);
        request.noCache = method == "GET";
        response = co_await m_client->send(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing below runs after a failed send, so response is read only when the client has filled
    // it.
    if (failure) {
        std::rethrow_exception(mapFailure(failure, path, options.ignoreError));
    }

    // Parsed on the reading thread: a page of orders is megabytes of JSON.
    auto parse = [status = response.statusCode, bytes = std::move(response.body),
                     source = pathWithoutQuery(path)]() mutable {
        return ApiAnswer(status, std::move(bytes), std::move(source));
    };
    // A body that is not JSON does not throw here; the answer comes back with isJson() false and
    // is returned to the caller as it is.
    ApiAnswer answer = co_await reading_thread::run(std::move(parse));
    // This value refers to the JSON held by answer, so answer must not be moved or changed while
    // root is in use.
    const JsonValue root = answer.json();
    if (answer.isJson() && root.isObject() && isSuccessFalse(root)) {
        const std::optional<QString> serverText = extractApiErrorMessage(root);
        // A switched-off store is an expected state, so it is not reported, but the caller still
        // gets the ApiException below.
        if (!http_service::isStoreDisabledEnvelope(root)) {
            reportSuccessFalse(path, answer, serverText);
        }
        // Thrown outside the try block above, so it reaches the caller directly and mapFailure
        // does not report it a second time.
        throw ApiException(serverText.value_or(staff_texts::generic));
    }
    co_return answer;
}

void HttpService::reportSuccessFalse(
    const QString &path, const ApiAnswer &answer, const std::optional<QString> &serverText) const
{
    if (!m_reporter) {
        return;
    }
    // The context holds two forms of the path: for "orders/42?full=1", "url" is "orders/42" and
    // "path" is "orders/:id".
    const QString group = normalisePathForGrouping(path);
    QVariantMap context;
    context.insert(QStringLiteral("url"), pathWithoutQuery(path));
    context.insert(QStringLiteral("path"), group);
    context.insert(QStringLiteral("status_code"), answer.statusCode());
    context.insert(QStringLiteral("response_body"), reportBodyText(answer.json()));
    context.insert(QStringLiteral("api_error_message"), optionalText(serverText));
    context.insert(
        QStringLiteral("location"), QStringLiteral("HttpService._runApi.successFalseEnvelope"));
    // This StateError exists only for the report and is never thrown. Its text uses the grouped
    // path, so that it stays the same for different ids.
    m_reporter(std::make_exception_ptr(
                   StateError(("Unrecognised success:false envelope on " + group).toStdString())),
        std::move(context),
        { QStringLiteral("http_service"), QLatin1String(successFalseEnvelopeTag), group });
}

std::exception_ptr HttpService::mapFailure(
    std::exception_ptr failure, const QString &path, bool ignoreError) const
{
    try {
        // An exception_ptr does not show its type, so it is thrown again here and sorted by the
        // handlers. The function itself returns the result and leaves the throwing to runApi.
        std::rethrow_exception(failure);
    } catch (const AppHttpException &) {
        // Already one of the kinds callers expect, so it passes unchanged and is not reported
        // here.
        return failure;
    } catch (const HttpClientError &error) {
        ClientFailureMapping mapped = mapClientFailure(error, ignoreError);
        // Whether to report does not depend on ignoreError, which only chooses the wrapper for
        // leftover failures. A missing reporter switches off the report, not the mapping.
        if (mapped.report && m_reporter) {
            const QString group = normalisePathForGrouping(path);
            const std::optional<int> status = error.statusCode();
            QVariantMap context;
            context.insert(QStringLiteral("url"), pathWithoutQuery(path));
            context.insert(QStringLiteral("path"), group);
            // A null value, not 0, marks a failure that brought no status.
            context.insert(QStringLiteral("status_code"), status ? QVariant(*status) : QVariant());
            context.insert(QStringLiteral("status_message"),
                error.statusMessage().isEmpty() ? QVariant() : QVariant(error.statusMessage()));
            context.insert(QStringLiteral("response_body"),
                error.responseBody() ? QVariant(reportBodyText(*error.responseBody()))
                                     : QVariant());
            context.insert(QStringLiteral("api_error_message"), optionalText(mapped.serverText));
            context.insert(QStringLiteral("location"), QStringLiteral("HttpService._runApi"));
            // The report carries the client's failure, while the caller gets the mapped one. The
            // status is part of the fingerprint: a 503 on "orders/42" is grouped under
            // "orders/:id" and "503", apart from a 500 on the same path.
            m_reporter(failure, std::move(context),
                { QStringLiteral("http_service"), QLatin1String(transportFailureTag), group,
                    status ? QString::number(*status) : QStringLiteral("none") });
        }
        return mapped.error;
    } catch (...) {
        // Whatever else was thrown while sending is wrapped with the original inside and is not
        // reported here.
        return ignoreError ? std::make_exception_ptr(IgnoredError(failure))
                           : std::make_exception_ptr(NonIgnoredError(failure));
    }
}
