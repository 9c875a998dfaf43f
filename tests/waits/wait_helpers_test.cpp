// The tests' wait helpers end only by what they wait for or by their own time limit, whatever
// else quits an event loop while they run.
#include "await.h"
#include "row_name.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::spin;
using testing_support::waitForSignal;
using testing_support::waitUntil;

// What ends event loops while a wait runs.
enum class Disturbance {
    nestedLoopQuits,
    applicationQuits,
    applicationExits,
    applicationExitsInsideANestedLoop,
    applicationExitedBefore,
};

struct DisturbanceCase
{
    const char *name;
    Disturbance disturbance;
};

void PrintTo(const DisturbanceCase &row, std::ostream *out)
{
    *out << row.name;
}

// What the waits below wait for comes 120 ms in; the disturbance 20 ms in.
constexpr auto kAwaited = 120ms;

QCoro::Task<int> answerLater()
{
    co_await QCoro::sleepFor(kAwaited);
    co_return 7;
}

class WaitHelperTest : public ::testing::TestWithParam<DisturbanceCase>
{
protected:
    void SetUp() override
    {
        m_disturbance.setSingleShot(true);
        switch (GetParam().disturbance) {
        case Disturbance::nestedLoopQuits:
            // A dialog's exec inside the wait, closed by its own button.
            QObject::connect(&m_disturbance, &QTimer::timeout, [] {
                QEventLoop dialog;
                QTimer::singleShot(10ms, &dialog, &QEventLoop::quit);
                dialog.exec();
            });
            break;
        case Disturbance::applicationQuits:
            QObject::connect(&m_disturbance, &QTimer::timeout, [] { QCoreApplication::quit(); });
            break;
        case Disturbance::applicationExits:
            QObject::connect(&m_disturbance, &QTimer::timeout, [] { QCoreApplication::exit(0); });
            break;
        case Disturbance::applicationExitsInsideANestedLoop:
            // A dialog's exec inside the wait, ended by the application's exit.
            QObject::connect(&m_disturbance, &QTimer::timeout, [] {
                QEventLoop dialog;
                QTimer::singleShot(10ms, &dialog, [] { QCoreApplication::exit(0); });
                dialog.exec();
            });
            break;
        case Disturbance::applicationExitedBefore:
            QCoreApplication::exit(0);
            return;
        }
        m_disturbance.start(20ms);
    }

    void TearDown() override
    {
        m_disturbance.stop();
        // After an exit every event loop refuses to start until the application's own loop has
        // run: run it once, so that the next case starts as a test program does.
        QTimer::singleShot(0ms, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    QTimer m_disturbance;
};

TEST_P(WaitHelperTest, WaitUntilEndsOnlyWhenItsPredicateHolds)
{
    bool ready = false;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&ready] { ready = true; });
    later.start(kAwaited);
    EXPECT_TRUE(waitUntil([&ready] { return ready; }, 5s));
}

TEST_P(WaitHelperTest, AwaitTaskEndsOnlyWhenItsTaskFinishes)
{
    EXPECT_EQ(awaitTask(answerLater(), 5s), 7);
}

TEST_P(WaitHelperTest, SpinLetsItsWholeDurationRun)
{
    bool ran = false;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&ran] { ran = true; });
    later.start(kAwaited);
    spin(kAwaited + 50ms);
    EXPECT_TRUE(ran);
}

TEST_P(WaitHelperTest, WaitForSignalEndsOnlyWithTheSignal)
{
    QTimer later;
    later.setSingleShot(true);
    QSignalSpy fired(&later, &QTimer::timeout);
    later.start(kAwaited);
    EXPECT_TRUE(waitForSignal(fired, 5s));
}

INSTANTIATE_TEST_SUITE_P(Disturbances, WaitHelperTest,
    ::testing::Values(DisturbanceCase { "aNestedLoopQuits", Disturbance::nestedLoopQuits },
        DisturbanceCase { "theApplicationQuits", Disturbance::applicationQuits },
        DisturbanceCase { "theApplicationExits", Disturbance::applicationExits },
        DisturbanceCase { "theApplicationExitsInsideANestedLoop",
            Disturbance::applicationExitsInsideANestedLoop },
        DisturbanceCase { "theApplicationExitedBefore", Disturbance::applicationExitedBefore }),
    testing_support::rowName);

// A loop told to quit still delivers the rest of the events due in that pass: what the wait saw
// may be gone again when the loop ends. The wait then goes on.
TEST(WaitUntilTest, WaitsOnWhenWhatItSawIsGoneAgain)
{
    bool settled = false;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&settled] { settled = true; });
    later.start(kAwaited);
    int looks = 0;
    // Holds at the third look only, then for good once settled.
    const auto flickers = [&looks, &settled] { return ++looks == 3 || settled; };
    EXPECT_TRUE(waitUntil(flickers, 5s));
    EXPECT_TRUE(settled);
}

} // namespace
