/*
 * Carries out the program's real startup steps, from crash reporting and configuration through the
 * HTTP client and the services to the root view, diagnostics and the updater. Several steps leave
 * their result in a member for a later one, so their order counts. loadConfig keeps the
 * preferences that reportPreviousSession wraps in the diagnostics store, and startHeartbeat uses
 * that store together with the frame source and watchdog from startFrameWatchdog.
 * createCustomerDisplay likewise has to come before bootstrapCustomerDisplay and startHeartbeat.
 * Other steps just forward to functions in app_main.
 */
#include "root/production_startup.h"

#include "cache/cached_menu_service.h"
#include "cache/menu_cache_store.h"
#include "cache/menu_sync_service.h"
#include "config/preferences_store.h"
#include "main/app_observers.h"
#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/http_hooks.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "main/startup_tasks.h"
#include "main/store_probe.h"
#include "order_processor.h"
#include "peripheral/customer_display/display_image_cache.h"
#include "peripheral/customer_display/payload_listener.h"
#include "peripheral/customer_display_service.h"
#include "peripheral/printer_service.h"
#include "root/controller_setup.h"
#include "root/logging_setup.h"
#include "root/my_app.h"
#include "root/window_frame_source.h"
#include "server/crash_report_http_integration.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "services/diagnostics/heartbeat_beacon.h"
#include "services/diagnostics/heartbeat_report.h"
#include "services/diagnostics/prefs_diag_store.h"
#include "services/diagnostics/previous_session_report.h"
#include "services/store_status_interceptor.h"
#include "services/ui_frame_watchdog.h"
#include "services/windows_update/windows_update_service.h"
#include "shared/controllers/store_status_controller.h"
#include "shared/utils/http_keep_alive/http_keep_alive.h"
#include "shared/utils/trusted_roots/trusted_roots.h"
#include "utils/app_environment.h"
#include "utils/app_restart_util.h"
#include "utils/crash_report_setup.h"
#include "utils/log_categories.h"
#include "utils/logging.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_envelope_client.h"
#include "platform/credential_store.h"
#include "platform/device_info.h"
#include "platform/mobile_backend.h"
#include "platform/process_memory.h"

#include "screen_presentation_display.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Hands the application's memory-pressure notices to the beacon while it lives.
class BeaconMemoryPressure final : public AppEventObserver
{
public:
    explicit BeaconMemoryPressure(HeartbeatBeacon *beacon)
        : m_beacon(beacon)
    { }
    void onMemoryPressure() override
    {
        // The event hub shares ownership of this observer while the startup object holds the
        // beacon, so a notice can arrive after the beacon is gone; it is then ignored.
        if (m_beacon) {
            m_beacon->onMemoryPressure();
        }
    }

private:
    QPointer<HeartbeatBeacon> m_beacon;
};

// Registers the key as a secret with the logging code. An empty key, as on a till without one, is
// skipped. loadConfig calls this after the load, and its identity sink calls it on later terminal
// changes.
void protectApiKey(const AppConfig &config)
{
    const QString key = config.apiKey();
    if (!key.isEmpty()) {
        utils::protectSecret(key);
    }
}

} // namespace

ProductionStartup::ProductionStartup(
    QWidget *window, StartupPaths paths, DiagnosticsPeriods diagnostics)
    : m_window(window)
    , m_paths(std::move(paths))
    , m_diagnostics(diagnostics)
{ }

// Uninstalls the crash-report client only if it is still the one this object installed; a client
// someone else has installed since then stays. The global holds a plain pointer, which would
// dangle once m_crashReport is released.
ProductionStartup::~ProductionStartup()
{
    if (m_crashReport && &platform::CrashReportClient::instance() == m_crashReport.get()) {
        platform::CrashReportClient::install(nullptr);
    }
}

// POS_DATA_DIR moves everything except programDir, so the updater still works on the folder of the
// running program. With POS_DATA_DIR=/tmp/demo the preferences are /tmp/demo/preferences.ini and
// the menu cache is /tmp/demo/menu_cache.sqlite.
StartupPaths ProductionStartup::defaultPaths()
{
    StartupPaths p;
    p.assetsDir
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets"));
    p.preferencesFile = SettingsPreferencesStore::defaultFilePath();
    p.credentialsDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    p.menuCacheFile = MenuCacheStore::defaultFilePath();
    p.programDir = QCoreApplication::applicationDirPath(); // the running file, links resolved
    // A separate data folder (the demo's) holds its own configuration asset, preferences, menu
    // and secrets, so a real terminal's API key and settings are never touched.
    const QString dataDir = qEnvironmentVariable("POS_DATA_DIR");
    if (!dataDir.isEmpty()) {
        // Made absolute here, once, so a relative value doesn't shift if the working directory
        // changes later.
        const QDir dir(QDir(dataDir).absolutePath());
        p.assetsDir = dir.filePath(QStringLiteral("assets"));
        p.preferencesFile = dir.filePath(QStringLiteral("preferences.ini"));
        p.credentialsDir = dir.absolutePath();
        p.menuCacheFile = dir.filePath(QStringLiteral("menu_cache.sqlite"));
        // The folder is part of the service name, so two data folders under the same user don't
        // share credential entries.
        p.credentialService = QStringLiteral("Orvanta POS (%1)").arg(dir.absolutePath());
    }
    return p;
}

void ProductionStartup::initBindings()
{
    // The Qt application object exists before the library is started; nothing more to bind.
}

QCoro::Task<int> ProductionStartup::trustBundledRoots()
{
    co_return co_await trusted_roots_io::trustBundledRoots(
        QDir(m_paths.assetsDir).filePath(QStringLiteral("trusted_roots.pem")));
}

// Takes just this one value from the same production.json that loadConfig uses, so it needs no
// AppConfig object and can run before there is one.
QCoro::Task<std::optional<QString>> ProductionStartup::loadSentryDsn()
{
    co_return co_await AppConfig::loadSentryDsn(
        QDir(m_paths.assetsDir).filePath(QStringLiteral("config/production.json")));
}

QCoro::Task<void> ProductionStartup::runWithCrashReporting(
    std::optional<QString> dsn, QString environment, std::function<QCoro::Task<void>()> body)
{
    utils::setEnvironment(environment);
    // A missing, empty or blank address turns reporting off, but the body below runs either way.
    if (dsn && !dsn->trimmed().isEmpty()) {
        m_crashReport = platform::startCrashReportClient(utils::crashReportOptions(*dsn));
        // m_crashReport owns the client and the global gets a plain pointer to it, which the
        // destructor takes back.
        platform::CrashReportClient::install(m_crashReport.get());
    } else {
        qCInfo(lcStartup) << "No crash-report address is configured; crash reporting is off.";
    }
    co_await body();
}

QCoro::Task<PackageInfo> ProductionStartup::packageInfo()
{
    const platform::DeviceFacts facts = platform::SystemDeviceInfo().facts();
    co_return PackageInfo { facts.packageVersion, facts.buildNumber };
}

QCoro::Task<void> ProductionStartup::initFirebase()
{
    // Static, because it is passed by reference and so stays valid after this coroutine's frame is
    // gone.
    static platform::UnavailableMobileBackend backend;
    co_await app_main::initFirebase(backend, app_main::environment());
}

void ProductionStartup::installErrorHooks()
{
    // The crash-report client installs its framework and platform hooks with itself; the logging
    // operations learn here where the configuration, the store status and the toasts live.
    utils::installLoggingHooks(app_main::appLoggingHooks(ControllerRegistry::global()));
    // The restart after a Z read tells staff to reopen the program on the root screen.
    AppRestartUtil::setHooks(app_main::appRestartHooks());
}

QCoro::Task<std::shared_ptr<AppConfig>> ProductionStartup::loadConfig()
{
    AppConfigSources sources;
    sources.assetPath = QDir(m_paths.assetsDir).filePath(QStringLiteral("config/production.json"));
    // One store object serves both the configuration and, through m_preferences, the diagnostics
    // records, so the two don't work on the same file through separate objects.
    sources.preferences = std::make_shared<SettingsPreferencesStore>(m_paths.preferencesFile);
    m_preferences = sources.preferences;
    sources.credentials = std::make_shared<platform::KeychainCredentialStore>(
        m_paths.credentialService, m_paths.credentialsDir);
    // Called whenever the registered terminal changes: the report tag, and the new API key as a
    // secret no report may carry. During the load itself the store is not known yet; its key is
    // added right after.
    auto loaded = std::make_shared<std::weak_ptr<AppConfig>>();
    // `loaded` is a shared box that is still empty during the load, so a call made then sets the
    // tag and skips the key. The pointer inside is weak, because the sink is handed over with the
    // sources: a strong one could let the configuration keep itself alive.
    sources.identitySink = [loaded](const QString &terminalId) {
        utils::setReportTag(QStringLiteral("terminal_id"), terminalId);
        if (const auto config = loaded->lock()) {
            protectApiKey(*config);
        }
    };
    auto config = co_await AppConfig::forEnvironment(std::move(sources));
    *loaded = config;
    protectApiKey(*config);
    co_return config;
}

// Blanks the model and manufacturer and takes the version and build number from `package`, so the
// description agrees with what the caller was given. The remaining facts are read from the system.
void ProductionStartup::fixDeviceDescription(const PackageInfo &package)
{
    platform::DeviceFacts facts = platform::SystemDeviceInfo().facts();
    facts.model.clear();
    facts.manufacturer.clear();
    facts.packageVersion = package.version;
    facts.buildNumber = package.buildNumber;
    app_main::setDeviceDescription(std::move(facts));
}

std::shared_ptr<HttpClient> ProductionStartup::buildHttpClient(std::shared_ptr<AppConfig> config)
{
    HttpClientOptions options;
    options.connectTimeout = 30s;
    options.receiveTimeout = 60s;
    options.sendTimeout = 30s;
    // The interceptor below has to go on the client that withHttpKeepAlive returns, since that is
    // the one handed to the caller.
    auto client = withHttpKeepAlive(std::make_shared<HttpClient>(options));
    client->appendInterceptor(std::make_shared<AppHttpHooks>(appHttpHookSources(config)));
    return client;
}

std::unique_ptr<ServiceContainer> ProductionStartup::buildContainer(
    std::shared_ptr<HttpClient> client, std::shared_ptr<AppConfig> config)
{
    // The customer display's window goes to a screen besides the one the till's window is on.
    auto options = platform::ScreenPresentationDisplay::Options::fromEnvironment();
    // Captures a copy of the window pointer instead of `this`, so the callback doesn't depend on
    // the startup object. The screen is asked for on each call, so a till window moved to another
    // screen is taken into account; null means there is no window.
    options.tillScreen
        = [window = m_window]() -> QScreen * { return window ? window->screen() : nullptr; };
    options.tillWindow = [window = m_window]() -> QWidget * { return window; };
    app_main::CustomerDisplaySetup display;
    display.window = std::make_shared<platform::ScreenPresentationDisplay>(
        customer_display::secondaryDisplayMain, std::move(options));
    return app_main::buildServiceContainer(
        std::move(client), std::move(config), PrinterNetwork {}, std::move(display));
}

// The leading :: is needed: without it the name would resolve to this member, which would call
// itself without end.
void ProductionStartup::attachCrashReportHttpIntegration(HttpClient &client)
{
    ::attachCrashReportHttpIntegration(client);
}

// The same controller goes into the registry and into the interceptor, so what the interceptor
// learns from the client's traffic reaches the object that others find in the registry.
void ProductionStartup::startStoreStatus(HttpClient &client, ControllerRegistry &registry)
{
    auto controller
        = registry.put(std::make_shared<StoreStatusController>(app_main::storeStatusDeps()));
    client.appendInterceptor(std::make_shared<StoreStatusInterceptor>(controller));
}

void ProductionStartup::warnOnMisconfiguredPrinters(ServiceContainer &container)
{
    container.get<PrinterService>()->warnOnMisconfiguredPrinters();
}

// Just fetches and keeps the service; showing anything is left to bootstrapCustomerDisplay, which
// uses this member without a null test and so has to come later.
void ProductionStartup::createCustomerDisplay(ServiceContainer &container)
{
    m_customerDisplay = container.get<CustomerDisplayService>();
}

QCoro::Task<void> ProductionStartup::bootstrapCustomerDisplay(ServiceContainer &container)
{
    Q_UNUSED(container);
    co_await m_customerDisplay->bootstrap();
}

// The heartbeat's own memory-pressure observer isn't added here but in startHeartbeat, once there
// is a beacon to pass the notices to.
void ProductionStartup::addObservers(ServiceContainer &container)
{
    AppEvents::instance().addObserver(
        std::make_shared<CustomerDisplayLifecycleObserver>(container));
    AppEvents::instance().addObserver(std::make_shared<MemoryPressureObserver>());
}

void ProductionStartup::startFrameWatchdog()
{
    m_frameSource = std::make_unique<WindowFrameSource>(m_window);
    UiFrameWatchdog::Options options;
    options.stallThreshold = m_diagnostics.probe;
    options.forcedFrameWait = m_diagnostics.forcedFrameWait;
    options.inactiveThreshold = m_diagnostics.inactiveThreshold;
    // A plain pointer: m_frameSource has to live as long as the watchdog, and as long as the
    // heartbeat, which gets it as its lifecycle source.
    options.source = m_frameSource.get();
    // Beside the preferences, as the heartbeat's records are.
    options.stallNotePath
        = QFileInfo(m_paths.preferencesFile).dir().filePath(QStringLiteral("ui_stall.txt"));
    m_watchdog = std::make_shared<UiFrameWatchdog>(options);
    m_watchdog->start();
}

// Needs m_preferences from loadConfig. The store made here is the one startHeartbeat passes to the
// beacon, so skipping this step would leave the beacon with a null store.
QCoro::Task<void> ProductionStartup::reportPreviousSession(bool enableLogging)
{
    m_diagStore = std::make_shared<PrefsDiagStore>(m_preferences);
    return reportPreviousSessionIfUnclean(enableLogging, m_diagStore);
}

void ProductionStartup::startHeartbeat(ServiceContainer &container)
{
    HeartbeatBeacon::Samplers s;
    const std::weak_ptr<UiFrameWatchdog> watchdog = m_watchdog;
    // The samplers hold the watchdog weakly, so the beacon doesn't prolong its life. Once it is
    // gone they report zero counts and a null time.
    s.framesTotal = [watchdog] {
        const auto w = watchdog.lock();
        return w ? w->framesTotal() : 0;
    };
    s.lastFrameAt = [watchdog] {
        const auto w = watchdog.lock();
        return w ? w->lastFrameAt() : QDateTime();
    };
    // No live engine gives an empty optional, which differs from an engine whose metrics map is
    // empty.
    s.orderMetrics = []() -> std::optional<QVariantMap> {
        const auto engine = app_main::liveOrderEngine();
        if (!engine) {
            return std::nullopt;
        }
        return engine->getMetrics();
    };
    // Shifting by 20 divides the bytes by 1,048,576 and rounds down: 314,572,800 bytes give 300,
    // and anything under one such unit gives 0.
    s.residentMemoryMb = [] { return platform::residentMemoryBytes() >> 20; };
    s.imageCache = [] {
        const DisplayImageCache &cache = DisplayImageCache::instance();
        return std::pair<qint64, qint64>(cache.count(), cache.bytes());
    };
    // The pair holds the number of focus losses first and the longest one in milliseconds second.
    s.unfocused = [watchdog] {
        const auto w = watchdog.lock();
        return w ? std::pair<qint64, qint64>(w->unfocusCount(), w->longestUnfocusedMs())
                 : std::pair<qint64, qint64>(0, 0);
    };
    const std::weak_ptr<CustomerDisplayService> display = m_customerDisplay;
    // False both when the service is gone and when it reports that it isn't supported.
    s.customerDisplayEnabled = [display] {
        const auto d = display.lock();
        return d && d->supported();
    };
    const std::weak_ptr<AppConfig> config = container.get<AppConfig>();
    const QString platformName = platform::SystemDeviceInfo().facts().platform;
    // The terminal is read for each snapshot, so one registered after startup shows up in the next
    // report. Without a terminal, or with one that has no id, the id is an empty string. The
    // platform name is read once, outside the lambda.
    s.sink = [config, platformName](const DiagSnapshot &snapshot) {
        const auto c = config.lock();
        const auto terminal = c ? c->terminalDetails() : nullptr;
        heartbeatReport(
            snapshot, terminal ? terminal->id.value_or(QString()) : QString(), platformName);
    };
    HeartbeatBeacon::Options options;
    options.normalPeriod = m_diagnostics.beacon;
    options.fastPeriod = m_diagnostics.fastBeacon;
    options.fastWindow = m_diagnostics.fastWindow;
    options.lifecycleSource = m_frameSource.get();
    m_heartbeat = std::make_shared<HeartbeatBeacon>(std::move(s), m_diagStore, options);
    m_heartbeat->start();
    AppEvents::instance().addObserver(std::make_shared<BeaconMemoryPressure>(m_heartbeat.get()));
}

QCoro::Task<void> ProductionStartup::openMenuCache(ServiceContainer &container)
{
    // The container may hold a menu service without a cache; the cast then gives null and this
    // step does nothing.
    const auto cached = std::dynamic_pointer_cast<CachedMenuService>(container.get<MenuService>());
    if (!cached) {
        co_return;
    }
    // The file store has to be in place before initialize(), so that the cache starts up on it.
    // With an empty path the cache keeps the store it has.
    if (!m_paths.menuCacheFile.isEmpty()) {
        cached->cacheService()->useStore(std::make_shared<MenuCacheStore>(m_paths.menuCacheFile));
    }
    co_await cached->initialize();
    // Comes last, so the sync service claims a cache that is already initialized.
    co_await container.get<MenuSyncService>()->claimCache();
}

// Has no effect when the menu service isn't the cached one.
void ProductionStartup::switchBrand(ServiceContainer &container, const QString &brandId)
{
    if (const auto cached
        = std::dynamic_pointer_cast<CachedMenuService>(container.get<MenuService>())) {
        cached->switchBrand(brandId);
    }
}

// Hands back the inner task without a coroutine of its own. The container is passed by reference,
// so it has to live until that task ends.
QCoro::Task<void> ProductionStartup::loadVirtualBrands(
    ServiceContainer &container, std::optional<QString> brandIdAtStart)
{
    return app_main::loadVirtualBrands(
        container, container.get<MenuService>(), std::move(brandIdAtStart));
}

QCoro::Task<void> ProductionStartup::warmMenuCaches(ServiceContainer &container)
{
    return app_main::warmMenuCaches(container);
}

void ProductionStartup::fillControllerRegistry(
    ServiceContainer &container, ControllerRegistry &registry)
{
    app_main::fillControllerRegistry(container, registry);
}

void ProductionStartup::startHardwareCallerId(ServiceContainer &container)
{
    app_main::startHardwareCallerId(container);
}

void ProductionStartup::showRootView(ServiceContainer &container)
{
    // Throws instead of returning, so a startup with no window fails here and doesn't run on
    // unseen.
    if (!m_window) {
        throw std::runtime_error("The window to show the terminal in is gone.");
    }
    QLayout *layout = m_window->layout();
    // A layout the window already has is reused with its own margins; a new one gets none, so the
    // view fills the window to its edges.
    if (!layout) {
        layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // The window is given as the parent, so it owns the view and deletes it.
    layout->addWidget(new MyApp(container, m_window));
}

// Has to be called before startUpdater, which copies these values into its setup; a later call
// doesn't reach an updater that is already running.
void ProductionStartup::setUpdaterTimings(
    WindowsUpdateTimings timings, std::shared_ptr<Timers> timers)
{
    m_updaterTimings = timings;
    m_updaterTimers = std::move(timers);
}

QCoro::Task<void> ProductionStartup::startUpdater()
{
    // An empty program folder switches the updater off, and m_updater keeps the value it had.
    if (m_paths.programDir.isEmpty()) {
        co_return;
    }
    WindowsUpdateSetup setup;
    setup.programDir = m_paths.programDir;
    setup.timings = m_updaterTimings;
    setup.timers = m_updaterTimers;
    // Kept in a member, so the service outlives this coroutine; it is set only once the start has
    // finished.
    m_updater = co_await WindowsUpdateService::startForThisInstall(std::move(setup));
}
