// The event-loop timers behind delayed work (the search rebuild's wait).
#include "utils/timers.h"

#include "await.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

// Waits until a timer armed now has run: every zero-length timer armed before it has had its
// turn by then.
void settleTimers(Timers &timers)
{
    bool ran = false;
    const Timers::Handle last = timers.after(0ms, [&ran] { ran = true; });
    ASSERT_TRUE(waitUntil([&ran] { return ran; }, 2s));
}

TEST(EventLoopTimersTest, RunsTheTaskOnceUnlessItsHandleWasDropped)
{
    const std::shared_ptr<Timers> timers = Timers::eventLoop();
    QStringList ran;
    Timers::Handle kept = timers->after(0ms, [&ran] { ran << QStringLiteral("kept"); });
    Timers::Handle dropped = timers->after(0ms, [&ran] { ran << QStringLiteral("dropped"); });
    dropped.reset();
    ASSERT_TRUE(waitUntil([&] { return !ran.isEmpty(); }, 2s));
    settleTimers(*timers);
    EXPECT_EQ(ran, QStringList { QStringLiteral("kept") });
    kept.reset(); // after it ran: nothing left to cancel
}

// A debounce restarts its wait from inside the task it ran: the timer running the task must
// outlive the dropped handle until its signal is done.
TEST(EventLoopTimersTest, ATaskMayDropOrReplaceItsOwnHandle)
{
    const std::shared_ptr<Timers> timers = Timers::eventLoop();
    int runs = 0;
    Timers::Handle handle;
    std::function<void()> task = [&] {
        ++runs;
        handle.reset();
        if (runs < 3) {
            handle = timers->after(0ms, task);
        }
    };
    handle = timers->after(0ms, task);
    ASSERT_TRUE(waitUntil([&] { return runs == 3; }, 2s));
    settleTimers(*timers);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(handle, nullptr);
}

} // namespace
