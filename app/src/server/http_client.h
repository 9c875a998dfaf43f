#pragma once

#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

class QNetworkAccessManager;

// Time-outs and connection reuse of the shared HTTP client.
struct HttpClientOptions
{
    std::chrono::milliseconds connectTimeout { 30000 };
    std::chrono::milliseconds receiveTimeout { 60000 };
    std::chrono::milliseconds sendTimeout { 30000 };
    // Kept-alive connections close after this long without use; zero keeps none alive.
    std::chrono::milliseconds keepAliveIdle { 0 };
};

// One hook set on the shared client. The transport calls the hooks of every interceptor in the
// order they were appended.
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;
};

// The one HTTP client of the process, shared by every HttpService. It owns the network access
// manager, the interceptor list and the count of requests in flight.
class HttpClient : public QObject
{
    Q_OBJECT

public:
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

    // Requests counted between the request hook and their end, however they end.
    int inFlightCount() const { return m_inFlight; }
    void requestStarted() { ++m_inFlight; }
    void requestFinished()
    {
        if (m_inFlight > 0) {
            --m_inFlight;
        }
    }

private:
    HttpClientOptions m_options;
    QNetworkAccessManager *m_network;
    std::vector<std::shared_ptr<HttpInterceptor>> m_interceptors;
    int m_inFlight = 0;
};
