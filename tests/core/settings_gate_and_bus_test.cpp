/*
 * Tests the gate that keeps terminal settings from being applied at a bad moment, and the bus that
 * spreads messages inside the program. The gate is taken with acquire and given back with release;
 * registered busy checks, a running operation or another apply each make acquire fail. Waiters and
 * bus listeners resume through the event loop, so the tests call spin or waitUntil before looking
 * at the effect. Coroutines here start running when called and hold plain pointers to the gate,
 * which therefore has to outlive them.
 */
#include "server/dto/order.h"
#include "services/terminal_settings_safety.h"
#include "shared/services/broadcast_service.h"

#include "await.h"

#include <QCoroTimer>
#include <QSignalSpy>

#include <coroutine>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::awaitTask;

namespace {

// Sets the flag only once the wait is over, so a test can see whether the coroutine is still
// suspended.
QCoro::Task<void> waitThenMark(TerminalSettingsSafety *gate, bool *done)
{
    co_await gate->waitUntilAvailable();
    *done = true;
}

// The address passed with a check identifies its owner, for replacing and for removing it.
TEST(TerminalSettingsSafety, BusyChecksAndApplies)
{
    TerminalSettingsSafety gate;
    int cart = 0;
    int dialog = 0;
    // The counters are captured by reference, so each isSafe call sees their value at that moment
    // and nobody has to notify the gate.
    gate.registerCheck(&cart, [&] { return cart > 0; });
    gate.registerCheck(&dialog, [&] { return dialog > 0; });
    EXPECT_TRUE(gate.isSafe());
    cart = 1;
    EXPECT_FALSE(gate.isSafe());
    // A refused acquire must not leave the gate marked as applying, or nobody would release it.
    EXPECT_FALSE(gate.acquire());
    EXPECT_FALSE(gate.applying());
    gate.registerCheck(&cart, [] { return false; }); // replaces the owner's check
    EXPECT_TRUE(gate.isSafe());
    dialog = 1;
    // The dialog still counts as busy here, so the acquire below can succeed only if its check is
    // really gone.
    gate.unregister(&dialog);
    gate.unregister(&dialog); // absent: nothing happens
    EXPECT_TRUE(gate.acquire());
    EXPECT_TRUE(gate.applying());
    EXPECT_FALSE(gate.isSafe());
    // The gate is not re-entrant: a second acquire fails until the first holder releases.
    EXPECT_FALSE(gate.acquire());
    gate.release();
    EXPECT_TRUE(gate.isSafe());
}

// A waiter has to look at the gate again when it wakes, because another apply may have taken it in
// between.
TEST(TerminalSettingsSafety, WaitingLastsUntilNoApplyIsPending)
{
    TerminalSettingsSafety gate;
    awaitTask(gate.waitUntilAvailable(), 100ms); // idle: at once

    ASSERT_TRUE(gate.acquire());
    bool done = false;
    auto waiting = waitThenMark(&gate, &done);
    testing_support::spin();
    EXPECT_FALSE(done);
    // The first apply ends and a second one begins straight away; the wait covers both.
    gate.release();
    ASSERT_TRUE(gate.acquire());
    testing_support::spin();
    EXPECT_FALSE(done);
    gate.release();
    EXPECT_TRUE(testing_support::waitUntil([&] { return done; }));
}

// Records the names of the checks as they are asked, which shows order and early exit at once.
TEST(TerminalSettingsSafety, ChecksAreAskedInRegistrationOrderOnlyWhileNothingHoldsTheGate)
{
    TerminalSettingsSafety gate;
    QStringList asked;
    bool cartBusy = false;
    int cart = 0;
    int dialog = 0;
    int payment = 0;
    gate.registerCheck(&cart, [&] {
        asked.append(QStringLiteral("cart"));
        return cartBusy;
    });
    gate.registerCheck(&dialog, [&] {
        asked.append(QStringLiteral("dialog"));
        return true;
    });
    gate.registerCheck(&payment, [&] {
        asked.append(QStringLiteral("payment"));
        return false;
    });
    // The first busy check ends the asking.
    EXPECT_FALSE(gate.isSafe());
    // The cart is idle, so the dialog is asked next; it is busy, so payment is not asked.
    EXPECT_EQ(asked, (QStringList { QStringLiteral("cart"), QStringLiteral("dialog") }));

    // Registering again keeps the owner's place in the order.
    asked.clear();
    // The cart now reports busy. Had its new check moved to the end, the dialog would be asked
    // first and appear in the list.
    cartBusy = true;
    gate.registerCheck(&cart, [&] {
        asked.append(QStringLiteral("cart again"));
        return cartBusy;
    });
    EXPECT_FALSE(gate.isSafe());
    EXPECT_EQ(asked, QStringList { QStringLiteral("cart again") });

    // Only the payment check is left, and it reports idle, so the gate can be taken.
    gate.unregister(&cart);
    gate.unregister(&dialog);
    ASSERT_TRUE(gate.acquire());
    asked.clear();
    EXPECT_FALSE(gate.isSafe());
    EXPECT_TRUE(asked.isEmpty()) << "no check is asked while an apply holds the gate";
    gate.release();
}

// Holds an operation body until the test opens it.
struct Latch
{
    // Awaits the latch without suspending if it is already open; otherwise it leaves its handle
    // there. The latch has room for one handle, so it serves one waiter.
    struct Wait
    {
        Latch *latch;
        bool await_ready() const noexcept { return latch->open; }
        void await_suspend(std::coroutine_handle<> h) { latch->waiting = h; }
        void await_resume() const noexcept { }
    };
    std::coroutine_handle<> waiting;
    bool open = false;
    Wait wait() { return Wait { this }; }
    void release()
    {
        // Opened before resuming, so a later wait on the latch passes straight through. The
        // exchange empties the handle first, so a second release cannot resume the same coroutine
        // again.
        open = true;
        if (waiting) {
            std::exchange(waiting, {}).resume();
        }
    }
};

QCoro::Task<int> heldOperation(TerminalSettingsSafety *gate, Latch *latch, int value)
{
    // A lambda coroutine reads its captures from the lambda object, not from its own frame.
    // Awaiting the operation in this function keeps that object alive until the body has finished.
    const auto body = [latch, value]() -> QCoro::Task<int> {
        co_await latch->wait();
        co_return value;
    };
    co_return co_await gate->operation(body);
}

// The count must drop after a normal end and after an exception alike, or later applies would be
// locked out for good.
TEST(TerminalSettingsSafety, ARunningOperationKeepsAppliesOutAndIsUncountedHoweverItEnds)
{
    TerminalSettingsSafety gate;
    int asked = 0;
    gate.registerCheck(&asked, [&] {
        ++asked;
        return false;
    });
    Latch latch;
    auto running = heldOperation(&gate, &latch, 7);
    // Counted as soon as it is called, before the event loop has run.
    EXPECT_EQ(gate.runningOperations(), 1);
    EXPECT_FALSE(gate.isSafe());
    EXPECT_FALSE(gate.acquire());
    EXPECT_EQ(asked, 0) << "no check is asked while an operation runs";
    latch.release();
    EXPECT_EQ(awaitTask(std::move(running)), 7);
    EXPECT_EQ(gate.runningOperations(), 0);
    EXPECT_TRUE(gate.acquire());
    gate.release();

    const auto failing = []() -> QCoro::Task<void> {
        // Suspends first, so the exception is thrown after a resume from the event loop and not
        // during the call.
        co_await QCoro::sleepFor(1ms);
        throw std::runtime_error("printer gone");
    };
    EXPECT_THROW(awaitTask(gate.operation(failing)), std::runtime_error);
    EXPECT_EQ(gate.runningOperations(), 0);
    EXPECT_TRUE(gate.acquire());
    gate.release();
}

// An operation that starts during an apply is held back before its body runs.
TEST(TerminalSettingsSafety, AnOperationWaitsForEveryApplyThatHoldsTheGateBeforeItStarts)
{
    TerminalSettingsSafety gate;
    // Created before the first acquire, so it catches all four changes of the two applies; the
    // operation itself adds none.
    QSignalSpy applying(&gate, &TerminalSettingsSafety::applyingChanged);
    ASSERT_TRUE(gate.acquire());
    bool started = false;
    const auto body = [&started]() -> QCoro::Task<void> {
        started = true;
        co_return;
    };
    auto operation = gate.operation(body);
    // Released and taken again before the waiter resumes: it keeps waiting.
    gate.release();
    ASSERT_TRUE(gate.acquire());
    // The release's queued wake-up runs and finds the gate taken again.
    testing_support::spin();
    EXPECT_FALSE(started);
    gate.release();
    awaitTask(std::move(operation));
    EXPECT_TRUE(started);
    // One notification each way per apply.
    ASSERT_EQ(applying.size(), 4);
    EXPECT_EQ(applying.at(0).at(0).toBool(), true);
    EXPECT_EQ(applying.at(1).at(0).toBool(), false);
    EXPECT_EQ(applying.at(2).at(0).toBool(), true);
    EXPECT_EQ(applying.at(3).at(0).toBool(), false);
}

// Follows one bus through delivery, cancelling and adding listeners in the middle of it, scoped
// subscriptions and disposal.
TEST(BroadcastService, DeliversToCurrentListenersUntilDisposed)
{
    BroadcastService bus;
    QList<BroadcastMessage> first;
    QList<BroadcastMessage> second;
    auto a = bus.subscribe([&](BroadcastMessage m) { first.append(m); });
    // Both are declared outside the listener because it assigns b and cancels self through
    // references.
    BroadcastService::MessageStream::Subscription b;
    // A listener that cancels itself during delivery, and one added during delivery.
    BroadcastService::MessageStream::Subscription self;
    self = bus.subscribe([&](BroadcastMessage m) {
        second.append(m);
        self.cancel();
        // The new listener misses the message being delivered: second holds brandChanged once, not
        // twice.
        b = bus.subscribe([&](BroadcastMessage n) { second.append(n); });
    });
    bus.broadcast(BroadcastMessage::brandChanged);
    EXPECT_TRUE(first.isEmpty()); // heard after the publisher's current step
    testing_support::spin();
    EXPECT_EQ(first, QList<BroadcastMessage> { BroadcastMessage::brandChanged });
    EXPECT_EQ(second, QList<BroadcastMessage> { BroadcastMessage::brandChanged });
    bus.broadcast(BroadcastMessage::lock);
    testing_support::spin();
    // The lock message can only come from the listener added during delivery, since the other one
    // cancelled itself.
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
    // These are brandChanged and lock; the message sent after dispose did not arrive.
    EXPECT_EQ(first.size(), 2);
    // Subscribing to a disposed bus is allowed but gives an inactive subscription.
    EXPECT_FALSE(bus.subscribe([](BroadcastMessage) {}).isActive());
}

} // namespace
