#pragma once

#include <QByteArray>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

// One server read that several callers on one thread wait for together. The caller that starts
// it finishes it with the answer's bytes or its failure; every waiter then reads the bytes itself
// (or sees the failure), so a parsed result is never shared between them.
//     const std::shared_ptr<SharedRead> read = ...;   // kept in a map of reads in flight
//     const QByteArray bytes = co_await read->wait();  // throws the failure
class SharedRead
{
public:
    class Wait
    {
    public:
        explicit Wait(std::shared_ptr<SharedRead> read)
            : m_read(std::move(read))
        { }
        bool await_ready() const { return m_read->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) { m_read->m_waiters.push_back(waiter); }
        QByteArray await_resume() const
        {
            if (m_read->m_error) {
                std::rethrow_exception(m_read->m_error);
            }
            return *m_read->m_bytes;
        }

    private:
        std::shared_ptr<SharedRead> m_read;
    };

    [[nodiscard]] static Wait wait(std::shared_ptr<SharedRead> read)
    {
        return Wait(std::move(read));
    }

    void finish(QByteArray bytes)
    {
        m_bytes = std::move(bytes);
        release();
    }
    void fail(std::exception_ptr error)
    {
        m_error = std::move(error);
        release();
    }
    bool isDone() const { return m_done; }

private:
    void release()
    {
        m_done = true;
        std::deque<std::coroutine_handle<>> waiters;
        std::swap(waiters, m_waiters);
        for (const std::coroutine_handle<> waiter : waiters) {
            waiter.resume();
        }
    }

    bool m_done = false;
    std::optional<QByteArray> m_bytes;
    std::exception_ptr m_error;
    std::deque<std::coroutine_handle<>> m_waiters;
};
