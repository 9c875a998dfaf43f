/*
 * Drives the store-status interceptor, its controller and the real probe through the shared client
 * against a fake back office. An answer whose body reports the store as disabled switches the
 * controller over, and from then on calls get the same envelope locally without reaching the
 * server. Only a request carrying the probe mark still goes out, and an ordinary answer to it
 * enables the store again. The tests observe this from both ends: the failure or body the caller
 * receives, and the number of requests the server counted.
 */
#include "store_status_fixture.h"

#include "server/app_http_exception.h"
#include "utils/completion_signal.h"

#include <QSignalSpy>

namespace store_status_test {
namespace {

class StoreStatusInterceptorTest : public StoreStatusFixture
{
protected:
    // The base constructor has already registered the terminal, so the default prober built here
    // has a configuration to work with. Each test therefore begins with an enabled store and the
    // interceptor already on the client.
    void SetUp() override { start(); }
};

QString apiMessageOf(const std::exception_ptr &error)
{
    // A failure of another type yields the placeholder text, so a comparison fails with a readable
    // message instead of dereferencing null.
    const auto api = http_test::as<ApiException>(error);
    return api ? api->message() : QStringLiteral("<not an ApiException>");
}

TEST_F(StoreStatusInterceptorTest, TheEnvelopeDisablesTheStoreAndLaterCallsNeverLeaveTheTerminal)
{
    // The spy is attached before the first call so that it sees the one change. The count is still
    // 1 at the end, which shows that local answers do not announce the state again.
    QSignalSpy flips(controller.get(), &StoreStatusController::disabledChanged);
    server.on("GET", "/api/v3/orders", FakeResponse::json(kEnvelopeBody));
    EXPECT_EQ(
        apiMessageOf(failureOf(http->get(ApiPath("orders")))), QStringLiteral("Account suspended"));
    EXPECT_TRUE(controller->isDisabled());
    EXPECT_EQ(controller->message(), QStringLiteral("Account suspended"));
    EXPECT_EQ(flips.count(), 1);
    EXPECT_TRUE(reports.empty()) << "the disabled answer is not a server fault";

    // Every method and path is now answered here, with the same failure for the caller.
    server.clearRequests();
    // This route would succeed if it were reached, so the failure expected below can only come
    // from the local answer.
    server.on("POST", "/api/v3/orders/o-1/confirm", FakeResponse::json(R"({"data":null})"));
    EXPECT_EQ(apiMessageOf(failureOf(http->post(ApiPath("orders/o-1/confirm"), {}))),
        QStringLiteral("Account suspended"));
    EXPECT_EQ(apiMessageOf(failureOf(http->get(ApiPath("customers").withQuery("page", "1")))),
        QStringLiteral("Account suspended"));
    // Sending on the client directly skips the layer that turns the envelope into an exception,
    // which exposes the local answer itself: status 200 with the envelope as body.
    const HttpResponse raw = awaitTask(sendGet(QStringLiteral("anything")));
    EXPECT_EQ(raw.statusCode, 200);
    EXPECT_EQ(raw.body,
        QByteArray(R"({"success":false,"store_enabled":false,"messages":["Account suspended"]})"));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(client->inFlightCount(), 0);
    EXPECT_EQ(flips.count(), 1);
}

TEST_F(StoreStatusInterceptorTest, AnEnvelopeWithoutReasonsKeepsTheLastOneOrSaysTheStoreIsDisabled)
{
    // Without a messages key the controller's message stays empty. The fallback text appears only
    // in the answer built for callers, not in the controller.
    disableThroughServer(R"({"success":false,"store_enabled":false})");
    ASSERT_TRUE(controller->isDisabled());
    EXPECT_EQ(controller->message(), QString());
    EXPECT_EQ(awaitTask(sendGet(QStringLiteral("x"))).body,
        QByteArray(R"({"success":false,"store_enabled":false,"messages":["Store is disabled."]})"));
    EXPECT_EQ(apiMessageOf(failureOf(http->get(ApiPath("orders")))),
        QStringLiteral("Store is disabled."));

    // A probe answer with reasons replaces the message; one without leaves it.
    server.enqueue("GET", "/api/v3/terminals/term-12",
        FakeResponse::json(R"({"success":false,"store_enabled":false,"messages":["Unpaid"]})"));
    // Queued answers are used in order: the first probe gets "Unpaid", the second an empty list,
    // which counts as no reason and keeps "Unpaid".
    server.enqueue("GET", "/api/v3/terminals/term-12",
        FakeResponse::json(R"({"success":false,"store_enabled":false,"messages":[]})"));
    awaitTask(controller->probeNow());
    EXPECT_EQ(controller->message(), QStringLiteral("Unpaid"));
    awaitTask(controller->probeNow());
    EXPECT_EQ(controller->message(), QStringLiteral("Unpaid"));
    EXPECT_TRUE(controller->isDisabled());
}

TEST_F(StoreStatusInterceptorTest, OnlyTheMarkedProbeReachesTheServerWhileDisabled)
{
    disableThroughServer();
    const struct
    {
        // The mark has to be a boolean true. The text "true" and the number 1 would both convert
        // to true through QVariant::toBool(), yet neither lets the request out. The invalid
        // variant stands for a request with no mark.
        QVariant mark;
        bool reachesServer;
    } cases[] = {
        { QVariant(true), true },
        { QVariant(false), false },
        { QVariant(QStringLiteral("true")), false },
        { QVariant(1), false },
        { QVariant(), false },
    };
    // The probe route answers with the envelope, so the row that reaches the server leaves the
    // store disabled for the rows after it.
    server.on("GET", "/api/v3/terminals/term-12", FakeResponse::json(kEnvelopeBody));
    for (const auto &c : cases) {
        server.clearRequests();
        HttpRequest request;
        request.url
            = QUrl(server.baseUrl().toString() + QStringLiteral("api/v3/terminals/term-12"));
        if (c.mark.isValid()) {
            request.marks.insert(StoreStatusInterceptor::kProbeMark, c.mark);
        }
        awaitTask(client->send(std::move(request)));
        EXPECT_EQ(server.requestCount(), c.reachesServer ? 1 : 0)
            << c.mark.toString().toStdString();
    }

    // The probe goes out with the terminal's headers, as any request of the shared client.
    server.clearRequests();
    EXPECT_EQ(
        awaitTask(app_main::probeStoreEnabled(client, config)), StoreProbeResult::stillDisabled);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().method, QByteArray("GET"));
    EXPECT_EQ(server.lastRequest().header("X-API-Key"), apiKey.toUtf8());
    EXPECT_EQ(server.lastRequest().header("X-Client"), QByteArray("pos"));
}

TEST_F(StoreStatusInterceptorTest, LocalAnswersGiveBackTheirInFlightMarkAndLeaveRealOnesCounted)
{
    // As at start-up: the settings gate counts requests in flight as busy.
    gate.registerCheck(this, [this] { return client->inFlightCount() > 0; });
    disableThroughServer();
    // The probe's answer is held back until this signal finishes, which keeps one real request in
    // flight while the local answers are produced.
    const auto probeAnswer = std::make_shared<CompletionSignal>();
    server.on("GET", "/api/v3/terminals/term-12",
        FakeResponse::json(R"({"data":{"id":"term-12","type":"terminal"}})").until(probeAnswer));

    // A probe is on the wire while other calls are answered here.
    auto probe = controller->probeNow();
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.requestCount() == 1; }));
    EXPECT_EQ(client->inFlightCount(), 1);
    // Five rounds make ten local answers beside the one held probe. A count not given back would
    // leave more than 1 in flight, and one given back twice would leave less.
    for (int i = 0; i < 5; ++i) {
        failureOf(http->get(ApiPath("orders")));
        awaitTask(sendGet(QStringLiteral("api/v3/customers")));
    }
    EXPECT_EQ(client->inFlightCount(), 1);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(gate.isSafe()) << "the settings gate waits for the probe only";

    probeAnswer->finish();
    awaitTask(std::move(probe));
    EXPECT_FALSE(controller->isDisabled());
    EXPECT_EQ(client->inFlightCount(), 0);
    EXPECT_TRUE(gate.isSafe());

    // Enabled again: calls go to the server and their answers are read as usual.
    server.on("GET", "/api/v3/customers", FakeResponse::json(R"({"data":[]})"));
    EXPECT_EQ(awaitTask(http->get(ApiPath("customers"))).statusCode(), 200);
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/customers").size(), 1);
    EXPECT_EQ(client->inFlightCount(), 0);
}

TEST_F(StoreStatusInterceptorTest, AnswersThatAreNotTheEnvelopeLeaveTheStoreAlone)
{
    // These are near misses: the flag set to true, its name inside an error text, the flag nested
    // in a resource's attributes, and text that is not JSON. The flag counts only as a false value
    // at the top level of the body.
    const char *bodies[] = {
        R"({"success":false,"store_enabled":true,"messages":["x"]})",
        R"({"success":false,"errors":["store_enabled is wrong"]})",
        R"({"data":{"id":"1","type":"order","attributes":{"store_enabled":false}}})",
        "store_enabled: false",
        "",
    };
    for (const char *body : bodies) {
        server.on("GET", "/api/v3/orders", FakeResponse::json(body));
        failureOf(http->get(ApiPath("orders")));
        EXPECT_FALSE(controller->isDisabled()) << body;
    }
    // An error status carrying the envelope is a failed call, not the store's state.
    server.on("GET", "/api/v3/orders", FakeResponse::json(kEnvelopeBody, 500));
    failureOf(http->get(ApiPath("orders")));
    EXPECT_FALSE(controller->isDisabled());
}

} // namespace
} // namespace store_status_test
