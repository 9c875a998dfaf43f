#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <memory>
#include <string>

class CompletionSignal;

namespace testing_support {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as the fake back office received it, exactly as it came off the wire.
struct RecordedRequest
{
    QByteArray method;
    QString path; // the target's path as sent, still percent-encoded, e.g. "/api/v3/orders/a%2Fb"
    QString query; // the target's query as sent, without the "?", "" when there was none
    bool hasQuery = false;
    HttpHeaders headers; // in arrival order, names as sent
    QByteArray body;
    int connection = 0; // serial number of the TCP connection that carried it (keep-alive checks)

    // Case-insensitive lookup; the first header of that name, or an empty array when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The decoded value of one query item, "" when absent.
    QString queryItem(const QString &key) const;
    QUrlQuery queryItems() const;
};

// What the fake answers to one request.
struct FakeResponse
{
    enum class Action {
        Answer, // send status, headers and body (after the delay)
        Stall, // read the request and never answer; the connection stays open
        Reset, // drop the connection with a TCP reset instead of answering (after the delay);
               // Qt's client resends a request whose connection ended before any answer byte,
               // so a one-shot Reset is followed by the route's answer to that resend
        CutOff, // send the head and half the body, then end the connection: the answer is cut
                // short mid-way and the client cannot resend
        Stream, // send a body of `streamBytes` made a small chunk at a time as the client takes
                // it (never held whole, stopped when the client goes away), then close;
                // without `announceLength` the close alone ends the body
    };

    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    std::chrono::milliseconds delay { 0 };
    // When set, the answer waits until the test finishes this signal (then for the delay).
    std::shared_ptr<CompletionSignal> release;
    Action action = Action::Answer;
    qint64 streamBytes = 0;
    bool announceLength = true;
    // Bytes of a streamed body handed to the connection so far, for a test to look at.
    std::shared_ptr<qint64> streamed;

    // A JSON body with "Content-Type: application/json".
    static FakeResponse json(QByteArray body, int status = 200);
    static FakeResponse json(const std::string &body, int status = 200);
    static FakeResponse json(const char *body, int status = 200);
    // Any other body, e.g. an HTML error page from a proxy.
    static FakeResponse text(
        QByteArray body, int status = 200, QByteArray contentType = "text/html; charset=utf-8");
    static FakeResponse empty(int status = 204);
    static FakeResponse stall();
    static FakeResponse reset();
    static FakeResponse cutOff(int status = 200);
    static FakeResponse stream(qint64 bytes, bool announceLength);

    FakeResponse &withHeader(QByteArray name, QByteArray value);
    FakeResponse &after(std::chrono::milliseconds wait);
    // Holds the answer until the test calls finish() on `signal`, so a request stays on the
    // wire exactly as long as the test needs.
    FakeResponse &until(std::shared_ptr<CompletionSignal> signal);
};

} // namespace testing_support
