/*
 * Hands out the request bytes front to back, with m_offset marking what has been read and never
 * moving back.
 */
#include "server/http_send_once_body.h"

#include <cstring>

HttpSendOnceBody::HttpSendOnceBody(QByteArray data, QObject *parent)
    : QIODevice(parent)
    , m_data(std::move(data))
{
    open(QIODevice::ReadOnly);
}

qint64 HttpSendOnceBody::bytesAvailable() const
{
    return m_data.size() - m_offset + QIODevice::bytesAvailable();
}

qint64 HttpSendOnceBody::readData(char *data, qint64 maxSize)
{
    const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_offset);
    if (n <= 0) {
        // -1 tells QIODevice that the data has ended; 0 answers a read of no bytes while some
        // remain.
        return m_offset >= m_data.size() ? -1 : 0;
    }
    std::memcpy(data, m_data.constData() + m_offset, size_t(n));
    m_offset += n;
    return n;
}
