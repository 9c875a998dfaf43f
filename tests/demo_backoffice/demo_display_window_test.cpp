// The customer display of the running program in its by-hand window mode on a one-screen machine,
// as `POS_CUSTOMER_DISPLAY=window scripts/run.sh --demo` shows it: the real start-up against the
// demo back office, unpaired at first, then paired and signed in the way staff do it.
#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/startup.h"
#include "root/my_app.h"
#include "root/production_startup.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_recorder.h"

#include "demo_back_office.h"

#include "../customer_display/display_window.h"
#include "await.h"
#include "config_asset.h"
#include "settled_picture.h"
#include "startup_back_office.h"
#include "startup_paths.h"
#include "temp_dir.h"

#include "own_data_folder.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::spin;
using testing_support::waitUntil;
using Home = MyAppState::Home;

// Every test here gets a complete start-up inside a plain widget that stands for the till's
// window. Much of what that touches belongs to the whole process: the environment variable, the
// controller registry, the crash report client and the logging hooks. TearDown puts these back, so
// anything global added to SetUp needs its counterpart there.
class DemoDisplayWindowTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 1);
        TempDirTest::SetUp();
        dataFolder.emplace(tempPath(QStringLiteral("user-data")));
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
        platform::CrashReportClient::install(&recorder);
        // Set before the start-up runs, so that it is in place when the display is built.
        qputenv("POS_CUSTOMER_DISPLAY", "window");

        office = std::make_unique<demo::DemoBackOffice>(
            demo::loadDemoSeed(QStringLiteral(POS_DEMO_SEED_DIR)), std::chrono::seconds(0));
        QDir().mkpath(tempPath("assets/config"));
        // The asset comes from the office just created, so it can only be written after that, and
        // it must be on disk before the start-up is run on this folder.
        testing_support::writeConfigAsset(
            tempPath("assets/config/production.json"), office->configAsset());
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        window->show();
        steps = std::make_unique<ProductionStartup>(window.get(),
            testing_support::startupPathsIn(tempPath(), QStringLiteral("display test")));
        awaitTask(app_main::runStartup(*steps, ControllerRegistry::global()), 15s);
        // The start-up creates MyApp somewhere beneath the window, so it can be looked up only
        // once the start-up has finished.
        app = window->findChild<MyApp *>();
        ASSERT_NE(app, nullptr);
    }

    void TearDown() override
    {
        // Comes first, while both the app and the office are still alive to finish their
        // exchanges.
        EXPECT_TRUE(testing_support::waitForQuietNetwork(office->server()));
        // MyApp is destroyed along with the window, so app must not be used from here on.
        window.reset();
        steps.reset();
        qunsetenv("POS_CUSTOMER_DISPLAY");
        utils::installLoggingHooks({});
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
        // The recorder is a member of this fixture; left installed, the global client would point
        // to a destroyed object.
        platform::CrashReportClient::install(nullptr);
    }

    void typeInto(void (MyAppState::*handler)(const QString &), const QString &entry)
    {
        // Passes the growing entry, as a field does while someone types: "1234" gives "1", "12",
        // "123" and "1234". An empty entry makes no call.
        for (qsizetype i = 1; i <= entry.size(); ++i) {
            (app->state().*handler)(entry.left(i));
        }
    }

    // The display's root window, once the start-up has built it.
    static CustomerPresentationApp *display()
    {
        // The display is a top-level window of its own and not a child of the till's, so it is
        // searched for among all of them. Looking it up afresh on each call avoids keeping a stale
        // pointer.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *root = qobject_cast<CustomerPresentationApp *>(top)) {
                return root;
            }
        }
        return nullptr;
    }
    static QWidget *displayScreen()
    {
        return display() ? display()->listener()->screen() : nullptr;
    }
    static bool displayShows(const QString &text)
    {
        // False while there is no display or screen yet, so it can be polled from the start. A
        // text must match as a whole, not as part of a longer one.
        return displayScreen() && display_test::visibleTexts(displayScreen()).contains(text);
    }

    std::optional<OwnDataFolder> dataFolder;
    platform::RecordingCrashReportClient recorder;
    // Members are destroyed in reverse order, so the office outlives the window and the start-up
    // steps that talk to it.
    std::unique_ptr<demo::DemoBackOffice> office;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ProductionStartup> steps;
    MyApp *app = nullptr;
};

TEST_F(DemoDisplayWindowTest, PairingAndSigningInBringTheShopsSlideshowAndColours)
{
    // Before pairing the window is there, with nothing of the shop yet.
    ASSERT_TRUE(waitUntil([] { return display() && display()->isVisible(); }, 5s));
    // 1024×600, or smaller in its shape where the till leaves no room beside it: wholly on the
    // screen.
    const QRect room = display()->screen()->availableGeometry();
    const QSize size = display()->size();
    EXPECT_LE(size.width(), 1024);
    EXPECT_LE(size.height(), 600);
    // Checks the 1024 to 600 shape with room for rounding: a width of 800 gives 468.75, so heights
    // from 467 to 470 pass.
    EXPECT_NEAR(size.width() * 600.0 / 1024.0, size.height(), 2.0);
    // The frame geometry includes the title bar and borders, so these must fit on the screen too.
    EXPECT_TRUE(room.contains(display()->frameGeometry()));
    ASSERT_EQ(app->state().home(), Home::pairing);

    typeInto(&MyAppState::handlePairingPin, office->seed().pairingCode);
    ASSERT_TRUE(waitUntil([&] { return app->state().home() == Home::signIn; }, 10s));
    typeInto(&MyAppState::handleSignInPin, QStringLiteral("1234"));
    ASSERT_TRUE(waitUntil([&] { return app->state().home() == Home::orderTaking; }, 10s));

    // The store's name heads the cart in the company's colour, in the company's currency.
    ASSERT_TRUE(
        waitUntil([] { return displayShows(QStringLiteral("Demo Pizzeria, High Street")); }, 10s))
        << display_test::visibleTexts(displayScreen()).join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(displayShows(QStringLiteral("Your order")));
    EXPECT_TRUE(displayShows(QStringLiteral("No items yet")));
    EXPECT_TRUE(displayShows(QStringLiteral("£0.00")));
    // The colour value has its alpha byte first, so the band must also be fully opaque.
    EXPECT_EQ(display_test::fillOf(
                  displayScreen()->findChild<QWidget *>(QStringLiteral("customerCartBand")))
                  .rgba(),
        0xFFB23A48u);

    // The slideshow shows the first of the demo's welcome images, served on loopback.
    auto *slideshow = displayScreen()->findChild<WelcomeSlideshow *>();
    ASSERT_NE(slideshow, nullptr);
    // The image arrives over the network after the slideshow exists, so it is awaited before the
    // checks on what is shown.
    ASSERT_TRUE(waitUntil([&] { return !slideshow->image().isNull(); }, 10s));
    EXPECT_FALSE(slideshow->showsPlaceholder());
    EXPECT_EQ(slideshow->index(), 0);
    ASSERT_TRUE(slideshow->currentSource().has_value());
    EXPECT_TRUE(slideshow->currentSource()->url().endsWith(QLatin1String("welcome/pizza.png")))
        << slideshow->currentSource()->url().toStdString();
    // Compared as an optional, so a slideshow without any period fails as well.
    EXPECT_EQ(slideshow->period(), std::optional<std::chrono::milliseconds>(8s));

    const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/demo_backoffice");
    // Saving a picture does not create missing folders. The result of the save is not checked: the
    // picture is there to be looked at and decides nothing.
    QDir().mkpath(dir);
    testing_support::settledPicture(display()).save(dir + QStringLiteral("/display_window.png"));
}

} // namespace
