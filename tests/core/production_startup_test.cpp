#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/startup.h"
#include "pages/pin/pin_page.h"
#include "root/production_startup.h"
#include "shared/controllers/caller_id_controller.h"
#include "shared/controllers/store_status_controller.h"

#include "await.h"
#include "startup_back_office.h"
#include "temp_dir.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class ProductionStartupTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
    }
    void TearDown() override
    {
        // The process state goes only once the start-up's requests all have their answers.
        const auto unfinished = [] {
            QStringList urls;
            for (const QUrl &url : app_main::unfinishedRequests()) {
                urls << url.toString();
            }
            return urls.join(QStringLiteral(", ")).toStdString();
        };
        EXPECT_TRUE(testing_support::waitForQuietNetwork(office))
            << app_main::inFlightRequestCount()
            << " requests still in flight; unfinished: " << unfinished();
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
    }

    StartupPaths paths()
    {
        StartupPaths p;
        testing_support::writeStartupAsset(tempPath("assets"), office);
        p.assetsDir = tempPath("assets");
        p.preferencesFile = tempPath("config/preferences.ini");
        p.credentialsDir = tempPath("data");
        p.menuCacheFile = tempPath("data/menu_cache.sqlite");
        return p;
    }

    // Every request of the start-up goes here; nothing is routed, so each is answered at once
    // (not found).
    testing_support::FakeBackOffice office;
};

TEST_F(ProductionStartupTest, AnUnpairedTerminalReachesThePairingPage)
{
    QWidget window;
    // Started work of the steps keeps running after the sequence: the steps outlive the test.
    static std::unique_ptr<ProductionStartup> steps;
    steps = std::make_unique<ProductionStartup>(&window, paths());
    testing_support::awaitTask(app_main::runStartup(*steps, ControllerRegistry::global()));

    EXPECT_NE(window.findChild<PinPage *>(QStringLiteral("pinPage")), nullptr);
    const QStringList controllers = ControllerRegistry::global().typeNames();
    EXPECT_EQ(controllers.size(), 8);
    EXPECT_EQ(controllers.first(), QStringLiteral("StoreStatusController"));
    EXPECT_EQ(controllers.last(), QStringLiteral("CallerIdController"));
    EXPECT_EQ(app_main::environment(), QStringLiteral("production"));
    // The offline menu's store was opened in its place.
    EXPECT_TRUE(QFile::exists(tempPath("data/menu_cache.sqlite")));
    // Unpaired, the terminal still asks for its brands before the root view and starts the
    // background sync at once.
    EXPECT_FALSE(office.requestsTo("GET", "/api/v3/virtual_brands").isEmpty());
    EXPECT_TRUE(testing_support::waitUntil([&] {
        return !office.requestsTo("GET", "/api/v3/shifts").isEmpty()
            && !office.requestsTo("GET", "/api/v3/menu_changes").isEmpty();
    }));
    EXPECT_TRUE(testing_support::waitForQuietNetwork(office));
}

TEST_F(ProductionStartupTest, ADamagedStoredTerminalStillReachesThePairingPage)
{
    QDir().mkpath(tempPath("config"));
    QFile prefs(tempPath("config/preferences.ini"));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("[General]\nregisteredTerminal=not a document\ncompanyHasLogo=perhaps\n");
    prefs.close();
    QDir().mkpath(tempPath("data"));
    QFile menuCache(tempPath("data/menu_cache.sqlite"));
    ASSERT_TRUE(menuCache.open(QIODevice::WriteOnly));
    menuCache.write(QByteArray(4096, 'x'));
    menuCache.close();
    QWidget window;
    static std::unique_ptr<ProductionStartup> steps;
    steps = std::make_unique<ProductionStartup>(&window, paths());
    testing_support::awaitTask(app_main::runStartup(*steps, ControllerRegistry::global()));
    EXPECT_NE(window.findChild<PinPage *>(QStringLiteral("pinPage")), nullptr);
    // The damaged values are left for the next pairing to replace, not wiped.
    QFile again(tempPath("config/preferences.ini"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll().contains("not a document"));
    // The damaged menu cache was put aside and a fresh one made.
    EXPECT_EQ(
        QDir(tempPath("data")).entryList({ QStringLiteral("menu_cache.sqlite.damaged-*") }).size(),
        1);
    EXPECT_TRUE(testing_support::waitForQuietNetwork(office));
}

// The host program against an empty preferences folder starts without complaints.
TEST_F(ProductionStartupTest, HostProgramStartsCleanWithEmptyPreferences)
{
    const QString program = QStringLiteral(POS_BINARY_DIR "/pos");
    if (!QFile::exists(program)
        || !QFile::exists(QStringLiteral(POS_BINARY_DIR "/data/libapp.so"))) {
        GTEST_SKIP() << "the host program is not built";
    }
    QProcess pos;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", tempPath("home"));
    env.insert("XDG_CONFIG_HOME", tempPath("config"));
    env.insert("XDG_DATA_HOME", tempPath("data"));
    env.insert("XDG_CACHE_HOME", tempPath("cache"));
    QDir().mkpath(tempPath("run"));
    QFile::setPermissions(
        tempPath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", tempPath("run"));
    // The program's own data folder holds a configuration asset naming the fake back office.
    testing_support::writeStartupAsset(tempPath("pos-data/assets"), office);
    env.insert("POS_DATA_DIR", tempPath("pos-data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    pos.setProcessEnvironment(env);
    pos.start(program, {});
    ASSERT_TRUE(pos.waitForStarted(10000));
    QByteArray out;
    // The start-up prints its Firebase lines after the configuration asset was read; the root
    // view follows within the same turn of the event loop.
    const bool started = testing_support::waitUntil(
        [&] {
            out += pos.readAllStandardOutput();
            return out.contains("Firebase fallback initialization")
                || pos.state() == QProcess::NotRunning;
        },
        20s);
    // The brand list is asked for before the root view, from the configured back office.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return !office.requestsTo("GET", "/api/v3/virtual_brands").isEmpty(); }, 20s));
    // Past the root view, the background sync starts: the program is up, not on its way down.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return !office.requestsTo("GET", "/api/v3/menu_changes").isEmpty(); }, 20s));
    out += pos.readAllStandardOutput();
    const bool stillRunning = pos.state() == QProcess::Running;
    pos.kill();
    pos.waitForFinished(5000);
    QString err = QString::fromUtf8(pos.readAllStandardError());
    // The offscreen platform plugin's own notice is not ours.
    err.remove(QStringLiteral("This plugin does not support propagateSizeHints()\n"));
    EXPECT_TRUE(started) << out.toStdString();
    EXPECT_TRUE(stillRunning) << out.toStdString();
    EXPECT_TRUE(err.trimmed().isEmpty()) << err.toStdString();
    EXPECT_FALSE(out.contains("could not start")) << out.toStdString();
}

} // namespace
