/*
 * Translates between HTTP/1.1 bytes and the fake's request and response types, holding no state
 * and touching no socket. parseHead() keeps headers in arrival order with their names as sent,
 * which is why findHeader() ignores case. serialise() works the other way and decides the framing
 * from the status, the method and whether the connection closes.
 */
#include "http_wire.h"

#include <QHash>

namespace testing_support::http_wire {

// The pointer refers into the given list, so it must not outlive or survive a change to it.
const QByteArray *findHeader(const HttpHeaders &headers, QByteArrayView name)
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return &entry.second;
        }
    }
    return nullptr;
}

QByteArray RequestHead::header(QByteArrayView name) const
{
    // Absent and empty headers both give an empty value here; has() tells them apart.
    const QByteArray *value = findHeader(headers, name);
    return value != nullptr ? *value : QByteArray();
}

std::optional<RequestHead> parseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    RequestHead parsed;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // "GET /orders HTTP/1.1" gives three parts; a doubled space gives an empty fourth and is
    // refused.
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || !requestLine[1].startsWith('/')
        || !requestLine[2].startsWith("HTTP/1.")) {
        return std::nullopt;
    }
    parsed.method = requestLine[0];
    parsed.target = requestLine[1];
    parsed.version = requestLine[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Bare line feeds are accepted as well as CR LF.
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // Refuses a missing colon, an empty name, and a space in the name, which includes
        // continuation lines starting with one. Only the first colon splits: "Host: a:80" has the
        // value "a:80".
        if (colon <= 0 || line.left(colon).contains(' ')) {
            return std::nullopt;
        }
        parsed.headers.append(qMakePair(line.left(colon), line.mid(colon + 1).trimmed()));
    }
    return parsed;
}

bool containsToken(const QByteArray &list, QByteArrayView token)
{
    for (const QByteArray &item : list.split(',')) {
        // Whole items are compared, so "keep-alive, Upgrade" holds "upgrade" but not "keep".
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

namespace {

QByteArray reasonPhrase(int status)
{
    static const QHash<int, QByteArray> phrases = {
        { 200, "OK" },
        { 201, "Created" },
        { 202, "Accepted" },
        { 204, "No Content" },
        { 400, "Bad Request" },
        { 401, "Unauthorized" },
        { 403, "Forbidden" },
        { 404, "Not Found" },
        { 409, "Conflict" },
        { 422, "Unprocessable Entity" },
        { 429, "Too Many Requests" },
        { 431, "Request Header Fields Too Large" },
        { 500, "Internal Server Error" },
        { 501, "Not Implemented" },
        { 502, "Bad Gateway" },
        { 503, "Service Unavailable" },
        { 504, "Gateway Timeout" },
    };
    // A status outside the table still gets a phrase: 418 becomes "HTTP/1.1 418 Status".
    return phrases.value(status, "Status");
}

} // namespace

QByteArray serialise(const FakeResponse &response, bool isHead, bool closeAfter)
{
    const int status = response.status;
    const bool bodyless = status == 204 || status == 304 || (status >= 100 && status < 200);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : response.headers) {
        // Framing is ours to set: a wrong length would hang or confuse the client.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0
            || name.compare("Connection", Qt::CaseInsensitive) == 0
            || name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            continue;
        }
        out += name + ": " + value + "\r\n";
    }
    // An answer to HEAD still announces the length of the body it leaves out; bodyless statuses
    // carry no length at all.
    if (!bodyless) {
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    out += closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    if (!bodyless && !isHead) {
        out += response.body;
    }
    return out;
}

} // namespace testing_support::http_wire
