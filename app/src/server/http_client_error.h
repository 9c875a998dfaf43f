#pragma once

#include "server/call_outcome.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// A failure of the HTTP client itself, before the transport maps it: no connection, a time-out, an
// aborted connection, an answer with a failure status, a cancelled request. The HTTP client
// raises it; HttpService maps it to the AppHttpException kinds (see http_failure_mapping.h), and
// code that uses the client directly may let it reach humanizeError.
class HttpClientError : public std::exception
{
public:
    enum class Kind {
        connectionError, // no connection could be made (refused, host not found, TLS)
        connectTimeout,
        sendTimeout,
        receiveTimeout,
        connectionAborted, // the connection broke off mid-exchange
        badResponse, // an answer arrived with a failure status
        cancelled,
        other,
    };

    HttpClientError(Kind kind, QString message, std::optional<int> statusCode = std::nullopt,
        QString statusMessage = {}, std::optional<QByteArray> responseBody = std::nullopt);

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }
    const QString &statusMessage() const { return m_statusMessage; }
    // The answer's body as received, when the failure carries an answer.
    const std::optional<QByteArray> &responseBody() const { return m_responseBody; }

    // No connection or one of the three time-outs.
    bool isConnectionFailure() const;
    // The connection was aborted (by kind, or by the socket's own words in the message).
    bool isAborted() const;
    // No connection because the TLS handshake failed (an untrusted or broken certificate, no
    // common protocol); the kind is connectionError.
    bool isTlsHandshakeFailure() const { return m_tlsHandshake; }
    static HttpClientError tlsHandshakeFailure(QString message);
    // What the call did on the server: refused for an answer of 400 to 499 other than 408 (the
    // request timed out on its way) and 409 (a request with the same key is still being handled);
    // unknown for anything else (no answer, a broken connection, a time-out, a 5xx).
    CallOutcome outcome() const;

    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_message;
    std::optional<int> m_statusCode;
    QString m_statusMessage;
    std::optional<QByteArray> m_responseBody;
    bool m_tlsHandshake = false;
    QByteArray m_what;
};
