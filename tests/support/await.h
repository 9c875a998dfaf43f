#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The coroutine rule of this code base (g++ 12 with QCoro 0.8): a lambda whose captures own
// memory (a captured QString or std::string, a shared pointer) is never written inside a co_await
// operand, whether it is passed as a std::function, as a template callable or inside a struct:
// the compiler destroys it twice. Name it first, then await the call with the name:
//
//     std::function<QString()> text = [name] { return name; };
//     co_await run(std::move(text));          // not: co_await run([name] { return name; });
//
// The same holds for an aggregate (a struct without a user-declared constructor) built inside the
// operand whose members own memory: braces `Req{name}`, designated initialisers `{.text = name}`,
// a braced list given for a struct parameter `run({name})` or `Req(name)` are all destroyed twice.
// Name the aggregate first and move it in. Temporaries of classes with a constructor (a QString,
// an ApiPath) are destroyed once and are fine in the operand.
//
// And one of the task library's: `co_return x;` of a non-const lvalue that outlives the coroutine
// (a member, `*pointer`, a non-const reference) moves from it, leaving it empty. Return a copy:
//     const QString answer = m_answer;
//     co_return answer;                        // not: co_return m_answer;

namespace testing_support {

using namespace std::chrono_literals;

class AwaitTimeout : public std::runtime_error
{
public:
    AwaitTimeout()
        : std::runtime_error("the awaited task did not finish in time")
    { }
};

// How much longer than written a wait for something that must happen may take before the test
// gives up. The sanitizer build runs several times slower, and a loaded machine slower still;
// POS_TEST_WAIT_SCALE (a whole number, 1 when unset) stretches those waits there. It never
// stretches a pause (spin) and never makes a passing wait slower: a wait ends as soon as what it
// waits for holds.
inline std::chrono::milliseconds stretched(std::chrono::milliseconds timeout)
{
    static const int scale = [] {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue("POS_TEST_WAIT_SCALE", &ok);
        return ok && value > 1 ? value : 1;
    }();
    return timeout * scale;
}

namespace detail {

// Runs the event loop until `finished` holds or the deadline passes, and nothing else ends the
// wait. An event loop can end before its owner quits it: QCoreApplication::exit() ends every
// running loop at once (a dialog's, a nested wait's and this one) and leaves each loop started
// after it returning at once until the application's own exec runs; and a loop told to quit
// still delivers the rest of the events due in that pass, which may undo what its owner saw. So
// the wait runs in rounds, each ended by its owner (through `*current`, which points at the
// round's loop while it runs), by a check of `finished` every `poll` (none when zero), by the
// deadline or by anyone else's quit; `finished` is asked again after every round.
inline void runEventsUntil(const std::function<bool()> &finished, QDeadlineTimer deadline,
    std::chrono::milliseconds poll, QEventLoop **current = nullptr)
{
    while (!finished() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (!deadline.isForever()) {
            limit.start(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)));
        }
        QTimer check;
        if (poll > 0ms) {
            QObject::connect(&check, &QTimer::timeout, &loop, [&] {
                if (finished()) {
                    loop.quit();
                }
            });
            check.start(poll);
        }
        if (current != nullptr) {
            *current = &loop;
        }
        if (loop.exec() < 0) {
            // The application has been told to exit: no event loop starts any more, so the
            // events are processed here; the timers above wake this up.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (current != nullptr) {
            *current = nullptr;
        }
    }
}

template<typename T> struct AwaitState
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};
template<> struct AwaitState<void>
{
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template<typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop != nullptr) {
        state->loop->quit();
    }
}
} // namespace detail

// Runs the event loop until the task finishes and returns its value, rethrowing its failure.
// Throws AwaitTimeout when it has not finished within the timeout.
template<typename T> T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = 10s)
{
    auto state = std::make_shared<detail::AwaitState<T>>();
    auto driver = detail::drive<T>(std::move(task), state);
    const std::function<bool()> finished = [&state] { return state->done; };
    detail::runEventsUntil(finished, QDeadlineTimer(stretched(timeout)), 0ms, &state->loop);
    if (!state->done) {
        throw AwaitTimeout();
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*state->value);
    }
}

// Spins the event loop until the predicate holds or the timeout passes; returns the predicate.
// It returns true only while the predicate holds: a state that held for a moment and was gone
// again when the loop ended is waited for further.
inline bool waitUntil(
    const std::function<bool()> &predicate, std::chrono::milliseconds timeout = 5s)
{
    detail::runEventsUntil(predicate, QDeadlineTimer(stretched(timeout)), 5ms);
    return predicate();
}

// Waits until the spy has recorded one more signal than it had when the wait began (a
// QSignalSpy's own wait ends early with any event loop the application quits).
inline bool waitForSignal(QSignalSpy &spy, std::chrono::milliseconds timeout = 5s)
{
    const qsizetype before = spy.size();
    return waitUntil([&spy, before] { return spy.size() > before; }, timeout);
}

// Lets queued events and zero-length timers run; with a duration, lets the events of that long
// run.
inline void spin(std::chrono::milliseconds duration = 0ms)
{
    bool over = false;
    QEventLoop *current = nullptr;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, [&over, &current] {
        over = true;
        if (current != nullptr) {
            current->quit();
        }
    });
    end.start(duration);
    const std::function<bool()> finished = [&over] { return over; };
    detail::runEventsUntil(finished, QDeadlineTimer(QDeadlineTimer::Forever), 0ms, &current);
}

} // namespace testing_support
