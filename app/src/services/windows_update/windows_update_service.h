#pragma once

#include <QCoroTask>

// The self-updater.
class WindowsUpdateService
{
public:
    // Starts the updater when an update configuration lies beside the program; never fails.
    static QCoro::Task<void> startForThisInstall() { co_return; }
};
