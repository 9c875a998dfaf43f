#include "engine_fixture.h"

#include "log_capture.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace pushed_orders_test {

using namespace order_engine_test;
using namespace std::chrono_literals;
using S = ConnectivityStatus;

class PushedOrdersTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        registerTerminal();
        server.on(
            "POST", kOrdersPath + "/w1/confirm", FakeResponse::json(oneOrder({ "w1", "pending" })));
        startEngine();
        ASSERT_TRUE(channelOpen());
    }

    void push(const OrderDoc &order)
    {
        const int before = int(announced.size());
        server.cable().broadcast(kOrdersChannel, pushed(order));
        ASSERT_TRUE(waitUntil([&] { return int(announced.size()) > before; }));
    }
};

// One confirm call for an unconfirmed push; the same copy pushed again is skipped.
TEST_F(PushedOrdersTest, AnUnconfirmedPushIsConfirmedOnceAndItsRepeatSkipped)
{
    push({ "w1", "unconfirmed" });
    ASSERT_TRUE(waitUntil([&] { return metric("totalProcessedOrders") == 1; }));
    push({ "w1", "unconfirmed" });
    testing_support::spin();

    EXPECT_EQ(confirmCalls("w1"), 1);
    EXPECT_EQ(metric("totalProcessedOrders"), 1);
    EXPECT_EQ(metric("failedConfirmations"), 0);
    EXPECT_FALSE(engine->getMetrics().value("lastSuccessfulProcessing").isNull());
}

// Orders that are not plainly unconfirmed are processed without a confirm call.
TEST_F(PushedOrdersTest, OnlyUnconfirmedOrdersAreConfirmed)
{
    push({ "w2", "unconfirmed_unpaid" });
    push({ "w3", "pending" });
    ASSERT_TRUE(waitUntil([&] { return metric("totalProcessedOrders") == 2; }));
    EXPECT_EQ(server.requestCount() - int(server.requestsTo("GET", kOrdersPath).size()), 0);
}

// Failing twice, the confirmation waits 500 ms and then 1,000 ms before the call that succeeds.
TEST_F(PushedOrdersTest, ConfirmRetriesWaitHalfASecondThenASecond)
{
    const QString path = kOrdersPath + "/w1/confirm";
    server.enqueue(
        "POST", path, FakeResponse::json(R"({"errors":[{"detail":"Server error"}]})", 500));
    server.enqueue(
        "POST", path, FakeResponse::json(R"({"errors":[{"detail":"Server error"}]})", 500));
    push({ "w1", "unconfirmed" });

    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(500ms); }));
    EXPECT_EQ(confirmCalls("w1"), 1);
    ASSERT_TRUE(timers->fire(500ms));
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(1000ms); }));
    EXPECT_EQ(confirmCalls("w1"), 2);
    ASSERT_TRUE(timers->fire(1000ms));
    ASSERT_TRUE(waitUntil([&] { return metric("totalProcessedOrders") == 1; }));
    EXPECT_EQ(confirmCalls("w1"), 3);
    EXPECT_EQ(metric("failedConfirmations"), 0);
}

// A confirmation that fails three times counts once, and the same copy pushed again is handled
// again rather than skipped as a repeat.
TEST_F(PushedOrdersTest, AFailedConfirmationIsCountedAndARepushIsHandled)
{
    const QString path = kOrdersPath + "/w1/confirm";
    for (int i = 0; i < 3; ++i) {
        server.enqueue(
            "POST", path, FakeResponse::json(R"({"errors":[{"detail":"Server error"}]})", 500));
    }
    push({ "w1", "unconfirmed" });
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(500ms); }));
    timers->fire(500ms);
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(1000ms); }));
    timers->fire(1000ms);
    ASSERT_TRUE(waitUntil([&] { return metric("failedConfirmations") == 1; }));
    EXPECT_EQ(metric("consecutiveFailures"), 1);
    EXPECT_EQ(metric("totalProcessedOrders"), 0);

    push({ "w1", "unconfirmed" });
    ASSERT_TRUE(waitUntil([&] { return metric("totalProcessedOrders") == 1; }));
    EXPECT_EQ(confirmCalls("w1"), 4);
    EXPECT_EQ(metric("consecutiveFailures"), 0);
}

// The server's answer decides: an answer still unconfirmed counts as a failed confirmation.
TEST_F(PushedOrdersTest, AnAnswerStillUnconfirmedCountsAsFailedConfirmation)
{
    server.on(
        "POST", kOrdersPath + "/w5/confirm", FakeResponse::json(oneOrder({ "w5", "unconfirmed" })));
    push({ "w5", "unconfirmed" });
    ASSERT_TRUE(waitUntil([&] { return metric("totalProcessedOrders") == 1; }));
    EXPECT_EQ(metric("failedConfirmations"), 1);
}

// The fifth failure in a row pauses pushed-order handling for 60 seconds, then the count starts
// afresh.
TEST_F(PushedOrdersTest, FiveFailuresInARowTripTheBreaker)
{
    for (int i = 1; i <= 5; ++i) {
        const QString id = QStringLiteral("f%1").arg(i);
        const QString path = kOrdersPath + "/" + id + "/confirm";
        server.on(
            "POST", path, FakeResponse::json(R"({"errors":[{"detail":"Server error"}]})", 500));
        push({ id.toStdString(), "unconfirmed" });
        ASSERT_TRUE(waitUntil([&] { return timers->isArmed(500ms); })) << i;
        timers->fire(500ms);
        ASSERT_TRUE(waitUntil([&] { return timers->isArmed(1000ms); })) << i;
        timers->fire(1000ms);
        ASSERT_TRUE(waitUntil([&] { return confirmCalls(id) == 3; })) << i;
    }
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(60s); }));
    EXPECT_TRUE(engine->getMetrics().value("circuitBreakerActive").toBool());

    // Held back while the breaker waits.
    push({ "w1", "unconfirmed" });
    testing_support::spin();
    EXPECT_EQ(confirmCalls("w1"), 0);

    timers->fire(60s);
    ASSERT_TRUE(waitUntil([&] { return confirmCalls("w1") == 1; }));
    EXPECT_FALSE(engine->getMetrics().value("circuitBreakerActive").toBool());
}

// Work held at the settings gate while the engine goes away gives up when the gate opens: the
// pushed order, the announced order's rules, a reconciliation and a kitchen pass touch nothing of
// the engine that is gone and confirm nothing.
TEST_F(PushedOrdersTest, WorkHeldAtTheSettingsGateGivesUpOnceTheEngineIsGone)
{
    // The gate is taken once the engine's own start-up reads have been answered, before the
    // page names the pushed order (a start-up read must not see it).
    bool held = false;
    ASSERT_TRUE(
        waitUntil([&] { return held || (held = config->settingsSafety().acquire()); }, 30s));
    server.on("GET", kOrdersPath, FakeResponse::json(orderPage({ { "w1", "unconfirmed" } })));
    // Announced by the cache as it hands the push to the engine, which holds it at the gate.
    push({ "w1", "unconfirmed" });
    engine->processOrders();
    engine->processKitchenOrders();
    testing_support::spin();
    engine.reset();

    config->settingsSafety().release();
    // The held work goes on from the event loop's next turn; what it set off has ended before
    // the counts are read.
    testing_support::spin();
    ASSERT_TRUE(waitUntil([&] {
        return client->inFlightCount() == 0 && config->settingsSafety().runningOperations() == 0;
    }));
    EXPECT_EQ(confirmCalls("w1"), 0);
    EXPECT_EQ(config->settingsSafety().runningOperations(), 0);
}

// The channel dropping plans a reconnection on the back-off table; the new channel resets it.
TEST_F(PushedOrdersTest, ADroppedChannelReconnectsAfterTheBackOff)
{
    server.cable().dropAll();
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(5s); }));
    EXPECT_TRUE(CacheOrderService::lastConnectivityStatus() == S::connecting);
    server.cable().clearRecords();
    timers->fire(5s);
    ASSERT_TRUE(channelOpen());
    EXPECT_TRUE(engine->getMetrics().value("websocketActive").toBool());

    push({ "w1", "unconfirmed" });
    ASSERT_TRUE(waitUntil([&] { return confirmCalls("w1") == 1; }));
}

// A stop while a reconnection waits: the delay ends without opening a channel.
TEST_F(PushedOrdersTest, StopDuringTheReconnectDelayOpensNothing)
{
    server.cable().dropAll();
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(5s); }));
    engine->stop();
    const int sockets = server.cable().acceptedSocketCount();
    timers->fire(5s);
    testing_support::spin();
    EXPECT_EQ(server.cable().acceptedSocketCount(), sockets);
    EXPECT_FALSE(engine->getMetrics().value("websocketActive").toBool());
    EXPECT_FALSE(engine->getMetrics().value("pollingActive").toBool());
}

class UnregisteredTerminalTest : public EngineFixture
{
};

// Without a registered terminal nothing is confirmed, and polling still goes on.
TEST_F(UnregisteredTerminalTest, PushedOrdersAreSkippedAndPollingContinues)
{
    apiKey = QStringLiteral("key");
    startEngine();
    ASSERT_TRUE(channelOpen());
    server.cable().broadcast(kOrdersChannel, pushed({ "w1", "unconfirmed" }));
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }));
    testing_support::spin();
    EXPECT_EQ(confirmCalls("w1"), 0);

    ASSERT_TRUE(timers->fire(30s)); // the first poll (or the kitchen timer: both are 30 s)
    ASSERT_TRUE(timers->fire(30s));
    testing_support::spin();
    EXPECT_TRUE(engine->getMetrics().value("pollingActive").toBool());
    EXPECT_FALSE(timers->armed().empty());
}

class NoApiKeyTest : public EngineFixture
{
};

// Without an API key the channel cannot open: the failure is logged, no reconnection is planned
// and the engine keeps polling.
TEST_F(NoApiKeyTest, TheChannelFailsOnceAndPollingGoesOn)
{
    registerTerminal([](TerminalDetails &t) { t.apiKey.reset(); });
    apiKey.clear();
    startEngine();
    testing_support::spin();
    EXPECT_FALSE(engine->getMetrics().value("websocketActive").toBool());
    EXPECT_TRUE(engine->getMetrics().value("pollingActive").toBool());
    EXPECT_FALSE(timers->isArmed(5s));
    EXPECT_EQ(server.cable().acceptedSocketCount(), 0);
}

struct ReconnectRow
{
    const char *name;
    int attempts;
    int seconds;
};
inline void PrintTo(const ReconnectRow &row, std::ostream *out)
{
    *out << row.name;
}

class ReconnectDelayTest : public ::testing::TestWithParam<ReconnectRow>
{
};

TEST_P(ReconnectDelayTest, FollowsTheBackOffTable)
{
    EXPECT_EQ(OrderProcessor::reconnectDelay(GetParam().attempts),
        std::chrono::seconds(GetParam().seconds));
}

INSTANTIATE_TEST_SUITE_P(Table, ReconnectDelayTest,
    ::testing::Values(ReconnectRow { "first", 0, 5 }, ReconnectRow { "second", 1, 10 },
        ReconnectRow { "third", 2, 20 }, ReconnectRow { "fourth", 3, 30 },
        ReconnectRow { "later", 7, 30 }),
    testing_support::rowName);

struct PollRow
{
    const char *name;
    S status;
    int attempts;
    int seconds;
};
inline void PrintTo(const PollRow &row, std::ostream *out)
{
    *out << row.name;
}

class PollDelayTest : public ::testing::TestWithParam<PollRow>
{
};

TEST_P(PollDelayTest, FollowsTheChannelsHealth)
{
    EXPECT_EQ(OrderProcessor::pollDelay(GetParam().status, GetParam().attempts),
        std::chrono::seconds(GetParam().seconds));
}

INSTANTIATE_TEST_SUITE_P(Table, PollDelayTest,
    ::testing::Values(PollRow { "connected", S::connected, 5, 300 },
        PollRow { "down_fresh", S::disconnected, 0, 30 },
        PollRow { "down_one_retry", S::connecting, 1, 30 },
        PollRow { "down_two_retries", S::disconnected, 2, 60 },
        PollRow { "down_three_retries", S::disconnected, 3, 60 },
        PollRow { "down_four_retries", S::disconnected, 4, 120 },
        PollRow { "down_many", S::connecting, 9, 120 }),
    testing_support::rowName);

} // namespace pushed_orders_test
