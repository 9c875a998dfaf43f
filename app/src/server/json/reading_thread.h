#pragma once

#include <QAbstractEventDispatcher>
#include <QCoroTask>
#include <QObject>
#include <QRunnable>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Parsing the back office's documents and building records from them runs on one reading thread,
// so that the thread drawing the screen only receives finished records (a page of 1,600 orders
// takes tens of milliseconds to read). One thread, so that readings finish in the order they were
// asked for, as they did on the caller's thread.
//
// What a reading hands over must be safe to use on another thread once handed over: values,
// texts and lists (their sharing is thread-safe), never a QObject or a view into a document.
namespace reading_thread {

// Runs `job` on the reading thread (taking ownership of it).
void start(QRunnable *job);
// Whether the calling thread is the reading thread.
bool isReadingThread();
// Waits up to `limit` for every reading started so far to end, its resumption queued to its
// awaiting thread (delivered with that thread's next events). Answers how many running readings
// it saw end: none when the limit passed first, so a caller looping until nothing ends stops. For
// the program's close: a caller still waiting on a reading then ends while the services it uses
// exist.
int finishReadings(std::chrono::milliseconds limit);

// The calling thread's event dispatcher, watched from now on so that resume() knows when it is
// gone; none when the thread has no event loop.
QAbstractEventDispatcher *awaitingDispatcher();
// Queues the resumption of `handle` to `dispatcher`'s thread. A dispatcher already destroyed (its
// thread ended, or the program closed while the reading ran) is not touched: the awaiting
// coroutine then stays suspended, as it would with a loop that no longer runs.
void resume(QAbstractEventDispatcher *dispatcher, std::coroutine_handle<> handle);

// Waits for `read()` run on the reading thread and gives its result, or throws its failure, on
// the awaiting thread. `read` (and whatever it owns, such as a parsed document) is destroyed on
// the reading thread, so a large document is not freed on the caller's thread either.
template<class Read> class Awaiter
{
public:
    using Result = std::invoke_result_t<Read &>;

    explicit Awaiter(Read read)
        : m_state(std::make_shared<State>())
    {
        m_state->read.emplace(std::move(read));
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state->handle = handle;
        // The awaiting thread's event dispatcher lives on that thread: the resumption is queued
        // to it.
        m_state->awaiting = awaitingDispatcher();
        start(QRunnable::create([state = m_state] { state->run(); }));
    }
    Result await_resume()
    {
        if (m_state->error) {
            std::rethrow_exception(m_state->error);
        }
        return std::move(*m_state->result);
    }

private:
    struct State
    {
        std::optional<Read> read;
        std::optional<Result> result;
        std::exception_ptr error;
        std::coroutine_handle<> handle;
        QAbstractEventDispatcher *awaiting = nullptr;

        void run()
        {
            try {
                result.emplace((*read)());
            } catch (...) {
                error = std::current_exception();
            }
            read.reset();
            resume(awaiting, handle);
        }
    };

    std::shared_ptr<State> m_state;
};

// The result of `read()`, run on the reading thread.
template<class Read> QCoro::Task<std::invoke_result_t<Read &>> run(Read read)
{
    Awaiter<Read> reading(std::move(read));
    co_return co_await reading;
}

} // namespace reading_thread
