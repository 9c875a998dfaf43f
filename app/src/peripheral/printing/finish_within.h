#pragma once

#include "utils/completion_signal.h"
#include "utils/timers.h"

#include <QCoroSignal>
#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace printing {

namespace detail {

template<typename T> struct WithinState
{
    CompletionSignal done; // the task ended or the limit passed
    bool ended = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value {};
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<void> runToEnd(QCoro::Task<T> task, std::shared_ptr<WithinState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value = true;
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->ended = true;
    state->done.finish();
}

} // namespace detail

// Waits at most `limit`, on `timers`, for the task. Its failure within the limit is rethrown;
// after the limit the answer is none (false for a task without a value) and the task runs on to
// its own end, unobserved.
template<typename T>
QCoro::Task<std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>> finishWithin(
    QCoro::Task<T> task, std::chrono::milliseconds limit,
    std::shared_ptr<Timers> timers = Timers::eventLoop())
{
    auto state = std::make_shared<detail::WithinState<T>>();
    {
        // A task dropped unfinished keeps running and frees itself at its end.
        auto running = detail::runToEnd<T>(std::move(task), state);
        Q_UNUSED(running);
    }
    if (!state->ended) {
        const Timers::Handle limitPassed = timers->after(limit, [state] { state->done.finish(); });
        co_await qCoro(&state->done, &CompletionSignal::done);
        if (!state->ended) {
            co_return {};
        }
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    co_return std::move(state->value);
}

} // namespace printing
