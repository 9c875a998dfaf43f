// A step that waits a while before going on by itself (a retry) must not outlive the close: no
// event loop runs after it, and a step left waiting on a timer stays suspended, with all it holds,
// past the end of the process.
#include "await.h"

#include "platform/process_teardown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

QCoro::Task<void> pauseThenMark(std::chrono::milliseconds duration, bool *done)
{
    co_await platform::pause(duration);
    *done = true;
}

TEST(ClosePause, EndsAfterItsTimeWhileTheTerminalRuns)
{
    ASSERT_FALSE(platform::isClosing());
    bool done = false;
    QCoro::Task<void> paused = pauseThenMark(20ms, &done);
    EXPECT_FALSE(done);
    EXPECT_TRUE(testing_support::waitUntil([&] { return done; }, 5s));
}

// In a process of its own: the close cannot be undone.
TEST(ClosePauseDeathTest, EndsAtOnceWhenTheCloseBeginsAndNoneWaitsOnceItHas)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool before = false;
            QCoro::Task<void> paused = pauseThenMark(std::chrono::hours(1), &before);
            const bool waiting = !before;
            platform::releaseProcessState();
            bool after = false;
            QCoro::Task<void> late = pauseThenMark(std::chrono::hours(1), &after);
            std::_Exit(waiting && before && after && platform::isClosing() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
