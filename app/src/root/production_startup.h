#pragma once

#include "main/startup.h"
#include "services/windows_update/windows_update_service.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

namespace platform {
class CrashReportClient;
}
class CustomerDisplayService;
class HeartbeatBeacon;
class PreferencesStore;
class PrefsDiagStore;
class UiFrameWatchdog;
class WindowFrameSource;

// Where the running program finds its files.
struct StartupPaths
{
    QString assetsDir; // data/assets beside the program
    QString preferencesFile; // the preferences (INI)
    QString credentialsDir; // the credential store's fallback folder
    QString menuCacheFile; // the offline menu's database
    QString credentialService = QStringLiteral("Orvanta POS"); // the keychain's service name
    // The folder of the resolved program file, where an install for updates keeps
    // "windows_update.json"; empty leaves the updater off.
    QString programDir;
};

// The periods of the frame watchdog and the heartbeat (tests shorten them).
struct DiagnosticsPeriods
{
    std::chrono::milliseconds probe { 30'000 };
    std::chrono::milliseconds forcedFrameWait { 10'000 };
    std::chrono::milliseconds inactiveThreshold { 60'000 };
    std::chrono::milliseconds beacon { 60'000 };
    std::chrono::milliseconds fastBeacon { 10'000 };
    std::chrono::milliseconds fastWindow { 300'000 };
};

// The start-up steps of the running program. Lives for the process: work it starts keeps using it.
class ProductionStartup final : public StartupSteps
{
public:
    ProductionStartup(QWidget *window, StartupPaths paths, DiagnosticsPeriods diagnostics = {});
    ~ProductionStartup() override;

    static StartupPaths defaultPaths();

    // The diagnostics started by steps 20 to 22; none before.
    const UiFrameWatchdog *frameWatchdog() const { return m_watchdog.get(); }
    const HeartbeatBeacon *heartbeat() const { return m_heartbeat.get(); }
    // The updater started by the last step; none when this install does not update itself.
    const WindowsUpdateService *updater() const { return m_updater.get(); }
    // How the updater times its work and reaches its feed (tests shorten and replace them).
    void setUpdaterTimings(WindowsUpdateTimings timings, std::shared_ptr<Timers> timers = nullptr);

    void initBindings() override;
    QCoro::Task<int> trustBundledRoots() override;
    QCoro::Task<std::optional<QString>> loadSentryDsn() override;
    QCoro::Task<void> runWithCrashReporting(std::optional<QString> dsn, QString environment,
        std::function<QCoro::Task<void>()> body) override;
    QCoro::Task<PackageInfo> packageInfo() override;
    QCoro::Task<void> initFirebase() override;
    void installErrorHooks() override;
    QCoro::Task<std::shared_ptr<AppConfig>> loadConfig() override;
    void fixDeviceDescription(const PackageInfo &package) override;
    std::shared_ptr<HttpClient> buildHttpClient(std::shared_ptr<AppConfig> config) override;
    std::unique_ptr<ServiceContainer> buildContainer(
        std::shared_ptr<HttpClient> client, std::shared_ptr<AppConfig> config) override;
    void attachCrashReportHttpIntegration(HttpClient &client) override;
    void startStoreStatus(HttpClient &client, ControllerRegistry &registry) override;
    void warnOnMisconfiguredPrinters(ServiceContainer &container) override;
    void createCustomerDisplay(ServiceContainer &container) override;
    QCoro::Task<void> bootstrapCustomerDisplay(ServiceContainer &container) override;
    void addObservers(ServiceContainer &container) override;
    void startFrameWatchdog() override;
    QCoro::Task<void> reportPreviousSession(bool enableLogging) override;
    void startHeartbeat(ServiceContainer &container) override;
    QCoro::Task<void> openMenuCache(ServiceContainer &container) override;
    void switchBrand(ServiceContainer &container, const QString &brandId) override;
    QCoro::Task<void> loadVirtualBrands(
        ServiceContainer &container, std::optional<QString> brandIdAtStart) override;
    QCoro::Task<void> warmMenuCaches(ServiceContainer &container) override;
    void fillControllerRegistry(ServiceContainer &container, ControllerRegistry &registry) override;
    void startHardwareCallerId(ServiceContainer &container) override;
    void showRootView(ServiceContainer &container) override;
    QCoro::Task<void> startUpdater() override;

private:
    QPointer<QWidget> m_window;
    StartupPaths m_paths;
    DiagnosticsPeriods m_diagnostics;
    std::unique_ptr<platform::CrashReportClient> m_crashReport;
    std::shared_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<WindowFrameSource> m_frameSource;
    std::shared_ptr<CustomerDisplayService> m_customerDisplay;
    std::shared_ptr<UiFrameWatchdog> m_watchdog;
    std::shared_ptr<PrefsDiagStore> m_diagStore;
    std::shared_ptr<HeartbeatBeacon> m_heartbeat;
    WindowsUpdateTimings m_updaterTimings;
    std::shared_ptr<Timers> m_updaterTimers;
    std::unique_ptr<WindowsUpdateService> m_updater;
};
