/*
 * Sends requests through the fixture's client to a fake back office and checks what happens around
 * them: headers set on the way out, menu version and status taken from the answer, the count of
 * requests in flight, and the wait while settings are applied. The tests steer this through
 * fixture members such as apiKey, brandId and gate, and read the results from serverVersions,
 * lastStatus and inFlightCount(). Where the order of events matters, a CompletionSignal holds the
 * fake's answer back until the test has looked at the state in between.
 */
#include "http_fixture.h"

#include "server/app_http_exception.h"
#include "server/http_client_error.h"
#include "utils/completion_signal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace http_test {
namespace {

// The path is given without a leading slash, so it resolves below the base address; with one it
// would replace the base's own path.
HttpRequest requestTo(const QUrl &base, const QString &path)
{
    HttpRequest request;
    request.url = base.resolved(QUrl(path));
    return request;
}

class HttpHooksTest : public HttpFixture
{
};

TEST_F(HttpHooksTest, SetsTheTerminalHeadersReplacingTheCallers)
{
    server.on("GET", "/api/v3/orders", FakeResponse::json("{}"));
    appliedMenuVersion = 41;
    HttpRequest request = requestTo(server.baseUrl(), QStringLiteral("api/v3/orders"));
    // Spelled in another case than the terminal's own headers below, since header names match
    // regardless of case: the caller's value has to be replaced, not sent next to the terminal's.
    request.setHeader("x-api-key", "from-the-caller");
    request.setHeader("platform", "linux");
    request.setHeader("X-Other", "kept");
    testing_support::awaitTask(client->send(request));

    const auto sent = server.lastRequest();
    // Device-Model and Manufacturer are expected with an empty value, which is why presence is
    // checked apart from the value.
    const std::vector<std::pair<QByteArray, QByteArray>> expected {
        { "X-API-Key", "key-7f3a9c21d4e8b6a0" },
        { "X-Terminal-Id", "term-12" },
        { "Platform", "windows" },
        { "Platform-Version", "Debian GNU/Linux 12" },
        { "App-Version", "3.4.5" },
        { "Build-Number", "345" },
        { "Device-Model", "" },
        { "Manufacturer", "" },
        { "X-Client", "pos" },
        { "Content-Type", "application/json" },
        { "X-VIRTUAL-BRAND-ID", "brand-3" },
        { "X-Menu-Version-Applied", "41" },
        { "X-Other", "kept" },
    };
    for (const auto &[name, value] : expected) {
        EXPECT_TRUE(sent.hasHeader(name)) << name.constData();
        EXPECT_EQ(sent.header(name), value) << name.constData();
    }
    // The right value above does not rule out a second copy of the header, so the copies are
    // counted in any spelling.
    int apiKeys = 0;
    for (const auto &header : sent.headers) {
        apiKeys += header.first.compare("x-api-key", Qt::CaseInsensitive) == 0 ? 1 : 0;
    }
    EXPECT_EQ(apiKeys, 1);
}

TEST_F(HttpHooksTest, LeavesOutTheHeadersThatHaveNoValue)
{
    server.on("GET", "/api/v3/orders", FakeResponse::json("{}"));
    // An empty key or terminal id drops its header. The brand id is an optional and has three
    // states: a value, empty (header sent without a value) and none (no header).
    apiKey.clear();
    terminalId.clear();
    brandId = QString(); // an empty brand id is still sent
    testing_support::awaitTask(
        client->send(requestTo(server.baseUrl(), QStringLiteral("api/v3/orders"))));
    auto sent = server.lastRequest();
    EXPECT_FALSE(sent.hasHeader("X-API-Key"));
    EXPECT_FALSE(sent.hasHeader("X-Terminal-Id"));
    EXPECT_FALSE(sent.hasHeader("X-Menu-Version-Applied"));
    EXPECT_TRUE(sent.hasHeader("X-VIRTUAL-BRAND-ID"));
    EXPECT_EQ(sent.header("X-VIRTUAL-BRAND-ID"), QByteArray());

    brandId.reset();
    testing_support::awaitTask(
        client->send(requestTo(server.baseUrl(), QStringLiteral("api/v3/orders"))));
    EXPECT_FALSE(server.lastRequest().hasHeader("X-VIRTUAL-BRAND-ID"));
}

TEST_F(HttpHooksTest, HandsOnTheServersMenuVersionOnlyWhenItIsDigits)
{
    // A sign or a letter anywhere voids the value, so "4a" is not read as 4. The blank in "7 "
    // does no harm: whitespace around a header value is not part of it.
    const std::vector<std::pair<QByteArray, std::optional<int>>> cases {
        { "42", 42 },
        { "abc", std::nullopt },
        { "4a", std::nullopt },
        { "-3", std::nullopt },
        { "", std::nullopt },
        { "7 ", 7 },
    };
    for (const auto &[header, expected] : cases) {
        // Emptied for each row, so that a version reported for an earlier row cannot pass for this
        // one's.
        serverVersions.clear();
        auto answer = FakeResponse::json("{}");
        answer.withHeader("x-menu-version", header);
        server.on("GET", "/api/v3/menu", answer);
        testing_support::awaitTask(
            client->send(requestTo(server.baseUrl(), QStringLiteral("api/v3/menu"))));
        if (expected) {
            EXPECT_EQ(serverVersions, std::vector<int> { *expected }) << header.constData();
        } else {
            EXPECT_TRUE(serverVersions.empty()) << header.constData();
        }
    }
}

TEST_F(HttpHooksTest, KeepsTheLastAnswersStatusButNotAFailures)
{
    server.on("GET", "/api/v3/ok", FakeResponse::json("{}", 201));
    server.on("GET", "/api/v3/gone", FakeResponse::json("{}", 404));
    testing_support::awaitTask(
        client->send(requestTo(server.baseUrl(), QStringLiteral("api/v3/ok"))));
    EXPECT_EQ(lastStatus, 201);
    EXPECT_EQ(lastStatusMessage, QStringLiteral("Created"));
    // The 404 ends as a failure, and the 201 of the request before it stays in place.
    EXPECT_NE(failureOf(client->send(requestTo(server.baseUrl(), QStringLiteral("api/v3/gone")))),
        nullptr);
    EXPECT_EQ(lastStatus, 201);
}

TEST_F(HttpHooksTest, CountsEachRequestUntilItEndsHoweverItEnds)
{
    // One signal holds both answers back, so the two requests are certain to overlap.
    const auto answers = std::make_shared<CompletionSignal>();
    server.on("GET", "/api/v3/slow", FakeResponse::json("{}").until(answers));
    server.on("GET", "/api/v3/fail", FakeResponse::json("{}", 500).until(answers));
    server.on("GET", "/api/v3/stall", FakeResponse::stall());
    server.on("GET", "/api/v3/cut", FakeResponse::cutOff());

    auto slow = client->send(requestTo(server.baseUrl(), QStringLiteral("api/v3/slow")));
    auto fail = client->send(requestTo(server.baseUrl(), QStringLiteral("api/v3/fail")));
    // Already 2 before anything is awaited: the count rises when send() is called, not when the
    // server sees the request.
    EXPECT_EQ(client->inFlightCount(), 2);
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.requestCount() == 2; }));
    EXPECT_EQ(client->inFlightCount(), 2);
    answers->finish();
    testing_support::awaitTask(std::move(slow));
    EXPECT_NE(failureOf(std::move(fail)), nullptr);
    EXPECT_EQ(client->inFlightCount(), 0);

    // Aborted by its owner.
    HttpRequest stalled = requestTo(server.baseUrl(), QStringLiteral("api/v3/stall"));
    stalled.cancelToken = std::make_shared<HttpCancelToken>();
    const auto token = stalled.cancelToken;
    auto pending = client->send(stalled);
    // Two requests came before, so the third is the stalled one: the cancel hits a request the
    // server has received, not one still connecting.
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.requestCount() >= 3; }));
    EXPECT_EQ(client->inFlightCount(), 1);
    token->cancel();
    const auto cancelled = as<HttpClientError>(failureOf(std::move(pending)));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->kind(), HttpClientError::Kind::cancelled);
    EXPECT_EQ(client->inFlightCount(), 0);

    // Timed out, and cut off mid-answer.
    setShortAnswerLimit(true);
    EXPECT_NE(failureOf(client->send(requestTo(server.baseUrl(), QStringLiteral("api/v3/stall")))),
        nullptr);
    // The usual limit returns before the last request, so that one fails by its broken answer and
    // not by the clock.
    setShortAnswerLimit(false);
    EXPECT_NE(failureOf(client->send(requestTo(server.baseUrl(), QStringLiteral("api/v3/cut")))),
        nullptr);
    EXPECT_EQ(client->inFlightCount(), 0);
}

// Stands in for the store-status interceptor: answers on the terminal instead of sending.
class AnswerOnTerminal : public HttpInterceptor
{
public:
    // Returning a response instead of an empty optional ends the request here, before anything is
    // sent.
    QCoro::Task<std::optional<HttpResponse>> onRequest(HttpClient &, HttpRequest &) override
    {
        HttpResponse answer;
        answer.statusCode = 200;
        answer.body = R"({"success":false,"store_enabled":false,"messages":["Off"]})";
        co_return answer;
    }
};

TEST_F(HttpHooksTest, ARequestAnsweredOnTheTerminalIsUncountedWithoutTouchingTheStatus)
{
    // A marker that no answer in this test carries: had the interceptor's 200 been recorded, it
    // would be gone.
    lastStatus = 299;
    client->appendInterceptor(std::make_shared<AnswerOnTerminal>());
    const HttpResponse answer = testing_support::awaitTask(
        client->send(requestTo(server.baseUrl(), QStringLiteral("api/v3/orders"))));
    EXPECT_TRUE(answer.body.contains("store_enabled"));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(client->inFlightCount(), 0);
    EXPECT_EQ(lastStatus, 299);
}

TEST_F(HttpHooksTest, RequestsWaitWhileTheGateAppliesSettingsButTheSettingsSyncDoesNot)
{
    // Separate signals, so the sync can finish while the orders answer is still held back.
    const auto ordersAnswer = std::make_shared<CompletionSignal>();
    const auto syncAnswer = std::make_shared<CompletionSignal>();
    server.on("GET", "/api/v3/orders", FakeResponse::json("{}").until(ordersAnswer));
    server.on("GET", "/api/v3/terminals/settings_sync", FakeResponse::json("{}").until(syncAnswer));
    // Holding the gate stands for settings being applied; it stays held until release() further
    // down.
    ASSERT_TRUE(gate.acquire());

    // Sent first, yet the sync is the request that arrives: this one waits at the gate.
    auto held = client->send(requestTo(server.baseUrl(), QStringLiteral("api/v3/orders")));
    auto sync = client->send(
        requestTo(server.baseUrl(), QStringLiteral("api/v3/terminals/settings_sync")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.requestCount() == 1; }));
    EXPECT_EQ(server.lastRequest().path, QStringLiteral("/api/v3/terminals/settings_sync"));
    EXPECT_EQ(client->inFlightCount(), 0); // neither the waiting one nor the sync counts yet
    syncAnswer->finish();
    testing_support::awaitTask(std::move(sync));
    // Gives the held request a chance to run: the end of the sync alone must not let it through,
    // only the release of the gate.
    testing_support::spin();
    EXPECT_EQ(client->inFlightCount(), 0);
    EXPECT_EQ(server.requestCount(), 1);

    gate.release();
    // The held request starts to count only now, once it is past the gate.
    ASSERT_TRUE(testing_support::waitUntil([&] { return client->inFlightCount() == 1; }));
    ordersAnswer->finish();
    testing_support::awaitTask(std::move(held));
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(client->inFlightCount(), 0);
}

TEST_F(HttpHooksTest, ABodyThePeerStopsReadingEndsAtTheSendLimit)
{
    // A listener that never accepts: the kernel completes the connection and fills its buffers,
    // then nothing of the body moves.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port stays zero, so bind() picks a free one; getsockname() writes it back into this
    // struct, and the request's address is built from it.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);

    HttpClientOptions options = client->options();
    // The receive limit is set far higher, so that only the send limit can end this request early.
    options.sendTimeout = 300ms;
    options.receiveTimeout = 60s;
    client->setOptions(options);
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/orders").arg(ntohs(address.sin_port)));
    request.body = QByteArray(48 * 1024 * 1024, 'x'); // well beyond what loopback buffers hold
    const auto failure = as<HttpClientError>(failureOf(client->send(request)));
    ::close(listener);
    // Checked after the close, because a failing ASSERT leaves the test at once and would keep the
    // listener open.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpClientError::Kind::sendTimeout);
    EXPECT_EQ(client->inFlightCount(), 0);
}

} // namespace
} // namespace http_test
