#include "utils/await_within.h"

#include "utils/completion_signal.h"
#include "utils/log_categories.h"

#include <QCoroSignal>

#include <memory>

namespace utils {

namespace {

// Runs the task to its end, whoever still waits, and tells `done` when it has.
QCoro::Task<void> runToEnd(QCoro::Task<void> task, std::shared_ptr<CompletionSignal> done)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcStartup).noquote()
            << QStringLiteral("awaited work failed: %1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        qCWarning(lcStartup).noquote() << QStringLiteral("awaited work failed");
    }
    done->finish();
}

} // namespace

QCoro::Task<bool> awaitWithin(QCoro::Task<void> task, std::chrono::milliseconds limit)
{
    auto done = std::make_shared<CompletionSignal>();
    // A Task that is dropped unfinished keeps running and frees itself at its end.
    auto running = runToEnd(std::move(task), done);
    Q_UNUSED(running);
    if (done->finished()) {
        co_return true;
    }
    const auto result = co_await qCoro(done.get(), &CompletionSignal::done, limit);
    co_return result.has_value();
}

} // namespace utils
