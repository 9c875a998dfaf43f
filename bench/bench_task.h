#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>

#include <chrono>
#include <optional>

namespace bench_support {

// Runs the task on the event loop until it ends or the limit passes; none when it failed or ran out
// of time.
template<typename T> std::optional<T> run(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    std::optional<T> result;
    bool failed = false;
    auto drive = [&result, &failed](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            result = co_await std::move(t);
        } catch (...) {
            failed = true;
        }
    };
    auto driving = drive(std::move(task));
    const QDeadlineTimer deadline(limit);
    while (!result && !failed && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return result;
}

} // namespace bench_support
