/*
 * Runs CacheOrderService against a fake cable server and checks that three outputs agree: the
 * events handed to a feed's listener, the orders announced through orderUpdated, and the
 * connectivity statuses. The feed tests attach follow() to a subscription, wait for the event loop
 * to deliver, then compare passed with what the fixture heard. The later tests emit statuses
 * directly under a manual clock. The last status and the disconnected time are static in the
 * service, so tests without the fixture reset them before and after.
 */
#include "order_cache_fixture.h"

#include "log_capture.h"
#include "manual_clock.h"

#include <gtest/gtest.h>

namespace order_channel_test {

using namespace order_cache_test;
using S = ConnectivityStatus;
using Tab = OrderStatusFilterId;
using testing_support::ManualClock;

// What the cache passed on of its feed.
struct Passed
{
    QStringList orders;
    int ends = 0;
    int errors = 0;
};

class OrderChannelTest : public OrderCacheFixture
{
protected:
    // The listener captures this and writes into passed, so the returned subscription must not
    // outlive the test object.
    OrderEventStream::Subscription follow(CachedOrderFeed &feed)
    {
        return feed.listen([this](const OrderEvent &event) {
            switch (event.kind) {
            case OrderEvent::Kind::order:
                passed.orders.append(event.order.id);
                break;
            case OrderEvent::Kind::error:
                ++passed.errors;
                break;
            case OrderEvent::Kind::end:
                ++passed.ends;
                break;
            }
        });
    }

    // A connected status does not prove that the server has registered the channel, so tests wait
    // here before they broadcast; an earlier broadcast could find no subscriber.
    bool subscribed()
    {
        return waitUntil(
            [this] { return server.cable().subscribedIdentifiers().contains(kOrdersChannel); });
    }

    ManualClock clock { at(12) };
    Passed passed;
};

// A pushed order that moved to the kitchen leaves the scheduled list for the pending one; both
// tabs are dirty, and its one announcement finds it already in its new list.
TEST_F(OrderChannelTest, APushedOrderMovesToTheTabOfItsStatus)
{
    server.on("GET", kOrdersPath, firstPageQuery("scheduled"),
        FakeResponse::json(orderPage({ { "o1", "pending", "2026-01-05T13:00:00Z" },
            { "o2", "accepted", "2026-01-05T14:00:00Z" } })));
    // Loading the tab first gives the push a stored list to take o1 from, and a clean mark, so a
    // dirty mark seen later comes from the push.
    ASSERT_EQ(idsOf(awaitTask(cache->getOrders(Tab::scheduled))), QStringList({ "o1", "o2" }));
    ASSERT_FALSE(cache->isFilterDirty(Tab::scheduled));

    // The list is read inside the listener because a check after the wait could not tell whether
    // storing came before announcing.
    QStringList pendingWhenAnnounced;
    auto check = cache->orderUpdated().listen(
        [&](const Order &) { pendingWhenAnnounced = storedIds(Tab::pending); });
    const auto feed = cache->subscribeToOrder();
    auto following = follow(*feed);
    // Connecting is heard before any waiting, while connected needs the server's answer and so the
    // event loop.
    EXPECT_EQ(heard, QList<S> { S::connecting });
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; })); // the welcome frame
    EXPECT_EQ(heard.last(), S::connected);
    ASSERT_TRUE(subscribed());

    server.cable().broadcast(kOrdersChannel, pushed({ "o1", "inkitchen", "2026-01-05T13:00:00Z" }));
    ASSERT_TRUE(waitUntil([&] { return !passed.orders.isEmpty(); }));

    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.at(0).orderStatus, OrderStatus::inKitchen);
    EXPECT_EQ(pendingWhenAnnounced, QStringList { "o1" });
    EXPECT_EQ(storedIds(Tab::scheduled), QStringList { "o2" });
    EXPECT_EQ(storedIds(Tab::pending), QStringList { "o1" });
    EXPECT_TRUE(cache->isFilterDirty(Tab::scheduled));
    EXPECT_TRUE(cache->isFilterDirty(Tab::pending));
    EXPECT_FALSE(cache->isFilterDirty(Tab::ready));
    EXPECT_EQ(passed.orders, QStringList { "o1" });
    EXPECT_EQ(CacheOrderService::lastConnectivityStatus(), S::connected);
    // Connecting had set the disconnected time; connected cleared it again.
    EXPECT_FALSE(CacheOrderService::disconnectedSince());
}

// An order frame the terminal cannot read is a data error: the socket is healthy, so the status
// stays connected, nothing is passed on for it, and the next order arrives.
TEST_F(OrderChannelTest, AnUnreadableOrderFrameIsNotADisconnection)
{
    const auto feed = cache->subscribeToOrder();
    auto following = follow(*feed);
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    ASSERT_TRUE(subscribed());

    testing_support::LogCapture log;
    // Frames on one socket arrive in order, so o7 serves as a marker: once it is passed on, the
    // unreadable frame has been dealt with, and the absence of errors can be checked without a
    // timed wait.
    server.cable().broadcast(kOrdersChannel, R"({"body":{"data":[]}})");
    server.cable().broadcast(kOrdersChannel, pushed({ "o7", "unconfirmed" }));
    ASSERT_TRUE(waitUntil([&] { return !passed.orders.isEmpty(); }));

    EXPECT_EQ(heard, QList<S>({ S::connecting, S::connected }));
    EXPECT_EQ(CacheOrderService::lastConnectivityStatus(), S::connected);
    EXPECT_FALSE(CacheOrderService::disconnectedSince());
    EXPECT_EQ(passed.errors, 0);
    EXPECT_EQ(log.linesWith(QStringLiteral("Skipped an unreadable pushed order")).size(), 1);
    EXPECT_EQ(idsOf(announced), QStringList { "o7" });
    EXPECT_EQ(storedIds(Tab::scheduled), QStringList { "o7" });
}

// A refused socket: the failure is announced as disconnected through the one emitter, so the
// last status and the disconnected time agree with the stream; the feed just ends.
TEST_F(OrderChannelTest, ASocketFailureIsAnnouncedAsDisconnected)
{
    // The server now demands a key value that the cache does not send, so the socket is refused
    // after connecting was already emitted.
    server.cable().requireQueryItem(QStringLiteral("x-api-key"), QStringLiteral("other"));
    const auto feed = cache->subscribeToOrder();
    auto following = follow(*feed);
    // The clock moves before the failure is processed. A time taken at the disconnected status
    // would be 12:00:05, so finding 12:00:00 shows that the one set by connecting was kept.
    clock.advance(5s);
    ASSERT_TRUE(waitUntil([&] { return passed.ends == 1; }));

    EXPECT_EQ(heard, QList<S>({ S::connecting, S::disconnected }));
    EXPECT_EQ(CacheOrderService::lastConnectivityStatus(), S::disconnected);
    EXPECT_EQ(CacheOrderService::disconnectedSince(), at(12)); // since the first try
    EXPECT_EQ(passed.errors, 0);
    EXPECT_TRUE(feed->isClosed());
    EXPECT_TRUE(announced.isEmpty());
}

// The missing key is reported by an exception from the call itself, not through a feed, and no
// socket reaches the server.
TEST_F(OrderChannelTest, WithoutAKeyTheChannelFailsAtOnce)
{
    apiKey.clear();
    EXPECT_THROW((void)cache->subscribeToOrder(), WebSocketException);
    EXPECT_EQ(server.cable().acceptedSocketCount(), 0);
}

// The disconnected time is set by the first status other than connected (and unsupported),
// kept through later ones, and cleared by connected.
struct EmitCase
{
    const char *name;
    std::vector<S> statuses; // each emitted one minute after the last
    // Equals the index of the status that sets the time, since the clock moves one minute after
    // each; nullopt expects no time at all.
    std::optional<int> disconnectedSinceMinute; // minutes after noon
};

// Resetting on both sides keeps state left by earlier tests out and this test's state away from
// later ones.
class ConnectivityEmitTest : public ::testing::TestWithParam<EmitCase>
{
protected:
    ConnectivityEmitTest() { CacheOrderService::resetForTests(); }
    ~ConnectivityEmitTest() override { CacheOrderService::resetForTests(); }
    ManualClock clock { at(12) };
};

TEST_P(ConnectivityEmitTest, KeepsTheLastStatusAndTheDisconnectedTime)
{
    QList<S> heard;
    auto listening = CacheOrderService::connectivityStatus().listen([&](S s) { heard.append(s); });
    for (const S status : GetParam().statuses) {
        CacheOrderService::emitConnectivity(status);
        clock.advance(1min);
    }
    // Nothing waits between emitting and this check, so listeners must be called within
    // emitConnectivity.
    EXPECT_EQ(heard, QList<S>(GetParam().statuses.begin(), GetParam().statuses.end()));
    EXPECT_EQ(CacheOrderService::lastConnectivityStatus(), GetParam().statuses.back());
    const std::optional<int> minute = GetParam().disconnectedSinceMinute;
    EXPECT_EQ(CacheOrderService::disconnectedSince(),
        minute ? std::optional<QDateTime>(at(12, *minute)) : std::nullopt);
}

// In LostAfterConnected, connecting sets 12:00, connected at 12:01 clears it, and disconnected
// sets 12:02, hence 2. In FirstLossIsKept the statuses at 12:01 and 12:02 leave 12:00 alone, hence
// 0.
INSTANTIATE_TEST_SUITE_P(Sequences, ConnectivityEmitTest,
    ::testing::Values(EmitCase { "ConnectedOnly", { S::connected }, std::nullopt },
        EmitCase { "Connecting", { S::connecting }, 0 },
        EmitCase { "ConnectingThenConnected", { S::connecting, S::connected }, std::nullopt },
        EmitCase { "FirstLossIsKept", { S::connecting, S::disconnected, S::connecting }, 0 },
        EmitCase { "LostAfterConnected", { S::connecting, S::connected, S::disconnected }, 2 },
        EmitCase { "UnsupportedSetsNothing", { S::unsupported }, std::nullopt },
        EmitCase { "UnsupportedKeepsTheLoss", { S::disconnected, S::unsupported }, 0 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ConnectivityStatusText, NamesTheValue)
{
    EXPECT_EQ(connectivityStatusText(S::connected), "ConnectivityStatus.connected");
    EXPECT_EQ(connectivityStatusText(S::disconnected), "ConnectivityStatus.disconnected");
    EXPECT_EQ(connectivityStatusText(S::connecting), "ConnectivityStatus.connecting");
    EXPECT_EQ(connectivityStatusText(S::unsupported), "ConnectivityStatus.unsupported");
}

// Connected leaves no disconnected time, so the 9:00 found at the end was set by the report of the
// loss, which emits connecting rather than disconnected.
TEST(ConnectionLost, GoesBackToConnecting)
{
    CacheOrderService::resetForTests();
    ManualClock clock { at(9) };
    CacheOrderService::emitConnectivity(S::connected);
    CacheOrderService::reportConnectionLost();
    EXPECT_EQ(CacheOrderService::lastConnectivityStatus(), S::connecting);
    EXPECT_EQ(CacheOrderService::disconnectedSince(), at(9));
    CacheOrderService::resetForTests();
}

} // namespace order_channel_test
