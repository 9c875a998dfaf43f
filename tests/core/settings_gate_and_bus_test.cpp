#include "server/dto/order.h"
#include "services/terminal_settings_safety.h"
#include "shared/services/broadcast_service.h"

#include "await.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::awaitTask;

namespace {

QCoro::Task<void> waitThenMark(TerminalSettingsSafety *gate, bool *done)
{
    co_await gate->waitUntilAvailable();
    *done = true;
}

TEST(TerminalSettingsSafety, BusyChecksAndApplies)
{
    TerminalSettingsSafety gate;
    int cart = 0;
    int dialog = 0;
    gate.registerCheck(&cart, [&] { return cart > 0; });
    gate.registerCheck(&dialog, [&] { return dialog > 0; });
    EXPECT_TRUE(gate.isSafe());
    cart = 1;
    EXPECT_FALSE(gate.isSafe());
    EXPECT_FALSE(gate.tryBeginApply());
    EXPECT_FALSE(gate.applying());
    gate.registerCheck(&cart, [] { return false; }); // replaces the owner's check
    EXPECT_TRUE(gate.isSafe());
    dialog = 1;
    gate.unregister(&dialog);
    gate.unregister(&dialog); // absent: nothing happens
    EXPECT_TRUE(gate.tryBeginApply());
    EXPECT_TRUE(gate.applying());
    EXPECT_FALSE(gate.isSafe());
    EXPECT_FALSE(gate.tryBeginApply());
    gate.endApply();
    EXPECT_TRUE(gate.isSafe());
}

TEST(TerminalSettingsSafety, WaitingLastsUntilNoApplyIsPending)
{
    TerminalSettingsSafety gate;
    awaitTask(gate.waitUntilAvailable(), 100ms); // idle: at once

    ASSERT_TRUE(gate.tryBeginApply());
    bool done = false;
    auto waiting = waitThenMark(&gate, &done);
    testing_support::spin();
    EXPECT_FALSE(done);
    // The first apply ends and a second one begins straight away; the wait covers both.
    gate.endApply();
    ASSERT_TRUE(gate.tryBeginApply());
    testing_support::spin();
    EXPECT_FALSE(done);
    gate.endApply();
    EXPECT_TRUE(testing_support::waitUntil([&] { return done; }));
}

TEST(BroadcastService, DeliversToCurrentListenersUntilDisposed)
{
    BroadcastService bus;
    QList<BroadcastMessage> first;
    QList<BroadcastMessage> second;
    auto a = bus.subscribe([&](BroadcastMessage m) { first.append(m); });
    BroadcastService::MessageStream::Subscription b;
    // A listener that cancels itself during delivery, and one added during delivery.
    BroadcastService::MessageStream::Subscription self;
    self = bus.subscribe([&](BroadcastMessage m) {
        second.append(m);
        self.cancel();
        b = bus.subscribe([&](BroadcastMessage n) { second.append(n); });
    });
    bus.broadcast(BroadcastMessage::brandChanged);
    EXPECT_TRUE(first.isEmpty()); // heard after the publisher's current step
    testing_support::spin();
    EXPECT_EQ(first, QList<BroadcastMessage> { BroadcastMessage::brandChanged });
    EXPECT_EQ(second, QList<BroadcastMessage> { BroadcastMessage::brandChanged });
    bus.broadcast(BroadcastMessage::lock);
    testing_support::spin();
    EXPECT_EQ(second,
        (QList<BroadcastMessage> { BroadcastMessage::brandChanged, BroadcastMessage::lock }));

    int orders = 0;
    {
        auto o = bus.subscribeOrder([&](const Order &) { ++orders; });
        bus.broadCastOrder(Order {});
        testing_support::spin();
    }
    bus.broadCastOrder(Order {}); // the subscription ended with its scope
    testing_support::spin();
    EXPECT_EQ(orders, 1);

    bus.dispose();
    bus.broadcast(BroadcastMessage::toggleSettings);
    testing_support::spin();
    EXPECT_EQ(first.size(), 2);
    EXPECT_FALSE(bus.subscribe([](BroadcastMessage) {}).isActive());
}

} // namespace
