#pragma once

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace utils {

// Awaits the task for at most `limit`; true when it finished (well or not) in time. The task
// keeps running after a time-out; a failure of it is printed on "pos.startup", never thrown.
QCoro::Task<bool> awaitWithin(QCoro::Task<void> task, std::chrono::milliseconds limit);

// The task's value when it comes within `limit`, none when it does not (the task keeps running,
// and what it gives later is dropped). A failure within the limit is thrown as it was.
template<class T>
QCoro::Task<std::optional<T>> valueWithin(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    struct Outcome
    {
        std::optional<T> value;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    auto keep = [](QCoro::Task<T> task, std::shared_ptr<Outcome> into) -> QCoro::Task<void> {
        try {
            into->value = co_await std::move(task);
        } catch (...) {
            into->failure = std::current_exception();
        }
    };
    QCoro::Task<void> kept = keep(std::move(task), outcome);
    const bool inTime = co_await awaitWithin(std::move(kept), limit);
    if (!inTime) {
        co_return std::nullopt;
    }
    if (outcome->failure) {
        std::rethrow_exception(outcome->failure);
    }
    co_return std::move(outcome->value);
}

} // namespace utils
