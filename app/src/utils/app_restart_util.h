#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class AppConfig;

// What the restart after a Z read does beyond reporting. The terminal cannot restart itself, so
// it clears the sign-in, tells staff to reopen it and asks the application to close; tests and
// the UI layer replace these so nothing real closes and the text reaches a screen.
struct AppRestartHooks
{
    std::chrono::milliseconds delay = std::chrono::seconds(3);
    std::function<QCoro::Task<void>(std::shared_ptr<AppConfig>)> clearAuthenticationData;
    // Shows a snack bar; throws when there is nowhere to show it (the failure is ignored).
    std::function<void(const QString &)> showSnackBar;
    // Asks the application to close.
    std::function<void()> closeApplication;

    // A queued quit of the application; no session clean-up or snack bar until the root view
    // installs them (app_main::appRestartHooks).
    static AppRestartHooks defaults();
};

class AppRestartUtil
{
public:
    static const QString kUnsupportedText;
    static const QString kFailedText;

    // After a Z read ended the shift: reports the restart, waits, clears the sign-in, reports that
    // this platform cannot restart, tells staff to reopen the program and asks it to close.
    // Never throws; a call while one is under way returns at once.
    static QCoro::Task<void> restartAppAfterZRead(std::shared_ptr<AppConfig> config = {});

    // The hooks later runs use (a run keeps the ones it started with).
    static void setHooks(AppRestartHooks hooks);
    static bool isRestarting();
};
