/*
 * Runs the program's start as one fixed sequence, numbered in the code from 1 to 29. runStartup
 * prepares the environment, bindings and trusted roots, then has appRunner run under crash
 * reporting; that loads the configuration, builds the client and the container, and goes on to the
 * root view and the updater. Work that later steps depend on is awaited or called in place, while
 * background work goes through start, which lets it run on by itself and turns its failures into
 * log lines.
 */
#include "main/startup.h"

#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/service_container.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "services/terminal_settings_safety.h"
#include "utils/await_within.h"
#include "utils/log_categories.h"

#include "platform/crash_report.h"

#include <QObject>

namespace app_main {

namespace {

// Runs started work to its end; a failure of work that promised to guard itself is only printed.
QCoro::Task<void> guarded(QString name, QCoro::Task<void> task)
{
    // Awaiting inside the try also catches failures that come after a suspension. Nothing may
    // escape, because start drops the task and no one is left to receive an exception.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcStartup).noquote()
            << QStringLiteral("%1 failed: %2").arg(name, QString::fromUtf8(e.what()));
    } catch (...) {
        qCWarning(lcStartup).noquote() << QStringLiteral("%1 failed").arg(name);
    }
}

void start(QString name, QCoro::Task<void> task)
{
    // A Task that is dropped unfinished keeps running and frees itself at its end.
    auto running = guarded(std::move(name), std::move(task));
    Q_UNUSED(running);
}

QCoro::Task<void> appRunner(
    StartupSteps &steps, ControllerRegistry &registry, StartupOptions options)
{
    const PackageInfo package = co_await steps.packageInfo(); // 6
    start(QStringLiteral("initFirebase"), steps.initFirebase()); // 7
    steps.installErrorHooks(); // 8
    const std::shared_ptr<AppConfig> config = co_await steps.loadConfig(); // 9
    steps.fixDeviceDescription(package); // 10
    std::shared_ptr<HttpClient> client = steps.buildHttpClient(config); // 11
    setContainer(steps.buildContainer(client, config)); // 12
    ServiceContainer &c = container();
    const auto sharedClient = c.get<HttpClient>(); // 13
    steps.attachCrashReportHttpIntegration(*sharedClient);
    // The check answers true while a request is in flight. It holds the client weakly, so the
    // registered check does not keep it alive, and a client already gone counts as idle.
    config->settingsSafety().registerCheck(
        config.get(), [weak = std::weak_ptr<HttpClient>(sharedClient)] {
            const auto client = weak.lock();
            return client && client->inFlightCount() > 0;
        }); // 14
    config->setPackageInfo(package); // 15
    steps.startStoreStatus(*sharedClient, registry); // 16
    try { // 17
        steps.warnOnMisconfiguredPrinters(c);
    } catch (const std::exception &e) {
        qCWarning(lcStartup).noquote() << QStringLiteral("warnOnMisconfiguredPrinters failed: %1")
                                              .arg(QString::fromUtf8(e.what()));
    }
    steps.createCustomerDisplay(c); // 18
    start(QStringLiteral("CustomerDisplayService.bootstrap"), steps.bootstrapCustomerDisplay(c));
    steps.addObservers(c); // 19
    steps.startFrameWatchdog(); // 20
    start(QStringLiteral("reportPreviousSessionIfUnclean"), // 21
        steps.reportPreviousSession(config->loggingEnabled()));
    steps.startHeartbeat(c); // 22
    try { // 23
        co_await steps.openMenuCache(c);
    } catch (...) {
        // Damaged local state never stops the start: the terminal goes on without its offline
        // menu and reads the menu from the back office.
        qCWarning(lcStartup).noquote()
            << QStringLiteral("The menu cache could not be opened (%1); starting without it")
                   .arg(platform::reportExceptionFrom(std::current_exception()).value);
    }
    // A brand chosen earlier is switched to at once and the brand list loads in the background;
    // without one the start waits for the list, with brandListWait as the limit.
    const std::optional<QString> brandId = config->selectedVirtualBrandId(); // 24
    if (brandId) {
        steps.switchBrand(c, *brandId);
        start(QStringLiteral("loadVirtualBrands"), steps.loadVirtualBrands(c, brandId));
    } else {
        co_await utils::awaitWithin(steps.loadVirtualBrands(c, brandId), options.brandListWait);
    }
    start(QStringLiteral("warmMenuCaches"), steps.warmMenuCaches(c)); // 25
    // The registry is filled before the root view is shown, so the container's functions that look
    // up controllers there, such as the print manager's, have a filled registry from the first
    // screen on.
    steps.fillControllerRegistry(c, registry); // 26
    steps.startHardwareCallerId(c); // 27
    steps.showRootView(c); // 28
    start(QStringLiteral("WindowsUpdateService.startForThisInstall"), steps.startUpdater()); // 29
}

} // namespace

QCoro::Task<void> runStartup(
    StartupSteps &steps, ControllerRegistry &registry, StartupOptions options)
{
    setEnvironment(QStringLiteral("production")); // 1
    steps.initBindings(); // 2
    co_await steps.trustBundledRoots(); // 3
    const std::optional<QString> dsn = co_await steps.loadSentryDsn(); // 4
    // Named before the await: a lambda written inside a co_await operand is destroyed twice.
    std::function<QCoro::Task<void>()> body
        = [&steps, &registry, options] { return appRunner(steps, registry, options); };
    // environment() relies on step 1 having set it. body holds steps and registry by reference, so
    // the caller must keep both alive until the task ends.
    co_await steps.runWithCrashReporting(dsn, environment(), std::move(body)); // 5
}

} // namespace app_main
