// The printers tab: its cards, their pickers, test prints, the beep switch and discovery.
#include "settings_fixture.h"

#include "pages/settings/model/printers_controller.h"
#include "peripheral/printing/printer_exceptions.h"

#include "row_name.h"

#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

namespace printers_tab_test {

using namespace settings_test;

// Tests that need this address to answer insert a route for it. Without one, a test print to it
// fails, which the failure tests rely on.
const QString kSaved = QStringLiteral("192.168.1.50");

// The terminal here has every kind of card except labels: customer receipt, dispatch slip and two
// kitchen stations. Tests save addresses in config before openPrinters(), so that the page is
// built with them already there.
class PrintersTabTest : public SettingsScreenTest
{
protected:
    void SetUp() override
    {
        SettingsScreenTest::SetUp();
        registerTerminal([](TerminalDetails &t) {
            t.kitchen = true;
            t.dispatchPrinter = true;
            // The stations get their ids by position, so Grill is k1 and Pizza is k2 in the
            // setKitchenPrinterIp() calls below.
            t.kitchenPrinters = kitchenStations({ "Grill", "Pizza" });
        });
    }

    // Finds the card by name at each call, so the answer reflects the tab as it is now and not a
    // card kept from before a redraw.
    QString state(const QString &name) const
    {
        return printer_card::stateLabel(card(name)->model().state);
    }
};

TEST_F(PrintersTabTest, OpeningTheTabOffersTheSavedAddressAndManualEntryWithoutDiscovering)
{
    FakePrinter other;
    routes.insert(QStringLiteral("127.0.0.9"), Route { other.port(), closed.port() });
    awaitTask(config->setCustomerPrinter(kSaved));
    openPrinters();

    QStringList titles;
    for (PrinterCard *c : tab()->cards()) {
        titles.append(c->printer().name);
    }
    EXPECT_EQ(titles, (QStringList { "Customer receipt", "Dispatch slip", "Grill", "Pizza" }));
    // The saved address gets a row of its own between the empty choice and manual entry, though
    // nothing has been discovered yet.
    EXPECT_EQ(pickerTexts(card("Customer receipt")),
        (QStringList {
            "Choose a printer\u2026", "192.168.1.50 \u00b7 saved", "Enter IP address\u2026" }));
    EXPECT_EQ(state("Customer receipt"), QStringLiteral("Configured"));
    // The button follows the address: a card that has one offers a test print, and a card without
    // one offers to enter it.
    EXPECT_EQ(action(card("Customer receipt"))->label(), QStringLiteral("Test print"));
    EXPECT_EQ(state("Grill"), QStringLiteral("Not configured"));
    EXPECT_EQ(action(card("Grill"))->label(), QStringLiteral("Enter IP"));
    EXPECT_EQ(text(card("Dispatch slip"), "printerCardHint"),
        QStringLiteral("delivery orders won't print a slip"));
    EXPECT_TRUE(tab()->hosts().isEmpty());
    EXPECT_EQ(other.connectionCount(), 0);
    EXPECT_EQ(resolved, 0);
}

TEST_F(PrintersTabTest, DiscoveryListsFoundPrintersOnceWithTheirTransport)
{
    FakePrinter saved;
    FakePrinter ipp;
    const QString savedIp = QStringLiteral("127.0.0.50");
    // One printer answers on the port for 9100 and the other on the port for 631, so the two
    // transport labels can be told apart.
    routes.insert(savedIp, Route { saved.port(), closed.port() });
    routes.insert(QStringLiteral("127.0.0.60"), Route { closed.port(), ipp.port() });
    awaitTask(config->setCustomerPrinter(savedIp));
    openPrinters();

    awaitTask(page->printersController()->discover());

    // The saved address was also found by the sweep. It appears once, with its transport in place
    // of the "saved" mark, so the list has four rows and not five.
    EXPECT_EQ(pickerTexts(card("Customer receipt")),
        (QStringList { "Choose a printer\u2026", "127.0.0.50   [Raw 9100]", "127.0.0.60   [IPP]",
            "Enter IP address\u2026" }));
    const auto *picker = card("Customer receipt")->findChild<QComboBox *>("printerCardPicker");
    EXPECT_EQ(picker->currentIndex(), 1);
    // A card without an address is offered the same two printers, between the empty choice and
    // manual entry.
    EXPECT_EQ(pickerTexts(card("Grill")).size(), 4);
}

TEST_F(PrintersTabTest, WhileScanningAnUnaddressedPickerWaitsAndASavedOneStaysUsable)
{
    awaitTask(config->setCustomerPrinter(kSaved));
    openPrinters();
    // The task is kept and not awaited yet, so the checks that follow see the tab in the middle of
    // the scan.
    auto discovery = tab()->refreshPrinters();
    EXPECT_TRUE(tab()->loading());
    const auto *grill = card("Grill")->findChild<QComboBox *>("printerCardPicker");
    EXPECT_EQ(grill->placeholderText(), QStringLiteral("Scanning\u2026"));
    EXPECT_FALSE(grill->isEnabled());
    // A card with a saved address has something to show and change during the scan, so its picker
    // is not locked.
    EXPECT_TRUE(card("Customer receipt")->findChild<QComboBox *>("printerCardPicker")->isEnabled());
    awaitTask(std::move(discovery));
    // The card drew itself again once the scan ended.
    const auto *after = card("Grill")->findChild<QComboBox *>("printerCardPicker");
    EXPECT_TRUE(after->isEnabled());
    EXPECT_EQ(after->placeholderText(), QStringLiteral("Choose a printer\u2026"));
}

TEST_F(PrintersTabTest, ChoosingNoPrinterClearsTheRole)
{
    awaitTask(config->setDispatchPrinter(kSaved));
    openPrinters();
    auto *picker = card("Dispatch slip")->findChild<QComboBox *>("printerCardPicker");
    picker->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated, which Qt reserves for a choice made by the user.
    // The test emits it by hand to stand for the tap.
    emit picker->activated(0);
    // The address is cleared asynchronously, so the card is checked after config has lost it.
    ASSERT_TRUE(waitUntil([&] { return !config->dispatchPrinterIp(); }));
    EXPECT_EQ(state("Dispatch slip"), QStringLiteral("Not configured"));
    EXPECT_EQ(action(card("Dispatch slip"))->label(), QStringLiteral("Enter IP"));
    EXPECT_EQ(text(card("Dispatch slip"), "printerCardHint"),
        QStringLiteral("delivery orders won't print a slip"));
}

TEST_F(PrintersTabTest, ATestPrintReachesThePrinter)
{
    FakePrinter printer;
    routes.insert(kSaved, Route { printer.port(), closed.port() });
    awaitTask(config->setKitchenPrinterIp(QStringLiteral("k2"), kSaved));
    openPrinters();

    action(card("Pizza"))->press();
    // Read right after the press, before the event loop turns; a wait here could miss the short
    // "Testing" state.
    EXPECT_EQ(state("Pizza"), QStringLiteral("Testing"));
    EXPECT_EQ(action(card("Pizza"))->label(), QStringLiteral("Sending\u2026"));
    ASSERT_TRUE(waitUntil([&] { return !card("Pizza")->testing(); }));

    EXPECT_EQ(toast(), QStringLiteral("Test print sent to 192.168.1.50"));
    EXPECT_EQ(state("Pizza"), QStringLiteral("Configured"));
    // The toast can show before the fake printer has read everything. A closed connection means
    // that its bytes are complete and can be compared.
    ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() == 1; }));
    EXPECT_TRUE(printer.connections().first().startsWith(PrinterService::testReceiptBytes()));
}

// One way for a test print to fail. The optional setUp changes config further before the page
// opens, and message is the text expected on the card and, after "Test failed: ", in the toast.
struct FailureCase
{
    const char *name;
    std::function<QCoro::Task<void>(AppConfig &)> setUp;
    QString message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Failed rows then print their name.
void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class TestFailures : public PrintersTabTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(TestFailures, AFailedTestLeavesTheCardUnreachableWithItsMessage)
{
    awaitTask(config->setCustomerPrinter(kSaved));
    // Calling an empty std::function throws std::bad_function_call, so a row without extra set-up
    // has to skip the call.
    if (GetParam().setUp) {
        awaitTask(GetParam().setUp(*config));
    }
    openPrinters();
    PrinterCard *c = card("Customer receipt");

    // Calls test() directly and awaits it, so the failure has been handled when the checks start
    // and no polling is needed.
    awaitTask(c->test());

    EXPECT_EQ(state("Customer receipt"), QStringLiteral("Unreachable"));
    EXPECT_EQ(c->lastError(), GetParam().message);
    EXPECT_EQ(text(c, "printerCardDetail"), GetParam().message);
    EXPECT_EQ(action(c)->label(), QStringLiteral("Retry"));
    EXPECT_TRUE(action(c)->canPress());
    EXPECT_EQ(toast(), QStringLiteral("Test failed: ") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, TestFailures,
    ::testing::Values(FailureCase { "nothing listening", {},
                          PrinterUnreachableException(kSaved, std::nullopt).userMessage() },
        FailureCase { "a label printer's address given to the receipt test",
            [](AppConfig &c) { return c.setLabelPrinter(kSaved); },
            QStringLiteral("This IP is configured as a label (ZPL) printer. Use Print Test Label "
                           "instead of an ESC/POS test print.") }),
    testing_support::rowName);

TEST_F(PrintersTabTest, ANewSelectionClearsTheLastFailure)
{
    awaitTask(config->setCustomerPrinter(kSaved));
    openPrinters();
    awaitTask(card("Customer receipt")->test());
    ASSERT_EQ(state("Customer receipt"), QStringLiteral("Unreachable"));
    awaitTask(card("Customer receipt")->select(QStringLiteral("192.168.1.51")));
    EXPECT_EQ(state("Customer receipt"), QStringLiteral("Configured"));
    EXPECT_EQ(config->customerPrinterIp(), QStringLiteral("192.168.1.51"));
}

TEST_F(PrintersTabTest, TheBeepSwitchIsAFingersReachHighAndAnswersATapAnywhereOnItsRow)
{
    awaitTask(config->setCustomerPrinter(QStringLiteral("192.168.1.9")));
    openPrinters();
    auto *beep = card("Customer receipt")->findChild<QCheckBox *>("printerCardBeep");
    ASSERT_NE(beep, nullptr);
    EXPECT_GE(beep->height(), 44);
    ASSERT_TRUE(beep->isChecked());
    // A tap by its top edge and one at the far end of its row both count.
    QTest::mouseClick(beep, Qt::LeftButton, {}, QPoint(beep->width() - 3, 2));
    EXPECT_FALSE(beep->isChecked());
    QTest::mouseClick(beep, Qt::LeftButton, {}, QPoint(4, beep->height() - 3));
    EXPECT_TRUE(beep->isChecked());
}

TEST_F(PrintersTabTest, TheBeepSwitchWritesTheSortedSilentList)
{
    awaitTask(config->setCustomerPrinter(QStringLiteral("192.168.1.9")));
    awaitTask(config->setKitchenPrinterIp(QStringLiteral("k1"), QStringLiteral("192.168.1.20")));
    openPrinters();
    // Each pass waits for its own switch to be stored before the next one is touched, so the two
    // writes to the list do not overlap.
    for (const char *name : { "Grill", "Customer receipt" }) {
        auto *beep = card(QLatin1String(name))->findChild<QCheckBox *>("printerCardBeep");
        ASSERT_NE(beep, nullptr) << name;
        EXPECT_TRUE(beep->isChecked());
        beep->setChecked(false);
        // beeps is optional, and an empty value is counted as still beeping. The wait therefore
        // ends only on an explicit false.
        ASSERT_TRUE(waitUntil([&] {
            return !card(QLatin1String(name))->model().beeps.value_or(true);
        })) << name;
    }
    EXPECT_EQ(prefs->value(QStringLiteral("silentPrinters")).toStringList(),
        (QStringList { "192.168.1.20", "192.168.1.9" }));
    EXPECT_FALSE(card("Customer receipt")->findChild<QCheckBox *>("printerCardBeep")->isChecked());
}

TEST_F(PrintersTabTest, DiscoveryFailureShowsUnderEveryCardUntilTheNextDiscovery)
{
    // The page's service reaches subnets through the fixture at the time of the call, so replacing
    // the function works without reopening the page, as the second replacement below shows.
    subnets = []() -> QStringList { throw std::runtime_error("Network interfaces unavailable"); };
    openPrinters();
    awaitTask(tab()->refreshPrinters());
    for (PrinterCard *c : tab()->cards()) {
        EXPECT_EQ(text(c, "printerCardError"), QStringLiteral("Network interfaces unavailable"));
    }
    subnets = [] { return QStringList(); };
    awaitTask(tab()->refreshPrinters());
    // The error label is gone altogether, not just emptied, so the lookup has to return null.
    EXPECT_EQ(card("Grill")->findChild<QLabel *>("printerCardError"), nullptr);
}

TEST_F(PrintersTabTest, LeavingTheTabUnbindsDiscovery)
{
    openPrinters();
    EXPECT_TRUE(page->printersController()->hasRefresh());
    page->select(QStringLiteral("terminal"));
    // Gives the event loop a turn, so that any clean-up the switch left queued is done before the
    // binding is checked.
    spin();
    EXPECT_FALSE(page->printersController()->hasRefresh());
}

// Uses the plain fixture because PrintersTabTest would already have registered stations. Here
// kitchen is set but no station is listed, which leaves one card and the notice.
TEST_F(SettingsScreenTest, KitchenPrintingOffShowsTheNotice)
{
    registerTerminal([](TerminalDetails &t) { t.kitchen = true; });
    openPrinters();
    auto *notice = page->findChild<PosNotice *>("kitchenOffNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isDashed());
    EXPECT_EQ(notice->message(),
        QStringLiteral(
            "Kitchen printing is off for this terminal. Turn it on in Back Office \u203a "
            "Terminals."));
    EXPECT_EQ(tab()->cards().size(), 1);
}

TEST_F(SettingsScreenTest, LabelCardsTestLabelsAndNeverBeep)
{
    registerTerminal([](TerminalDetails &t) {
        t.labelPrinter = true;
        LabelPrinter front;
        front.id = QStringLiteral("l1");
        front.name = QStringLiteral("Front");
        t.labelPrinters = QList<LabelPrinter> { front };
    });
    awaitTask(config->setLabelPrinterIp(QStringLiteral("l1"), kSaved));
    awaitTask(config->setCustomerPrinter(QStringLiteral("sunmi:internal")));
    openPrinters();
    PrinterCard *label = card(QStringLiteral("Labels \u00b7 Front"));
    ASSERT_NE(label, nullptr);
    const PosPrinterCardModel m = label->model();
    EXPECT_EQ(m.subtitle, QStringLiteral("Zebra ZD230D"));
    EXPECT_EQ(m.testLabel, QStringLiteral("Test label"));
    EXPECT_EQ(m.transportLabel, QStringLiteral("ZPL"));
    // This checks that the optional is empty, not that it holds false. Empty means that the
    // printer has no beep setting, so no switch is drawn; false would mean a switch that is turned
    // off.
    EXPECT_FALSE(m.beeps);
    EXPECT_EQ(label->findChild<QCheckBox *>("printerCardBeep"), nullptr);
    const PosPrinterCardModel builtIn = card("Customer receipt")->model();
    EXPECT_EQ(builtIn.transportLabel, QStringLiteral("Built-in"));
    EXPECT_FALSE(builtIn.beeps);
    // Row 1 is the saved address. It carries both the "saved" mark and its transport although no
    // discovery has run.
    EXPECT_EQ(pickerTexts(card("Customer receipt")).at(1),
        QStringLiteral("sunmi:internal \u00b7 saved   [Built-in]"));
}

TEST_F(SettingsScreenTest, ATestLabelReachesTheLabelPrinter)
{
    registerTerminal([](TerminalDetails &t) { t.labelPrinter = true; });
    FakePrinter printer;
    routes.insert(kSaved, Route { printer.port(), closed.port() });
    awaitTask(config->setLabelPrinter(kSaved));
    openPrinters();
    // With no named label printers the card is titled just "Labels", and it takes the address
    // stored by setLabelPrinter().
    PrinterCard *label = card(QStringLiteral("Labels"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(action(label)->label(), QStringLiteral("Test label"));

    awaitTask(label->test());

    EXPECT_EQ(toast(), QStringLiteral("Test label sent to 192.168.1.50"));
    // Two closed connections are awaited, and the search covers the bytes of all of them, so it
    // does not matter which one carried the label. ^XA opens a label in ZPL.
    ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() >= 2; }));
    EXPECT_TRUE(printer.allBytes().contains("^XA")) << "a ZPL label, not a receipt";
}

TEST_F(PrintersTabTest, PictureOfSavedUnaddressedAndUnreachablePrinters)
{
    awaitTask(config->setCustomerPrinter(kSaved));
    awaitTask(config->setKitchenPrinterIp(QStringLiteral("k1"), QStringLiteral("192.168.1.60")));
    openPrinters();
    awaitTask(card("Grill")->test());
    ASSERT_EQ(state("Grill"), QStringLiteral("Unreachable"));
    EXPECT_EQ(state("Customer receipt"), QStringLiteral("Configured"));
    EXPECT_EQ(state("Pizza"), QStringLiteral("Not configured"));
    // The failed test left a toast, which would otherwise appear in the picture.
    toasts->dismiss();
    picture(QStringLiteral("printers_tab"), &window);
}

} // namespace printers_tab_test
