// The settings screen's frame: which section opens, the rail's markers, the sync line and the
// printers tab's header actions.
#include "settings_fixture.h"

#include "pages/settings/model/printers_controller.h"
#include "pages/settings/pos_settings_shell.h"
#include "peripheral/printing/print_delivery_store.h"
#include "shared/components/design/pos_badges.h"

#include "row_name.h"

#include <gtest/gtest.h>

namespace settings_shell_test {

using namespace settings_test;

// One row of the table. Either callback may be left empty, and the test checks for that before the
// call, because calling an empty std::function throws. `expected` is the number of printers that
// still have no address.
struct SetUpCase
{
    const char *name;
    std::function<void(TerminalDetails &)> terminal; // none: no registered terminal
    // A coroutine, because the address setters are awaited. It runs after the terminal is
    // registered, and the test blocks until it ends, so the reference to the config stays valid
    // throughout.
    std::function<QCoro::Task<void>(AppConfig &)> addresses;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SetUpCase. With it a failing row is printed by name instead of as raw bytes.
void PrintTo(const SetUpCase &c, std::ostream *os)
{
    *os << c.name;
}

class PrintersToSetUp : public SettingsScreenTest, public ::testing::WithParamInterface<SetUpCase>
{
};

TEST_P(PrintersToSetUp, CountsTheRoleAddressesStillMissing)
{
    const SetUpCase &c = GetParam();
    if (c.terminal) {
        registerTerminal(c.terminal);
    }
    if (c.addresses) {
        awaitTask(c.addresses(*config));
    }
    EXPECT_EQ(settings_page::printersToSetUp(*config), c.expected);
}

// Two stations with the ids l1 and l2. The ids matter: a row below gives an address to l1 alone
// and counts l2 as missing.
QList<LabelPrinter> labelStations()
{
    LabelPrinter a;
    a.id = QStringLiteral("l1");
    a.name = QStringLiteral("Front");
    LabelPrinter b;
    b.id = QStringLiteral("l2");
    b.name = QStringLiteral("Back");
    return { a, b };
}

INSTANTIATE_TEST_SUITE_P(Table, PrintersToSetUp,
    ::testing::Values(SetUpCase { "unregistered counts the customer printer only", {}, {}, 1 },
        SetUpCase { "kitchen on with two unaddressed stations and no customer printer",
            [](TerminalDetails &t) {
                // The customer printer and the two stations have no address, so 1 + 2 = 3.
                t.kitchen = true;
                t.kitchenPrinters = kitchenStations({ "Grill", "Pizza" });
            },
            {}, 3 },
        SetUpCase { "stations count only while kitchen printing is on",
            [](TerminalDetails &t) {
                // The station is listed and has no address, but the kitchen flag is off, so it
                // adds nothing and the customer printer alone gives 1.
                t.kitchen = false;
                t.kitchenPrinters = kitchenStations({ "Grill" });
            },
            {}, 1 },
        SetUpCase { "an empty address is missing",
            [](TerminalDetails &t) { t.dispatchPrinter = true; },
            [](AppConfig &c) -> QCoro::Task<void> {
                // Both addresses are written, yet as empty strings, and they count the same as
                // addresses never set: customer 1 + dispatch 1 = 2.
                co_await c.setCustomerPrinter(QString());
                co_await c.setDispatchPrinter(QString());
            },
            2 },
        SetUpCase { "labels without stations need the single label address",
            [](TerminalDetails &t) { t.labelPrinter = true; },
            [](AppConfig &c) { return c.setCustomerPrinter(QStringLiteral("10.0.0.1")); }, 1 },
        SetUpCase { "label stations each need their own address",
            [](TerminalDetails &t) {
                // The customer printer and l1 are addressed and l2 is not, which leaves 1. The
                // single label address does not stand in for l2 once stations exist; if it did,
                // the result would be 0.
                t.labelPrinter = true;
                t.labelPrinters = labelStations();
            },
            [](AppConfig &c) -> QCoro::Task<void> {
                co_await c.setCustomerPrinter(QStringLiteral("10.0.0.1"));
                co_await c.setLabelPrinter(QStringLiteral("10.0.0.5")); // not used with stations
                co_await c.setLabelPrinterIp(QStringLiteral("l1"), QStringLiteral("10.0.0.6"));
            },
            1 },
        SetUpCase { "everything addressed",
            [](TerminalDetails &t) {
                t.dispatchPrinter = t.kitchen = true;
                t.kitchenPrinters = kitchenStations({ "Grill" });
            },
            [](AppConfig &c) -> QCoro::Task<void> {
                // A built-in printer's address counts just as an IP address does. The expected 0
                // also depends on kitchenStations() giving its first station the id k1; with
                // another id the Grill would stay unaddressed and the count would be 1.
                co_await c.setCustomerPrinter(QStringLiteral("sunmi:internal"));
                co_await c.setDispatchPrinter(QStringLiteral("10.0.0.2"));
                co_await c.setKitchenPrinterIp(QStringLiteral("k1"), QStringLiteral("10.0.0.3"));
            },
            0 }),
    testing_support::rowName);

// The chosen section outlives the page, so opening again without choosing returns to it. The first
// expectation depends on no other section being remembered from an earlier test.
TEST_F(SettingsScreenTest, TheLastSectionChosenOpensNextTimeInThisProcess)
{
    registerTerminal();
    EXPECT_EQ(openPage()->currentTab(), SettingsTab::peripherals);
    EXPECT_EQ(text(page, "settingsTitle"), QStringLiteral("Peripherals"));
    EXPECT_EQ(text(page, "settingsSubtitle"),
        QStringLiteral("Cash drawer and card reader for this till"));

    page->select(QStringLiteral("menu"));
    EXPECT_EQ(text(page, "settingsTitle"), QStringLiteral("Menu"));
    // An unknown section name is ignored: the page stays on the menu section and does not fall
    // back to peripherals.
    page->select(QStringLiteral("no-such-section"));
    EXPECT_EQ(page->currentTab(), SettingsTab::menu);

    EXPECT_EQ(openPage()->currentTab(), SettingsTab::menu);
    EXPECT_EQ(text(page, "settingsTitle"), QStringLiteral("Menu"));
    EXPECT_NE(page->findChild<QWidget *>(QStringLiteral("menuTab")), nullptr);
}

TEST_F(SettingsScreenTest, TheRailTapSelectsASection)
{
    registerTerminal();
    openPage();
    auto *item = page->findChild<PosPressable *>(QStringLiteral("settingsRail_kitchen"));
    ASSERT_NE(item, nullptr);
    item->press();
    spin();
    EXPECT_EQ(page->currentTab(), SettingsTab::kitchen);
    EXPECT_EQ(text(page, "settingsSubtitle"),
        QStringLiteral(
            "How orders reach the kitchen from this till \u00b7 managed in Back Office"));
    // A tap on the rail is remembered for the next opening, just as a call to select() is.
    EXPECT_EQ(settings_page::lastTab(), SettingsTab::kitchen);
}

TEST_F(SettingsScreenTest, RailMarkersFollowTheTerminalAtTheNextRebuild)
{
    registerTerminal([](TerminalDetails &t) {
        t.kitchen = true;
        t.trainingMode = true;
        t.kitchenPrinters = kitchenStations({ "Grill", "Pizza" });
    });
    openPage();
    // Looked up afresh at each use. A rebuild may replace the rail's items, and a pointer kept
    // from before it could then dangle.
    const auto printersItem
        = [this] { return page->findChild<QWidget *>(QStringLiteral("settingsRail_printers")); };
    auto *count = printersItem()->findChild<PosCountBadge *>(QStringLiteral("railCount"));
    ASSERT_NE(count, nullptr);
    // The badge shows the customer printer and two kitchen stations, 1 + 2 = 3, as nothing has an
    // address yet.
    EXPECT_EQ(count->accessibleName(), QStringLiteral("3"));
    EXPECT_NE(page->findChild<QWidget *>(QStringLiteral("settingsRail_kitchen"))
                  ->findChild<QWidget *>(QStringLiteral("railDot")),
        nullptr);
    EXPECT_NE(page->findChild<QWidget *>(QStringLiteral("settingsRail_terminal"))
                  ->findChild<QWidget *>(QStringLiteral("railDot")),
        nullptr);
    // The menu item is the contrast to the two before it: without it, a rail that put a dot on
    // every item would pass.
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("settingsRail_menu"))
                  ->findChild<QWidget *>(QStringLiteral("railDot")),
        nullptr);

    awaitTask(config->setCustomerPrinter(QStringLiteral("10.0.0.1")));
    awaitTask(config->setKitchenPrinterIp(QStringLiteral("k1"), QStringLiteral("10.0.0.2")));
    awaitTask(config->setKitchenPrinterIp(QStringLiteral("k2"), QStringLiteral("10.0.0.3")));
    // The three missing addresses are now stored, so 3 - 3 = 0. After the rebuild the number is
    // gone and a plain dot takes its place, which tells "set up" apart from "nothing to show".
    page->rebuild();
    spin();
    EXPECT_EQ(printersItem()->findChild<PosCountBadge *>(QStringLiteral("railCount")), nullptr);
    EXPECT_NE(printersItem()->findChild<QWidget *>(QStringLiteral("railDot")), nullptr);
}

TEST_F(SettingsScreenTest, WithoutATerminalOnlyTheCustomerPrinterCounts)
{
    openPage();
    auto *count = page->findChild<QWidget *>(QStringLiteral("settingsRail_printers"))
                      ->findChild<PosCountBadge *>(QStringLiteral("railCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->accessibleName(), QStringLiteral("1"));
    // The id is streamed into the expectation so that a failure says which of the two rail items
    // carried a dot.
    for (const char *id : { "settingsRail_kitchen", "settingsRail_terminal" }) {
        EXPECT_EQ(page->findChild<QWidget *>(QLatin1String(id))
                      ->findChild<QWidget *>(QStringLiteral("railDot")),
            nullptr)
            << id;
    }
    EXPECT_EQ(text(page, "settingsSyncText"), QStringLiteral("Settings not synced yet"));
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("settingsSyncDot")), nullptr);
}

TEST_F(SettingsScreenTest, TheSyncLineShowsTheLastSyncInLocalTime)
{
    // Built as 09:05 local time and then converted to UTC, so the expected text is the same in
    // whatever time zone the test runs. A fixed UTC time would tie the result to one zone.
    const QDateTime synced = QDateTime(QDate(2026, 3, 4), QTime(9, 5), Qt::LocalTime).toUTC();
    registerTerminal([synced](TerminalDetails &t) { t.lastSynced = synced; });
    openPage();
    EXPECT_EQ(text(page, "settingsSyncText"), QStringLiteral("Settings synced 09:05"));
    EXPECT_NE(page->findChild<QWidget *>(QStringLiteral("settingsSyncDot")), nullptr);
    EXPECT_EQ(text(page, "settingsManagedNote"),
        QStringLiteral("Managed in Back Office \u203a Terminals"));
}

TEST_F(SettingsScreenTest, DiscoverPrintersIsDisabledWhileADiscoveryRuns)
{
    registerTerminal();
    FakePrinter found;
    // Routes this address to the fake printer's port, which makes it the one host the discovery is
    // expected to list at the end.
    routes.insert(QStringLiteral("127.0.0.77"), Route { found.port(), closed.port() });
    openPrinters();
    auto *discover = page->findChild<PosButton *>(QStringLiteral("discoverPrintersButton"));
    ASSERT_NE(discover, nullptr);
    EXPECT_TRUE(discover->canPress());

    discover->press();
    // The discovery is already marked busy when press() returns, with no event loop turn in
    // between. The button is therefore disabled before a second tap could start another discovery.
    EXPECT_TRUE(page->printersController()->busy());
    EXPECT_FALSE(discover->isEnabled());
    EXPECT_TRUE(discover->isLoading());
    ASSERT_TRUE(waitUntil([&] { return !page->printersController()->busy(); }));
    EXPECT_TRUE(discover->canPress());
    EXPECT_EQ(tab()->hosts().size(), 1);
}

TEST_F(SettingsScreenTest, AFailedDiscoveryEnablesTheActionAgain)
{
    registerTerminal();
    // Makes the discovery fail at its first need, the list of subnets. The exception's text is
    // what the tab must show, word for word.
    subnets = []() -> QStringList { throw std::runtime_error("Network interfaces unavailable"); };
    openPrinters();
    auto *discover = page->findChild<PosButton *>(QStringLiteral("discoverPrintersButton"));
    discover->press();
    // The busy state has to end on the failure path too; if it stayed set, this wait would time
    // out and the button would remain disabled.
    ASSERT_TRUE(waitUntil([&] { return !page->printersController()->busy(); }));
    EXPECT_TRUE(discover->canPress());
    EXPECT_EQ(tab()->error(), QStringLiteral("Network interfaces unavailable"));
}

TEST_F(SettingsScreenTest, PrintHistoryCarriesTheOpenDeliveriesCountUntilTheyAreClosed)
{
    registerTerminal();
    openPrinters();
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("openDeliveriesCount")), nullptr);

    // A copy recorded but never sent needs attention.
    const auto service = makeService();
    PrintDeliveryRequest request;
    request.scope = service->deliveryScope();
    request.job = QStringLiteral("job-1");
    request.destination = QStringLiteral("customer");
    request.document = QStringLiteral("Customer");
    request.target = QStringLiteral("10.0.0.1");
    awaitTask(service->prepareDelivery(QByteArray("receipt"), request));
    // The delivery was recorded through the service and not through the page, so the page is asked
    // to count again before its number is read.
    awaitTask(page->countOpenDeliveries());
    EXPECT_EQ(page->openDeliveries(), 1);
    auto *count = page->findChild<PosCountBadge *>(QStringLiteral("openDeliveriesCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->accessibleName(), QStringLiteral("1"));

    // Closed from the print history, the count goes once the dialog is dismissed.
    page->findChild<PosButton *>(QStringLiteral("printHistoryButton"))->press();
    // The dialog is searched for from the window, not from the page. Visibility is checked as well
    // as existence, because findChild() also returns hidden widgets.
    ASSERT_TRUE(waitUntil([&] {
        const auto *all = window.findChild<PosButton *>(QStringLiteral("printHistoryCloseAll"));
        return all && all->isVisible();
    }));
    window.findChild<PosButton *>(QStringLiteral("printHistoryCloseAll"))->press();
    // Closing everything asks for confirmation first, so nothing is closed until the alert's own
    // button has been pressed.
    ASSERT_TRUE(waitUntil([&] {
        return window.findChild<PosPressable *>(QStringLiteral("printHistoryAlertConfirm"));
    }));
    window.findChild<PosPressable *>(QStringLiteral("printHistoryAlertConfirm"))->press();
    // The button hiding is the sign that the deliveries have been closed. It must still exist, so
    // a dialog that merely vanished would not pass for success.
    ASSERT_TRUE(waitUntil([&] {
        const auto *all = window.findChild<PosButton *>(QStringLiteral("printHistoryCloseAll"));
        return all && !all->isVisible();
    }));
    window.findChild<PosPressable *>(QStringLiteral("printHistoryClose"))->press();
    // Waited for and not read at once, because the page's number is brought up to date only after
    // the dialog has been dismissed.
    ASSERT_TRUE(waitUntil([&] { return page->openDeliveries() == 0; }));
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("openDeliveriesCount")), nullptr);
}

TEST_F(SettingsScreenTest, ABuiltInPrinterIsNamedAboveTheCards)
{
    registerTerminal();
    // The printer is present but not available, which gives "not ready". Status and paper follow,
    // joined by middle dots, while the empty type adds neither text nor a separator.
    builtInClient->setDiagnostics(
        { { QStringLiteral("present"), true }, { QStringLiteral("available"), false },
            { QStringLiteral("status"), QStringLiteral("OUT_OF_PAPER") },
            { QStringLiteral("type"), QString() },
            { QStringLiteral("paper"), QStringLiteral("80mm") } });
    openPrinters();
    // The notice is not there as soon as the tab opens, so the test waits for it before reading
    // its text.
    ASSERT_TRUE(waitUntil([&] { return page->findChild<PosNotice *>("sunmiNotice") != nullptr; }));
    const auto *notice = page->findChild<PosNotice *>("sunmiNotice");
    EXPECT_EQ(notice->message(),
        QStringLiteral("Sunmi built-in printer not ready \u00b7 OUT_OF_PAPER \u00b7 80mm"));
    EXPECT_EQ(
        notice->findChild<QLabel *>("posNoticeCaption")->text(), QStringLiteral("Android only"));
    EXPECT_EQ(notice->tone(), PosStatusTone::attention);
}

// The rail has two widths: 240 in a window 1280 wide and 200 in one 900 wide, so the switch lies
// somewhere between them.
TEST_F(SettingsScreenTest, PicturesOfTheShellAtBothWidths)
{
    registerTerminal([](TerminalDetails &t) {
        t.kitchen = true;
        t.kitchenPrinters = kitchenStations({ "Grill" });
    });
    window.resize(1280, 800);
    openPage();
    EXPECT_EQ(page->shell()->railWidth(), 240);
    picture(QStringLiteral("shell_regular"), &window);

    window.resize(900, 600);
    spin();
    EXPECT_EQ(page->shell()->railWidth(), 200);
    // Compares the rail widget itself with the shell's number, so a width that is computed but
    // never laid out would fail here.
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("settingsRail"))->width(), 200);
    picture(QStringLiteral("shell_compact"), &window);
}

} // namespace settings_shell_test
