#pragma once

#include "server/call_outcome.h"
#include "server/http_client_error.h"
#include "server/staff_texts.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// The failures staff can be shown as they are: `message` is a sentence meant for them.
class AppHttpException : public std::exception
{
public:
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }
    // What the call did on the server (never done: this is a failure).
    CallOutcome outcome() const { return m_outcome; }

protected:
    // A failure raised here, before or without a call, changed nothing on the server.
    explicit AppHttpException(QString message, CallOutcome outcome = CallOutcome::refused);

private:
    QString m_message;
    QByteArray m_what;
    CallOutcome m_outcome;
};

// An answer with "success" false (refused), or a failure status of 400 or above without a class
// of its own (its outcome is the client failure's: a 409 or a 5xx may have been done).
class ApiException : public AppHttpException
{
public:
    explicit ApiException(
        QString message, std::optional<HttpClientError> transportError = std::nullopt);
    // The client failure behind it; none for a success-false answer.
    const std::optional<HttpClientError> &transportError() const { return m_transportError; }

private:
    std::optional<HttpClientError> m_transportError;
};

// A list the server sent that could not be read whole: the reading of its related resources ran
// out (see Included::countRelatedRead) and the records after that point were left out.
class IncompleteListException : public AppHttpException
{
public:
    explicit IncompleteListException(QString message)
        : AppHttpException(std::move(message), CallOutcome::refused)
    { }
};

// 401.
class UnauthorizedException : public AppHttpException
{
public:
    UnauthorizedException(QString message, bool fromServer);
    // The message is the server's own text (not the fixed one).
    bool fromServer() const { return m_fromServer; }

private:
    bool m_fromServer;
};

// 403.
class ForbiddenException : public AppHttpException
{
public:
    explicit ForbiddenException(QString message = staff_texts::forbidden);
};

// 404.
class NotFoundException : public AppHttpException
{
public:
    explicit NotFoundException(QString message = staff_texts::notFound);
};

// 422.
class ValidationException : public AppHttpException
{
public:
    explicit ValidationException(QString message = staff_texts::validation);
};

// 500: the server may have acted before it failed.
class ServerException : public AppHttpException
{
public:
    explicit ServerException(QString message = staff_texts::server);
};

// No connection, a time-out, an interrupted connection: the call may have reached the server.
class NetworkException : public AppHttpException
{
public:
    explicit NetworkException(QString message = staff_texts::connection,
        std::optional<HttpClientError> transportError = std::nullopt);
    // The client failure behind it, when it came from the HTTP client (a TLS handshake failure
    // is told apart only there).
    const std::optional<HttpClientError> &transportError() const { return m_transportError; }

private:
    std::optional<HttpClientError> m_transportError;
};

// Any other failure of a call made with ignoreError set: the error sink skips it and staff see
// nothing.
class IgnoredError : public std::exception
{
public:
    explicit IgnoredError(std::exception_ptr error);
    std::exception_ptr error() const { return m_error; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    std::exception_ptr m_error;
    QByteArray m_what;
};

// Any other failure of a normal call.
class NonIgnoredError : public std::exception
{
public:
    explicit NonIgnoredError(std::exception_ptr error);
    std::exception_ptr error() const { return m_error; }
    const char *what() const noexcept override;

private:
    std::exception_ptr m_error;
};

// What a call that ended with `error` did on the server: done without a failure; the outcome the
// transport gave the failure (see CallOutcome and HttpClientError::outcome); unknown for any other
// failure (an answer that could not be read, a failure outside the transport).
CallOutcome callOutcome(const std::exception_ptr &error);

// The text of what() of any failure held in an exception_ptr ("" for none, a placeholder for
// failures that are not std::exception).
QString describeError(std::exception_ptr error);
