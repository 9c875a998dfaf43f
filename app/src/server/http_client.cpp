#include "server/http_client.h"

#include <QNetworkAccessManager>

HttpClient::HttpClient(HttpClientOptions options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_network(new QNetworkAccessManager(this))
{
    m_network->setTransferTimeout(static_cast<int>(m_options.receiveTimeout.count()));
}

HttpClient::~HttpClient() = default;

void HttpClient::appendInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    if (interceptor) {
        m_interceptors.push_back(std::move(interceptor));
    }
}
