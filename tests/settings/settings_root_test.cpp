// The settings sections in the running program: the real root view and start-up against the fake
// back office, a fake receipt printer on loopback for the drawer.
#include "root_fixture.h"

#include "cache/menu_sync_service.h"
#include "pages/settings/card_readers.h"
#include "pages/settings/menu_settings_tab.h"
#include "pages/settings/peripherals_tab.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/terminal_tab.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"
#include "shared/components/pos_dialog.h"
#include "shared/services/broadcast_service.h"
#include "utils/completion_signal.h"

#include "fake_printer.h"
#include "hand_timers.h"
#include "log_capture.h"
#include "row_name.h"

#include <QLabel>
#include <QTest>

namespace {

using namespace root_test;
using Home = MyAppState::Home;
using testing_support::FakePrinter;

// The printer resolver below compares with this address: on port 9100 it leads to the printer that
// records bytes, and other addresses or ports lead to the refusing one. A test therefore picks
// success or failure by the address it stores in the configuration.
const QString kReceiptAddress = QStringLiteral("192.168.1.50");
// Served once for start-up in openSettings; the refresh tests register the path again afterwards
// to change what the next request gets.
const QString kTerminalPath = QStringLiteral("/api/v3/terminals/t-31");

// openSettings takes this in place of kUser to sign a manager in, and the PIN test serves it as
// the answer to the manager's PIN.
const QByteArray kManager = R"({"data": {"id": "8", "type": "user",
    "attributes": {"name": "Mo", "is_manager": true}, "relationships": {}}})";

// The running program signed in, on the settings screen; the receipt printer's address leads to
// the fake printer on loopback, the drawer's hold runs on hand-driven timers.
class SettingsInTheRunningProgram : public RootViewTest
{
protected:
    // The hooks are set in the constructor, so they are in place before openSettings builds the
    // app. Both fake printers are members and so already exist when this body runs, although they
    // are declared further down.
    SettingsInTheRunningProgram()
    {
        printerNetwork.resolve = [this](const QString &address, quint16 port) {
            const bool receipt = address == kReceiptAddress && port == 9100;
            return PrinterEndpoint { QStringLiteral("127.0.0.1"),
                receipt ? printer.port() : refusing.port() };
        };
        // With no subnets listed, printer discovery gets no real network to search from a test.
        printerNetwork.discoverySubnets = [] { return QStringList(); };
        refusing.setMode(FakePrinter::Mode::Refuse);
    }

    // Each wait below is a precondition of the step after it: sign-in page, order screen, settings
    // screen, then the section. A failed ASSERT leaves this helper and not the calling test, so
    // the first failure reported is the one to read.
    void openSettings(const QString &section, const QByteArray &user = kUser)
    {
        // Pairing comes before the app is built, so that start-up arrives at the sign-in page
        // awaited below and not at the pairing page.
        pairBeforeStart();
        // The answers are registered before the app exists because start-up begins sending
        // requests on its own.
        server.on("GET", kTerminalPath, FakeResponse::json(terminalDocument(kTerminalId)));
        server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(user));
        MyAppState::Options options;
        options.pairingDelayMs = kPairingDelayMs;
        // The app and the test share one timer object, so a test can end the drawer's hold by
        // firing the timer itself.
        options.cashDrawer.timers = timers;
        // Kept well below the 8 s for which the drawer failure test waits for its message.
        options.cashDrawer.connectTimeout = 2s;
        app = std::make_unique<MyApp>(services(), options);
        app->resize(1280, 800);
        app->show();
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
        // The fake server answers with the given user whatever is typed; the digits do not decide
        // whether a manager signs in.
        typeInto(&MyAppState::handleSignInPin, QStringLiteral("1234"));
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 5s));
        // Sent once the order screen is home. The wait after it matters because page() casts the
        // home screen, and gives null until the settings page is there.
        services().get<BroadcastService>()->broadcast(BroadcastMessage::toggleSettings);
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::settings; }));
        // The section is part of the object name: "menu" presses settingsRail_menu. The result is
        // used unchecked, so the section must have an item in the rail.
        page()->findChild<PosPressable *>(QStringLiteral("settingsRail_") + section)->press();
        spin();
    }

    SettingsPage *page() const { return qobject_cast<SettingsPage *>(app->homeScreen()); }
    // Searches below the home screen and gives null when nothing matches. Dialogs are looked up
    // from the app itself in the tests below.
    template<class T = PosButton> T *find(const QString &name) const
    {
        return app->homeScreen()->findChild<T *>(name);
    }
    // Empty both when there is no toast host and when nothing is showing, so tests can wait for
    // text without checking the host first.
    QString toast() const
    {
        const PosToastHost *host = PosToastHost::of(app->homeScreen());
        return host && host->current() ? host->current()->message() : QString();
    }
    std::optional<std::chrono::milliseconds> toastTime() const
    {
        const PosToastHost *host = PosToastHost::of(app->homeScreen());
        return host && host->current() ? host->current()->shownFor() : std::nullopt;
    }
    QString syncLine() const { return find<QLabel>(QStringLiteral("settingsSyncText"))->text(); }
    // The dot counts as shown when the child widget exists under the rail item; its visibility is
    // not looked at.
    bool railDot(const QString &section) const
    {
        const auto *item = find<QWidget>(QStringLiteral("settingsRail_") + section);
        return item->findChild<QWidget *>(QStringLiteral("railDot")) != nullptr;
    }

    FakePrinter printer;
    FakePrinter refusing;
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
};

// The hold lasts until the test fires its timer, so the second press and the direct call both fall
// surely inside the first opening, however slow the machine is.
TEST_F(SettingsInTheRunningProgram, OpenDrawerPulsesOnceOnOneConnectionClosedAfterTheHold)
{
    awaitTask(config->setCustomerPrinter(kReceiptAddress));
    openSettings(QStringLiteral("peripherals"));
    PosButton *open = find(QStringLiteral("openDrawerButton"));
    ASSERT_NE(open, nullptr);
    open->press();
    // Bytes may arrive in pieces, so the count is awaited before the content is compared: five
    // bytes in the first half of the literal and two in the second make seven.
    ASSERT_TRUE(waitUntil([&] { return printer.allBytes().size() == 7; }, 5s));
    EXPECT_EQ(printer.allBytes(),
        QByteArray::fromHex("1b401b7030"
                            "3330"));
    EXPECT_FALSE(open->canPress()) << "disabled while the drawer opens";
    EXPECT_TRUE(open->isLoading());
    open->press();
    // Asked again while the drawer opens, it ends at once without reaching the printer.
    const QCoro::Task<void> again
        = find<Peripherals>(QStringLiteral("peripheralsTab"))->openCashDrawer();
    EXPECT_TRUE(again.isReady());
    // Gives a wrongly started second connection the chance to appear before the connections are
    // counted.
    spin();
    EXPECT_EQ(printer.connectionCount(), 1) << "a second press is ignored";
    EXPECT_EQ(printer.closedConnectionCount(), 0) << "held open while the drawer fires";

    // The hold is the 3000 ms timer. Firing it by hand lets the connection close without a real
    // wait, and the button can be pressed again after that.
    ASSERT_TRUE(timers->fire(3000ms));
    ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() == 1; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return open->canPress(); }));
    // Still seven bytes: neither the ignored attempts nor the closing sent anything more.
    EXPECT_EQ(printer.allBytes().size(), 7);
    EXPECT_TRUE(toast().isEmpty());
}

struct DrawerFailureCase
{
    const char *name;
    // Without a value the test stores no printer at all, which differs from storing one that
    // cannot be reached.
    std::optional<QString> address;
    const char *message; // the snack bar starts with it
    // True when the same message must also appear as exactly one log line, false when the log must
    // not contain it.
    bool consoleLine;
};

// GoogleTest finds this overload by the argument's type and prints the row's name in its reports
// instead of the raw bytes of the struct.
void PrintTo(const DrawerFailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class DrawerFailures : public SettingsInTheRunningProgram,
                       public ::testing::WithParamInterface<DrawerFailureCase>
{
};

// The three rows fail at different points but must end alike: a message for five seconds, a button
// that can be pressed again and no connection to the recording printer.
TEST_P(DrawerFailures, AreShownInASnackBarAndTheButtonComesBack)
{
    const DrawerFailureCase &c = GetParam();
    if (c.address) {
        awaitTask(config->setCustomerPrinter(*c.address));
    }
    openSettings(QStringLiteral("peripherals"));
    // Capturing begins after the settings screen is open, so lines logged during start-up are not
    // counted.
    testing_support::LogCapture log;
    PosButton *open = find(QStringLiteral("openDrawerButton"));
    open->press();
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }, 8s));
    EXPECT_TRUE(toast().startsWith(QString::fromUtf8(c.message))) << toast().toStdString();
    EXPECT_EQ(toastTime(), std::chrono::milliseconds(5000));
    EXPECT_TRUE(open->canPress());
    EXPECT_EQ(printer.connectionCount(), 0);
    EXPECT_EQ(log.linesWith(QString::fromUtf8(c.message)).size(), c.consoleLine ? 1 : 0);
}

// The second row's address is not kReceiptAddress, so the resolver sends it to the refusing
// printer. The first row expects the same text with no address stored, and the third has a message
// of its own and no log line.
INSTANTIATE_TEST_SUITE_P(Settings, DrawerFailures,
    ::testing::Values(
        DrawerFailureCase { "no_customer_printer", std::nullopt,
            "Failed to connect to the printer: Error. Printer connection timeout", true },
        DrawerFailureCase { "printer_refusing", QStringLiteral("192.168.1.77"),
            "Failed to connect to the printer: Error. Printer connection timeout", true },
        DrawerFailureCase { "built_in_printer_missing", QStringLiteral("sunmi:internal"),
            "Failed to open cash drawer: ", false }),
    testing_support::rowName);

// The answer to the refresh is held back, which lets the test look at the section while it is busy
// and then at the result once the answer is let go.
TEST_F(SettingsInTheRunningProgram, RefreshAppliesTheBackOfficesRecord)
{
    openSettings(QStringLiteral("terminal"));
    // Start-up's own gated work (the engine's first pass, the menu sync) may still hold the
    // settings gate on a slow run, and a refresh then rightly applies nothing. Gated work can
    // also start after the gate was first seen free: wait until start-up has stopped sending.
    ASSERT_TRUE(waitForQuietNetwork());
    ASSERT_TRUE(waitUntil([&] { return config->settingsSafety().isSafe(); }, 10s));
    EXPECT_EQ(syncLine(), QStringLiteral("Settings not synced yet"));
    EXPECT_FALSE(railDot(QStringLiteral("terminal")));
    // The registered answer waits for finish() on this signal. Without it the answer could arrive
    // before the busy state is checked.
    const auto release = std::make_shared<CompletionSignal>();
    server.on("GET", kTerminalPath,
        FakeResponse::json(terminalDocument(kTerminalId, QStringLiteral(R"("training_mode": true,
                                   "last_synced": "2026-01-05T09:05:00Z")")))
            .until(release));
    // Start-up has already asked for this path, so the test compares with the count taken here and
    // not with a fixed number.
    const qsizetype before = server.requestsTo("GET", kTerminalPath).size();
    PosButton *refresh = find(QStringLiteral("refreshTerminalButton"));
    refresh->press();
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", kTerminalPath).size() > before; }));
    auto *terminal = find<Terminal>(QStringLiteral("terminalTab"));
    EXPECT_TRUE(terminal->refreshing());
    EXPECT_NE(find<PosNotice>(QStringLiteral("terminalApplyingNotice")), nullptr);
    // Looked up again because the section may have replaced the button when it redrew for the busy
    // state.
    refresh = find(QStringLiteral("refreshTerminalButton"));
    EXPECT_FALSE(refresh->canPress());
    // The disabled button cannot start a second refresh, so the method is called directly. The
    // count of before + 1 further down shows that this call sent no request.
    QCoro::connect(terminal->refresh(), terminal, [] {});
    screenshot(QStringLiteral("settings_terminal_refreshing"));
    release->finish();

    ASSERT_TRUE(waitUntil([&] { return toast() == Terminal::kRefreshed; }, 5s))
        << "toast: " << toast().toStdString();
    EXPECT_EQ(server.requestsTo("GET", kTerminalPath).size(), before + 1) << "one refresh";
    EXPECT_EQ(config->terminalDetails()->trainingMode, true);
    EXPECT_TRUE(syncLine().startsWith(QStringLiteral("Settings synced ")));
    EXPECT_TRUE(railDot(QStringLiteral("terminal"))) << "the training marker follows";
    EXPECT_FALSE(find<Terminal>(QStringLiteral("terminalTab"))->refreshing());
}

// The served record differs from the stored one in training mode, so applying it by mistake would
// show in the configuration.
TEST_F(SettingsInTheRunningProgram, RefreshWithACartOpenAppliesNothing)
{
    openSettings(QStringLiteral("terminal"));
    // An id is all this order is given; that is already enough for the refresh to be blocked.
    Order cart;
    cart.id = QStringLiteral("o-1");
    state().setCart(cart);
    server.on("GET", kTerminalPath,
        FakeResponse::json(
            terminalDocument(kTerminalId, QStringLiteral(R"("training_mode": true)"))));
    find(QStringLiteral("refreshTerminalButton"))->press();
    ASSERT_TRUE(waitUntil([&] { return toast() == Terminal::kBlocked; }, 5s));
    EXPECT_NE(config->terminalDetails()->trainingMode, true);
    // A blocked refresh must also leave its busy state, or the user could not try again after
    // closing the cart.
    EXPECT_TRUE(
        waitUntil([&] { return find(QStringLiteral("refreshTerminalButton"))->canPress(); }));
}

struct RefreshFailureCase
{
    const char *name;
    int status;
    QByteArray body;
};

void PrintTo(const RefreshFailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefreshFailures : public SettingsInTheRunningProgram,
                        public ::testing::WithParamInterface<RefreshFailureCase>
{
};

TEST_P(RefreshFailures, ShowAPlainSentenceAndKeepTheSettings)
{
    const RefreshFailureCase &c = GetParam();
    openSettings(QStringLiteral("terminal"));
    // The stored document is taken before the refresh and compared byte for byte afterwards. A
    // missing document counts as empty on both sides, so the comparison works in that case too.
    const QByteArray stored = config->terminalDocument().value_or(QByteArray());
    server.on("GET", kTerminalPath, FakeResponse::json(c.body, c.status));
    find(QStringLiteral("refreshTerminalButton"))->press();
    ASSERT_TRUE(waitUntil(
        [&] { return !find<Terminal>(QStringLiteral("terminalTab"))->refreshing(); }, 5s));
    spin();
    const QString shown = toast();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_NE(shown, Terminal::kRefreshed);
    // A brace in the message would mean that raw JSON such as {"error": "boom"} had reached the
    // user.
    EXPECT_FALSE(shown.contains(QStringLiteral("{"))) << shown.toStdString();
    EXPECT_EQ(config->terminalDocument().value_or(QByteArray()), stored);
    EXPECT_EQ(config->terminalDetails()->name, QStringLiteral("Till 1"));
}

// One row fails by its status although its body is readable JSON; the other answers 200 with a
// body that is no usable terminal record. Checking the status alone would miss the second.
INSTANTIATE_TEST_SUITE_P(Settings, RefreshFailures,
    ::testing::Values(RefreshFailureCase { "server_error", 500, R"({"error": "boom"})" },
        RefreshFailureCase { "malformed_answer", 200, R"({"data": {"id": 5}})" }),
    testing_support::rowName);

// The unpairing dialog's buttons and barrier.
class Unpairing : public SettingsInTheRunningProgram
{
protected:
    // Returns once the dialog exists, so callers can use its buttons at once. An earlier dialog
    // must be gone by then, or the wait would find that one.
    void askToUnpair()
    {
        find<PosPressable>(QStringLiteral("unpairButton"))->press();
        ASSERT_TRUE(waitUntil([&] {
            return app->findChild<PosDialogShell *>(QStringLiteral("unpairDialog")) != nullptr;
        }));
    }
    // The digits go straight into the dialog's state, one by one. No confirming step follows; the
    // tests go on to wait for what the complete PIN brings about.
    void typeManagerPin(const QString &pin)
    {
        ASSERT_TRUE(waitUntil([&] { return app->findChild<ManagerPinDialog *>() != nullptr; }, 5s));
        ManagerPinDialog *dialog = app->findChild<ManagerPinDialog *>();
        for (const QChar digit : pin) {
            dialog->state().onDigit(QString(digit));
        }
    }
    // Pairing is kept in three places: the terminal's details, the API key and the stored
    // preference. All three must be present, so a half-finished unpairing counts as unpaired here.
    bool stillPaired() const
    {
        return config->terminalDetails() != nullptr && !config->apiKey().isEmpty()
            && prefs->contains(AppConfig::kRegisteredTerminal);
    }
};

TEST_F(Unpairing, KeepOrATapOutsideChangeNothing)
{
    openSettings(QStringLiteral("terminal"));
    askToUnpair();
    const auto *dialog = app->findChild<PosDialogShell *>(QStringLiteral("unpairDialog"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("unpairText"))->text(),
        QStringLiteral("Till 1 will forget its registration and return to the pairing screen. "
                       "Orders already sent are unaffected. You'll need a new pairing PIN from "
                       "Back Office to use it again."));
    app->findChild<PosButton *>(QStringLiteral("unpairKeep"))->press();
    // The old dialog must be gone before the question is asked again, because askToUnpair looks
    // for a dialog of the same name.
    ASSERT_TRUE(waitUntil([&] {
        return app->findChild<PosDialogShell *>(QStringLiteral("unpairDialog")) == nullptr;
    }));

    askToUnpair();
    auto *route = app->findChild<PosDialogRoute *>();
    // Four pixels from the route's top left corner, a point meant to fall on the barrier and not
    // on the dialog.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
    // The question's answer reaches the flow through a call queued before the dialog's
    // deletion; a PIN dialog it opened would be a route again.
    ASSERT_TRUE(waitUntil([&] { return app->findChild<PosDialogRoute *>() == nullptr; }));
    spin();
    EXPECT_EQ(app->findChild<ManagerPinDialog *>(), nullptr);
    EXPECT_TRUE(stillPaired());
    EXPECT_EQ(state().home(), Home::settings);
}

TEST_F(Unpairing, AWrongManagerPinChangesNothing)
{
    openSettings(QStringLiteral("terminal"));
    askToUnpair();
    // Registered after openSettings because the cashier's own sign-in uses the same path. That
    // sign-in is the first of the two requests awaited below, the manager's PIN the second.
    server.on("POST", "/api/v3/users/sign_in_with_pin",
        FakeResponse::json(R"({"error": "Invalid PIN"})", 401));
    app->findChild<PosButton *>(QStringLiteral("unpairConfirm"))->press();
    typeManagerPin(QStringLiteral("9999"));
    ASSERT_TRUE(waitUntil(
        [&] { return server.requestsTo("POST", "/api/v3/users/sign_in_with_pin").size() == 2; },
        5s));
    // The refusal has been read: the dialog shows it and stays open.
    ASSERT_TRUE(waitUntil([&] {
        const auto *dialog = app->findChild<ManagerPinDialog *>();
        return dialog != nullptr && dialog->state().error().has_value();
    }));
    EXPECT_TRUE(stillPaired());
    EXPECT_EQ(state().home(), Home::settings);
}

TEST_F(Unpairing, AManagersPinForgetsTheTerminalAndShowsThePairingPage)
{
    openSettings(QStringLiteral("terminal"));
    askToUnpair();
    // From here the sign-in path answers with a manager. It is this answer, not the digits 4321,
    // that lets the unpairing go on.
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kManager));
    app->findChild<PosButton *>(QStringLiteral("unpairConfirm"))->press();
    typeManagerPin(QStringLiteral("4321"));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::pairing; }, 5s));
    EXPECT_FALSE(prefs->contains(AppConfig::kRegisteredTerminal));
    EXPECT_TRUE(config->apiKey().isEmpty()) << "the credential is gone too";
    EXPECT_EQ(config->terminalDetails(), nullptr);
}

// The user signed in at start-up is the manager here, so confirming leads straight to the pairing
// page. The single sign-in request counted at the end is the one from openSettings.
TEST_F(Unpairing, ASignedInManagerNeedsNoPin)
{
    openSettings(QStringLiteral("terminal"), kManager);
    askToUnpair();
    app->findChild<PosButton *>(QStringLiteral("unpairConfirm"))->press();
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::pairing; }, 5s));
    EXPECT_EQ(app->findChild<ManagerPinDialog *>(), nullptr);
    EXPECT_EQ(server.requestsTo("POST", "/api/v3/users/sign_in_with_pin").size(), 1);
}

TEST_F(SettingsInTheRunningProgram, TheHeadersReadsPointToTheOrderScreen)
{
    openSettings(QStringLiteral("kitchen"));
    EXPECT_EQ(find<PosPressable>(QStringLiteral("headerShift")), nullptr)
        << "no shift control on the settings screen";
    // The handler is taken from the header and called directly; the test needs no control on
    // screen for it.
    const auto handler = page()->header()->settings().onShowXZReads;
    ASSERT_TRUE(handler);
    handler(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), QStringLiteral("XZ Reads is only available from the Create Order screen"));
    EXPECT_EQ(toastTime(), std::chrono::milliseconds(4000));
}

// The menu tab against the caching menu service and the menu synchroniser of the container.
class MenuRefresh : public SettingsInTheRunningProgram
{
protected:
    // The version is served before a test starts the app, so start-up's own menu sync reads 17.
    void SetUp() override
    {
        SettingsInTheRunningProgram::SetUp();
        serveVersion(17);
    }
    MenuSettings *menu() const { return find<MenuSettings>(QStringLiteral("menuTab")); }
    // The button on screen (a replaced one waits for its deletion meanwhile).
    PosButton *refreshButton() const
    {
        // After a redraw two buttons can bear the same name for a moment. The visible one is the
        // current one, and null means that none is on screen just then.
        for (PosButton *b :
            menu()->findChildren<PosButton *>(QStringLiteral("refreshMenuButton"))) {
            if (b->isVisible()) {
                return b;
            }
        }
        return nullptr;
    }
    // The category list is empty and the number alone varies, so a test can tell by the recorded
    // version which answer was applied.
    void serveVersion(int version)
    {
        server.on("GET", "/api/v3/menu_changes",
            FakeResponse::json(
                QStringLiteral(R"({"data": {"version": %1, "full": false, "categories": []}})")
                    .arg(version)
                    .toUtf8()));
    }
    // No value means either that there is no synchroniser or that no version has been applied yet.
    std::optional<int> version()
    {
        return app_main::menuSyncOrNull() ? app_main::menuSyncOrNull()->appliedVersion()
                                          : std::nullopt;
    }
};

// Start-up records 17 and the refresh must move it to 21. The categories are held back so that the
// second press falls inside the first refresh.
TEST_F(MenuRefresh, ReadsTheVersionReloadsTheCategoriesAndSaysSoTwice)
{
    openSettings(QStringLiteral("menu"));
    // Start-up's sync must be finished before the requests are counted, or its own could be taken
    // for those of the refresh.
    ASSERT_TRUE(waitUntil([&] { return version() == 17; }, 5s)) << "the start-up's own sync";
    serveVersion(21);
    const qsizetype categories = server.requestsTo("GET", "/api/v3/categories").size();
    const auto release = std::make_shared<CompletionSignal>();
    server.on("GET", "/api/v3/categories", FakeResponse::json(R"({"data": []})").until(release));
    refreshButton()->press();
    ASSERT_TRUE(waitUntil([&] { return menu()->refreshing(); }));
    spin();
    ASSERT_NE(refreshButton(), nullptr);
    EXPECT_FALSE(refreshButton()->canPress());
    EXPECT_TRUE(refreshButton()->isLoading());
    refreshButton()->press();
    release->finish();
    ASSERT_TRUE(waitUntil([&] { return !menu()->refreshing(); }, 5s));
    EXPECT_EQ(menu()->message(), MenuSettings::kRefreshed);
    EXPECT_EQ(toast(), QStringLiteral("Menu cache refreshed successfully!"));
    EXPECT_EQ(toastTime(), std::chrono::milliseconds(3000));
    EXPECT_FALSE(server.requestsTo("GET", "/api/v3/menu_changes").isEmpty());
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/categories").size(), categories + 1)
        << "a double press runs one refresh";
    EXPECT_EQ(version(), 21);
    EXPECT_EQ(find<PosNotice>(QStringLiteral("menuMessage"))->tone(), PosStatusTone::positive);
}

// The server offers version 21 but fails on the categories. Recording 21 would claim a menu that
// was not loaded, so the version must not reach it.
TEST_F(MenuRefresh, CategoriesThatDoNotReloadAreAnErrorAndNoVersionIsRecorded)
{
    openSettings(QStringLiteral("menu"));
    ASSERT_TRUE(waitUntil([&] { return version() == 17; }, 5s)) << "the start-up's own sync";
    serveVersion(21);
    server.on("GET", "/api/v3/categories", FakeResponse::json(R"({"error": "down"})", 500));
    refreshButton()->press();
    ASSERT_TRUE(waitUntil([&] { return menu()->message().has_value(); }, 5s));
    EXPECT_TRUE(menu()->message()->startsWith(QStringLiteral("Error refreshing menu: ")))
        << menu()->message()->toStdString();
    // The toast and the notice on the page carry the same text, and the error's toast stays 5000
    // ms where the successful refresh shows its own for 3000 ms.
    EXPECT_EQ(toast(), *menu()->message());
    EXPECT_EQ(toastTime(), std::chrono::milliseconds(5000));
    EXPECT_EQ(find<PosNotice>(QStringLiteral("menuMessage"))->tone(), PosStatusTone::negative);
    EXPECT_NE(version(), 21) << "no version without the menu behind it";
    screenshot(QStringLiteral("settings_menu_failed"));
}

} // namespace
