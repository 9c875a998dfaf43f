#pragma once

#include "server/http_client.h"
#include "server/http_client_error.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class QNetworkReply;

// Keeps the connect, send and receive limits of one reply with a timer, its size limit, and its
// cancellation. When a limit passes or the request is cancelled, the reply is aborted and the
// watch says why.
//
// The answer is read as it arrives, so that no more than the size limit is ever held: an answer
// announcing a larger Content-Length is refused at once, and one that grows past the limit is
// aborted there.
class HttpReplyWatch : public QObject
{
    Q_OBJECT
public:
    HttpReplyWatch(QNetworkReply *reply, const HttpClientOptions &options, qint64 bodySize,
        HttpCancelToken *cancel);

    std::optional<HttpClientError::Kind> timedOut() const { return m_timedOut; }
    bool cancelled() const { return m_cancelled; }
    // The answer was larger than the limit (announced or received); its body was dropped.
    bool tooLarge() const { return m_tooLarge; }
    // The body read so far and whatever the finished reply still holds, with `roomPastEnd`
    // bytes reserved past its end (for a parser that reads past the last byte).
    QByteArray takeBody(qsizetype roomPastEnd);

private:
    enum class Phase { connecting, sending, receiving, done };

    void enter(Phase phase);
    void onTimeout();
    void abort();
    void checkAnnouncedLength();
    void readArrived();
    void refuseTooLarge();

    QPointer<QNetworkReply> m_reply;
    HttpClientOptions m_options;
    qint64 m_bodySize = 0;
    qint64 m_uploaded = 0;
    QByteArray m_body;
    QTimer m_timer;
    Phase m_phase = Phase::connecting;
    std::optional<HttpClientError::Kind> m_timedOut;
    bool m_cancelled = false;
    bool m_tooLarge = false;
};
