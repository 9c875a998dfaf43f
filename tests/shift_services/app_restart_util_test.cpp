/*
 * Checks what happens after a Z read: an announcement, a wait, the clearing of the sign-in, then a
 * request to staff to reopen the app. The platform steps are replaced by hooks that record their
 * calls and can be made to fail, while the clean-up hook runs the real SessionCleanupUtil on
 * in-memory preferences. Hooks and crash-report client are installed globally, so each restart
 * test sets them up and takes them down again. The last two tests call the clean-up directly,
 * without the restart sequence.
 */
#include "utils/app_restart_util.h"

#include "config/app_config.h"
#include "config/config_errors.h"
#include "config/preferences_store.h"
#include "config/session_cleanup_util.h"
#include "platform/crash_report_recorder.h"
#include "platform/credential_store.h"
#include "server/dto/user.h"

#include "await.h"
#include "config_asset.h"
#include "temp_dir.h"

#include <QElapsedTimer>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;

// A configuration over a temporary asset, with a signed-in user and preferences the test can see.
class RestartFixture : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because tempPath is needed for the asset written next.
        TempDirTest::SetUp();
        config = testing_support::configFromAsset(tempPath("production.json"),
            R"({"apiUrl":"https://api.example.test/","useWebSockets":false,"sentryDsn":""})",
            prefs);
        config->setUser(std::make_shared<User>());
    }

    // Created with the fixture, before SetUp hands it to the configuration. Tests change and
    // inspect this same store, so they see what a clean-up removed.
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<AppConfig> config;
};

class AppRestartTest : public RestartFixture
{
protected:
    void SetUp() override
    {
        RestartFixture::SetUp();
        // Installed as a plain pointer to a member, so it must be taken out in TearDown, before
        // the fixture is destroyed.
        platform::CrashReportClient::install(&reports);
        installHooks(200ms);
    }

    // The wait before the clean-up is short here; a test that does not look at it skips it.
    void installHooks(std::chrono::milliseconds delay)
    {
        AppRestartHooks hooks;
        hooks.delay = delay;
        hooks.clearAuthenticationData
            = [this](std::shared_ptr<AppConfig> c) { return cleanUp(std::move(c)); };
        hooks.showSnackBar = [this](const QString &text) {
            // Noted before the throw, so a test can still count a call that failed. The close hook
            // does the same.
            snackBars.append(text);
            if (failScreen) {
                throw std::runtime_error("no navigator");
            }
        };
        hooks.closeApplication = [this] {
            ++closeRequests;
            if (failScreen) {
                throw std::runtime_error("cannot close");
            }
        };
        AppRestartUtil::setHooks(hooks);
    }
    void TearDown() override
    {
        AppRestartUtil::setHooks(AppRestartHooks::defaults());
        platform::CrashReportClient::install(nullptr);
    }

    // The configuration is taken by value so that the coroutine holds its own share of it. An
    // exception thrown in the body reaches whoever awaits the task.
    QCoro::Task<void> cleanUp(std::shared_ptr<AppConfig> c)
    {
        ++cleanups;
        cleanupAfterMs = sinceStart.elapsed();
        cleanedConfig = c;
        if (failCleanup) {
            throw std::runtime_error("preferences locked");
        }
        SessionCleanupUtil::clearAuthenticationData(*prefs, c.get());
        co_return;
    }

    QList<platform::ReportEvent> eventsAt(platform::ReportLevel level) const
    {
        QList<platform::ReportEvent> out;
        for (const auto &e : reports.events()) {
            if (e.level == level) {
                out.append(e);
            }
        }
        return out;
    }

    platform::RecordingCrashReportClient reports;
    QElapsedTimer sinceStart;
    int cleanups = 0;
    // Starts below any real elapsed time, so a clean-up that did not run cannot pass the check on
    // the wait.
    qint64 cleanupAfterMs = -1;
    std::shared_ptr<AppConfig> cleanedConfig;
    bool failCleanup = false;
    bool failScreen = false;
    QStringList snackBars;
    int closeRequests = 0;
};

TEST_F(AppRestartTest, ReportsWaitsClearsTheSignInAndAsksStaffToReopen)
{
    prefs->setText(QStringLiteral("authToken"), QStringLiteral("t"));
    sinceStart.start();
    // The task is kept instead of awaited: it runs up to its wait at once, which lets the test
    // look at the state in between.
    QCoro::Task<void> run = AppRestartUtil::restartAppAfterZRead(config);

    // Announced at once; nothing else before the wait is over.
    ASSERT_EQ(reports.events().size(), 1);
    const platform::ReportEvent announce = reports.events().at(0);
    EXPECT_EQ(announce.level, platform::ReportLevel::Info);
    EXPECT_EQ(announce.message, "POS App Automatic Restart After Z Read - Memory Optimization");
    EXPECT_EQ(announce.tags.value("restart_reason"), "z_read_completion");
    // The announced 3 seconds are independent of the hook's delay, which is 200 ms in this test.
    EXPECT_EQ(announce.extra.value("delay_seconds").toInt(), 3);
    EXPECT_EQ(announce.extra.value("platform").toString(), "windows");
    EXPECT_TRUE(AppRestartUtil::isRestarting());

    // A second Z read during the wait does nothing.
    awaitTask(AppRestartUtil::restartAppAfterZRead(config), 50ms);
    testing_support::spin();
    EXPECT_EQ(reports.events().size(), 1);
    EXPECT_EQ(cleanups, 0);

    awaitTask(std::move(run), 5s);
    EXPECT_EQ(cleanups, 1);
    EXPECT_GE(cleanupAfterMs, 150); // timers may fire a little early
    EXPECT_EQ(cleanedConfig, config);
    // The hook called the real clean-up, so both the user in memory and the stored token have to
    // be gone.
    EXPECT_EQ(config->user(), nullptr);
    EXPECT_FALSE(prefs->contains(QStringLiteral("authToken")));

    const auto warnings = eventsAt(platform::ReportLevel::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings.at(0).message, "App restart attempted on unsupported platform: windows");
    EXPECT_EQ(warnings.at(0).tags.value("restart_platform"), "windows");
    EXPECT_EQ(warnings.at(0).tags.value("platform_supported"), "false");
    EXPECT_EQ(snackBars,
        QStringList { "App restart not supported on this platform. Please manually close and "
                      "reopen the app to complete the Z-read process." });
    // The app is asked to close even though restarting is unsupported here, and this ordinary path
    // reports a warning but no error.
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(eventsAt(platform::ReportLevel::Error).isEmpty());
    // The flag is cleared at the end of the run; otherwise later Z reads would be ignored like the
    // second call above.
    EXPECT_FALSE(AppRestartUtil::isRestarting());
}

TEST_F(AppRestartTest, AFailedCleanUpIsReportedAndTheSequenceGoesOn)
{
    installHooks(0ms);
    failCleanup = true;
    failScreen = true; // a snack bar or close request that fails is ignored too
    // Called without a configuration, so the clean-up hook receives null.
    awaitTask(AppRestartUtil::restartAppAfterZRead(), 5s);
    EXPECT_EQ(cleanedConfig, nullptr);
    const auto errors = eventsAt(platform::ReportLevel::Error);
    // Exactly one error although three hooks threw: the clean-up failure is reported, those of the
    // snack bar and the close request are not. The counts below show that each step was still
    // tried once.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).tags.value("restart_phase"), "authentication_cleanup");
    EXPECT_EQ(errors.at(0).tags.value("cleanup_failed"), "true");
    ASSERT_EQ(errors.at(0).exceptions.size(), 1);
    EXPECT_EQ(errors.at(0).exceptions.at(0).value, "preferences locked");
    EXPECT_EQ(eventsAt(platform::ReportLevel::Warning).size(), 1);
    EXPECT_EQ(snackBars.size(), 1);
    EXPECT_EQ(closeRequests, 1);

    // The run has ended, so the next Z read restarts again.
    failCleanup = false;
    // The screen hooks still fail in this run, and it reaches the close request all the same.
    awaitTask(AppRestartUtil::restartAppAfterZRead(config), 5s);
    EXPECT_EQ(cleanups, 2);
    EXPECT_EQ(closeRequests, 2);
}

class SessionCleanupTest : public RestartFixture
{
};

TEST_F(SessionCleanupTest, RemovesTheSignInKeysAndTheSignedInUser)
{
    // Takes the keys from the utility's own list, so a key added there is covered without a change
    // here.
    for (const QString &key : SessionCleanupUtil::kAuthenticationKeys) {
        prefs->setText(key, QStringLiteral("x"));
    }
    prefs->setText(QStringLiteral("registered_terminal"), QStringLiteral("kept"));
    SessionCleanupUtil::clearAuthenticationData(*prefs, config.get());
    // Only keys on the list may go; the terminal's registration must survive a sign-out.
    EXPECT_EQ(prefs->values().keys(), QStringList { "registered_terminal" });
    EXPECT_EQ(config->user(), nullptr);

    // Nothing stored: only the user goes; without a configuration nothing else is touched.
    config->setUser(std::make_shared<User>());
    // Comparing write counts shows that keys which are not stored cause no write at all.
    const int writes = prefs->writeCount();
    SessionCleanupUtil::clearAuthenticationData(*prefs, config.get());
    EXPECT_EQ(prefs->writeCount(), writes);
    EXPECT_EQ(config->user(), nullptr);
    EXPECT_NO_THROW(SessionCleanupUtil::clearAuthenticationData(*prefs, nullptr));
}

TEST_F(SessionCleanupTest, ARefusedRemovalIsAFailureAfterTheRestIsCleared)
{
    prefs->setText(QStringLiteral("userToken"), QStringLiteral("u"));
    prefs->setText(QStringLiteral("sessionToken"), QStringLiteral("s"));
    // Only the removal of userToken is refused. The exception must name that key, yet sessionToken
    // and the user must be gone too, so one refusal may not cut the clean-up short.
    prefs->setFailWritesOf(QStringLiteral("userToken"));
    try {
        SessionCleanupUtil::clearAuthenticationData(*prefs, config.get());
        ADD_FAILURE() << "a refused removal was reported as done";
    } catch (const PreferenceWriteError &e) {
        EXPECT_EQ(e.key(), "userToken");
    }
    EXPECT_FALSE(prefs->contains(QStringLiteral("sessionToken")));
    EXPECT_EQ(config->user(), nullptr);
}

} // namespace
