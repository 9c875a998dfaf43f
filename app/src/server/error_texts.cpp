/*
 * Turns a caught failure into the sentence shown to staff by testing its dynamic type in a fixed
 * order, the first match deciding. Wrapped errors are unwrapped by recursion, and HTTP client
 * failures go on to a choice between connection text, the server's own words and a text per
 * status. The exception_ptr overloads rethrow to reach the same logic, and whatever matches
 * nothing ends as the generic text.
 */
#include "server/error_texts.h"

#include "server/app_http_exception.h"
#include "server/http_client_error.h"
#include "server/http_failure_text.h"
#include "server/json/json_errors.h"
#include "server/json/parsed_json.h"
#include "utils/errors.h"

namespace {

bool isPin(const QString &contextKey)
{
    return contextKey == QLatin1String("pin");
}

std::optional<QString> staffServerText(const HttpClientError &failure)
{
    if (!failure.responseBody()) {
        return std::nullopt;
    }
    try {
        const ParsedJson json = ParsedJson::parse(*failure.responseBody());
        return extractStaffErrorMessage(json.root());
    } catch (const JsonReadError &) {
        // A body that cannot be read as JSON is no failure here: the caller falls back to the
        // status text.
        return std::nullopt;
    }
}

QString clientFailureText(const HttpClientError &failure, const QString &contextKey)
{
    if (failure.isConnectionFailure()) {
        return staff_texts::connection;
    }
    // Server text outranks the status, so a 422 whose body yields a message shows that message,
    // not the validation text.
    if (auto text = staffServerText(failure)) {
        return *text;
    }
    // Without a status the value is 0, which lands in the default branch.
    switch (failure.statusCode().value_or(0)) {
    case 401:
        return isPin(contextKey) ? staff_texts::pin : staff_texts::expired;
    case 403:
        return staff_texts::forbidden;
    case 404:
        return staff_texts::notFound;
    case 422:
        return staff_texts::validation;
    case 500:
        return staff_texts::server;
    default:
        return staff_texts::generic;
    }
}

} // namespace

QString humanizeError(const std::exception &error, const QString &contextKey)
{
    if (dynamic_cast<const IgnoredError *>(&error)) {
        return {};
    }
    if (const auto *unauthorized = dynamic_cast<const UnauthorizedException *>(&error)) {
        if (!unauthorized->fromServer() && isPin(contextKey)) {
            return staff_texts::pin;
        }
        return unauthorized->message();
    }
    if (const auto *presentable = dynamic_cast<const AppHttpException *>(&error)) {
        return presentable->message();
    }
    if (const auto *wrapper = dynamic_cast<const NonIgnoredError *>(&error)) {
        return humanizeError(wrapper->error(), contextKey);
    }
    if (const auto *client = dynamic_cast<const HttpClientError *>(&error)) {
        return clientFailureText(*client, contextKey);
    }
    return staff_texts::generic;
}

QString humanizeError(std::exception_ptr error, const QString &contextKey)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is answered before the try.
    if (!error) {
        return staff_texts::generic;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return humanizeError(e, contextKey);
    } catch (...) {
        return staff_texts::generic;
    }
}

QString posErrorMessage(const std::exception &error)
{
    // Unwrapped here first, because humanizeError would unwrap it too but never look for a
    // StaffSentenceError inside.
    if (const auto *wrapper = dynamic_cast<const NonIgnoredError *>(&error)) {
        return posErrorMessage(wrapper->error());
    }
    if (const auto *own = dynamic_cast<const StaffSentenceError *>(&error)) {
        return own->sentence();
    }
    // No context key is passed, so a 401 without server text reads as expired, not as a wrong PIN.
    return humanizeError(error);
}

QString posErrorMessage(std::exception_ptr error)
{
    if (!error) {
        return staff_texts::generic;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return posErrorMessage(e);
    } catch (...) {
        return staff_texts::generic;
    }
}
