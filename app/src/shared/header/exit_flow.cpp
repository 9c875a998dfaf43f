#include "shared/header/exit_flow.h"

#include "utils/await_within.h"

#include <QCoreApplication>

QCoro::Task<void> confirmExit(ExitSteps steps)
{
    if (!steps.ask) {
        co_return;
    }
    // The answer is kept in a local: g++ 12 mishandles a co_await inside a condition.
    const bool yes = co_await steps.ask();
    if (!yes) {
        co_return;
    }
    if (steps.markCleanShutdown) {
        // A slow or failing store must not keep the program open; the mark runs on alone.
        co_await utils::awaitWithin(steps.markCleanShutdown(), steps.markLimit);
    }
    if (steps.exitProcess) {
        steps.exitProcess(0);
    }
}

void quitApplication(int code)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    }
}
