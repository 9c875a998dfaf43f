#pragma once

#include <coroutine>
#include <deque>
#include <utility>

// A lock for coroutines on one thread: not reentrant, waiters are served in the order they asked.
//     const AsyncLock::Guard held = co_await lock.acquire();
// The guard releases the lock when it goes (also when the section throws); the next waiter then
// takes it over and runs at once.
class AsyncLock
{
public:
    class Guard
    {
    public:
        Guard() = default;
        explicit Guard(AsyncLock *lock)
            : m_lock(lock)
        { }
        Guard(Guard &&other) noexcept
            : m_lock(std::exchange(other.m_lock, nullptr))
        { }
        Guard &operator=(Guard &&other) noexcept
        {
            if (this != &other) {
                release();
                m_lock = std::exchange(other.m_lock, nullptr);
            }
            return *this;
        }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }

        void release()
        {
            if (AsyncLock *lock = std::exchange(m_lock, nullptr)) {
                lock->handOver();
            }
        }

    private:
        AsyncLock *m_lock = nullptr;
    };

    class Acquire
    {
    public:
        explicit Acquire(AsyncLock &lock)
            : m_lock(lock)
        { }
        bool await_ready()
        {
            if (m_lock.m_held) {
                return false;
            }
            m_lock.m_held = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { m_lock.m_waiters.push_back(waiter); }
        Guard await_resume() { return Guard(&m_lock); }

    private:
        AsyncLock &m_lock;
    };

    AsyncLock() = default;
    AsyncLock(const AsyncLock &) = delete;
    AsyncLock &operator=(const AsyncLock &) = delete;

    [[nodiscard]] Acquire acquire() { return Acquire(*this); }
    bool isHeld() const { return m_held; }

private:
    // The lock stays held and passes to the first waiter, so nobody can slip in between.
    void handOver()
    {
        if (m_waiters.empty()) {
            m_held = false;
            return;
        }
        const std::coroutine_handle<> next = m_waiters.front();
        m_waiters.pop_front();
        next.resume();
    }

    bool m_held = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};
