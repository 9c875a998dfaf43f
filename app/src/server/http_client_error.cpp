/*
 * Fills in the failure value that the HTTP client raises and sorts it for its callers. The
 * constructor builds the what() text once, with the status in front when there is one. The query
 * methods work only from the stored kind, message and status, so asking them changes nothing.
 */
#include "server/http_client_error.h"

HttpClientError::HttpClientError(Kind kind, QString message, std::optional<int> statusCode,
    QString statusMessage, std::optional<QByteArray> responseBody)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_statusCode(statusCode)
    , m_statusMessage(std::move(statusMessage))
    , m_responseBody(std::move(responseBody))
{
    // Never the body: it may hold what staff typed (PINs) or the server's secrets.
    m_what = (m_statusCode
            ? QStringLiteral("HTTP %1 %2: %3").arg(*m_statusCode).arg(m_statusMessage, m_message)
            : m_message)
                 .toUtf8();
}

bool HttpClientError::isConnectionFailure() const
{
    return m_kind == Kind::connectionError || m_kind == Kind::connectTimeout
        || m_kind == Kind::sendTimeout || m_kind == Kind::receiveTimeout;
}

bool HttpClientError::isAborted() const
{
    // An abort can arrive under another kind, so the message is searched too; the match is
    // case-sensitive.
    return m_kind == Kind::connectionAborted
        || m_message.contains(QLatin1String("Software caused connection abort"))
        || m_message.contains(QLatin1String("Connection abort"));
}

HttpClientError HttpClientError::tlsHandshakeFailure(QString message)
{
    HttpClientError error(Kind::connectionError, std::move(message));
    error.m_tlsHandshake = true;
    return error;
}

CallOutcome HttpClientError::outcome() const
{
    // Only a 4xx can show that the server turned the call down: 404 gives refused, while 503 or no
    // status gives unknown.
    if (!m_statusCode || *m_statusCode < 400 || *m_statusCode >= 500) {
        return CallOutcome::unknown;
    }
    return *m_statusCode == 408 || *m_statusCode == 409 ? CallOutcome::unknown
                                                        : CallOutcome::refused;
}
