#include "dbus_keyboard_pane.h"
#include "engine_loader.h"
#include "host_arguments.h"
#include "host_window.h"
#include "method_channel.h"
#include "quit_on_signal.h"
#include "single_instance.h"
#include "system_theme.h"
#include "touch_keyboard_bridge.h"

#include "platform/release_install.h"

#include <QApplication>
#include <QCoroTask>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace {

// How long a start by the release watcher waits for the release it replaces to let go of the
// session's lock, before it leaves as a second start would.
constexpr std::chrono::seconds kWatchedStartLockWait { 30 };
// How long a start by staff waits while a release watcher hands the till to a new release (or back
// to the old one); the watcher's own limits add up to less.
constexpr std::chrono::minutes kTrialWait { 5 };

bool displayAvailable()
{
    // Without a display Qt aborts inside QApplication with a terse message; say what to do instead.
    const auto has = [](const char *name) {
        const char *v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    return has("QT_QPA_PLATFORM") || has("DISPLAY") || has("WAYLAND_DISPLAY");
}

int fail(const QString &text)
{
    std::fprintf(stderr, "pos: %s\n", qPrintable(text));
    return 1;
}

// Watch mode: started by the release being replaced, without a window, it swaps in the new release
// once the old program has ended and rolls back one that does not start well.
int runReleaseWatcher(int argc, char *argv[], const platform::ReleaseWatch &watch)
{
    QCoreApplication app(argc, argv);
    const QString lockPath = SingleInstance().lockPath();
    platform::ReleaseWatchTimings timings;
    // The watcher's limits, shortened by the program's own tests only: the grace after the health
    // mark, the time to reach it, and how long a program being ended has before it is killed.
    const auto shortened = [](const char *name, std::chrono::milliseconds *limit) {
        bool given = false;
        const int ms = qEnvironmentVariableIntValue(name, &given);
        if (given && ms >= 0) {
            *limit = std::chrono::milliseconds(ms);
        }
    };
    shortened("POS_RELEASE_WATCH_GRACE_MS", &timings.afterHealth);
    shortened("POS_RELEASE_WATCH_HEALTH_MS", &timings.health);
    shortened("POS_RELEASE_WATCH_KILL_MS", &timings.killAfter);
    int code = 1;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            const platform::ReleaseWatchOutcome outcome
                = co_await platform::watchRelease(watch, lockPath, timings);
            code = outcome == platform::ReleaseWatchOutcome::kept ? 0 : 2;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "pos: the release watcher failed: %s\n", e.what());
        }
        QCoreApplication::exit(code);
    };
    // Started once the loop runs, so that an end without waiting still ends the loop.
    std::optional<QCoro::Task<void>> task;
    QTimer::singleShot(0, &app, [&] { task.emplace(run()); });
    app.exec();
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList given;
    for (int i = 1; i < argc; ++i) {
        given << QString::fromLocal8Bit(argv[i]);
    }
    if (const auto watch = platform::ReleaseWatch::fromArguments(given)) {
        return runReleaseWatcher(argc, argv, *watch);
    }
    // Started by a release watcher, this start is watched; nothing it starts inherits the note.
    const bool watched = qEnvironmentVariableIsSet(platform::kWatchedStartVariable);
    const bool onTrial
        = qgetenv(platform::kWatchedStartVariable) == QByteArray(platform::kWatchedOnTrial);
    qunsetenv(platform::kWatchedStartVariable);
    if (!displayAvailable()) {
        return fail(
            QStringLiteral("no display to open the window on. Run it under a virtual X server "
                           "(xvfb-run -a ./pos) or headless with QT_QPA_PLATFORM=offscreen."));
    }
    // Taken before Qt sees them: the application gets the arguments as they were given.
    const std::vector<std::string> arguments = entryArguments(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta POS"));
    QApplication::setOrganizationName(QStringLiteral("Orvanta"));

    // A second start brings the running terminal forward and leaves quietly.
    SingleInstance instance;
    const QString programDir = QCoreApplication::applicationDirPath();
    if (watched) {
        // The release on trial takes the till the watcher hands it, even from a start by staff
        // that got there first; the previous release started again is a start like any other.
        std::function<void()> takeOver;
        if (onTrial) {
            takeOver = platform::TrialLockTakeover(programDir, instance.lockPath());
        }
        if (instance.claim(kWatchedStartLockWait, takeOver)
            == SingleInstance::Claim::alreadyRunning) {
            return 0;
        }
    } else {
        for (;;) {
            // While a watcher swaps releases, `current` and the till are its to hand out: a start
            // by staff waits for it, and is a second start once the till has a program.
            const platform::TrialWait trial
                = platform::waitOutReleaseTrial(programDir, instance.lockPath(), kTrialWait);
            // A first start of a release that never started well since it was swapped in, with
            // no watcher behind it, gives way to the release it replaced; one whose trial was cut
            // short after it started well is put on trial again.
            if (trial != platform::TrialWait::lockTaken && platform::lockIsFree(instance.lockPath())
                && (platform::startPreviousForUnprovenRelease(programDir, given)
                    || platform::resumeCutShortTrial(programDir))) {
                return 0;
            }
            if (instance.claim() == SingleInstance::Claim::alreadyRunning) {
                return 0;
            }
            // A watcher that began in the moment before the lock was taken gets it back.
            if (trial == platform::TrialWait::gaveUp
                || !platform::releaseTrialUnderway(programDir)) {
                break;
            }
            instance.letGo();
        }
    }

    // Stopping the program (a service manager, Ctrl+C) closes it as its own exit would.
    QuitOnSignal quitOnSignal;

    EngineLoader engine(QCoreApplication::applicationDirPath());
    QString error;
    if (!engine.load(&error)) {
        return fail(error);
    }

    // Declared in this order so that the bridge goes before the window and the messenger.
    MethodMessenger messenger;
    HostWindow window;
    if (!window.open()) {
        return fail(QStringLiteral("the window could not be created."));
    }
    PortalSystemTheme theme;
    window.followSystemTheme(&theme);
    QObject::connect(
        &instance, &SingleInstance::raiseRequested, &window, &HostWindow::bringToFront);
    TouchKeyboardBridge keyboard(
        &messenger, [&window] { return window.physicalClientArea(); }, createDesktopInputPane());
    QObject::connect(
        &window, &HostWindow::placementChanged, &window, [&keyboard] { keyboard.resendIfShown(); });

    const int started = engine.start(&window, arguments, &messenger);
    if (started != 0) {
        return fail(QStringLiteral("the application did not start (code %1).").arg(started));
    }
    window.showAfterFirstFrame();
    const int code = app.exec();
    // Closed, not crashed: the watcher does not take it for a release that failed.
    if (onTrial && code == 0) {
        platform::noteClosedOnTrial(programDir);
    }
    return code;
}
