/*
 * Carries out the steps after a Z read as one coroutine, with a flag that admits one run at a time
 * and replaceable hooks for what touches the session, the screen and the application. A failed
 * clean-up is reported and a failed snack bar or close is swallowed, so the steps after them still
 * run. Other exceptions thrown once the wait has begun reach the outer handler, which frees the
 * flag, reports the failure and shows the failure text instead.
 */
#include "utils/app_restart_util.h"

#include "utils/logging.h"

#include "platform/crash_report.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QMetaObject>

#include <exception>
#include <stdexcept>

namespace {

using platform::ReportLevel;

const QString kRestartPlatform = QStringLiteral("windows");

bool s_restartRunning = false;

AppRestartHooks &restartHooks()
{
    static AppRestartHooks hooks = AppRestartHooks::defaults();
    return hooks;
}

// A report that cannot be sent must not stop the restart (the report road never throws).
void restartReportFailure(const std::exception_ptr &error, QMap<QString, QString> tags)
{
    platform::ReportScope scope;
    scope.tags = std::move(tags);
    utils::reportException(error, ReportLevel::Error, std::move(scope));
}

void restartTellStaff(const AppRestartHooks &hooks, const QString &text)
{
    try {
        // An empty hook takes the same path as one that throws: both end in the catch below and
        // the caller carries on.
        if (!hooks.showSnackBar) {
            throw std::runtime_error("no screen to show the snack bar on");
        }
        hooks.showSnackBar(text);
    } catch (...) { }
}

} // namespace

const QString AppRestartUtil::kUnsupportedText = QStringLiteral(
    "App restart not supported on this platform. Please manually close and reopen the app to "
    "complete the Z-read process.");
const QString AppRestartUtil::kFailedText = QStringLiteral(
    "App restart failed unexpectedly. Please manually close and reopen the app to complete the "
    "Z-read process.");

AppRestartHooks AppRestartHooks::defaults()
{
    AppRestartHooks hooks;
    hooks.closeApplication = [] {
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // Queued, so quit runs from the event loop after this call has returned and not in the
            // middle of the restart coroutine.
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    };
    return hooks;
}

void AppRestartUtil::setHooks(AppRestartHooks hooks)
{
    restartHooks() = std::move(hooks);
}

bool AppRestartUtil::isRestarting()
{
    return s_restartRunning;
}

QCoro::Task<void> AppRestartUtil::restartAppAfterZRead(std::shared_ptr<AppConfig> config)
{
    if (s_restartRunning) {
        co_return;
    }
    // Set before the first suspension, so a second call made during the wait sees it and returns.
    s_restartRunning = true;
    // Copied because the coroutine suspends below, and setHooks() could replace the shared object
    // in the meantime.
    const AppRestartHooks hooks = restartHooks();

    platform::ReportScope announce;
    announce.tags.insert(QStringLiteral("restart_reason"), QStringLiteral("z_read_completion"));
    announce.extra.insert(QStringLiteral("delay_seconds"), 3);
    announce.extra.insert(QStringLiteral("platform"), kRestartPlatform);
    utils::reportMessage(
        QStringLiteral("POS App Automatic Restart After Z Read - Memory Optimization"),
        ReportLevel::Info, std::move(announce));

    std::exception_ptr failure;
    try {
        co_await QCoro::sleepFor(hooks.delay);

        // Carries the error out of the handler, so a failed clean-up is reported and the run still
        // goes on to the staff text and the close.
        std::exception_ptr cleanupFailure;
        try {
            // Empty in the default hooks, in which case the clean-up is skipped without a report.
            if (hooks.clearAuthenticationData) {
                co_await hooks.clearAuthenticationData(config);
            }
        } catch (...) {
            cleanupFailure = std::current_exception();
        }
        if (cleanupFailure) {
            restartReportFailure(cleanupFailure,
                { { QStringLiteral("restart_phase"), QStringLiteral("authentication_cleanup") },
                    { QStringLiteral("cleanup_failed"), QStringLiteral("true") } });
        }

        platform::ReportScope unsupported;
        unsupported.tags.insert(QStringLiteral("restart_platform"), kRestartPlatform);
        unsupported.tags.insert(QStringLiteral("platform_supported"), QStringLiteral("false"));
        utils::reportMessage(
            QStringLiteral("App restart attempted on unsupported platform: ") + kRestartPlatform,
            ReportLevel::Warning, std::move(unsupported));
        // Cleared before the last two hooks, so isRestarting() is already false while they run.
        s_restartRunning = false;
        restartTellStaff(hooks, kUnsupportedText);
        try {
            if (hooks.closeApplication) {
                hooks.closeApplication();
            }
        } catch (...) { }
    } catch (...) {
        // Failures of the clean-up, snack bar and close hooks are caught further in and do not
        // arrive here.
        failure = std::current_exception();
    }
    if (failure) {
        s_restartRunning = false;
        restartReportFailure(failure,
            { { QStringLiteral("restart_failure"), QStringLiteral("true") },
                { QStringLiteral("failure_type"), QStringLiteral("general") },
                { QStringLiteral("platform"), kRestartPlatform } });
        restartTellStaff(hooks, kFailedText);
    }
}
