/*
 * Checks the broadcast bus, the new-order flag and the rule for which orders count as live.
 * Publishing on the bus only queues: listeners run once the test calls spin, so a check made
 * before that sees nothing. Messages, orders and customers have separate subscriptions but are
 * delivered in one common order. The live-order tests set their times relative to a ManualClock,
 * which keeps limits exact to the millisecond.
 */
#include "server/dto/customer.h"
#include "server/dto/order.h"
#include "shared/new_order_controller.h"
#include "shared/services/broadcast_service.h"
#include "shared/utils/live_order/live_order.h"

#include "await.h"
#include "manual_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace bus_and_flags_test {

using M = BroadcastMessage;

// Listeners hear each publication in the order they subscribed, on each of the three streams.
TEST(MessageBus, DeliversInSubscriptionOrder)
{
    BroadcastService bus;
    QStringList heard;
    auto first = bus.subscribe([&](M m) { heard.append("first " + broadcastMessageText(m)); });
    auto orders = bus.subscribeOrder([&](const Order &o) { heard.append("order " + o.id); });
    auto second = bus.subscribe([&](M m) { heard.append("second " + broadcastMessageText(m)); });
    auto customers = bus.subscribeCustomer(
        [&](const Customer &c) { heard.append("customer " + c.id.value_or(QString())); });

    // The publications alternate between the streams, so a bus that emptied one stream after the
    // other would fail the comparison below.
    bus.broadcast(M::toggleOrderHub);
    Order order;
    order.id = QStringLiteral("o1");
    bus.broadCastOrder(order);
    Customer customer;
    customer.id = QStringLiteral("c1");
    bus.broadCastCustomer(customer);
    bus.broadcast(M::openCustomerDetails);
    EXPECT_TRUE(heard.isEmpty()); // heard after the publisher's current step
    testing_support::spin();

    // Publication order comes first and subscription order second. The order listener subscribed
    // before "second", yet "order o1" follows "second BroadcastMessage.toggleOrderHub" because the
    // order was published later.
    EXPECT_EQ(heard,
        QStringList(
            { "first BroadcastMessage.toggleOrderHub", "second BroadcastMessage.toggleOrderHub",
                "order o1", "customer c1", "first BroadcastMessage.openCustomerDetails",
                "second BroadcastMessage.openCustomerDetails" }));
}

// A listener that publishes while a publication is delivered: its publication waits until the
// first has reached every listener, so all listeners hear the same order, across the streams.
TEST(MessageBus, APublicationFromAListenerFollowsTheOneBeingDelivered)
{
    BroadcastService bus;
    QStringList heard;
    // This listener subscribes ahead of the screen, so it publishes before the screen has heard
    // toggleSettings. Immediate delivery would put "customer c9" first in the list.
    auto caller = bus.subscribe([&](M m) {
        // The check also ends the chain: the listener hears its own openCustomerDetails as well
        // and must not publish again for it.
        if (m == M::toggleSettings) {
            Customer customer;
            customer.id = QStringLiteral("c9");
            bus.broadCastCustomer(customer);
            bus.broadcast(M::openCustomerDetails);
        }
    });
    auto screen = bus.subscribe([&](M m) { heard.append(broadcastMessageText(m)); });
    auto customers = bus.subscribeCustomer(
        [&](const Customer &c) { heard.append("customer " + c.id.value_or(QString())); });

    bus.broadcast(M::toggleSettings);
    // One spin is enough for the publications made during delivery too.
    testing_support::spin();
    EXPECT_EQ(heard,
        QStringList({ "BroadcastMessage.toggleSettings", "customer c9",
            "BroadcastMessage.openCustomerDetails" }));

    // The bus goes on after a round.
    heard.clear();
    bus.broadcast(M::lock);
    testing_support::spin();
    EXPECT_EQ(heard, QStringList { "BroadcastMessage.lock" });
}

// Nothing is kept for later listeners, and a cancelled listener hears nothing more.
TEST(MessageBus, DoesNotReplayAndStopsForCancelledListeners)
{
    BroadcastService bus;
    bus.broadcast(M::brandChanged);
    QList<M> heard;
    // Subscribed after the publication but before its delivery: still not a listener of it.
    auto listening = bus.subscribe([&](M m) { heard.append(m); });
    testing_support::spin();
    EXPECT_TRUE(heard.isEmpty());

    bus.broadcast(M::menuUpdated);
    testing_support::spin();
    // Cancelled after menuUpdated was delivered and before lock is published, so exactly one
    // message is expected.
    listening.cancel();
    bus.broadcast(M::lock);
    testing_support::spin();
    EXPECT_EQ(heard, QList<M> { M::menuUpdated });
}

TEST(MessageBus, PublishingAfterDisposeReachesNobody)
{
    BroadcastService bus;
    QList<M> heard;
    int orders = 0;
    auto listening = bus.subscribe([&](M m) { heard.append(m); });
    auto orderListening = bus.subscribeOrder([&](const Order &) { ++orders; });
    // The handles taken before this stay in scope, so the silence below comes from the dispose and
    // not from listeners going away.
    bus.dispose();

    bus.broadcast(M::toggleSettings);
    bus.broadCastOrder(Order());
    bus.broadCastCustomer(Customer());
    // Subscribing after the dispose is allowed and returns a handle, but an inactive one, and the
    // lock published next does not reach it.
    auto late = bus.subscribe([&](M m) { heard.append(m); });
    bus.broadcast(M::lock);
    testing_support::spin();

    EXPECT_TRUE(heard.isEmpty());
    EXPECT_EQ(orders, 0);
    EXPECT_FALSE(late.isActive());
}

TEST(MessageBus, MessagesKeepTheirDeclarationOrderAndNames)
{
    const std::pair<M, const char *> expected[] = {
        { M::terminalSettingsApplied, "BroadcastMessage.terminalSettingsApplied" },
        { M::toggleOrderHub, "BroadcastMessage.toggleOrderHub" },
        { M::toggleSettings, "BroadcastMessage.toggleSettings" },
        { M::lock, "BroadcastMessage.lock" },
        { M::openCustomerDetails, "BroadcastMessage.openCustomerDetails" },
        { M::brandChanged, "BroadcastMessage.brandChanged" },
        { M::menuUpdated, "BroadcastMessage.menuUpdated" },
    };
    // The row number is the expected enum value, so lock must be 3. Inserting or moving a message
    // shifts the values and fails here. The loop covers just the rows of the table, so a message
    // added at the end needs a row of its own.
    for (int i = 0; i < int(std::size(expected)); ++i) {
        EXPECT_EQ(int(expected[i].first), i) << expected[i].second;
        EXPECT_EQ(broadcastMessageText(expected[i].first), QLatin1String(expected[i].second));
    }
}

TEST(NewOrderFlag, StartsLoweredAndAnnouncesOnlyChanges)
{
    NewOrderController controller;
    QSignalSpy changes(&controller, &FlagController::flagChanged);
    EXPECT_FALSE(controller.hasNewOrder());
    controller.setHasNewOrder(true);
    controller.setHasNewOrder(true);
    EXPECT_TRUE(controller.hasNewOrder());
    controller.setHasNewOrder(false);
    // Three calls give two signals: the second true changes nothing and stays silent.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).at(0).toBool(), true);
    EXPECT_EQ(changes.at(1).at(0).toBool(), false);
}

// Whether an order still counts as live, against noon.
struct LiveCase
{
    const char *name;
    std::optional<OrderStatus> status;
    // When empty, the order gets no due time and is judged by its creation time instead.
    std::optional<qint64> dueOffsetMs; // from now
    qint64 createdOffsetMs;
    bool live;
};

// 3,600,000 milliseconds. The LL suffix makes the whole product 64 bits wide.
constexpr qint64 kHour = 60LL * 60 * 1000;

class LiveOrderTest : public ::testing::TestWithParam<LiveCase>
{
};

TEST_P(LiveOrderTest, JudgesStatusAndTime)
{
    const LiveCase &c = GetParam();
    testing_support::ManualClock clock;
    const QDateTime now = clock.now();
    Order order;
    // Without a status the order keeps the one it was constructed with, which the "NoStatus" row
    // expects not to be live.
    if (c.status) {
        order.orderStatus = *c.status;
    }
    if (c.dueOffsetMs) {
        order.dueTime = now.addMSecs(*c.dueOffsetMs);
    }
    order.createdAt = now.addMSecs(c.createdOffsetMs);
    // The function takes no time argument, so the clock has to exist while it runs. Rows that
    // differ by one millisecond depend on both sides using the same now.
    EXPECT_EQ(live_order::isOrderLive(order), c.live);
}

using S = OrderStatus;

// Both ends of the window belong to it: due in exactly 24 hours or exactly 12 hours ago is live,
// one millisecond further is not. Finished statuses such as delivered fail even when due now. An
// order created 48 hours ago but due in an hour is live, because the due time takes precedence.
INSTANTIATE_TEST_SUITE_P(Orders, LiveOrderTest,
    ::testing::Values(LiveCase { "DueIn24Hours", S::pending, 24 * kHour, 0, true },
        LiveCase { "DueJustPast24Hours", S::pending, 24 * kHour + 1, 0, false },
        LiveCase { "Due12HoursAgo", S::inKitchen, -12 * kHour, 0, true },
        LiveCase { "DueJustPast12HoursAgo", S::inKitchen, -12 * kHour - 1, 0, false },
        LiveCase { "DueNow", S::arrived, 0, 0, true },
        LiveCase { "UndatedJudgedByCreation", S::unconfirmed, std::nullopt, -11 * kHour, true },
        LiveCase { "UndatedCreatedLongAgo", S::accepted, std::nullopt, -13 * kHour, false },
        LiveCase { "DueTimeWinsOverCreation", S::sent, kHour, -48 * kHour, true },
        LiveCase { "Delivered", S::delivered, 0, 0, false },
        LiveCase { "Collected", S::collected, 0, 0, false },
        LiveCase { "Served", S::served, 0, 0, false },
        LiveCase { "Voided", S::voided, 0, 0, false },
        LiveCase { "Failed", S::failed, 0, 0, false }, LiveCase { "Cart", S::cart, 0, 0, false },
        LiveCase { "Paid", S::paid, 0, 0, false },
        LiveCase { "NoStatus", std::nullopt, 0, 0, false },
        LiveCase { "ReadyToDispatch", S::readyToDispatch, -kHour, 0, true },
        LiveCase { "UnconfirmedUnpaid", S::unconfirmedUnpaid, kHour, 0, true }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LiveOrder, AnUnknownStatusCodeIsNotLive)
{
    testing_support::ManualClock clock;
    Order order;
    order.orderStatus = EnumValue<OrderStatus>::fromCode(QStringLiteral("teleported"));
    // Due right now, so the time alone would let the order pass and the unknown status has to be
    // what rules it out.
    order.dueTime = clock.now();
    EXPECT_FALSE(live_order::isOrderLive(order));
}

// A listener that fails is reported; the other publications, queued with it or later, are still
// heard.
TEST(MessageBus, AFailingListenerDoesNotSilenceTheOthers)
{
    BroadcastService bus;
    QList<M> heard;
    // Subscribed first, so it throws before the last listener has had its turn.
    auto failing = bus.subscribe([](M m) {
        if (m == M::lock) {
            throw std::runtime_error("listener failed");
        }
    });
    // Records an order as toggleOrderHub so that both streams fit into one list of messages.
    auto orderListener
        = bus.subscribeOrder([&](const Order &) { heard.append(M::toggleOrderHub); });
    auto listening = bus.subscribe([&](M m) { heard.append(m); });
    bus.broadcast(M::lock);
    bus.broadCastOrder(Order());
    testing_support::spin();
    // The lock itself is missing: its delivery ended at the listener that threw. The order queued
    // behind it still arrived in the same spin.
    EXPECT_EQ(heard, (QList<M> { M::toggleOrderHub }));
    bus.broadcast(M::menuUpdated);
    testing_support::spin();
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(heard, (QList<M> { M::toggleOrderHub, M::menuUpdated }));
}

} // namespace bus_and_flags_test
