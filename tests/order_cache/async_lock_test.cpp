#include "cache/async_lock.h"

#include <QCoroTask>
#include <QStringList>

#include <gtest/gtest.h>

#include <coroutine>
#include <stdexcept>

namespace async_lock_test {

// Holds its waiter until opened. (Awaiters are copied by the coroutine machinery: the waiter is
// kept here, the awaiter only points at it.)
class Gate
{
public:
    struct Wait
    {
        Gate *gate;
        bool await_ready() const { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> waiter) const { gate->m_waiter = waiter; }
        void await_resume() const { }
    };

    Wait wait() { return Wait { this }; }
    void open()
    {
        m_open = true;
        if (const auto waiter = std::exchange(m_waiter, nullptr)) {
            waiter.resume();
        }
    }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiter;
};

QCoro::Task<void> holdUntil(AsyncLock &lock, Gate &gate, QStringList &trace, QString name)
{
    const AsyncLock::Guard held = co_await lock.acquire();
    trace.append(name + QStringLiteral(" in"));
    co_await gate.wait();
    trace.append(name + QStringLiteral(" out"));
}

QCoro::Task<void> enter(AsyncLock &lock, QStringList &trace, QString name)
{
    const AsyncLock::Guard held = co_await lock.acquire();
    trace.append(name);
}

QCoro::Task<void> failInside(AsyncLock &lock)
{
    const AsyncLock::Guard held = co_await lock.acquire();
    throw std::runtime_error("the section failed");
}

// Waiters get the lock in the order they asked, each only after the holder let go.
TEST(AsyncLock, ServesWaitersInCallOrder)
{
    AsyncLock lock;
    Gate gate;
    QStringList trace;
    auto holder = holdUntil(lock, gate, trace, QStringLiteral("a"));
    auto second = enter(lock, trace, QStringLiteral("b"));
    auto third = enter(lock, trace, QStringLiteral("c"));
    EXPECT_EQ(trace, QStringList { "a in" });
    EXPECT_TRUE(lock.isHeld());

    gate.open();
    EXPECT_EQ(trace, QStringList({ "a in", "a out", "b", "c" }));
    EXPECT_FALSE(lock.isHeld());
}

// A section that throws lets the next one in.
TEST(AsyncLock, AFailedSectionReleasesTheLock)
{
    AsyncLock lock;
    QStringList trace;
    auto failed = failInside(lock);
    EXPECT_FALSE(lock.isHeld());
    auto next = enter(lock, trace, QStringLiteral("next"));
    EXPECT_EQ(trace, QStringList { "next" });
}

} // namespace async_lock_test
