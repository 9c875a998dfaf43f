#include "server/http_reply_watch.h"

#include <QNetworkReply>

#include <algorithm>
#include <utility>

namespace {

// How far the network thread may read ahead of the body taken here: without a bound it reads
// an answer as fast as it arrives, and an oversized one sits in its buffers as well as in the
// body before the limit is seen.
constexpr qint64 kReadAheadBytes = 1024 * 1024;
// Room left past a large body's end for the parser (see takeBody).
constexpr qint64 kRoomReserved = 4096;

} // namespace

HttpReplyWatch::HttpReplyWatch(QNetworkReply *reply, const HttpClientOptions &options,
    qint64 bodySize, HttpCancelToken *cancel)
    : m_reply(reply)
    , m_options(options)
    , m_bodySize(bodySize)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpReplyWatch::onTimeout);
    reply->setReadBufferSize(std::min(kReadAheadBytes, m_options.maxAnswerBytes + 1));
    // Bytes of the body leaving mean the connection is up; each chunk restarts the send limit,
    // and the last one starts the wait for the answer. (Qt announces requestSent as soon as the
    // head is out, so the body's own size tells when sending ends.)
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent <= 0 || m_phase == Phase::receiving || m_phase == Phase::done) {
            return;
        }
        m_uploaded = sent;
        enter(sent >= m_bodySize ? Phase::receiving : Phase::sending);
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        if (m_uploaded >= m_bodySize) {
            enter(Phase::receiving);
        } else if (m_phase == Phase::connecting) {
            enter(Phase::sending);
        }
    });
    // An answer ends the sending; each chunk of it restarts the receive limit. Qt also announces
    // changed metadata while the body is still going out: only an answer's head (a status)
    // counts.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            enter(Phase::receiving);
            checkAnnouncedLength();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &HttpReplyWatch::readArrived);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > 0) {
            enter(Phase::receiving);
        }
    });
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

void HttpReplyWatch::checkAnnouncedLength()
{
    bool known = false;
    const qint64 announced
        = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > m_options.maxAnswerBytes) {
        refuseTooLarge();
    }
}

void HttpReplyWatch::readArrived()
{
    while (m_reply && !m_tooLarge) {
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0) {
            return;
        }
        const qint64 held = m_body.size();
        if (held + available > m_options.maxAnswerBytes) {
            refuseTooLarge();
            return;
        }
        if (held + available > kReadAheadBytes
            && m_body.capacity() < m_options.maxAnswerBytes + kRoomReserved) {
            // A large answer: room for the largest one once, so that growing never holds an old
            // and a new copy of the body at the same time (untouched room costs no memory).
            m_body.reserve(m_options.maxAnswerBytes + kRoomReserved);
        }
        // Straight into the body: the bytes are never held a second time on their way.
        m_body.resize(held + available);
        const qint64 got = m_reply->read(m_body.data() + held, available);
        m_body.resize(held + std::max<qint64>(got, 0));
        if (got <= 0) {
            return;
        }
    }
}

void HttpReplyWatch::refuseTooLarge()
{
    if (m_tooLarge) {
        return;
    }
    m_tooLarge = true;
    m_body = QByteArray();
    abort();
}

QByteArray HttpReplyWatch::takeBody(qsizetype roomPastEnd)
{
    readArrived();
    if (m_tooLarge) {
        return {};
    }
    if (m_body.capacity() - m_body.size() >= roomPastEnd) {
        return std::exchange(m_body, QByteArray());
    }
    QByteArray body;
    body.reserve(m_body.size() + roomPastEnd);
    body.append(m_body);
    m_body = QByteArray();
    return body;
}
