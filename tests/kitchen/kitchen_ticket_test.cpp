// Kitchen tickets and dispatch slips through the print ledger, against fake printers on 127.0.0.1.
#include "escpos_support.h"
#include "receipt_orders.h"
#include "transport_fixture.h"

#include "config/config_errors.h"
#include "peripheral/escpos/printer_columns.h"
#include "peripheral/printing/print_delivery_store.h"
#include "server/dto/terminal_details.h"

#include "log_capture.h"
#include "manual_clock.h"
#include "row_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace receipt_orders;
using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

// Prints kitchen tickets and dispatch slips with a service from `makeService()` and checks what
// comes out on four sides: bytes on two fake printers, records in the print ledger, toasts for
// staff and the returned result. The fixture registers a terminal, gives each station an address
// and routes that address to a fake. A test that needs another terminal, address or printer mode
// changes it before it makes the service. The parameterized suite at the end builds
// `KitchenPrintResult` directly and checks only its wording, with no printer involved.
const QString kKitchenIp = QStringLiteral("10.5.0.1");
const QString kBarIp = QStringLiteral("10.5.0.2");

KitchenPrinter station(const QString &id, const QString &name, bool duplicate)
{
    KitchenPrinter p;
    p.id = id;
    p.name = name;
    p.duplicate = duplicate;
    return p;
}

// The `duplicate` flag decides the number of copies: this station gets two connections and two
// records per order, while the bar, with the flag off, gets one of each.
const KitchenPrinter kKitchen = station(QStringLiteral("k1"), QStringLiteral("Kitchen"), true);
const KitchenPrinter kBar = station(QStringLiteral("b1"), QStringLiteral("Bar"), false);

// A pizza for the kitchen (which prints twice) and a drink for the bar.
Order pizzaAndDrink()
{
    Order o = paidByCard();
    OrderProduct pizza = product(QStringLiteral("Margherita"), 1, 9.5);
    pizza.kitchenPrinters = QList<KitchenPrinter> { kKitchen };
    OrderProduct drink = product(QStringLiteral("Cola"), 2, 2.5);
    drink.kitchenPrinters = QList<KitchenPrinter> { kBar };
    // The price given to `line` covers the whole line, while the product carries the unit price:
    // two drinks at 2.5 make 5.0.
    o.cartItems = QList<CartItem> { line(QStringLiteral("Margherita"), 1, 9.5, { pizza }),
        line(QStringLiteral("Cola"), 2, 5.0, { drink }) };
    return o;
}

class KitchenPrinting : public TransportTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the steps below already use the preferences,
        // config and routes.
        TransportTest::SetUp();
        registerTerminal(true, true);
        for (const QString &ip : { kKitchenIp, kBarIp }) {
            prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(ip), 42);
        }
        routes.insert(kKitchenIp, Route { kitchen.port(), closed.port() });
        routes.insert(kBarIp, Route { bar.port(), closed.port() });
        // Addresses are stored by station id, so these ids must match the ones on the order's
        // products.
        awaitTask(config->setKitchenPrinterIp(kKitchen.id, kKitchenIp));
        awaitTask(config->setKitchenPrinterIp(kBar.id, kBarIp));
        // The presenter is set through a static call and so is shared beyond this fixture. It
        // captures `this` to collect the toast texts.
        PrinterService::setPrintingToastPresenter(
            { [] { return true; }, [this](const QString &m) { toasts << m; } });
    }
    void TearDown() override
    {
        // Cleared while the fixture still exists. A presenter left in place would write to the
        // `toasts` of a destroyed object when a later test prints.
        PrinterService::setPrintingToastPresenter({});
        TransportTest::TearDown();
    }

    // Registers the terminal with the same id and key on each call, so that a second call in a
    // test changes nothing but the two flags.
    void registerTerminal(bool kitchenFlag, bool dispatchFlag)
    {
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("T1");
        terminal->apiKey = QStringLiteral("key");
        terminal->kitchen = kitchenFlag;
        terminal->dispatchPrinter = dispatchFlag;
        awaitTask(config->registerTerminal(terminal));
    }

    // Each record as "destination|printer name|target|status".
    static QStringList summary(const QList<PrintDeliveryRecord> &records)
    {
        QStringList rows;
        for (const PrintDeliveryRecord &r : records) {
            // A missing printer name or target becomes an empty field, so it shows up as a
            // readable difference in the comparison.
            rows << r.destination + "|" + r.printerName.value_or(QString()) + "|"
                    + r.target.value_or(QString()) + "|" + printDeliveryStatusName(r.status);
        }
        // Sorting makes the comparison independent of the ledger's order. Expected lists must
        // therefore be written in sorted order, with `kitchen:b1` before `kitchen:k1`.
        rows.sort();
        return rows;
    }

    testing_support::ManualClock clock;
    // GoogleTest builds a new fixture for each test, so the connection counts start from zero
    // every time.
    FakePrinter kitchen;
    FakePrinter bar;
    QStringList toasts;
};

TEST_F(KitchenPrinting, EveryRoutedStationGetsTheWholeOrderWithItsCopies)
{
    const auto service = makeService();
    // The first context value names the job and comes back in each record's `job`. The second,
    // left empty here, can hold the terminal the job was prepared for.
    const KitchenPrintResult result = awaitTask(service->printKitchenWithResult(
        pizzaAndDrink(), { QStringLiteral("job-7"), std::nullopt }));
    EXPECT_TRUE(result.allDispatched());
    // Counts stations, not tickets: the kitchen's two copies and the bar's one make three records
    // but two dispatched destinations.
    EXPECT_EQ(result.dispatchedCount(), 2);
    EXPECT_EQ(result.operatorMessage(), "Kitchen receipt sent to all routed printers.");

    // The print task can finish before the fake has seen the connection close, so the bytes are
    // read only after this wait. It is an ASSERT because the lines below index the connections.
    ASSERT_TRUE(waitUntil([this] { return kitchen.closedConnectionCount() == 2; }));
    ASSERT_TRUE(waitUntil([this] { return bar.closedConnectionCount() == 1; }));
    EXPECT_EQ(kitchen.connections().at(0), kitchen.connections().at(1)) << "copies are equal";
    for (FakePrinter *printer : { &kitchen, &bar }) {
        // Both products are expected on both printers, although the pizza names only the kitchen
        // and the drink only the bar.
        const QStringList lines = printedLines(printer->connections().at(0));
        EXPECT_TRUE(lines.filter("Margherita").size() == 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.filter("Cola").size() == 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.filter("9.50").isEmpty()) << "a ticket shows no prices";
    }
    // The station's name is the second printed line. `value(1)` gives an empty string if the
    // ticket is shorter, so the check fails instead of reading out of range.
    EXPECT_EQ(printedLines(kitchen.connections().at(0)).value(1), "Kitchen");
    EXPECT_EQ(printedLines(bar.connections().at(0)).value(1), "Bar");

    const QList<PrintDeliveryRecord> records = awaitTask(service->getPrintDeliveries());
    // A destination is "kitchen", the station id and a copy index from 0, while the printer name
    // counts copies from 1. The second kitchen copy is thus `kitchen:k1:1` and "copy 2".
    EXPECT_EQ(summary(records),
        QStringList({ "kitchen:b1:0|Bar \u2014 copy 1|10.5.0.2|dispatched",
            "kitchen:k1:0|Kitchen \u2014 copy 1|10.5.0.1|dispatched",
            "kitchen:k1:1|Kitchen \u2014 copy 2|10.5.0.1|dispatched" }));
    for (const PrintDeliveryRecord &r : records) {
        EXPECT_EQ(r.job, "job-7");
        EXPECT_EQ(r.document, "Kitchen");
        EXPECT_EQ(r.order, "1042");
    }
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(KitchenPrinting, RefusingStationIsNamedForStaffToCheck)
{
    bar.setMode(FakePrinter::Mode::Refuse);
    const auto service = makeService();
    const KitchenPrintResult result = awaitTask(service->printKitchenWithResult(pizzaAndDrink()));
    EXPECT_FALSE(result.allDispatched());
    // The kitchen still gets its ticket when the bar refuses; one failing station does not stop
    // the other.
    EXPECT_EQ(result.dispatchedCount(), 1);
    EXPECT_EQ(result.operatorMessage(),
        "Kitchen printing was not confirmed for: Bar. Check the kitchen before reprinting; "
        "some tickets may already have printed.");
    // Comparing the whole list also proves that the failure raises exactly one toast.
    EXPECT_EQ(toasts,
        QStringList { "Printing needs attention. Check paper, then reprint from Print history." });
}

// A station without a printer on this terminal is another terminal's to print: nothing of it
// stays open in the print history (an open record per order would fill the ledger).
TEST_F(KitchenPrinting, StationWithoutPrinterHereLeavesNoRecordAndIsNamedInTheLog)
{
    // Takes back the address stored in `SetUp`, while the order still routes the drink to the bar.
    awaitTask(config->setKitchenPrinterIp(kBar.id, std::nullopt));
    const auto service = makeService();
    testing_support::LogCapture log;
    const KitchenPrintResult result = awaitTask(service->printKitchenWithResult(pizzaAndDrink()));
    EXPECT_EQ(result.dispatchedCount(), 1);
    // A skipped station counts neither as dispatched nor as unconfirmed, so one dispatched station
    // out of two routed ones is still a full success.
    EXPECT_TRUE(result.allDispatched());
    EXPECT_EQ(
        log.linesWith("Kitchen ticket skipped: no device printer selected for \"Bar\"").size(), 1);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(bar.connectionCount(), 0);

    for (const PrintDeliveryRecord &r : awaitTask(service->getPrintDeliveries())) {
        EXPECT_FALSE(r.destination.startsWith("kitchen:b1:")) << r.destination.toStdString();
        EXPECT_FALSE(isOpenPrintDelivery(r.status)) << r.destination.toStdString();
    }
}

TEST_F(KitchenPrinting, TerminalWithoutKitchenFlagPrintsAndRecordsNothing)
{
    // Only the kitchen flag is off. The stations keep their addresses and the order its routing,
    // so the flag alone must stop the tickets.
    registerTerminal(false, true);
    const auto service = makeService();
    const KitchenPrintResult result = awaitTask(service->printKitchenWithResult(pizzaAndDrink()));
    // Having no destinations is a result of its own, separate from a failed print, and has its own
    // message for staff.
    EXPECT_FALSE(result.hasDestinations());
    EXPECT_EQ(
        result.operatorMessage(), "No kitchen printers are enabled or routed for this order.");
    EXPECT_FALSE(awaitTask(service->printKitchen(pizzaAndDrink())));
    EXPECT_TRUE(awaitTask(service->getPrintDeliveries()).isEmpty());
    EXPECT_EQ(kitchen.connectionCount() + bar.connectionCount(), 0);
}

TEST_F(KitchenPrinting, TerminalChangedWhilePreparingSendsNothing)
{
    const auto service = makeService();
    // The second value names terminal T0, while the fixture has registered T1, so the job belongs
    // to a terminal that is no longer current.
    const PrintContext stale { std::nullopt,
        QStringLiteral(R"(["https://api.example.test/",null,"T0"])") };
    // The mismatch surfaces as an exception through `awaitTask`, not as a result with unconfirmed
    // stations.
    EXPECT_THAT([&] { awaitTask(service->printKitchenWithResult(pizzaAndDrink(), stale)); },
        testing::ThrowsMessage<StateError>(
            testing::StrEq("Terminal changed while preparing this print job.")));
    // The check comes before the ledger is written, so the rejected job leaves no record behind.
    EXPECT_TRUE(awaitTask(service->getPrintDeliveries()).isEmpty());
    EXPECT_EQ(kitchen.connectionCount() + bar.connectionCount(), 0);
}

TEST_F(KitchenPrinting, DispatchSlipOnlyWithTheTerminalsFlag)
{
    // The kitchen flag stays on here to show that it does not enable dispatch slips.
    registerTerminal(true, false);
    auto service = makeService();
    EXPECT_FALSE(awaitTask(service->printDispatch(pizzaAndDrink())));
    EXPECT_TRUE(awaitTask(service->getPrintDeliveries()).isEmpty());

    registerTerminal(true, true);
    service = makeService();
    // The slip goes to the address passed in; it needs no station routing and reaches the fake
    // through the bar's route.
    EXPECT_TRUE(awaitTask(service->printDispatchToIp(pizzaAndDrink(), kBarIp)));
    ASSERT_TRUE(waitUntil([this] { return bar.closedConnectionCount() == 1; }));
    EXPECT_TRUE(printedLines(bar.allBytes()).filter("Total").size() == 1)
        << "the slip is the customer receipt's layout";
    // A dispatch slip has one record under the plain destination "dispatch", with no station id or
    // copy index.
    EXPECT_EQ(summary(awaitTask(service->getPrintDeliveries())),
        QStringList { "dispatch|Dispatch receipt|10.5.0.2|dispatched" });
}

struct MessageCase
{
    const char *name;
    int dispatched;
    QList<KitchenPrinter> unconfirmed;
    bool allDispatched;
    QString message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages instead of the object's raw bytes.
void PrintTo(const MessageCase &c, std::ostream *os)
{
    *os << c.name;
}

class KitchenResultMessage : public testing::TestWithParam<MessageCase>
{
};

TEST_P(KitchenResultMessage, TellsStaffWhatToCheck)
{
    const MessageCase &c = GetParam();
    const KitchenPrintResult result(c.dispatched, c.unconfirmed);
    EXPECT_EQ(result.allDispatched(), c.allDispatched);
    EXPECT_EQ(result.operatorMessage(), c.message);
}

// `NothingRouted` is the edge case: no station is unconfirmed, yet `allDispatched` is false,
// because success needs at least one dispatched station. `TwoUnconfirmed` shows the names joined
// in the order given.
INSTANTIATE_TEST_SUITE_P(Results, KitchenResultMessage,
    testing::Values(
        MessageCase { "AllSent", 2, {}, true, "Kitchen receipt sent to all routed printers." },
        MessageCase { "NothingRouted", 0, {}, false,
            "No kitchen printers are enabled or routed for this order." },
        MessageCase { "TwoUnconfirmed", 0, { kKitchen, kBar }, false,
            "Kitchen printing was not confirmed for: Kitchen, Bar. Check the kitchen before "
            "reprinting; some tickets may already have printed." }),
    testing_support::rowName);

} // namespace
