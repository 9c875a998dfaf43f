#include "server/app_http_exception.h"

AppHttpException::AppHttpException(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8())
{ }

ApiException::ApiException(QString message, std::optional<HttpClientError> transportError)
    : AppHttpException(std::move(message))
    , m_transportError(std::move(transportError))
{ }

UnauthorizedException::UnauthorizedException(QString message, bool fromServer)
    : AppHttpException(std::move(message))
    , m_fromServer(fromServer)
{ }

ForbiddenException::ForbiddenException(QString message)
    : AppHttpException(std::move(message))
{ }

NotFoundException::NotFoundException(QString message)
    : AppHttpException(std::move(message))
{ }

ValidationException::ValidationException(QString message)
    : AppHttpException(std::move(message))
{ }

ServerException::ServerException(QString message)
    : AppHttpException(std::move(message))
{ }

NetworkException::NetworkException(QString message, std::optional<HttpClientError> transportError)
    : AppHttpException(std::move(message))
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
    return staff_texts::generic.data();
}

bool callRefused(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return false;
    } catch (const ServerException &) {
        return false;
    } catch (const ApiException &e) {
        const std::optional<int> status
            = e.transportError() ? e.transportError()->statusCode() : std::nullopt;
        return !e.transportError() || (status && *status < 500);
    } catch (const AppHttpException &) {
        return true;
    } catch (...) {
        return false;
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
