/*
 * Checks how a disabled store is probed until it is enabled again. A probe asks the server for the
 * registered terminal and turns the answer into enabled, still disabled or inconclusive, and the
 * controller acts on that result. The controller must be marked disabled before a probe has any
 * effect; this also arms a repeating timer with a randomly extended period. Some tests replace the
 * prober to hold or break a probe, and others shorten the interval to let the timer run for real.
 */
#include "store_status_fixture.h"

#include "main/globals.h"
#include "main/service_container.h"
#include "utils/completion_signal.h"

#include "row_name.h"

#include <QCoroSignal>

#include <set>
#include <stdexcept>

namespace store_status_test {
namespace {

using testing_support::waitUntil;

// Ends in the id of the terminal that the fixture registers, so the two must stay in step.
const QString kProbePath = QStringLiteral("/api/v3/terminals/term-12");

// A prober whose answer the test releases.
QCoro::Task<StoreProbeResult> heldProbe(
    std::shared_ptr<CompletionSignal> release, std::shared_ptr<StoreProbeResult> result)
{
    // A signal emitted before the wait begins would be missed and the coroutine would never
    // resume, so a release that has already happened is checked first.
    if (!release->finished()) {
        co_await qCoro(release.get(), &CompletionSignal::done);
    }
    // Read only after the release, so a test can still change the result while the probe is held.
    co_return *result;
}

QCoro::Task<StoreProbeResult> failingProbe()
{
    throw std::runtime_error("prober broke");
    // Never reached, but its presence makes the function a coroutine. The exception is therefore
    // stored in the task and appears when the task is awaited, not when the function is called.
    co_return StoreProbeResult::enabled;
}

// Pairs a server answer with the result that the probe must draw from it.
struct ProbeCase
{
    const char *name;
    FakeResponse answer;
    StoreProbeResult result;
};

void PrintTo(const ProbeCase &c, std::ostream *os)
{
    *os << c.name;
}

class StoreProbeAnswerTest : public StoreStatusFixture,
                             public ::testing::WithParamInterface<ProbeCase>
{
};

TEST_P(StoreProbeAnswerTest, OnlyANormalAnswerEnablesTheStore)
{
    start();
    disableThroughServer();
    server.on("GET", kProbePath, GetParam().answer);
    // A stalled answer never arrives, so the limit is shortened for that case to let the probe
    // give up quickly.
    setShortAnswerLimit(GetParam().answer.action == FakeResponse::Action::Stall);
    // The probe function is asked directly first, which by itself leaves the controller as it was.
    // The same answer then goes through the controller below.
    EXPECT_EQ(awaitTask(app_main::probeStoreEnabled(client, config)), GetParam().result);

    // Moves the clock on, so that the check time below can be told from the time at which the
    // store was disabled.
    clock.advance(90s);
    awaitTask(controller->probeNow());
    // An inconclusive probe counts like one that is still disabled: the state, the timer and the
    // message all stay. Only a clear answer clears them.
    const bool enabled = GetParam().result == StoreProbeResult::enabled;
    EXPECT_EQ(controller->isDisabled(), !enabled);
    EXPECT_EQ(controller->probePeriod().has_value(), !enabled);
    EXPECT_EQ(controller->message(), enabled ? QString() : QStringLiteral("Account suspended"));
    // The time is recorded for each of these results, including an inconclusive one.
    EXPECT_EQ(controller->lastCheckedAt(), clock.now().toLocalTime());
    EXPECT_FALSE(controller->isChecking());
    // No request may stay open, not even after a stalled or reset connection.
    EXPECT_EQ(client->inFlightCount(), 0);
}

// A successful answer that is not the envelope enables the store, even an empty 204 or a different
// failure such as "Terminal locked". An error status, a body that is not JSON or no answer at all
// proves nothing. This holds even for the envelope itself when it comes with a 403.
INSTANTIATE_TEST_SUITE_P(Answers, StoreProbeAnswerTest,
    ::testing::Values(ProbeCase { "envelope", FakeResponse::json(kEnvelopeBody),
                          StoreProbeResult::stillDisabled },
        ProbeCase { "terminal",
            FakeResponse::json(R"({"data":{"id":"term-12","type":"terminal"}})"),
            StoreProbeResult::enabled },
        ProbeCase { "otherFailure",
            FakeResponse::json(R"({"success":false,"messages":["Terminal locked"]})"),
            StoreProbeResult::enabled },
        ProbeCase { "noContent", FakeResponse::empty(204), StoreProbeResult::enabled },
        ProbeCase { "serverError", FakeResponse::json(R"({"success":false})", 500),
            StoreProbeResult::inconclusive },
        ProbeCase { "envelopeWithErrorStatus", FakeResponse::json(kEnvelopeBody, 403),
            StoreProbeResult::inconclusive },
        ProbeCase { "notJson", FakeResponse::text("<html>maintenance</html>"),
            StoreProbeResult::inconclusive },
        ProbeCase { "noAnswer", FakeResponse::stall(), StoreProbeResult::inconclusive },
        ProbeCase { "reset", FakeResponse::reset(), StoreProbeResult::inconclusive }),
    testing_support::rowName);

TEST_F(StoreStatusFixture, TheProbeAsksForTheRegisteredTerminalOrNothing)
{
    start();
    disableThroughServer();
    auto odd = std::make_shared<TerminalDetails>();
    // The slash and the space must be escaped for the id to stay one path segment: "a/b c" becomes
    // "a%2Fb%20c". An unescaped slash would address a different path.
    odd->id = QStringLiteral("a/b c");
    odd->apiKey = apiKey;
    awaitTask(config->registerTerminal(odd));
    server.on("GET", "/api/v3/terminals/a%2Fb%20c", FakeResponse::json(kEnvelopeBody));
    EXPECT_EQ(
        awaitTask(app_main::probeStoreEnabled(client, config)), StoreProbeResult::stillDisabled);
    EXPECT_EQ(server.requestCount(), 1);

    // Without a registered terminal there is no path to ask for, so the result is inconclusive and
    // no request is sent.
    awaitTask(config->unregisterTerminal());
    server.clearRequests();
    EXPECT_EQ(
        awaitTask(app_main::probeStoreEnabled(client, config)), StoreProbeResult::inconclusive);
    awaitTask(controller->probeNow());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(controller->isDisabled());
    // The attempt still counts as a check, although nothing went out to the server.
    EXPECT_EQ(controller->lastCheckedAt(), clock.now().toLocalTime());
}

TEST_F(StoreStatusFixture, ProbeNowNeverRunsTwiceAtOnce)
{
    auto release = std::make_shared<CompletionSignal>();
    auto result = std::make_shared<StoreProbeResult>(StoreProbeResult::stillDisabled);
    int calls = 0;
    StoreStatusDeps deps;
    // Counts how often a probe is started and hands out one that stays open until the test
    // releases it.
    deps.prober = [&] {
        ++calls;
        return heldProbe(release, result);
    };
    start(std::move(deps));

    awaitTask(controller->probeNow()); // enabled: nothing to ask
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(controller->lastCheckedAt());

    controller->markDisabled(QStringLiteral("Off"));
    // The task runs up to its first suspension as soon as it is called, so the checking flag is
    // already set before anything is awaited.
    auto first = controller->probeNow();
    EXPECT_TRUE(controller->isChecking());
    auto second = controller->probeNow();
    EXPECT_TRUE(second.isReady()) << "the second caller returns at once";
    // The first probe is still held, so the second call neither waited for it nor started another.
    EXPECT_FALSE(first.isReady());
    EXPECT_EQ(calls, 1);

    release->finish();
    awaitTask(std::move(first));
    // The flag has to fall when the probe ends, or later probes would be turned away.
    EXPECT_FALSE(controller->isChecking());
    EXPECT_TRUE(controller->isDisabled());
    EXPECT_EQ(controller->lastCheckedAt(), clock.now().toLocalTime());

    // Once it has ended the next probe runs.
    *result = StoreProbeResult::enabled;
    awaitTask(controller->probeNow());
    // The release has already finished, so this second probe runs straight through with the new
    // result.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(controller->isDisabled());
    EXPECT_EQ(controller->message(), QString());
}

TEST_F(StoreStatusFixture, AFailingProberChangesNothingButReachesTheCaller)
{
    StoreStatusDeps deps;
    deps.prober = [] { return failingProbe(); };
    start(std::move(deps));
    controller->markDisabled(QStringLiteral("Off"));
    // The exception passes through probeNow to whoever awaits it. The checking flag must be
    // cleared on this path too, and the timer stays armed for another attempt.
    EXPECT_THROW(awaitTask(controller->probeNow()), std::runtime_error);
    EXPECT_FALSE(controller->isChecking());
    EXPECT_TRUE(controller->isDisabled());
    // A probe that throws records no check time, unlike one that ends as inconclusive.
    EXPECT_FALSE(controller->lastCheckedAt());
    EXPECT_TRUE(controller->probePeriod().has_value());
}

TEST_F(StoreStatusFixture, TheProbePeriodIsTheBaseAndOneDrawPerArming)
{
    start();
    // Covers both ends of the range and a value between them. With 17 drawn, the period is 300 +
    // 17 = 317 seconds.
    for (const int extra : { 0, 17, 59 }) {
        // The fixture notes the bounds of each draw in draws and answers with drawn, so the number
        // of draws shows how often the timer was armed.
        draws.clear();
        drawn = extra;
        controller->markDisabled(QStringLiteral("Off"));
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0], std::make_pair(0, 59));
        EXPECT_EQ(controller->probePeriod(), std::chrono::milliseconds(300s + 1s * extra));

        // Further envelopes change the reason, never the drawn delay.
        drawn = 3;
        controller->markDisabled(QStringLiteral("Still off"));
        controller->markDisabled(QString());
        EXPECT_EQ(draws.size(), 1u);
        // The empty text of the second call does not replace the reason given by the first.
        EXPECT_EQ(controller->message(), QStringLiteral("Still off"));
        EXPECT_EQ(controller->probePeriod(), std::chrono::milliseconds(300s + 1s * extra));

        // Disarms the timer, so the next round's markDisabled arms it again and makes a new draw.
        controller->markEnabled();
        EXPECT_FALSE(controller->probePeriod());
    }

    // The controller's own random source keeps within the same bounds.
    StoreStatusController own;
    std::set<qint64> periods;
    // Each round enables the store again, because a period is drawn only on the change to
    // disabled.
    for (int i = 0; i < 300; ++i) {
        own.markDisabled(QString());
        const auto period = own.probePeriod();
        ASSERT_TRUE(period);
        EXPECT_GE(*period, 300s);
        EXPECT_LE(*period, 359s);
        // The extra delay is a whole number of seconds.
        EXPECT_EQ(period->count() % 1000, 0);
        periods.insert(period->count());
        own.markEnabled();
    }
    // Of the 60 possible periods, 300 random draws will in practice hit far more than ten. A
    // source stuck on one value would fail here.
    EXPECT_GT(periods.size(), 10u);
}

TEST_F(StoreStatusFixture, TheTimerProbesUntilTheStoreIsBackAndStopsOnClose)
{
    StoreStatusDeps deps;
    // Together with a draw of 0 this makes the whole period 20 ms, short enough to wait for real
    // ticks.
    deps.probeInterval = 20ms;
    drawn = 0;
    start(std::move(deps));
    server.on("GET", kProbePath, FakeResponse::json(kEnvelopeBody));
    disableThroughServer();
    // A second request shows that the timer repeats and does not fire just once.
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", kProbePath).size() >= 2; }));
    EXPECT_TRUE(controller->isDisabled());
    EXPECT_TRUE(controller->lastCheckedAt());

    server.on("GET", kProbePath, FakeResponse::json(R"({"data":null})"));
    ASSERT_TRUE(waitUntil([&] { return !controller->isDisabled(); }));
    // No probe timer is left, so only what is already queued could still ask.
    EXPECT_FALSE(controller->probePeriod());
    // A probe begun by an earlier tick may still be running. Its request has to be over before the
    // count is cleared, or it would look like a new one.
    ASSERT_TRUE(waitUntil([&] { return !controller->isChecking(); }));
    server.clearRequests();
    testing_support::spin();
    EXPECT_EQ(server.requestCount(), 0) << "no probe once the store is enabled";

    // Disabled again; closing the controller stops the probe.
    server.on("GET", kProbePath, FakeResponse::json(kEnvelopeBody));
    // The store has to be disabled again to arm a new timer, since the old one ended when the
    // store was enabled.
    disableThroughServer();
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() >= 1; }));
    controller->onClose();
    EXPECT_FALSE(controller->probePeriod());
    // Closing stops the timer but does not take back a probe already under way, so that one is
    // left to finish before the requests are counted.
    ASSERT_TRUE(waitUntil([&] { return !controller->isChecking(); }));
    const int seen = server.requestCount();
    testing_support::spin();
    EXPECT_EQ(server.requestCount(), seen);
}

TEST_F(StoreStatusFixture, ATimerProbeThatFailsIsTriedAgainAtTheNextTick)
{
    int calls = 0;
    StoreStatusDeps deps;
    deps.probeInterval = 20ms;
    deps.prober = [&calls] {
        ++calls;
        return failingProbe();
    };
    drawn = 0;
    start(std::move(deps));
    controller->markDisabled(QStringLiteral("Off"));
    // Three calls mean that two failures have already passed without stopping the timer.
    ASSERT_TRUE(waitUntil([&] { return calls >= 3; }));
    EXPECT_TRUE(controller->isDisabled());
    // The failing probe never suspends, so its check is over before the wait looks at the count
    // again.
    EXPECT_FALSE(controller->isChecking());
}

TEST_F(StoreStatusFixture, TheDefaultProbeUsesTheContainersClientAndConfiguration)
{
    // Clears what an earlier test may have left in the process-wide state, so that the container
    // set below is the one in use.
    app_main::resetProcessStateForTests();
    ServiceContainer::Builder b;
    // The container is given the fixture's own client and configuration, so the default probe
    // reaches the test server.
    b.addGiven<HttpClient>(client);
    b.addGiven<AppConfig>(config);
    app_main::setContainer(b.build());
    // The controller as start-up makes it.
    controller = std::make_shared<StoreStatusController>(app_main::storeStatusDeps());
    // This test does not call start(), so it connects the controller to the client itself. That
    // must happen before the store is disabled through the server, because the controller learns
    // of it from the interceptor.
    client->appendInterceptor(std::make_shared<StoreStatusInterceptor>(controller));

    disableThroughServer();
    server.on("GET", kProbePath, FakeResponse::json(R"({"data":{"id":"term-12"}})"));
    awaitTask(controller->probeNow());
    EXPECT_EQ(server.requestsTo("GET", kProbePath).size(), 1);
    EXPECT_FALSE(controller->isDisabled());
    // Takes the container away again, both for the check below and so that later tests do not find
    // it.
    app_main::resetProcessStateForTests();

    // Without a container there is nothing to ask.
    EXPECT_EQ(awaitTask(app_main::probeStoreEnabled()), StoreProbeResult::inconclusive);
}

} // namespace
} // namespace store_status_test
