#pragma once

#include "fake_http_exchange.h"

#include <optional>

// The little HTTP/1.1 framing the fake back office speaks.
namespace testing_support::http_wire {

// The value of the first header of that name (case-insensitive), or null when absent.
const QByteArray *findHeader(const HttpHeaders &headers, QByteArrayView name);

struct RequestHead
{
    QByteArray method;
    QByteArray target;
    QByteArray version;
    HttpHeaders headers;

    QByteArray header(QByteArrayView name) const;
    bool has(QByteArrayView name) const { return findHeader(headers, name) != nullptr; }
};

// Parses the head up to, not including, the blank line; null when it is not a valid request head.
std::optional<RequestHead> parseHead(const QByteArray &head);

// Whether a comma-separated header value ("keep-alive, Upgrade") holds the token.
bool containsToken(const QByteArray &list, QByteArrayView token);

// The whole answer; the framing headers (length, connection) are always our own.
QByteArray serialise(const FakeResponse &response, bool isHead, bool closeAfter);

} // namespace testing_support::http_wire
