#pragma once

#include "server/http_client.h"
#include "server/http_client_error.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class QNetworkReply;

// Keeps the connect, send and receive limits of one reply with a timer, and its cancellation.
// When a limit passes or the request is cancelled, the reply is aborted and the watch says why.
class HttpReplyWatch : public QObject
{
    Q_OBJECT
public:
    HttpReplyWatch(QNetworkReply *reply, const HttpClientOptions &options, qint64 bodySize,
        HttpCancelToken *cancel);

    std::optional<HttpClientError::Kind> timedOut() const { return m_timedOut; }
    bool cancelled() const { return m_cancelled; }

private:
    enum class Phase { connecting, sending, receiving, done };

    void enter(Phase phase);
    void onTimeout();
    void abort();

    QPointer<QNetworkReply> m_reply;
    HttpClientOptions m_options;
    qint64 m_bodySize = 0;
    qint64 m_uploaded = 0;
    QTimer m_timer;
    Phase m_phase = Phase::connecting;
    std::optional<HttpClientError::Kind> m_timedOut;
    bool m_cancelled = false;
};
