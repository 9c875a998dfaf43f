/*
 * Drives a fake HTTP back office with a real QNetworkAccessManager, and with bare TCP sockets
 * where the exact bytes on the wire matter. A test registers its routes first, then sends
 * requests, then checks both what the client got and what the fake recorded. The fixture's send()
 * waits for its reply before it returns, so requests made through it run strictly one after
 * another. Tests that need several requests open at once call the manager directly and wait for a
 * condition with waitUntil.
 */
#include "await.h"
#include "fake_back_office.h"
#include "fake_push_channel.h"

#include "utils/completion_signal.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

using namespace std::chrono_literals;
using testing_support::FakeBackOffice;
using testing_support::FakeResponse;
using testing_support::waitUntil;

namespace {

// A copy of what the reply held, so that a test can compare values after the reply itself is gone.
// The finished flag stays false when the wait ran out before the reply ended.
struct Answer
{
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

class BackOfficeHttpTest : public ::testing::Test
{
protected:
    // Resolves the path against the fake's base URL, sends the request and waits until the reply
    // ends, at most 8 s. Any method name works, PATCH and DELETE included, as the request goes out
    // as a custom one. Network errors are returned in the Answer and do not fail the test here.
    Answer send(const QByteArray &method, const QString &path, const QByteArray &body = {},
        std::chrono::milliseconds transferTimeout = 5s,
        const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(fake.baseUrl().resolved(QUrl(path)));
        // The default of 5 s is shorter than the 8 s wait below, so a server that never answers
        // ends as a client error on a finished reply. A timeout longer than that wait would leave
        // the Answer unfinished instead.
        request.setTransferTimeout(int(transferTimeout.count()));
        for (const auto &[name, value] : headers) {
            request.setRawHeader(name, value);
        }
        QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
        Answer answer;
        answer.finished = waitUntil([reply] { return reply->isFinished(); }, 8s);
        answer.error = reply->error();
        // Without a status line from the server the attribute is an invalid QVariant, which
        // converts to 0. The stall and reset tests rely on that to tell "no answer" from an error
        // status.
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.contentType = reply->rawHeader("Content-Type");
        // An aborted reply may already be closed, and reading a closed device gives only a warning
        // and no data.
        answer.body = reply->isOpen() ? reply->readAll() : QByteArray();
        reply->deleteLater();
        return answer;
    }

    // Declared before the manager and therefore destroyed after it: the client side goes away
    // while its server still exists.
    FakeBackOffice fake;
    QNetworkAccessManager nam;
};

TEST_F(BackOfficeHttpTest, RecordsRequestsAndServesThemOverOneKeptAliveConnection)
{
    fake.on("GET", "/api/v3/orders",
        FakeResponse::json(R"({"data":[]})").withHeader("x-menu-version", "7"));
    // Registered without a leading slash, unlike the route above, and still expected to match the
    // request's path.
    fake.on("POST", "api/v3/orders/12/confirm", FakeResponse::json(R"({"data":{"id":"12"}})", 201));

    // The encoded query tests both views of it: the record must keep the raw text, while queryItem
    // must find "status[]" for status%5B%5D and "a b" for a%20b.
    const Answer list = send("GET", "api/v3/orders?status%5B%5D=new&q=a%20b", {}, 5s,
        { { "X-API-Key", "key-1" }, { "Platform", "windows" } });
    ASSERT_TRUE(list.finished);
    EXPECT_EQ(list.error, QNetworkReply::NoError);
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.body, R"({"data":[]})");
    EXPECT_TRUE(list.contentType.startsWith("application/json"));

    const Answer confirm = send("POST", "api/v3/orders/12/confirm", R"({"note":"ok"})", 5s,
        { { "Content-Type", "application/json" } });
    EXPECT_EQ(confirm.status, 201);
    EXPECT_EQ(confirm.body, R"({"data":{"id":"12"}})");

    ASSERT_EQ(fake.requestCount(), 2);
    const auto get = fake.requests().at(0);
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.path, "/api/v3/orders");
    EXPECT_EQ(get.query, "status%5B%5D=new&q=a%20b");
    EXPECT_EQ(get.queryItem("q"), "a b");
    EXPECT_EQ(get.queryItem("status[]"), "new");
    EXPECT_EQ(get.header("x-api-key"), "key-1");
    EXPECT_EQ(get.header("PLATFORM"), "windows");
    EXPECT_FALSE(get.hasHeader("X-Terminal-Id"));
    EXPECT_TRUE(get.body.isEmpty());

    const auto post = fake.lastRequest();
    EXPECT_EQ(post.method, "POST");
    EXPECT_FALSE(post.hasQuery);
    EXPECT_EQ(post.body, R"({"note":"ok"})");
    EXPECT_EQ(post.header("content-type"), "application/json");
    // The first reply had ended before the second request was sent, so its connection was idle and
    // free to be used again.
    EXPECT_EQ(post.connection, get.connection)
        << "the client's kept-alive connection was not reused";
    // Lower-case method and no leading slash: the lookup must find the request under this spelling
    // too.
    EXPECT_EQ(fake.requestsTo("post", "api/v3/orders/12/confirm").size(), 1);
}

TEST_F(BackOfficeHttpTest, PicksExactQueryRouteThenAnyQueryRouteThenDefaultNotFound)
{
    fake.on("GET", "/api/v3/menu", FakeResponse::json(R"({"page":"any"})"));
    // The route for one query is added after the general one for the same path, so both must stay
    // registered. page=2 takes the exact route, while page=3 and a request with no query fall back
    // to the general one.
    fake.on("GET", "/api/v3/menu", "page=2", FakeResponse::json(R"({"page":"2"})"));

    EXPECT_EQ(send("GET", "api/v3/menu?page=2").body, R"({"page":"2"})");
    EXPECT_EQ(send("GET", "api/v3/menu?page=3").body, R"({"page":"any"})");
    EXPECT_EQ(send("GET", "api/v3/menu").body, R"({"page":"any"})");

    // The path has routes, but for GET only, so this also shows that the method is part of the
    // match.
    const Answer missing = send("DELETE", "api/v3/menu");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.error, QNetworkReply::ContentNotFoundError);
    const auto body = nlohmann::json::parse(missing.body.toStdString());
    EXPECT_EQ(body["error"], "no route in the fake back office for DELETE /api/v3/menu");
}

TEST_F(BackOfficeHttpTest, OneShotAnswersComeFirstInOrderThenTheRouteAnswers)
{
    // The standing answer is registered before the queued ones and must still wait its turn: the
    // three requests below get 422, then 500, then 200.
    fake.on("PUT", "/api/v3/shift", FakeResponse::json(R"({"ok":true})"));
    fake.enqueue("PUT", "/api/v3/shift", FakeResponse::json(R"({"errors":["bad"]})", 422));
    fake.enqueue(
        "PUT", "/api/v3/shift", FakeResponse::json(R"({"error":"boom"})", 500).after(30ms));

    const Answer first = send("PUT", "api/v3/shift", "{}");
    const Answer second = send("PUT", "api/v3/shift", "{}");
    const Answer third = send("PUT", "api/v3/shift", "{}");
    EXPECT_EQ(first.status, 422);
    EXPECT_EQ(first.body, R"({"errors":["bad"]})");
    EXPECT_EQ(second.status, 500);
    EXPECT_EQ(second.body, R"({"error":"boom"})");
    EXPECT_EQ(third.status, 200);
    EXPECT_EQ(fake.requestCount(), 3);
}

TEST_F(BackOfficeHttpTest, NonJsonBodyArrivesAsSent)
{
    // The body is not JSON and repeats the status in its own text, so a fake that wrapped or
    // rewrote bodies would show here.
    fake.on("GET", "/api/v3/store", FakeResponse::text("<html>502 Bad Gateway</html>", 502));
    const Answer answer = send("GET", "api/v3/store");
    EXPECT_EQ(answer.status, 502);
    EXPECT_EQ(answer.body, "<html>502 Bad Gateway</html>");
    EXPECT_TRUE(answer.contentType.startsWith("text/html"));
}

TEST_F(BackOfficeHttpTest, StalledRequestTimesOutOnTheClientAndOtherRequestsStillWork)
{
    fake.on("GET", "/api/v3/slow", FakeResponse::stall());
    fake.on("GET", "/api/v3/fast", FakeResponse::json(R"({})"));

    // Nothing comes from the server, so the client's own 150 ms limit is what ends this reply,
    // with no status received.
    const Answer stalled = send("GET", "api/v3/slow", {}, 150ms);
    ASSERT_TRUE(stalled.finished);
    EXPECT_NE(stalled.error, QNetworkReply::NoError);
    EXPECT_EQ(stalled.status, 0);
    // The request did reach the fake and was recorded once, although it was never answered.
    EXPECT_EQ(fake.requestsTo("GET", "/api/v3/slow").size(), 1);

    EXPECT_EQ(send("GET", "api/v3/fast").status, 200);
}

TEST_F(BackOfficeHttpTest, ResetIsSeenByTheClientAsAnError)
{
    fake.on("POST", "/api/v3/orders", FakeResponse::reset());
    const Answer answer = send("POST", "api/v3/orders", R"({"a":1})");
    ASSERT_TRUE(answer.finished);
    EXPECT_NE(answer.error, QNetworkReply::NoError);
    EXPECT_EQ(answer.status, 0);
    EXPECT_GE(fake.requestCount(), 1); // Qt's client may resend once on the closed connection

    // Registering the same method and path again must replace the reset answer, or this second
    // request would fail as well.
    fake.on("POST", "/api/v3/orders", FakeResponse::json(R"({})"));
    EXPECT_EQ(send("POST", "api/v3/orders", "{}").status, 200);
}

TEST_F(BackOfficeHttpTest, CutOffAnswerIsSeenByTheClientAsAnErrorWithoutResend)
{
    fake.on("GET", "/api/v3/orders/1", FakeResponse::json(R"({"data":null})"));
    // The cut-off answer is used once, ahead of the good one. Had the client sent the request
    // again by itself, it would have received the good answer and two requests would be recorded,
    // so the error and the count of 1 together rule out a resend.
    fake.enqueue("GET", "/api/v3/orders/1", FakeResponse::cutOff());
    const Answer cut = send("GET", "api/v3/orders/1");
    ASSERT_TRUE(cut.finished);
    EXPECT_EQ(cut.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(fake.requestCount(), 1);
    EXPECT_EQ(send("GET", "api/v3/orders/1").body, R"({"data":null})");
}

TEST_F(BackOfficeHttpTest, RequestReceivedSignalCarriesALargeBodyWhole)
{
    QList<QByteArray> bodies;
    QObject::connect(&fake, &FakeBackOffice::requestReceived,
        [&](const testing_support::RecordedRequest &r) { bodies.append(r.body); });
    // One mebibyte will not arrive in a single read, and its first and last bytes differ from the
    // filling, so a body cut at either end does not compare equal.
    QByteArray large(1024 * 1024, 'x');
    large.front() = '{';
    large.back() = '}';
    fake.on("PATCH", "/api/v3/customers/5", FakeResponse::empty());
    EXPECT_EQ(send("PATCH", "api/v3/customers/5", large).status, 204);
    EXPECT_EQ(send("PATCH", "api/v3/customers/5", R"({"name":"Ann"})").status, 204);
    ASSERT_EQ(bodies.size(), 2);
    // Compared inside EXPECT_TRUE, so a failure does not print both large bodies.
    EXPECT_TRUE(bodies[0] == large);
    EXPECT_EQ(bodies[1], R"({"name":"Ann"})");
}

TEST_F(BackOfficeHttpTest, AHeldAnswerLeavesWhenTheTestReleasesIt)
{
    // Shared between the test and the route's answer, so the test can finish it after the route
    // has been registered.
    const auto release = std::make_shared<CompletionSignal>();
    fake.on("GET", "/held", FakeResponse::json(R"({"r":1})").until(release));
    fake.on("GET", "/free", FakeResponse::json(R"({"r":2})"));
    // Called on the manager directly, because send() would wait for a reply that cannot end before
    // the release below.
    QNetworkReply *held = nam.get(QNetworkRequest(fake.baseUrl().resolved(QUrl("held"))));
    // The held request must have reached the fake before the next one is sent, otherwise the test
    // would not show that an open request leaves others unhindered.
    ASSERT_TRUE(waitUntil([&] { return fake.requestCount() == 1; }));
    // Other requests are answered meanwhile; the held one is still open after them.
    EXPECT_EQ(send("GET", "free").body, R"({"r":2})");
    EXPECT_FALSE(held->isFinished());

    release->finish();
    ASSERT_TRUE(waitUntil([&] { return held->isFinished(); }));
    EXPECT_EQ(held->error(), QNetworkReply::NoError);
    EXPECT_EQ(held->readAll(), R"({"r":1})");
    delete held;

    // Released before the request comes, the answer leaves at once.
    EXPECT_EQ(send("GET", "held").body, R"({"r":1})");
}

TEST(BackOfficeLifetimeTest, DestroyingTheFakeEndsEveryConnection)
{
    // Outlives the fake, which is destroyed in the middle of the test, so that the client can
    // observe how its connections end.
    QNetworkAccessManager nam;
    auto fake = std::make_unique<FakeBackOffice>();
    fake->on("GET", "/stall", FakeResponse::stall());
    fake->on("GET", "/slow", FakeResponse::json("{}").after(5s));
    QNetworkReply *stalled = nam.get(QNetworkRequest(fake->baseUrl().resolved(QUrl("stall"))));
    QNetworkReply *slow = nam.get(QNetworkRequest(fake->baseUrl().resolved(QUrl("slow"))));
    QWebSocket socket;
    socket.open(fake->webSocketUrl());
    // Both requests and the WebSocket must have arrived before the fake goes. Otherwise the test
    // could pass on a refused connection and say nothing about ending an open one.
    ASSERT_TRUE(waitUntil(
        [&] { return fake->requestCount() == 2 && fake->cable().openSocketCount() == 1; }));

    fake.reset();
    EXPECT_TRUE(waitUntil([&] {
        return stalled->isFinished() && slow->isFinished()
            && socket.state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_NE(stalled->error(), QNetworkReply::NoError);
    EXPECT_NE(slow->error(), QNetworkReply::NoError);
    delete stalled;
    delete slow;
}

TEST_F(BackOfficeHttpTest, ServesManyConcurrentRequestsOverTheClientsParallelConnections)
{
    // The short delay keeps each connection busy for a while, so the manager has reason to open
    // others in parallel.
    fake.on("GET", "/api/v3/orders", FakeResponse::json(R"({"data":[]})").after(10ms));
    QList<QNetworkReply *> replies;
    for (int page = 1; page <= 20; ++page) {
        const QUrl url = fake.baseUrl().resolved(QUrl(QString("api/v3/orders?page=%1").arg(page)));
        replies.append(nam.get(QNetworkRequest(url)));
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(replies.begin(), replies.end(), [](auto *r) { return r->isFinished(); });
    }));
    // Sets, because requests on parallel connections may arrive in any order. Twenty different
    // pages show that none was lost.
    QSet<int> connections;
    QSet<QString> pages;
    for (const auto &request : fake.requests()) {
        connections.insert(request.connection);
        pages.insert(request.queryItem("page"));
    }
    for (QNetworkReply *reply : replies) {
        EXPECT_EQ(reply->error(), QNetworkReply::NoError);
        EXPECT_EQ(reply->readAll(), R"({"data":[]})");
        delete reply;
    }
    EXPECT_EQ(pages.size(), 20);
    // QNetworkAccessManager opens at most six parallel HTTP/1.1 connections to one host. Twenty
    // requests should therefore use two to six; a higher number means that connections were closed
    // and replaced instead of reused.
    EXPECT_GT(connections.size(), 1);
    EXPECT_LE(connections.size(), 6) << "kept-alive connections were not reused";
}

// Raw sockets: the fake must cope with requests split over reads and several requests in one read.
class BackOfficeRawTest : public BackOfficeHttpTest
{
protected:
    // Collects bytes until the wanted number of status lines has come and the last byte closes a
    // JSON object. Both conditions are needed: with a count of 2, the first whole answer ends in
    // "}" but holds one status line, and a second head without its body does not end in "}". If
    // the wait runs out, it returns what has come so far.
    QByteArray readResponses(QTcpSocket &socket, int count)
    {
        QByteArray all;
        waitUntil([&] {
            all += socket.readAll();
            return all.count("HTTP/1.1 ") >= count && all.endsWith("}");
        });
        return all;
    }
};

TEST_F(BackOfficeRawTest, PipelinedAndSplitRequestsAreAnsweredInOrder)
{
    // The first answer is slow and the second is ready at once, so a fake that wrote answers as
    // they became ready would send them in the wrong order.
    fake.on("POST", "/a", FakeResponse::json(R"({"r":"a"})").after(40ms));
    fake.on("POST", "/b", FakeResponse::json(R"({"r":"b"})"));
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", fake.port());
    ASSERT_TRUE(socket.waitForConnected(2000));

    // Each length matches its body, 5 for "first" and 6 for "second". The length alone marks where
    // the first body stops and the next request begins, as nothing separates them.
    const QByteArray requests
        = "POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nfirst"
          "POST /b?x=1 HTTP/1.1\r\nHost: x\r\ncontent-length: 6\r\n\r\nsecond";
    // Cuts inside a header name: "Length: 5" begins at byte 35, so the first part is 38 bytes long
    // and ends in "Content-Len".
    const qsizetype split = requests.indexOf("Length: 5") + 3;
    socket.write(requests.left(split));
    socket.flush();
    // The fake has read the half head and left it waiting for the rest.
    ASSERT_TRUE(waitUntil([&] { return fake.pendingBytes() == split; }));
    EXPECT_EQ(fake.requestCount(), 0) << "a half-received head was treated as a request";
    // Carries the end of the first head, the first body and the whole second request in one write.
    socket.write(requests.mid(split));

    const QByteArray responses = readResponses(socket, 2);
    ASSERT_EQ(fake.requestCount(), 2);
    EXPECT_EQ(fake.requests()[0].body, "first");
    EXPECT_EQ(fake.requests()[1].body, "second");
    EXPECT_EQ(fake.requests()[1].query, "x=1");
    EXPECT_LT(responses.indexOf(R"({"r":"a"})"), responses.indexOf(R"({"r":"b"})"));
}

TEST_F(BackOfficeRawTest, MalformedRequestGetsBadRequestAndTheConnectionEnds)
{
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", fake.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // Has the blank line that ends a head, but no path or version in its request line. The fake is
    // expected to answer 400 with a JSON body, which readResponses needs to see its end, then to
    // close the connection and record no request.
    socket.write("NONSENSE\r\n\r\n");
    const QByteArray response = readResponses(socket, 1);
    EXPECT_TRUE(response.startsWith("HTTP/1.1 400 ")) << response.constData();
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(fake.requestCount(), 0);
}

} // namespace
