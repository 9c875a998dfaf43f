/*
 * Drives app_main::runStartup against a recorder whose steps log their names, then checks the
 * order of the steps, what a failing step stops and how long the brand list may hold up the
 * sequence. A test sets the preferences, the failing names and perhaps a brand signal first, then
 * calls run(), which builds a fresh config over the shared preferences and waits for the sequence.
 * Plain steps log once; started ones log a start and, after a wait on the event loop, a "done"
 * entry, so they can outlive the sequence. The app_main state is process-wide and has to be reset
 * before a further run.
 */
#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/service_container.h"
#include "main/startup.h"
#include "server/http_client.h"
#include "services/terminal_settings_safety.h"
#include "utils/completion_signal.h"

#include "await.h"
#include "config_asset.h"
#include "log_capture.h"
#include "temp_dir.h"

#include "platform/credential_store.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::awaitTask;

namespace {

// Suspends the caller on a single-shot timer that lives in the coroutine frame, so it exists until
// the wait is over. Even a delay of 0 ms gives control back to the event loop once, which is what
// makes a started step end later than it began.
QCoro::Task<void> after(std::chrono::milliseconds delay)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

// Records every step; a step named in `failing` throws, a started one after its first wait.
class RecordingSteps final : public StartupSteps
{
public:
    // Holds names in call order, plus a "<name> done" entry when a started step ends. Tests that
    // run the sequence twice clear it in between.
    QStringList log;
    // Names must match the logged text exactly: "previous session" does not match "previous
    // session (logging)".
    QSet<QString> failing;
    // Set by run() before the sequence starts; loadConfig hands out this same object, so a test
    // can inspect afterwards what startup did to it.
    std::shared_ptr<AppConfig> config;
    // When set, the brand list arrives once the test finishes this signal.
    std::shared_ptr<CompletionSignal> brandListAnswer;

    // Logs before it throws, so a failing step still shows up in the log. Called from a plain
    // override the exception leaves at once; called inside a coroutine it is stored in the task
    // and comes out when that task is awaited.
    void step(const QString &name)
    {
        log.append(name);
        if (failing.contains(name)) {
            throw std::runtime_error(("step failed: " + name).toStdString());
        }
    }
    // Counts started steps that are still suspended. It goes down before a failing step throws, so
    // the wait in TearDown also ends for steps that fail.
    int pending = 0;

    // QCoro tasks run at once up to their first suspension, so the name is logged in sequence even
    // if nobody awaits the result. The parameters are taken by value because the coroutine may
    // resume after the caller's arguments are gone; the shared pointer likewise keeps the signal
    // alive during the wait.
    QCoro::Task<void> startedStep(QString name, std::chrono::milliseconds duration = 0ms,
        std::shared_ptr<CompletionSignal> answer = {})
    {
        log.append(name);
        ++pending;
        // A signal that has already finished would not fire again for a late listener, so that
        // case takes the timer branch instead of waiting forever.
        if (answer && !answer->finished()) {
            co_await qCoro(answer.get(), &CompletionSignal::done);
        } else {
            co_await after(duration);
        }
        --pending;
        // The end is logged before a possible throw, so "done" means the wait is over, not that
        // the step succeeded.
        log.append(name + " done");
        if (failing.contains(name)) {
            throw std::runtime_error(("step failed: " + name).toStdString());
        }
    }

    void initBindings() override { step("bindings"); }
    QCoro::Task<int> trustBundledRoots() override
    {
        step("trust roots");
        co_return 0;
    }
    QCoro::Task<std::optional<QString>> loadSentryDsn() override
    {
        step("sentry dsn");
        co_return std::nullopt;
    }
    QCoro::Task<void> runWithCrashReporting(std::optional<QString>, QString environment,
        std::function<QCoro::Task<void>()> body) override
    {
        step("crash reporting " + environment);
        // The body is awaited, so its exceptions pass through here to runStartup's caller, and the
        // steps it runs are logged after this entry.
        co_await body();
    }
    QCoro::Task<PackageInfo> packageInfo() override
    {
        step("package info");
        co_return PackageInfo { "1.0.0", "7" };
    }
    QCoro::Task<void> initFirebase() override { return startedStep("firebase"); }
    void installErrorHooks() override { step("error hooks"); }
    QCoro::Task<std::shared_ptr<AppConfig>> loadConfig() override
    {
        step("config");
        co_return std::shared_ptr<AppConfig>(config); // a copy: co_return moves from lvalues
    }
    void fixDeviceDescription(const PackageInfo &) override { step("device"); }
    std::shared_ptr<HttpClient> buildHttpClient(std::shared_ptr<AppConfig>) override
    {
        step("http client");
        return std::make_shared<HttpClient>();
    }
    // Registers the very client and config that startup passed in, so a test that fetches the
    // client from the container acts on the object startup wired up.
    std::unique_ptr<ServiceContainer> buildContainer(
        std::shared_ptr<HttpClient> client, std::shared_ptr<AppConfig> c) override
    {
        step("container");
        ServiceContainer::Builder b;
        b.addGiven<HttpClient>(client);
        b.addGiven<AppConfig>(c);
        return b.build();
    }
    void attachCrashReportHttpIntegration(HttpClient &) override { step("crash http"); }
    void startStoreStatus(HttpClient &, ControllerRegistry &) override { step("store status"); }
    void warnOnMisconfiguredPrinters(ServiceContainer &) override { step("printer warning"); }
    void createCustomerDisplay(ServiceContainer &) override { step("customer display"); }
    QCoro::Task<void> bootstrapCustomerDisplay(ServiceContainer &) override
    {
        // The 20 ms make this step outlast the steps logged right after it, so a "done" entry can
        // land among them.
        return startedStep("display bootstrap", 20ms);
    }
    void addObservers(ServiceContainer &) override { step("observers"); }
    void startFrameWatchdog() override { step("watchdog"); }
    QCoro::Task<void> reportPreviousSession(bool enableLogging) override
    {
        // The flag becomes part of the logged name, which lets a test see what startup passed
        // without a further field.
        return startedStep(enableLogging ? "previous session (logging)" : "previous session", 20ms);
    }
    void startHeartbeat(ServiceContainer &) override { step("heartbeat"); }
    QCoro::Task<void> openMenuCache(ServiceContainer &) override
    {
        step("menu cache");
        co_return;
    }
    void switchBrand(ServiceContainer &, const QString &id) override { step("switch brand " + id); }
    QCoro::Task<void> loadVirtualBrands(ServiceContainer &, std::optional<QString>) override
    {
        return startedStep("brands", 0ms, brandListAnswer);
    }
    QCoro::Task<void> warmMenuCaches(ServiceContainer &) override { return startedStep("warm-up"); }
    void fillControllerRegistry(ServiceContainer &, ControllerRegistry &) override
    {
        step("controllers");
    }
    void startHardwareCallerId(ServiceContainer &) override { step("caller id reader"); }
    void showRootView(ServiceContainer &) override { step("root view"); }
    QCoro::Task<void> startUpdater() override { return startedStep("updater"); }
};

class StartupTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Globals left by an earlier test in the same process, such as its container, would
        // otherwise be met by this one.
        app_main::resetProcessStateForTests();
        prefs = std::make_shared<MemoryPreferencesStore>();
    }
    void TearDown() override
    {
        // Started work still refers to the steps: let it end before they go.
        EXPECT_TRUE(testing_support::waitUntil([this] { return steps.pending == 0; }));
        app_main::resetProcessStateForTests();
    }

    std::shared_ptr<AppConfig> makeConfig()
    {
        return testing_support::configFromAsset(tempPath("production.json"),
            R"({"apiUrl":"https://api.example.test/","useWebSockets":false})", prefs);
    }

    // Preferences have to be written before this call, because the config is built here. An
    // exception from the sequence comes out of awaitTask, which the tests with a failing step rely
    // on.
    void run(std::chrono::milliseconds brandWait = 5s)
    {
        steps.config = makeConfig();
        StartupOptions options;
        options.brandListWait = brandWait;
        awaitTask(app_main::runStartup(steps, registry, options));
    }

    std::shared_ptr<MemoryPreferencesStore> prefs;
    RecordingSteps steps;
    ControllerRegistry registry;
};

TEST_F(StartupTest, StepsRunInTheirOrder)
{
    prefs->setText(AppConfig::kSelectedVirtualBrandId, "b1");
    run();
    // Started work records its start in sequence; its end comes whenever it comes.
    QStringList started = steps.log;
    // Dropping the "done" entries leaves only starts, whose order is fixed; "firebase done", for
    // example, may come after several later steps.
    started.erase(std::remove_if(started.begin(), started.end(),
                      [](const QString &s) { return s.endsWith(" done"); }),
        started.end());
    EXPECT_EQ(started,
        QStringList({ "bindings", "trust roots", "sentry dsn", "crash reporting production",
            "package info", "firebase", "error hooks", "config", "device", "http client",
            "container", "crash http", "store status", "printer warning", "customer display",
            "display bootstrap", "observers", "watchdog", "previous session", "heartbeat",
            "menu cache", "switch brand b1", "brands", "warm-up", "controllers", "caller id reader",
            "root view", "updater" }));
    EXPECT_EQ(app_main::environment(), "production");
    EXPECT_TRUE(app_main::hasContainer());
    // An assertion, not an expectation, because the next line dereferences the package info.
    ASSERT_TRUE(steps.config->packageInfo()) << steps.log.join(", ").toStdString();
    EXPECT_EQ(steps.config->packageInfo()->buildNumber, "7");
    // The run has already installed a container, so installing a second one must be refused.
    EXPECT_THROW(app_main::setContainer(std::make_unique<ServiceContainer::Builder>()->build()),
        std::logic_error);
}

TEST_F(StartupTest, RequestsInFlightMakeTheSettingsGateBusy)
{
    run();
    // The counter has to be raised on the container's own client: the settings gate follows the
    // requests of that object, going from 0 to 1 and back.
    const auto client = app_main::container().get<HttpClient>();
    EXPECT_TRUE(steps.config->settingsSafety().isSafe());
    client->requestStarted();
    EXPECT_FALSE(steps.config->settingsSafety().isSafe());
    EXPECT_EQ(app_main::inFlightRequestCount(), 1);
    client->requestFinished();
    EXPECT_TRUE(steps.config->settingsSafety().isSafe());
}

TEST_F(StartupTest, FailingStartedWorkDoesNotStopTheSequence)
{
    // These six go through startedStep, so they fail after their first wait. The name without
    // "(logging)" is right here because no registered terminal is stored.
    steps.failing
        = { "firebase", "display bootstrap", "previous session", "brands", "warm-up", "updater" };
    run();
    EXPECT_TRUE(steps.log.contains("root view"));
}

TEST_F(StartupTest, AFailingPrinterCheckIsOnlyPrinted)
{
    steps.failing = { "printer warning" };
    run();
    EXPECT_TRUE(steps.log.contains("root view"));
}

TEST_F(StartupTest, AFailingStepEndsTheSequenceBeforeTheRootView)
{
    // One name fails early inside a coroutine, the other late in a plain call, shortly before the
    // root view. State and log are reset each time so that the second round starts like the first.
    for (const char *failing : { "config", "controllers" }) {
        app_main::resetProcessStateForTests();
        steps.log.clear();
        steps.failing = { failing };
        EXPECT_THROW(run(), std::runtime_error) << failing;
        // Nothing may be logged after the failing step, neither a later step nor a "done" entry.
        EXPECT_EQ(steps.log.last(), failing);
        EXPECT_FALSE(steps.log.contains("root view"));
    }
}

// Damaged local state never blocks the start: a menu cache that cannot be opened is logged and
// the terminal goes on to its root view without it.
TEST_F(StartupTest, AMenuCacheThatCannotBeOpenedDoesNotStopTheStart)
{
    steps.failing = { "menu cache" };
    // The capture must exist before run(), or the line written during startup is missed.
    testing_support::LogCapture log;
    EXPECT_NO_THROW(run());
    EXPECT_TRUE(steps.log.contains("root view"));
    // Had the warm-up been skipped, indexOf would give -1 and this would fail, so it also proves
    // that the warm-up ran.
    EXPECT_GT(steps.log.indexOf("warm-up"), steps.log.indexOf("menu cache"));
    EXPECT_EQ(log.linesWith(QStringLiteral("menu cache")),
        QStringList { QStringLiteral("[Startup] The menu cache could not be opened (step failed: "
                                     "menu cache); starting without it") });
}

TEST_F(StartupTest, WithoutAStoredBrandTheBrandListIsAwaitedWithinItsBound)
{
    // Quick answer: the warm-up starts only after the list has arrived.
    run(2s);
    EXPECT_LT(steps.log.indexOf("brands done"), steps.log.indexOf("warm-up"));
    EXPECT_FALSE(steps.log.contains(QRegularExpression("^switch brand")));

    // Slow answer: the sequence goes on at the bound and the loader still finishes afterwards.
    app_main::resetProcessStateForTests();
    steps.log.clear();
    steps.brandListAnswer = std::make_shared<CompletionSignal>();
    // The signal is still open, so only the 50 ms bound can let the sequence go on. The loader
    // stays suspended and pending.
    run(50ms);
    EXPECT_TRUE(steps.log.contains("root view"));
    EXPECT_FALSE(steps.log.contains("brands done"));
    steps.brandListAnswer->finish();
    // Waiting here also lets the old loader finish before the log is cleared for the next run.
    EXPECT_TRUE(testing_support::waitUntil([&] { return steps.log.contains("brands done"); }));

    // A failing list ends the wait at once, not at the bound.
    app_main::resetProcessStateForTests();
    steps.log.clear();
    steps.brandListAnswer.reset();
    steps.failing = { "brands" };
    QElapsedTimer clock;
    clock.start();
    run(5s);
    // 2000 ms lies well below the 5 s bound, so a wait that ignored the failure would be caught
    // while a slow machine still passes.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(steps.log.contains("root view"));
}

TEST_F(StartupTest, WithAStoredBrandTheListIsNotAwaited)
{
    prefs->setText(AppConfig::kSelectedVirtualBrandId, "b1");
    // Left open during the run: if the list were awaited, run() would take the full 5 s and exceed
    // the 2000 ms limit.
    steps.brandListAnswer = std::make_shared<CompletionSignal>();
    QElapsedTimer clock;
    clock.start();
    run(5s);
    EXPECT_LT(clock.elapsed(), 2000) << "the sequence waited for the list until its bound";
    EXPECT_TRUE(steps.log.contains("root view"));
    EXPECT_FALSE(steps.log.contains("brands done"));
    // The loader is still suspended, and TearDown waits for pending to reach 0, so the signal must
    // be finished here.
    steps.brandListAnswer->finish();
}

TEST_F(StartupTest, PreviousSessionReportGetsTheStoredLoggingFlag)
{
    prefs->setText(AppConfig::kRegisteredTerminal,
        R"({"data":{"id":"t1","type":"terminal","attributes":{"enable_logging":true},"relationships":{}}})");
    run();
    EXPECT_TRUE(steps.log.contains("previous session (logging)"));
}

TEST_F(StartupTest, ADamagedPreferenceDoesNotStopTheStart)
{
    // One value is not JSON at all, the other is an empty array. Each adds one load warning, which
    // gives the 2 below, and the unreadable terminal ends up as a null pointer.
    prefs->setText(AppConfig::kRegisteredTerminal, "{broken");
    prefs->setText(AppConfig::kKitchenPrinterIps, "[]");
    run();
    EXPECT_TRUE(steps.log.contains("root view"));
    EXPECT_EQ(steps.config->loadWarnings().size(), 2);
    EXPECT_EQ(steps.config->terminalDetails(), nullptr);
}

} // namespace
