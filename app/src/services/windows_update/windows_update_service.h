#pragma once

#include "services/windows_update/windows_update_http.h"
#include "services/windows_update/windows_update_records.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Timers;

// How often the updater looks, and how long the terminal must be left alone before a night install.
struct WindowsUpdateTimings
{
    std::chrono::milliseconds firstCheck { 120'000 };
    std::chrono::milliseconds checkEvery { 3'600'000 };
    std::chrono::milliseconds overnightTick { 60'000 };
    std::chrono::milliseconds idleBeforeInstall { 600'000 };
    windows_update::UpdateHttpLimits http;
};

// What the updater does outside itself, replaceable for tests. An empty member takes the default.
struct WindowsUpdateOperations
{
    // The feed's text.
    std::function<QCoro::Task<QString>(QUrl)> fetchFeed;
    // Streams the package into the file and gives the SHA-256 of what was written.
    std::function<QCoro::Task<QString>(QUrl, QString)> download;
    // Installs the verified package; in the running program it ends the program.
    std::function<QCoro::Task<void>(ReadyUpdate, WindowsUpdateConfig)> launchInstaller;
};

// Everything the start-up hands the updater.
struct WindowsUpdateSetup
{
    QString programDir; // the folder of the resolved program file
    WindowsUpdateTimings timings;
    WindowsUpdateOperations operations;
    std::shared_ptr<Timers> timers; // the event loop's when none
    // Ends the program once an install is handed over; the application's exit with 0 when none.
    std::function<void()> endProgram;
};

// Keeps an installed terminal up to date without staff action: checks a release feed, downloads a
// newer package, verifies it and installs it at the next start or in the quiet of the night. Off
// unless "windows_update.json" lies beside the program. Lives on the UI thread.
class WindowsUpdateService
{
public:
    static constexpr char kConfigFile[] = "windows_update.json";

    WindowsUpdateService(WindowsUpdateConfig config, WindowsUpdateTimings timings = {},
        WindowsUpdateOperations operations = {}, std::shared_ptr<Timers> timers = nullptr);
    ~WindowsUpdateService();
    WindowsUpdateService(const WindowsUpdateService &) = delete;
    WindowsUpdateService &operator=(const WindowsUpdateService &) = delete;

    // The updater for the program in `setup.programDir`, with the application's input watched;
    // none when no valid configuration lies there. Writes the release's health mark there, so a
    // watcher waiting on a new release knows its start got this far. Failures other than a
    // missing or invalid file are reported and give none.
    static std::unique_ptr<WindowsUpdateService> forThisInstall(WindowsUpdateSetup setup);

    // The updater for this install, started (a ready update installed, else its checks armed);
    // none when updates are off. Never fails: failures are reported.
    static QCoro::Task<std::unique_ptr<WindowsUpdateService>> startForThisInstall(
        WindowsUpdateSetup setup);

    // Installs a ready update (the program then ends), else arms the checks and the night install.
    QCoro::Task<void> start();
    // "startup" or "overnight"; true when the install was launched.
    QCoro::Task<bool> installReadyUpdate(QString reason);
    QCoro::Task<void> maybeInstallOvernight();
    QCoro::Task<void> checkOnce();
    QDateTime onUserInput();
    std::optional<qint64> skippedBuild() const;

    const WindowsUpdateConfig &config() const { return m_config; }
    bool isChecking() const { return m_checking; }
    bool isInstalling() const { return m_installing; }
    QString readyFile() const;
    QString skipFile() const;

    static void breadcrumb(const QString &message);

private:
    bool wanted(qint64 build) const;
    std::optional<ReadyUpdate> readReady() const;
    void discardReady();
    QString expectedPackage(qint64 build) const;
    void armChecks(std::chrono::milliseconds delay);
    void armOvernight();
    void runDetached(QCoro::Task<void> task);
    // Installs through this machine's release layout around `programDir`, sends what reports are
    // pending, then ends the program.
    static std::function<QCoro::Task<void>(ReadyUpdate, WindowsUpdateConfig)>
    defaultLaunchInstaller(QString programDir, std::function<void()> endProgram);
    QCoro::Task<void> download(WindowsUpdateFeed feed);

    WindowsUpdateConfig m_config;
    WindowsUpdateTimings m_timings;
    WindowsUpdateOperations m_operations;
    std::shared_ptr<Timers> m_timers;
    std::shared_ptr<void> m_checkTimer;
    std::shared_ptr<void> m_overnightTimer;
    std::unique_ptr<QObject> m_inputFilter;
    QDateTime m_lastInput;
    bool m_checking = false;
    bool m_installing = false;
    // Tells detached work that the service is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
