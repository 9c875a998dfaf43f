/*
 * Builds the exceptions a server call can end with and reads them back. Each constructor fixes the
 * call's outcome as it is raised, so callOutcome() can later recover it from a bare exception_ptr,
 * looking through the two wrapper types. describeError() does the same for the text.
 */
#include "server/app_http_exception.h"

// m_what is made from m_message, not from the parameter, which is already moved from by then; this
// relies on m_message being declared first. Keeping the bytes as a member lets what() return a
// pointer that lasts as long as the exception.
AppHttpException::AppHttpException(QString message, CallOutcome outcome)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8())
    , m_outcome(outcome)
{ }

// The base class is initialised before the member, so the outcome is read from transportError
// before it is moved away.
ApiException::ApiException(QString message, std::optional<HttpClientError> transportError)
    : AppHttpException(
        std::move(message), transportError ? transportError->outcome() : CallOutcome::refused)
    , m_transportError(std::move(transportError))
{ }

UnauthorizedException::UnauthorizedException(QString message, bool fromServer)
    : AppHttpException(std::move(message), CallOutcome::refused)
    , m_fromServer(fromServer)
{ }

ForbiddenException::ForbiddenException(QString message)
    : AppHttpException(std::move(message), CallOutcome::refused)
{ }

NotFoundException::NotFoundException(QString message)
    : AppHttpException(std::move(message), CallOutcome::refused)
{ }

ValidationException::ValidationException(QString message)
    : AppHttpException(std::move(message), CallOutcome::refused)
{ }

ServerException::ServerException(QString message)
    : AppHttpException(std::move(message), CallOutcome::unknown)
{ }

NetworkException::NetworkException(QString message, std::optional<HttpClientError> transportError)
    : AppHttpException(std::move(message), CallOutcome::unknown)
    , m_transportError(std::move(transportError))
{ }

IgnoredError::IgnoredError(std::exception_ptr error)
    : m_error(std::move(error))
    , m_what(QStringLiteral("IgnoredError: %1").arg(describeError(m_error)).toUtf8())
{ }

NonIgnoredError::NonIgnoredError(std::exception_ptr error)
    : m_error(std::move(error))
{ }

const char *NonIgnoredError::what() const noexcept
{
    // The wrapped failure's own text is not given here; describeError(error()) yields it.
    return staff_texts::generic.data();
}

CallOutcome callOutcome(const std::exception_ptr &error)
{
    if (!error) {
        return CallOutcome::done;
    }
    try {
        std::rethrow_exception(error);
    } catch (const AppHttpException &e) {
        return e.outcome();
    } catch (const HttpClientError &e) {
        return e.outcome();
    } catch (const IgnoredError &e) {
        // A wrapper has no outcome of its own, so the question goes to the failure inside, through
        // nested wrappers too.
        return callOutcome(e.error());
    } catch (const NonIgnoredError &e) {
        return callOutcome(e.error());
    } catch (...) {
        return CallOutcome::unknown;
    }
}

QString describeError(std::exception_ptr error)
{
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}
