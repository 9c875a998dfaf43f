#include "server/http_service.h"

#include <stdexcept>

namespace http_service {
void sentryErrorReporter(std::exception_ptr, QVariantMap, QStringList)
{ }
} // namespace http_service

HttpService::HttpService(
    std::shared_ptr<HttpClient> client, QString apiUrl, HttpErrorReporter reporter)
    : m_client(std::move(client))
    , m_apiUrl(std::move(apiUrl))
    , m_reporter(std::move(reporter))
{ }

QCoro::Task<void> HttpService::getIgnoringAnswer(QString path, HttpCallOptions options)
{
    Q_UNUSED(path);
    Q_UNUSED(options);
    throw std::runtime_error("The HTTP transport cannot send requests yet.");
    co_return;
}
