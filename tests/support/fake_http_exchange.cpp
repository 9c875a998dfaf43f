/*
 * Looks up headers and query items in a recorded request, and builds the scripted answers a test
 * hands to the fake. Each factory starts from a default FakeResponse and sets just the fields its
 * action needs. withHeader(), after() and until() change that same object and return a reference
 * to it, so they can be chained behind a factory. No socket is touched here.
 */
#include "fake_http_exchange.h"

#include "http_wire.h"

namespace testing_support {

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    const QByteArray *value = http_wire::findHeader(headers, name);
    return value != nullptr ? *value : QByteArray();
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    return http_wire::findHeader(headers, name) != nullptr;
}

QString RecordedRequest::queryItem(const QString &key) const
{
    // Compared decoded: QUrlQuery keeps delimiters such as "%5B" encoded in its own keys.
    for (const auto &[name, value] : queryItems().queryItems(QUrl::FullyDecoded)) {
        // With a repeated key the first item wins. A "+" in the value stays a plus, as QUrlQuery
        // does not read it as a space.
        if (name == key) {
            return value;
        }
    }
    return {};
}

QUrlQuery RecordedRequest::queryItems() const
{
    return QUrlQuery(query);
}

FakeResponse FakeResponse::json(QByteArray body, int status)
{
    FakeResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    return r;
}

FakeResponse FakeResponse::json(const std::string &body, int status)
{
    return json(QByteArray::fromStdString(body), status);
}

FakeResponse FakeResponse::json(const char *body, int status)
{
    // Reads up to the first NUL; a body with embedded zero bytes needs one of the other overloads.
    return json(QByteArray(body), status);
}

FakeResponse FakeResponse::text(QByteArray body, int status, QByteArray contentType)
{
    FakeResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append(qMakePair(QByteArray("Content-Type"), std::move(contentType)));
    return r;
}

FakeResponse FakeResponse::empty(int status)
{
    FakeResponse r;
    r.status = status;
    return r;
}

FakeResponse FakeResponse::stall()
{
    FakeResponse r;
    r.action = Action::Stall;
    return r;
}

FakeResponse FakeResponse::reset()
{
    FakeResponse r;
    r.action = Action::Reset;
    return r;
}

FakeResponse FakeResponse::cutOff(int status)
{
    // The body must not be empty: half of this one is broken JSON.
    FakeResponse r = json(R"({"data":{"id":"1","type":"order","attributes":{}}})", status);
    r.action = Action::CutOff;
    return r;
}

FakeResponse FakeResponse::stream(qint64 bytes, bool announceLength)
{
    FakeResponse r;
    r.action = Action::Stream;
    r.streamBytes = bytes;
    r.announceLength = announceLength;
    // Shared, so every copy of this response counts into the same number.
    r.streamed = std::make_shared<qint64>(0);
    return r;
}

FakeResponse &FakeResponse::withHeader(QByteArray name, QByteArray value)
{
    headers.append(qMakePair(std::move(name), std::move(value)));
    return *this;
}

FakeResponse &FakeResponse::after(std::chrono::milliseconds wait)
{
    delay = wait;
    return *this;
}

FakeResponse &FakeResponse::until(std::shared_ptr<CompletionSignal> signal)
{
    release = std::move(signal);
    return *this;
}

} // namespace testing_support
