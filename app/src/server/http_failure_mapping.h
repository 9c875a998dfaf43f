#pragma once

#include "server/http_client_error.h"

#include <QString>

#include <exception>
#include <optional>

// What the transport makes of a failure of the HTTP client (the mapping HttpService applies):
// the exception its caller receives, and whether the failure is a server failure worth a report.
struct ClientFailureMapping
{
    std::exception_ptr error; // one of the AppHttpException kinds, IgnoredError or NonIgnoredError
    bool report = false; // no status, or a status of 500 and above (not connection failures)
    std::optional<QString> serverText; // the answer's own text, when it had one
};

// The tag of transport failures in report fingerprints, beside "success_false_envelope".
inline constexpr const char *transportFailureTag = "transport_failure";
inline constexpr const char *successFalseEnvelopeTag = "success_false_envelope";

// In order: no connection or a time-out gives NetworkException (connection text); an aborted
// connection NetworkException (interrupted text); then by status 401, 403, 404, 422, 500 their
// kinds (the server's text or the fixed one), any other status of 400 or above ApiException
// carrying the failure; anything left IgnoredError when `ignoreError`, else NonIgnoredError.
ClientFailureMapping mapClientFailure(const HttpClientError &failure, bool ignoreError);
