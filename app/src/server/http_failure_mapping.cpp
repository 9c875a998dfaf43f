/*
 * Turns one client failure into the exception a caller receives, the text the server sent and a
 * flag for reporting. Connection failures and aborts are settled first, with no body read and no
 * report asked for. The rest have their body searched for a message, which takes the place of the
 * fixed staff text, and are then sorted by status.
 */
#include "server/http_failure_mapping.h"

#include "server/app_http_exception.h"
#include "server/http_failure_text.h"
#include "server/json/json_errors.h"
#include "server/json/parsed_json.h"

namespace {

std::optional<QString> serverTextOf(const HttpClientError &failure)
{
    if (!failure.responseBody()) {
        return std::nullopt;
    }
    // A body that cannot be read as JSON must not hide the HTTP failure being mapped, so it only
    // means that there is no server text.
    try {
        const ParsedJson json = ParsedJson::parse(*failure.responseBody());
        return extractApiErrorMessage(json.root());
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

} // namespace

ClientFailureMapping mapClientFailure(const HttpClientError &failure, bool ignoreError)
{
    ClientFailureMapping out;
    if (failure.isConnectionFailure()) {
        out.error = std::make_exception_ptr(NetworkException(staff_texts::connection, failure));
        return out;
    }
    if (failure.isAborted()) {
        out.error = std::make_exception_ptr(NetworkException(staff_texts::interrupted, failure));
        return out;
    }
    out.serverText = serverTextOf(failure);
    const std::optional<int> status = failure.statusCode();
    // Set before the switch so that it holds on each path below: 502 ends as ApiException and is
    // reported, 404 is not.
    out.report = !status || *status >= 500;
    const auto text = [&](QLatin1String fixed) { return out.serverText.value_or(fixed); };
    if (status) {
        switch (*status) {
        case 401:
            // The second argument tells whether the text came from the server or is the fixed one.
            out.error = std::make_exception_ptr(
                UnauthorizedException(text(staff_texts::expired), out.serverText.has_value()));
            return out;
        case 403:
            out.error = std::make_exception_ptr(ForbiddenException(text(staff_texts::forbidden)));
            return out;
        case 404:
            out.error = std::make_exception_ptr(NotFoundException(text(staff_texts::notFound)));
            return out;
        case 422:
            out.error = std::make_exception_ptr(ValidationException(text(staff_texts::validation)));
            return out;
        case 500:
            out.error = std::make_exception_ptr(ServerException(text(staff_texts::server)));
            return out;
        default:
            // A status below 400 leaves the switch and is wrapped below, like a failure without a
            // status.
            if (*status >= 400) {
                out.error
                    = std::make_exception_ptr(ApiException(text(staff_texts::generic), failure));
                return out;
            }
        }
    }
    const std::exception_ptr original = std::make_exception_ptr(failure);
    out.error = ignoreError ? std::make_exception_ptr(IgnoredError(original))
                            : std::make_exception_ptr(NonIgnoredError(original));
    return out;
}
