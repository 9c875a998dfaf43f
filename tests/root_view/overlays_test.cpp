/*
 * Drives the whole root view to check what lies over or replaces the working screens: warning
 * banners, the store-disabled gate, dialogs, and the screen switches asked for on the broadcast
 * bus. Tests change state through the bus, the store status or the settings gate, let the event
 * loop turn, then read both the app state and the widgets. Messages are queued, so a broadcast
 * shows its effect only after a spin. Counts are compared with a value read just before the step,
 * because the background services already work during start-up.
 */
#include "root_fixture.h"

#include "cache/menu_sync_service.h"
#include "main/app_events.h"
#include "order_processor.h"
#include "pages/create_order/create_order_page.h"
#include "services/shift_status_service.h"
#include "services/terminal_settings_safety.h"
#include "services/terminal_settings_sync.h"
#include "shared/components/design/pos_app_banner.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/pos_dialog.h"
#include "shared/components/store_disabled_overlay.h"
#include "shared/services/broadcast_service.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace {

using namespace root_test;

using Home = MyAppState::Home;

class OverlaysTest : public RootViewTest
{
protected:
    // Finds hidden banners as well, which is why a test can ask for visibility before a banner has
    // come up and after it has gone.
    PosAppBanner *banner(const char *name) const
    {
        return app->findChild<PosAppBanner *>(QLatin1String(name));
    }

    // A tap that travels like a real one: into the window, found by position.
    void tapAt(QWidget *target)
    {
        // The centre is mapped from the target to the window. The probe button below, 160 by 60 at
        // (20, 20), has its centre at (79, 29), which is (99, 49) in its page; the page's own
        // offset in the window is added to that.
        const QPoint inWindow = target->mapTo(app.get(), target->rect().center());
        // Delivered at once (the test hands it to the window directly); what the tap queued
        // runs once.
        QTest::mouseClick(app->windowHandle(), Qt::LeftButton, {}, inWindow);
        spin();
    }

    // Tests that use this do not call startApp() themselves.
    void signedInApp() { signInToOrderTaking(); }

    std::shared_ptr<BroadcastService> bus() { return services().get<BroadcastService>(); }
};

TEST_F(OverlaysTest, TheDisplaySizeWarningShowsBelowTheRegularWidthOnly)
{
    // 1024 is the narrowest width without the warning, so one pixel less has to bring it up and
    // going back has to remove it.
    startApp(QSize(1024, 768));
    EXPECT_FALSE(banner("displaySizeBanner")->isVisible());
    app->resize(1023, 768);
    ASSERT_TRUE(waitUntil([&] { return banner("displaySizeBanner")->isVisible(); }));
    EXPECT_EQ(banner("displaySizeBanner")->message(),
        QStringLiteral("Display size is set too large for this screen. Set Display size to "
                       "Default in Android settings."));
    EXPECT_EQ(banner("displaySizeBanner")->tone(), PosStatusTone::negative);
    // The screen sits below the banner, not under it.
    EXPECT_GE(app->navigator()->mapTo(app.get(), QPoint(0, 0)).y(),
        banner("displaySizeBanner")->height());
    screenshot(QStringLiteral("display_size_warning"));
    app->resize(1024, 768);
    EXPECT_TRUE(waitUntil([&] { return !banner("displaySizeBanner")->isVisible(); }));
}

TEST_F(OverlaysTest, WhileSettingsAreAppliedTheScreenTakesNoTaps)
{
    startApp();
    // The probe is a child of the home screen, so whatever blocks the screen blocks the probe too.
    auto *probe = new QPushButton(QStringLiteral("Probe"), app->homeScreen());
    probe->setGeometry(20, 20, 160, 60);
    probe->show();
    testing_support::markTestOnly(probe);
    int taps = 0;
    QObject::connect(probe, &QPushButton::clicked, [&] { ++taps; });
    // This first tap proves that the probe can be reached. Without it, a count that stays the same
    // later would not show that the taps were blocked.
    tapAt(probe);
    ASSERT_EQ(taps, 1);

    // The apply takes the gate once the start-up's requests have ended.
    TerminalSettingsSafety &gate = config->settingsSafety();
    ASSERT_TRUE(waitUntil([&] { return gate.isSafe(); }));
    // The test itself holds the gate from here until release(), so the banner stays up for all the
    // checks between.
    ASSERT_TRUE(gate.acquire());
    ASSERT_TRUE(waitUntil([&] { return banner("applyingSettingsBanner")->isVisible(); }));
    EXPECT_EQ(banner("applyingSettingsBanner")->message(),
        QStringLiteral("Applying settings from Back Office…"));
    EXPECT_TRUE(banner("applyingSettingsBanner")->isBusy());
    const QImage picture = screenshot(QStringLiteral("applying_settings"));
    // The probe is the test's, not the terminal's: the picture shows what lies under it.
    ASSERT_TRUE(probe->isVisible());
    // The picture covers the whole window, so the probe's rectangle is needed in window
    // coordinates before both pictures are cut to it.
    const QRect probeArea(probe->mapTo(app.get(), QPoint(0, 0)), probe->size());
    probe->hide();
    const QImage underneath = testing_support::settledPicture(app.get());
    // The probe has to be back before the next tap: hidden, it would leave the count at 1 whether
    // or not the screen was blocked.
    probe->show();
    EXPECT_EQ(picture.copy(probeArea), underneath.copy(probeArea));
    tapAt(probe);
    EXPECT_EQ(taps, 1);

    // The store-disabled gate above the screens still takes its taps.
    storeStatus->markDisabled(QStringLiteral("Disabled"));
    auto *gateView = app->findChild<StoreDisabledGate *>(QStringLiteral("storeDisabledGate"));
    ASSERT_NE(gateView, nullptr);
    // Attached after the store was disabled, so only requests made from here on are counted.
    QSignalSpy probes(storeStatus.get(), &StoreStatusController::probeRequested);
    tapAt(gateView->overlay()->retryButton());
    EXPECT_EQ(probes.count(), 1);
    // Both blocks have to be lifted before the probe takes taps again; only then does the count go
    // from 1 to 2.
    storeStatus->markEnabled();

    gate.release();
    EXPECT_TRUE(waitUntil([&] { return !banner("applyingSettingsBanner")->isVisible(); }));
    tapAt(probe);
    EXPECT_EQ(taps, 2);
}

TEST_F(OverlaysTest, TheStoreDisabledGateCoversEverythingAndHoldsTheEngine)
{
    // The pairing and the server's answer are set up before the start, because the engine is
    // expected to be running as soon as startApp() returns.
    pairBeforeStart();
    server.on("GET", "/api/v3/terminals/t-31", FakeResponse::json(terminalDocument(kTerminalId)));
    startApp();
    const auto engine = state().liveOrderEngine();
    ASSERT_TRUE(engine->isRunning());
    EXPECT_EQ(app_main::liveOrderEngine(), engine);

    storeStatus->markDisabled(QStringLiteral("Subscription expired"));
    auto *gate = app->findChild<StoreDisabledGate *>(QStringLiteral("storeDisabledGate"));
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(waitUntil([&] { return gate->isVisible(); }));
    EXPECT_EQ(gate->geometry(), app->rect());
    EXPECT_EQ(gate->overlay()->messageText(), QStringLiteral("Subscription expired"));
    // childAt() gives the innermost widget at the centre, which can be the gate itself or
    // something inside it. Either one shows that no part of the working screen lies on top there.
    EXPECT_EQ(app->childAt(app->rect().center())->window(), app.get());
    EXPECT_TRUE(gate->isAncestorOf(app->childAt(app->rect().center()))
        || app->childAt(app->rect().center()) == gate);
    EXPECT_FALSE(engine->isRunning());
    screenshot(QStringLiteral("store_disabled"));

    // Disabling twice does not add up: the single markEnabled() that follows is enough to start
    // the engine again.
    storeStatus->markDisabled(QStringLiteral("Still expired"));
    EXPECT_FALSE(engine->isRunning());
    storeStatus->markEnabled();
    // Checked without waiting, so the engine has to be running and the gate hidden by the time
    // markEnabled() returns.
    EXPECT_TRUE(engine->isRunning());
    EXPECT_FALSE(gate->isVisible());
}

TEST_F(OverlaysTest, BusMessagesSwitchTheWorkingScreens)
{
    signedInApp();
    bus()->broadcast(BroadcastMessage::toggleSettings);
    testing_support::spin(); // the bus delivers on the next turn
    bus()->broadcast(BroadcastMessage::toggleOrderHub);
    testing_support::spin();
    // Both toggles are on now and settings comes first. Switching settings off below uncovers the
    // order hub, whose toggle was kept meanwhile.
    EXPECT_EQ(state().home(), Home::settings);
    EXPECT_EQ(app->homeScreen()->objectName(), QStringLiteral("settingsPage"));
    bus()->broadcast(BroadcastMessage::toggleSettings);
    testing_support::spin();
    EXPECT_EQ(state().home(), Home::orderHub);
    EXPECT_EQ(app->homeScreen()->objectName(), QStringLiteral("orderHubPage"));
    // The hub carries the status bar, with no order of its own.
    const auto *hubOrder
        = app->homeScreen()->findChild<QWidget *>(QStringLiteral("statusBarOrder"));
    ASSERT_NE(hubOrder, nullptr);
    EXPECT_EQ(hubOrder->accessibleName(), QStringLiteral("No order yet"));

    // Locked while the order hub shows: the next sign-in comes back to it.
    bus()->broadcast(BroadcastMessage::lock);
    testing_support::spin();
    EXPECT_EQ(state().home(), Home::signIn);
    typeInto(&MyAppState::handleSignInPin, QStringLiteral("1234"));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderHub; }, 5s));

    // The caller-ID "open" action brings the order-taking screen up.
    bus()->broadcast(BroadcastMessage::toggleSettings);
    testing_support::spin();
    bus()->broadcast(BroadcastMessage::openCustomerDetails);
    testing_support::spin();
    EXPECT_EQ(state().home(), Home::orderTaking);
    EXPECT_EQ(app->homeScreen()->objectName(), QStringLiteral("createOrderPage"));
    EXPECT_NE(app->homeScreen()->findChild<QWidget *>(QStringLiteral("statusBarPanel")), nullptr);

    // A new brand asks the menu sync to look for its menu; the rest leave the screen as it is.
    const auto menuSync = services().get<MenuSyncService>();
    // The sync may have checked already since the start, so the count is taken here. The brand
    // change adds exactly one, and the same sum at the end shows that the two later messages added
    // none.
    const int checks = menuSync->checkCount();
    bus()->broadcast(BroadcastMessage::brandChanged);
    testing_support::spin();
    EXPECT_EQ(menuSync->checkCount(), checks + 1);
    bus()->broadcast(BroadcastMessage::menuUpdated);
    testing_support::spin();
    bus()->broadcast(BroadcastMessage::terminalSettingsApplied);
    testing_support::spin();
    EXPECT_EQ(state().home(), Home::orderTaking);
    EXPECT_EQ(menuSync->checkCount(), checks + 1);
}

TEST_F(OverlaysTest, MessagesBeforePairingChangeFlagsButKeepThePairingPage)
{
    startApp();
    bus()->broadcast(BroadcastMessage::toggleOrderHub);
    testing_support::spin();
    // The flag is stored although the page cannot follow it yet: an unpaired terminal stays on
    // pairing whatever the flag says.
    EXPECT_TRUE(state().showOrderHub());
    EXPECT_EQ(state().home(), Home::pairing);
    // The sign-in screen is a PinPage too, so the type alone does not prove pairing; the state
    // checked above does.
    ASSERT_NE(qobject_cast<PinPage *>(app->homeScreen()), nullptr);
}

TEST_F(OverlaysTest, AnOpenCartOrDialogKeepsTheSettingsGateBusy)
{
    signedInApp();
    TerminalSettingsSafety &gate = config->settingsSafety();
    // The menu's first load keeps the screen busy while its loading view shows.
    EXPECT_TRUE(waitUntil([&] { return gate.isSafe(); }));

    Order order;
    order.id = QStringLiteral("o-5");
    // The order sent on the bus becomes the cart in the app state, and the page shows the same
    // one.
    bus()->broadCastOrder(order);
    testing_support::spin();
    ASSERT_TRUE(state().cart().has_value());
    EXPECT_EQ(
        qobject_cast<CreateOrderPage *>(app->homeScreen())->cart()->id, QStringLiteral("o-5"));
    EXPECT_FALSE(gate.isSafe());
    // Emptying the cart frees the gate at once, with no turn of the event loop between.
    state().setCart(std::nullopt);
    EXPECT_TRUE(gate.isSafe());

    bool closed = false;
    QPointer<PosDialogRoute> route;
    auto shown = pos_dialog::show(app->homeScreen(), [&](PosDialogRoute *r) {
        // The builder hands out the route, which the test needs later to close the dialog.
        route = r;
        return new QWidget;
    });
    ASSERT_TRUE(waitUntil([&] { return !gate.isSafe(); }));
    route->close();
    // The gate is asked only after the dialog's task has ended, since calling close() does not by
    // itself prove that.
    QCoro::connect(std::move(shown), app.get(), [&](auto) { closed = true; });
    EXPECT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_TRUE(gate.isSafe());
}

TEST_F(OverlaysTest, BackgroundSyncRunsWithTheRootAndPollsOnResume)
{
    startApp();
    const auto sync = services().get<TerminalSettingsSync>();
    const auto shifts = services().get<ShiftStatusService>();
    const auto menu = services().get<MenuSyncService>();
    // Not paired: the sync starts at once.
    EXPECT_TRUE(sync->isRunning());
    EXPECT_TRUE(shifts->isStarted());
    EXPECT_TRUE(menu->isRunning());

    // The first load ends before the resume, so the resume's refresh cannot join it.
    testing_support::awaitTask(shifts->refresh());
    // Drops the start-up's requests, so the single shift request expected below can only come from
    // after this point.
    server.clearRequests();
    const int polls = sync->pollCount();
    AppEvents::instance().notifyLifecycle(Qt::ApplicationActive);
    // Waits for at least one more poll and then checks for exactly one, so a second poll made by
    // then fails the test.
    ASSERT_TRUE(waitUntil([&] { return sync->pollCount() >= polls + 1; }));
    EXPECT_EQ(sync->pollCount(), polls + 1);
    testing_support::waitUntil(
        [&] { return !server.requestsTo("GET", "/api/v3/shifts").isEmpty(); });
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/shifts").size(), 1);
    AppEvents::instance().notifyLifecycle(Qt::ApplicationInactive);
    // Going inactive must not poll; only becoming active does.
    EXPECT_EQ(sync->pollCount(), polls + 1);

    // Held here so that the engine can still be asked after the root is destroyed.
    const auto engine = state().liveOrderEngine();
    // Destroying the root has to stop the services before reset() returns, as the checks below do
    // not wait.
    app.reset();
    EXPECT_FALSE(sync->isRunning());
    EXPECT_FALSE(shifts->isStarted());
    EXPECT_FALSE(menu->isRunning());
    EXPECT_FALSE(engine->isRunning());
    // Safe once the resume's own request has ended: the root's busy check went with it.
    EXPECT_TRUE(waitUntil([&] { return config->settingsSafety().isSafe(); }));
    // With the root gone, nothing may answer a resume any more, so the poll count stays where it
    // was.
    AppEvents::instance().notifyLifecycle(Qt::ApplicationActive);
    EXPECT_EQ(sync->pollCount(), polls + 1);
    // The bus is closed with the root.
    auto late = bus()->subscribe([](BroadcastMessage) {});
    EXPECT_FALSE(late.isActive());
}

} // namespace

// The header's primary and settings buttons move between the working screens through the bus.
TEST_F(OverlaysTest, HeaderButtonsSwitchTheWorkingScreens)
{
    signedInApp();
    // Looked up anew at each call, because every switch puts up another home screen with its own
    // header button.
    const auto primary = [&] {
        return app->homeScreen()->findChild<PosButton *>(QStringLiteral("headerPrimary"));
    };
    ASSERT_NE(primary(), nullptr);
    EXPECT_EQ(primary()->label(), QStringLiteral("Track"));
    // The press only queues a bus message; the screen changes during the spin.
    primary()->press();
    testing_support::spin();
    EXPECT_EQ(state().home(), Home::orderHub);
    ASSERT_NE(primary(), nullptr);
    EXPECT_EQ(primary()->label(), QStringLiteral("Create"));

    app->homeScreen()->findChild<PosIconButton *>(QStringLiteral("headerSettings"))->press();
    testing_support::spin();
    EXPECT_EQ(state().home(), Home::settings);
    ASSERT_NE(primary(), nullptr);
    EXPECT_EQ(primary()->label(), QStringLiteral("Back to orders"));
    primary()->press();
    testing_support::spin();
    // Checks only that settings is left, not which working screen follows.
    EXPECT_NE(state().home(), Home::settings);
}
