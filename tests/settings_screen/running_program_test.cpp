// The printers tab in the running program: an address saved there is the one the kitchen
// printing of the live order engine uses.
#include "root_fixture.h"

#include "pages/settings/manual_ip_dialog.h"
#include "pages/settings/printer_card.h"
#include "pages/settings/printers_tab.h"
#include "pages/settings/settings_page.h"
#include "peripheral/escpos/printer_columns.h"
#include "root/controller_setup.h"
#include "shared/components/design/pos_button.h"
#include "shared/services/broadcast_service.h"

#include "fake_printer.h"
#include "fake_push_channel.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace settings_running_program_test {

using namespace std::chrono_literals;
using Home = MyAppState::Home;
using root_test::FakeResponse;
using testing_support::FakePrinter;
using testing_support::spin;
using testing_support::waitUntil;

// The test types this address, stores the column count under it and matches it in the resolver, so
// all three have to stay the same text.
const QString kKitchenAddress = QStringLiteral("127.0.0.1");

// The terminal with kitchen printing and its one station "Kitchen", auto-firing web orders.
QByteArray kitchenTerminal()
{
    // The station is named in the relationships and described under "included"; the two are joined
    // by type and the id kp-1. Both values go into one arg() call, which replaces them in a single
    // pass, so a percent sign inside the store's JSON is not taken for a placeholder.
    return QStringLiteral(R"({"data": {"id": "%1", "type": "terminal", "attributes": {
        "name": "Till 1", "enable_logging": true, "kitchen": true, "kitchen_auto_print": true,
        "auto_fire_web_orders": true},
        "relationships": {"store": {"data": {"id": "s-1", "type": "store"}},
        "kitchen_printers": {"data": [{"id": "kp-1", "type": "kitchen_printer"}]}}},
        "included": [%2, {"id": "kp-1", "type": "kitchen_printer",
        "attributes": {"name": "Kitchen", "duplicate": false}}]})")
        .arg(root_test::kTerminalId, root_test::storeResource(QStringLiteral("s-1")))
        .toUtf8();
}

// Web order p1 in the status given, due in the kitchen a minute ago, with one pizza for the
// station "Kitchen".
QByteArray webOrder(const QString &status, bool withItems)
{
    // Worked out at each call from the present time in UTC, so the order is already due whenever
    // the test runs.
    const QString due = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODate);
    // The items hang together by id: the order points to ci-1, ci-1 to op-1, and op-1 to station
    // kp-1, the same id as in the terminal's JSON. Changing one id breaks the path from the pizza
    // to its station.
    const QString items = withItems
        ? QStringLiteral(R"(, "included": [{"id": "ci-1", "type": "cart_item",
            "attributes": {"name": "Margherita", "quantity": 1, "price_total": "9.50"},
            "relationships": {"order_products": {"data": [{"type": "order_product", "id": "op-1"}]},
            "deal": {"data": null}}},
            {"id": "op-1", "type": "order_product", "attributes": {"product_id": 101,
            "quantity": 1, "description": "Margherita", "price": "9.50",
            "price_subtotal": "9.50", "price_total": "9.50"},
            "relationships": {"order_attributes": {"data": []}, "product": {"data": null},
            "order_product_option_values": {"data": []},
            "kitchen_printers": {"data": [{"type": "kitchen_printer", "id": "kp-1"}]}}},
            {"id": "kp-1", "type": "kitchen_printer", "attributes": {"name": "Kitchen", "duplicate": false}}])")
        : QString();
    // Without items, cart_items is an empty list and "included" is left out altogether, so the
    // JSON stays valid in both forms.
    return QStringLiteral(R"({"data": {"id": "p1", "type": "order", "attributes": {"order_id": 41,
        "created_at": "2026-01-05T10:00:00Z", "order_status": "%1", "payment_status": "paid",
        "is_weborder": true, "kitchen_send_time": "%2"},
        "relationships": {"cart_items": {"data": [%3]}}}%4})")
        .arg(status, due,
            withItems ? QStringLiteral(R"({"type": "cart_item", "id": "ci-1"})") : QString(), items)
        .toUtf8();
}

// Runs the whole program against a fake server and one fake kitchen printer. The same printer
// receives first the dialog's probe and later the ticket, so its connections, taken in order, tell
// the story of the test.
class PrintersInTheRunningProgram : public root_test::RootViewTest
{
protected:
    PrintersInTheRunningProgram()
    {
        // Set in the constructor because GoogleTest runs it before SetUp(), so the choices are in
        // place when the base fixture starts its work.
        pushChannel = true;
        closed.setMode(FakePrinter::Mode::Refuse);
        // The kitchen printer listens on 127.0.0.1 at a port of its own, standing for 9100.
        printerNetwork.resolve = [this](const QString &address, quint16 port) {
            const bool kitchenPort = address == kKitchenAddress && port == 9100;
            return PrinterEndpoint { QStringLiteral("127.0.0.1"),
                kitchenPort ? kitchen.port() : closed.port() };
        };
        // With no subnets to sweep, discovery makes no connections that would upset the counts
        // below.
        printerNetwork.discoverySubnets = [] { return QStringList(); };
    }

    FakePrinter kitchen;
    FakePrinter closed;
};

TEST_F(PrintersInTheRunningProgram, AKitchenAddressSavedOnThePrintersTabGetsTheKitchenTicket)
{
    server.cable().setPingInterval(std::chrono::milliseconds(0));
    server.on("GET", "/api/v3/terminals/t-31", FakeResponse::json(kitchenTerminal()));
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(root_test::kUser));
    // The order list is empty, so p1 can reach the program only through the push channel.
    server.on("GET", "/api/v3/orders", FakeResponse::json(QByteArray(R"({"data":[]})")));
    server.on(
        "POST", "/api/v3/orders/p1/confirm", FakeResponse::json(webOrder("toprepare", false)));
    // The replies follow the order's path: it is pushed as unconfirmed, confirming it answers
    // "toprepare", and the update answers "inkitchen".
    server.on("PUT", "/api/v3/orders/p1", FakeResponse::json(webOrder("inkitchen", false)));
    // Of the replies for p1, this is the one that carries items, so the pizza on the ticket has to
    // come from here.
    server.on("GET", "/api/v3/receipts/p1", FakeResponse::json(webOrder("inkitchen", true)));
    prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(kKitchenAddress), 42);
    // As the start-up does before it shows the root view.
    app_main::fillControllerRegistry(services(), ControllerRegistry::global());
    pairBeforeStart();
    startApp();
    // Start-up and sign-in involve several requests to the fake server, so these waits are given
    // five seconds.
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
    typeInto(&MyAppState::handleSignInPin, QStringLiteral("1234"));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 5s));

    // The header's settings mode opens the settings screen; the operator picks Printers.
    services().get<BroadcastService>()->broadcast(BroadcastMessage::toggleSettings);
    // The home screen is read only after the state has changed; before that, the cast below would
    // meet another screen and give null.
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::settings; }));
    auto *page = qobject_cast<SettingsPage *>(app->homeScreen());
    ASSERT_NE(page, nullptr);
    page->findChild<PosPressable *>(QStringLiteral("settingsRail_printers"))->press();
    spin();
    PrintersTab *tab = page->findChild<PrintersTab *>();
    ASSERT_NE(tab, nullptr);
    PrinterCard *station = tab->card(QStringLiteral("Kitchen"));
    ASSERT_NE(station, nullptr);
    auto *enterIp = station->findChild<PosButton *>(QStringLiteral("printerCardAction"));
    // Confirms that the station starts without an address, so the one found in config later was
    // saved by this test.
    ASSERT_EQ(enterIp->label(), QStringLiteral("Enter IP"));
    enterIp->press();
    // Searched from the app and not from the page, so the test does not depend on which widget is
    // the dialog's parent.
    ASSERT_TRUE(waitUntil([&] { return app->findChild<ManualIpDialog *>() != nullptr; }));
    ManualIpDialog *dialog = app->findChild<ManualIpDialog *>();
    // The field has the focus as the dialog opens: typing goes there without a tap on it.
    QWidget *typingGoesTo = app->window()->focusWidget();
    // A window's focusWidget() names the child that has or would get the focus, even when the
    // window itself is not active, as can happen in a test run.
    ASSERT_NE(typingGoesTo, nullptr);
    // The keys go to the focused widget and not to dialog->field(). If the focus were elsewhere,
    // the field would stay empty and the next check would fail.
    QTest::keyClicks(typingGoesTo, kKitchenAddress);
    EXPECT_EQ(dialog->field()->text(), kKitchenAddress);
    dialog->findChild<PosButton *>(QStringLiteral("manualIpSave"))->press();
    ASSERT_TRUE(
        waitUntil([&] { return config->kitchenPrinterIps().value("kp-1") == kKitchenAddress; }));
    // The probe must be counted and closed before the order is sent. It takes index 0 of the
    // printer's connections, which leaves index 1 for the ticket.
    ASSERT_TRUE(waitUntil([&] { return kitchen.closedConnectionCount() == 1; })) << "the probe";
    screenshot(QStringLiteral("printers_tab_saved"));

    // Back to the orders; a web order due now arrives on the push channel.
    services().get<BroadcastService>()->broadcast(BroadcastMessage::toggleSettings);
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }));
    const QString channel = QStringLiteral(R"({"channel":"OrdersChannel"})");
    // Waits for the program to subscribe, so that somebody is listening when the order is
    // broadcast.
    ASSERT_TRUE(
        waitUntil([&] { return server.cable().subscribedIdentifiers().contains(channel); }));
    server.cable().broadcast(channel,
        QStringLiteral(R"({"body":%1})")
            .arg(QString::fromUtf8(webOrder("unconfirmed", false)))
            .toUtf8());

    // Two is the probe plus the ticket. The wait is longer because the order is confirmed, updated
    // and fetched with its items before it prints. A closed connection also means that the
    // ticket's bytes are complete.
    ASSERT_TRUE(waitUntil([&] { return kitchen.closedConnectionCount() == 2; }, 10s));
    const QByteArray ticket = kitchen.connections().at(1);
    EXPECT_TRUE(ticket.contains("Margherita")) << ticket.toStdString();
    EXPECT_TRUE(ticket.contains("Kitchen\n")) << "the station's ticket";
    // Exactly one update shows that the order was sent to the kitchen once and not repeated.
    EXPECT_EQ(server.requestsTo("PUT", "/api/v3/orders/p1").size(), 1);
}

} // namespace settings_running_program_test
