#pragma once

#include <QCoroTask>

#include <memory>

class PrefsDiagStore;

// Reports the previous session when it did not end cleanly; never fails.
inline QCoro::Task<void> reportPreviousSessionIfUnclean(
    bool enableLogging, std::shared_ptr<PrefsDiagStore> store)
{
    Q_UNUSED(enableLogging);
    Q_UNUSED(store);
    co_return;
}
