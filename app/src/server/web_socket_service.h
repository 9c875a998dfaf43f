#pragma once

#include <QString>

#include <functional>

// The push-channel client.
class WebSocketService
{
public:
    using ApiKeyGetter = std::function<QString()>;

    WebSocketService(QString url, ApiKeyGetter apiKey)
        : m_url(std::move(url))
        , m_apiKey(std::move(apiKey))
    { }

    const QString &url() const { return m_url; }

private:
    QString m_url;
    ApiKeyGetter m_apiKey;
};
