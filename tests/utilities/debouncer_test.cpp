/*
 * Checks that a debouncer keeps one waiting action per key and runs it when that key's timer
 * fires. Time is simulated: the debouncer arms its timers in a shared HandTimers, the tests fire
 * them by delay, and the actions write their names into ran. Nothing runs until a test fires a
 * timer or calls runKindNow.
 */
#include "utils/debouncer.h"

#include "hand_timers.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using namespace std::chrono_literals;
using testing_support::HandTimers;

class DebouncerTest : public testing::Test
{
protected:
    std::shared_ptr<HandTimers> timers = std::make_shared<HandTimers>();
    Debouncer debouncer { timers };
    QStringList ran;

    std::function<void()> note(const QString &name)
    {
        return [this, name] { ran << name; };
    }
    // Fires every armed timer, first armed first, until none is left.
    void fireAll()
    {
        // The list is read again after each fire, since an action may arm a new timer and a copy
        // taken once would miss it.
        for (std::vector<HandTimers::Ms> armed = timers->armed(); !armed.empty();
             armed = timers->armed()) {
            timers->fire(armed.front());
        }
    }
};

TEST_F(DebouncerTest, EachKeyRunsOnlyItsLastActionOnce)
{
    debouncer.debounce(QStringLiteral("tag"), 30ms, note(QStringLiteral("tag-1")));
    debouncer.debounce(QStringLiteral("notes"), 30ms, note(QStringLiteral("notes-1")));
    debouncer.debounce(QStringLiteral("tag"), 30ms, note(QStringLiteral("tag-2")));
    debouncer.debounce(QStringLiteral("notes"), 30ms, note(QStringLiteral("notes-2")));
    // A new delay for a key replaces its waiting action as well.
    debouncer.debounce(QStringLiteral("tag"), 10ms, note(QStringLiteral("tag-3")));
    EXPECT_TRUE(ran.isEmpty());
    // Five calls leave two timers, so a replaced action's timer is disarmed as well. The 30 ms one
    // belongs to "notes" and comes first because "tag" was armed again last.
    EXPECT_EQ(timers->armed(), (std::vector<HandTimers::Ms> { 30ms, 10ms }));

    fireAll();
    EXPECT_FALSE(debouncer.pending(QStringLiteral("tag")));
    EXPECT_FALSE(debouncer.pending(QStringLiteral("notes")));
    // Sorted so that the check does not depend on which key fires first.
    ran.sort();
    EXPECT_EQ(ran, (QStringList { QStringLiteral("notes-2"), QStringLiteral("tag-3") }));
}

TEST_F(DebouncerTest, CancelStopsOnlyItsKeyAndCancelAllStopsEverything)
{
    debouncer.debounce(QStringLiteral("a"), 20ms, note(QStringLiteral("a")));
    debouncer.debounce(QStringLiteral("b"), 20ms, note(QStringLiteral("b")));
    debouncer.cancel(QStringLiteral("a"));
    EXPECT_FALSE(debouncer.pending(QStringLiteral("a")));
    EXPECT_TRUE(debouncer.pending(QStringLiteral("b")));
    fireAll();
    EXPECT_EQ(ran, QStringList { QStringLiteral("b") });

    debouncer.debounce(QStringLiteral("a"), 10ms, note(QStringLiteral("a")));
    debouncer.debounce(QStringLiteral("b"), 10ms, note(QStringLiteral("b")));
    debouncer.cancelAll();
    EXPECT_FALSE(debouncer.pending(QStringLiteral("a")));
    EXPECT_TRUE(timers->armed().empty());
    // Still the single "b" from the first half: cancelAll() dropped the second one without running
    // it.
    EXPECT_EQ(ran, QStringList { QStringLiteral("b") });
}

TEST_F(DebouncerTest, AnActionMayHandInTheNextOneUnderItsOwnKey)
{
    debouncer.debounce(QStringLiteral("k"), 10ms, [this] {
        ran << QStringLiteral("first");
        // Arms the key while its own action is still running, so the debouncer must not clear that
        // key once the action returns.
        debouncer.debounce(QStringLiteral("k"), 10ms, note(QStringLiteral("second")));
    });
    ASSERT_TRUE(timers->fire(10ms));
    // The second action waits: the first one's end did not take it away.
    EXPECT_TRUE(debouncer.pending(QStringLiteral("k")));
    ASSERT_TRUE(timers->fire(10ms));
    EXPECT_FALSE(debouncer.pending(QStringLiteral("k")));
    EXPECT_EQ(ran, (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
}

TEST_F(DebouncerTest, KindsAreCancelledOrRunTogetherLeavingOtherKeysWaiting)
{
    debouncer.debounce(QStringLiteral("tap:1"), 50ms, note(QStringLiteral("tap:1")));
    debouncer.debounce(QStringLiteral("tap:2"), 50ms, note(QStringLiteral("tap:2")));
    debouncer.debounce(QStringLiteral("load"), 50ms, note(QStringLiteral("load")));
    EXPECT_TRUE(debouncer.pendingKind(QStringLiteral("tap:")));

    // A kind is a prefix of the key. Both "tap:" actions run inside this call, without a timer
    // being fired.
    debouncer.runKindNow(QStringLiteral("tap:"));
    ran.sort();
    EXPECT_EQ(ran, (QStringList { QStringLiteral("tap:1"), QStringLiteral("tap:2") }));
    EXPECT_FALSE(debouncer.pendingKind(QStringLiteral("tap:")));
    EXPECT_TRUE(debouncer.pending(QStringLiteral("load")));

    debouncer.debounce(QStringLiteral("tap:3"), 50ms, note(QStringLiteral("tap:3")));
    debouncer.cancelKind(QStringLiteral("tap:"));
    fireAll();
    EXPECT_EQ(ran.last(), QStringLiteral("load"));
    EXPECT_FALSE(ran.contains(QStringLiteral("tap:3")));
}

TEST(DebouncerLifetimeTest, ADestroyedDebouncerRunsNothing)
{
    const auto timers = std::make_shared<HandTimers>();
    int ran = 0;
    {
        Debouncer debouncer(timers);
        debouncer.debounce(QStringLiteral("k"), 10ms, [&ran] { ++ran; });
    }
    // The timers outlive the debouncer here, and false means that none of 10 ms is armed any more:
    // the destructor took it back, so no action is left to run.
    EXPECT_FALSE(timers->fire(10ms));
    EXPECT_EQ(ran, 0);
}

} // namespace
