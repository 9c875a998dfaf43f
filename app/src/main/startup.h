#pragma once

#include "config/app_config.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ControllerRegistry;
class HttpClient;
class ServiceContainer;

// The steps of the start-up, each a hook so that the sequence itself (order, what is awaited and
// what only started, the brand-list wait) is one function that tests drive with a recording fake.
class StartupSteps
{
public:
    virtual ~StartupSteps() = default;

    virtual void initBindings() = 0;
    virtual QCoro::Task<int> trustBundledRoots() = 0;
    virtual QCoro::Task<std::optional<QString>> loadSentryDsn() = 0;
    // Starts crash reporting (when there is an address) and runs the body inside it.
    virtual QCoro::Task<void> runWithCrashReporting(
        std::optional<QString> dsn, QString environment, std::function<QCoro::Task<void>()> body)
        = 0;

    virtual QCoro::Task<PackageInfo> packageInfo() = 0;
    virtual QCoro::Task<void> initFirebase() = 0;
    virtual void installErrorHooks() = 0;
    virtual QCoro::Task<std::shared_ptr<AppConfig>> loadConfig() = 0;
    virtual void fixDeviceDescription(const PackageInfo &package) = 0;
    virtual std::shared_ptr<HttpClient> buildHttpClient(std::shared_ptr<AppConfig> config) = 0;
    virtual std::unique_ptr<ServiceContainer> buildContainer(
        std::shared_ptr<HttpClient> client, std::shared_ptr<AppConfig> config)
        = 0;
    virtual void attachCrashReportHttpIntegration(HttpClient &client) = 0;
    virtual void startStoreStatus(HttpClient &client, ControllerRegistry &registry) = 0;
    virtual void warnOnMisconfiguredPrinters(ServiceContainer &container) = 0;
    virtual void createCustomerDisplay(ServiceContainer &container) = 0;
    virtual QCoro::Task<void> bootstrapCustomerDisplay(ServiceContainer &container) = 0;
    virtual void addObservers(ServiceContainer &container) = 0;
    virtual void startFrameWatchdog() = 0;
    virtual QCoro::Task<void> reportPreviousSession(bool enableLogging) = 0;
    virtual void startHeartbeat(ServiceContainer &container) = 0;
    virtual QCoro::Task<void> openMenuCache(ServiceContainer &container) = 0;
    virtual void switchBrand(ServiceContainer &container, const QString &brandId) = 0;
    virtual QCoro::Task<void> loadVirtualBrands(
        ServiceContainer &container, std::optional<QString> brandIdAtStart)
        = 0;
    virtual QCoro::Task<void> warmMenuCaches(ServiceContainer &container) = 0;
    virtual void fillControllerRegistry(ServiceContainer &container, ControllerRegistry &registry)
        = 0;
    virtual void startHardwareCallerId(ServiceContainer &container) = 0;
    virtual void showRootView(ServiceContainer &container) = 0;
    virtual QCoro::Task<void> startUpdater() = 0;
};

struct StartupOptions
{
    // How long the start-up waits for the brand list when no brand is stored.
    std::chrono::milliseconds brandListWait { 5000 };
};

namespace app_main {

// The whole start-up, from the environment name to the root view and the self-updater. Work that
// is only started guards its own failures, and a menu cache that cannot be opened is only logged;
// any other failure ends the sequence before the root view and leaves this task with that failure.
QCoro::Task<void> runStartup(
    StartupSteps &steps, ControllerRegistry &registry, StartupOptions options = {});

} // namespace app_main
