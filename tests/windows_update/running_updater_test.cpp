/*
 * Runs the program's real start-up steps against two local servers, one as the back office and one
 * as the release host, and looks at the update check that follows. startProgram writes the
 * settings into the test's folder and runs the start-up to its end. The updater then works on the
 * event loop, so the test waits for its breadcrumb before it looks at files and requests. Trust
 * settings, the controller registry and the crash report client belong to the whole process, so
 * they are set or cleared before each test and put back after it.
 */
#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/startup.h"
#include "root/my_app.h"
#include "root/production_startup.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_recorder.h"

#include "await.h"
#include "config_asset.h"
#include "fake_back_office.h"
#include "loopback_tls.h"
#include "release_key.h"
#include "startup_back_office.h"
#include "startup_paths.h"
#include "temp_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeBackOffice;
using testing_support::FakeResponse;
using testing_support::waitUntil;

namespace {

// Creates the parent folders and replaces what the file held. The file is closed on return, so a
// reader started afterwards finds all the bytes. A failed open ends only this helper, and the
// calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The real start-up with its program folder in the test's folder, a back office and a release
// host on this machine; the release host's root reaches the terminal's trust through the bundled
// roots, as a deployment's would.
class RunningUpdaterTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Taken before the start-up can add the test's root to the process-wide default, so that
        // TearDown can put the old trust back.
        m_savedTrust = QSslConfiguration::defaultConfiguration();
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
        platform::CrashReportClient::install(&recorder);
        // Digest and signature are worked out from the same kPackage bytes that the second route
        // serves, and the signature also covers build 1043. Changing the package or the build in
        // one place alone would make the updater refuse the download.
        releases.on("GET", QStringLiteral("/feed.json"),
            FakeResponse::json(QStringLiteral(
                R"({"version": "4.2", "build": 1043, "file": "pkg/Orvanta-POS-Setup-1043.exe", "sha256": "%1", "signature": "%2"})")
                                   .arg(QString::fromLatin1(QCryptographicHash::hash(
                                            kPackage, QCryptographicHash::Sha256)
                                                                .toHex()),
                                       releaseKey.signRelease(1043, kPackage))
                                   .toStdString()));
        releases.on("GET", QStringLiteral("/pkg/Orvanta-POS-Setup-1043.exe"),
            FakeResponse::text(kPackage, 200, "application/octet-stream"));
    }
    void TearDown() override
    {
        // Lets the back office's traffic come to rest while the window and the start-up steps
        // still exist.
        EXPECT_TRUE(testing_support::waitForQuietNetwork(office));
        // MyApp sits inside the window and is destroyed with it, while the steps that were given
        // this window are still there.
        window.reset();
        steps.reset();
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
        // The recorder is a member of this fixture, so it has to be uninstalled before it is
        // destroyed.
        platform::CrashReportClient::install(nullptr);
        utils::installLoggingHooks({});
        QSslConfiguration::setDefaultConfiguration(m_savedTrust);
    }

    // The two kinds of start differ only in whether windows_update.json is in the program folder.
    // The updater is made when it is there, and updater() stays null when it is not.
    void startProgram(bool configured)
    {
        testing_support::writeStartupAsset(tempPath("assets"), office);
        writeBytes(tempPath("assets/trusted_roots.pem"), testing_support::loopbackRootPem());
        QDir().mkpath(tempPath("program"));
        if (configured) {
            // The installed build is given as the text "1042" and has to come out of the updater's
            // configuration as the number 1042. The feed offers 1043, one higher, so there is
            // something to download.
            writeBytes(tempPath("program/windows_update.json"),
                QStringLiteral(
                    R"({"feed": "%1", "build": "1042", "updatesDir": "%2", "publicKey": "%3"})")
                    .arg(releases.baseUrl().resolved(QUrl("feed.json")).toString(),
                        tempPath("updates"), releaseKey.publicKey())
                    .toUtf8());
        }
        StartupPaths paths
            = testing_support::startupPathsIn(tempPath(), QStringLiteral("updater test"));
        // Points the program folder into the test's own folder, where the configuration is read
        // and health.mark is written.
        paths.programDir = tempPath("program");
        window = std::make_unique<QWidget>();
        steps = std::make_unique<ProductionStartup>(window.get(), paths);
        WindowsUpdateTimings quick;
        // Brings the first check forward to 10 ms. The timings are handed over before runStartup,
        // because the updater comes into being during it.
        quick.firstCheck = 10ms;
        steps->setUpdaterTimings(quick);
        awaitTask(app_main::runStartup(*steps, ControllerRegistry::global()));
        // Finding MyApp shows that the start-up got as far as the main widget. A failure here
        // returns to the test, which then carries on with its own checks.
        ASSERT_NE(window->findChild<MyApp *>(), nullptr);
    }

    // The one source for the feed's digest, the served body and the comparison with the downloaded
    // file.
    static inline const QByteArray kPackage = QByteArray(64 * 1024, 'r');

    testing_support::ReleaseKey releaseKey;
    platform::RecordingCrashReportClient recorder;
    FakeBackOffice office;
    FakeBackOffice releases { testing_support::loopbackTlsIdentity() };
    // Members are destroyed in reverse order, so the steps and the window would go before the
    // servers even if TearDown had not released them.
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ProductionStartup> steps;

private:
    QSslConfiguration m_savedTrust;
};

TEST_F(RunningUpdaterTest, CheckRunsAfterStartUpAndPreparesTheUpdate)
{
    startProgram(true);

    ASSERT_NE(steps->updater(), nullptr);
    EXPECT_EQ(steps->updater()->config().build, 1042);
    // Needs no wait: the marker is there as soon as the start-up has ended.
    EXPECT_TRUE(QFile::exists(tempPath("program/health.mark")));
    // The check ends with its breadcrumb, after the marker is on the disk.
    const auto downloaded = [&] {
        const auto crumbs = recorder.breadcrumbs();
        return std::any_of(crumbs.begin(), crumbs.end(), [](const platform::Breadcrumb &c) {
            return c.category == QStringLiteral("windows_update")
                && c.message == QStringLiteral("Build 1043 downloaded, ready to install");
        });
    };
    ASSERT_TRUE(waitUntil(downloaded));
    EXPECT_TRUE(QFile::exists(tempPath("updates/ready.json")));
    // One request for the feed and one for the package: the check neither repeats itself nor
    // fetches the package twice.
    EXPECT_EQ(releases.requestsTo("GET", QStringLiteral("/feed.json")).size(), 1);
    EXPECT_EQ(
        releases.requestsTo("GET", QStringLiteral("/pkg/Orvanta-POS-Setup-1043.exe")).size(), 1);
    QFile package(tempPath("updates/Orvanta-POS-Setup-1043.exe"));
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    EXPECT_EQ(package.readAll(), kPackage);
    // The terminal's own requests never reach the release host.
    for (const auto &request : releases.requests()) {
        EXPECT_TRUE(request.path == "/feed.json" || request.path.startsWith("/pkg/"))
            << request.path.toStdString();
    }
}

TEST_F(RunningUpdaterTest, WithoutConfigurationNoRequestLeaves)
{
    startProgram(false);

    // No updater was made, so nothing is left that could start a check later, and the counts can
    // be read at once.
    EXPECT_EQ(steps->updater(), nullptr);
    EXPECT_EQ(releases.requestCount(), 0);
    EXPECT_FALSE(QFile::exists(tempPath("program/health.mark")));
    EXPECT_FALSE(QDir(tempPath("updates")).exists());
}

} // namespace
