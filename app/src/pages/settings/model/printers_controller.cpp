/*
 * Runs the bound discovery one at a time and reports its busy state, which is cleared before a
 * failure is rethrown.
 */
#include "pages/settings/model/printers_controller.h"

#include <QPointer>

PrintersController::PrintersController(QObject *parent)
    : QObject(parent)
{ }

void PrintersController::setBusy(bool busy)
{
    if (m_busy == busy) {
        return;
    }
    m_busy = busy;
    emit busyChanged(busy);
}

QCoro::Task<void> PrintersController::discover()
{
    if (!m_refresh || m_busy) {
        co_return;
    }
    // Copied, because unbindRefresh() may empty the member while the discovery still runs.
    const Refresh refresh = m_refresh;
    const QPointer<PrintersController> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        setBusy(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
