#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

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
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(stretched(timeout), &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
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
inline bool waitUntil(
    const std::function<bool()> &predicate, std::chrono::milliseconds timeout = 5s)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate()) {
            loop.quit();
        }
    });
    QTimer::singleShot(stretched(timeout), &loop, &QEventLoop::quit);
    if (predicate()) {
        return true;
    }
    poll.start(5);
    loop.exec();
    return predicate();
}

// Lets queued events and zero-length timers run.
inline void spin(std::chrono::milliseconds duration = 0ms)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace testing_support
