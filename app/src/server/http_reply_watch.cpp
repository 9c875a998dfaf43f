#include "server/http_reply_watch.h"

#include <QNetworkReply>

HttpReplyWatch::HttpReplyWatch(QNetworkReply *reply, const HttpClientOptions &options,
    qint64 bodySize, HttpCancelToken *cancel)
    : m_reply(reply)
    , m_options(options)
    , m_bodySize(bodySize)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpReplyWatch::onTimeout);
    // Bytes of the request leaving mean the connection is up; each chunk restarts the send limit.
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0 && m_phase != Phase::receiving && m_phase != Phase::done) {
            enter(Phase::sending);
        }
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] { enter(Phase::receiving); });
    // Any answer data also proves the request went out; each chunk restarts the receive limit.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { enter(Phase::receiving); });
    connect(reply, &QNetworkReply::downloadProgress, this,
        [this](qint64, qint64) { enter(Phase::receiving); });
    connect(reply, &QNetworkReply::finished, this, [this] { enter(Phase::done); });
    if (cancel) {
        connect(cancel, &HttpCancelToken::cancelled, this, [this] {
            if (m_phase != Phase::done) {
                m_cancelled = true;
                abort();
            }
        });
    }
    enter(Phase::connecting);
}

void HttpReplyWatch::enter(Phase phase)
{
    if (m_phase == Phase::done) {
        return;
    }
    m_phase = phase;
    switch (phase) {
    case Phase::connecting:
        m_timer.start(m_options.connectTimeout);
        break;
    case Phase::sending:
        m_timer.start(m_options.sendTimeout);
        break;
    case Phase::receiving:
        m_timer.start(m_options.receiveTimeout);
        break;
    case Phase::done:
        m_timer.stop();
        break;
    }
}

void HttpReplyWatch::onTimeout()
{
    switch (m_phase) {
    case Phase::connecting:
        m_timedOut = HttpClientError::Kind::connectTimeout;
        break;
    case Phase::sending:
        m_timedOut = HttpClientError::Kind::sendTimeout;
        break;
    case Phase::receiving:
        m_timedOut = HttpClientError::Kind::receiveTimeout;
        break;
    case Phase::done:
        return;
    }
    abort();
}

void HttpReplyWatch::abort()
{
    if (m_reply && m_reply->isRunning()) {
        m_reply->abort();
    }
}
