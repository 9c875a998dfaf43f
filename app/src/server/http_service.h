#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>

class HttpClient;

// Reports a server failure to the crash-report service: the error, its context map and its
// fingerprint.
using HttpErrorReporter
    = std::function<void(std::exception_ptr error, QVariantMap context, QStringList fingerprint)>;

namespace http_service {
// The default reporter.
void sentryErrorReporter(std::exception_ptr error, QVariantMap context, QStringList fingerprint);
} // namespace http_service

// Per-call choices of a request.
struct HttpCallOptions
{
    bool newApi = false; // the "new_api_v2" root instead of "api/v3"
    bool ignoreError = false; // failures are not reported
};

// The REST transport over the shared client: made per lookup, each with its own reference to the
// one client. The requests themselves belong to the transport's own module.
class HttpService
{
public:
    HttpService(std::shared_ptr<HttpClient> client, QString apiUrl, HttpErrorReporter reporter);

    const std::shared_ptr<HttpClient> &client() const { return m_client; }
    const QString &apiUrl() const { return m_apiUrl; }

    // GET whose answer is not read.
    QCoro::Task<void> getIgnoringAnswer(QString path, HttpCallOptions options);

private:
    std::shared_ptr<HttpClient> m_client;
    QString m_apiUrl;
    HttpErrorReporter m_reporter;
};
