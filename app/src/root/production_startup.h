#pragma once

#include "main/startup.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace platform {
class CrashReportClient;
}
class CustomerDisplayService;
class HeartbeatBeacon;
class PrefsDiagStore;
class UiFrameWatchdog;

// Where the running program finds its files.
struct StartupPaths
{
    QString assetsDir; // data/assets beside the program
    QString preferencesFile; // the preferences (INI)
    QString credentialsDir; // the credential store's fallback folder
    QString menuCacheFile; // the offline menu's database
    QString credentialService = QStringLiteral("Orvanta POS"); // the keychain's service name
};

// The start-up steps of the running program. Lives for the process: work it starts keeps using it.
class ProductionStartup final : public StartupSteps
{
public:
    ProductionStartup(QWidget *window, StartupPaths paths);
    ~ProductionStartup() override;

    static StartupPaths defaultPaths();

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
    std::unique_ptr<platform::CrashReportClient> m_crashReport;
    std::shared_ptr<CustomerDisplayService> m_customerDisplay;
    std::shared_ptr<UiFrameWatchdog> m_watchdog;
    std::shared_ptr<PrefsDiagStore> m_diagStore;
    std::shared_ptr<HeartbeatBeacon> m_heartbeat;
};
