// The settings screen's controllers with a recorded port: the printer cards, the printers tab's
// saves and the card readers' choice, without a widget.
#include "pages/settings/model/card_readers_controller.h"
#include "pages/settings/model/printer_card_controller.h"
#include "pages/settings/model/printers_tab_controller.h"
#include "pages/settings/model/settings_ui_port.h"
#include "pages/settings/model/terminal_controller.h"
#include "pages/settings/model/terminal_ui_port.h"
#include "peripheral/printing/printer_exceptions.h"
#include "server/dto/terminal_details.h"
#include "server/error_texts.h"
#include "shared/services/broadcast_service.h"

#include "recording_screen_ui.h"
#include "row_name.h"
#include "transport_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testing_support::awaitTask;
using testing_support::FakePrinter;
using SettingsRecording = testing_support::RecordingScreenUi<SettingsUi>;

// Tests that need a printer to answer add a route for this address; without one a connection to it
// fails.
const QString kSaved = QStringLiteral("192.168.1.50");
const QString kOther = QStringLiteral("192.168.1.51");

class SettingsControllers : public TransportTest
{
protected:
    // Registers a terminal that has every printer role the tests look up. The base class goes
    // first, since the registration needs its config.
    void SetUp() override
    {
        TransportTest::SetUp();
        testing_support::registerTestTerminal(*config, [](TerminalDetails &t) {
            t.dispatchPrinter = true;
            t.labelPrinter = true;
            t.kitchen = true;
            // The station's name is also the name of its role, which is how card() finds "Grill".
            KitchenPrinter grill;
            grill.id = QStringLiteral("k1");
            grill.name = QStringLiteral("Grill");
            t.kitchenPrinters = QList<KitchenPrinter> { grill };
        });
    }

    std::unique_ptr<PrintersTabController> tab()
    {
        return std::make_unique<PrintersTabController>(
            config, [this] { return makeService(); }, ui);
    }

    // The card of the role named, as the tab gives it.
    std::unique_ptr<PrinterCardController> card(PrintersTabController &tab, const QString &name)
    {
        // The tab gives its roles in two lists, so both are searched and a test need not know
        // which one holds the role.
        for (const Printer &p : tab.roles(false) + tab.roles(true)) {
            if (p.name == name) {
                return std::make_unique<PrinterCardController>(
                    p, config, [this] { return makeService(); }, ui);
            }
        }
        ADD_FAILURE() << "no role " << name.toStdString();
        return nullptr;
    }

    // None means a role without an address. A role that does not exist gives a text no address can
    // equal, so the two cannot be confused in a comparison.
    std::optional<QString> savedAddress(PrintersTabController &tab, const QString &name)
    {
        for (const Printer &p : tab.roles(false) + tab.roles(true)) {
            if (p.name == name) {
                return p.selectedIp;
            }
        }
        return QStringLiteral("<no role>");
    }

    SettingsRecording ui;
};

// Each role's address is stored under its own key. A store that refuses the write leaves the
// chosen address in use for this session (the configuration keeps it in memory), and staff are
// told that it was not saved rather than left to find out at the next start.
struct RoleCase
{
    const char *name;
    QString role;
    // Refers to AppConfig's own constant without copying it, so a row must be given an object that
    // outlives the table, not a temporary.
    const QString &key;
};

void PrintTo(const RoleCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedRoleSave : public SettingsControllers, public ::testing::WithParamInterface<RoleCase>
{
};

TEST_P(RefusedRoleSave, KeepsTheEditAndSaysItWasNotSaved)
{
    const std::unique_ptr<PrintersTabController> printers = tab();
    QSignalSpy changes(printers.get(), &PrintersTabController::rolesChanged);
    // The card is a temporary that lives to the end of this whole statement, so it is still there
    // while its save runs. This first save must work silently, or the notice counted later could
    // be its own.
    awaitTask(card(*printers, GetParam().role)->select(kSaved));
    ASSERT_EQ(savedAddress(*printers, GetParam().role), kSaved);
    ASSERT_TRUE(ui.calls.isEmpty()) << ui.calls.join(QLatin1Char('|')).toStdString();

    // Only writes of this one key fail. A role stored under another key would save without trouble
    // and the notice below would be missing, which is how the table proves each role's key.
    prefs->setFailWritesOf(GetParam().key);
    // A new card, built from the roles as they stand after the first save.
    awaitTask(card(*printers, GetParam().role)->select(kOther));

    // The store refused this address, so it can only come from the configuration's memory.
    EXPECT_EQ(savedAddress(*printers, GetParam().role), kOther);
    // Stops here if there is no notice, since first() needs one to read.
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices.first().tone, ScreenNotice::Tone::error);
    EXPECT_TRUE(ui.notices.first().text.startsWith(QStringLiteral("Could not save the printer: ")))
        << ui.notices.first().text.toStdString();
    // The cards are given the roles again, so the picker shows the address in use.
    EXPECT_EQ(changes.count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedRoleSave,
    ::testing::Values(RoleCase { "customer_receipt", QStringLiteral("Customer receipt"),
                          AppConfig::kCustomerPrinterIp },
        RoleCase {
            "dispatch_slip", QStringLiteral("Dispatch slip"), AppConfig::kDispatchPrinterIp },
        RoleCase { "labels", QStringLiteral("Labels"), AppConfig::kLabelPrinterIp },
        RoleCase { "kitchen_station", QStringLiteral("Grill"), AppConfig::kKitchenPrinterIps }),
    testing_support::rowName);

TEST_F(SettingsControllers, ATestPrintToADeadPrinterLeavesTheCardUnreachableAndSaysWhy)
{
    awaitTask(config->setCustomerPrinter(kSaved)); // no route: nothing listens there
    const std::unique_ptr<PrintersTabController> printers = tab();
    const std::unique_ptr<PrinterCardController> c = card(*printers, "Customer receipt");
    QSignalSpy changes(c.get(), &PrinterCardController::changed);

    awaitTask(c->test());

    // Built from the same exception the print client uses, so the test follows the wording instead
    // of repeating it.
    const QString message = PrinterUnreachableException(kSaved, std::nullopt).userMessage();
    EXPECT_FALSE(c->testing());
    EXPECT_EQ(c->lastError(), message);
    EXPECT_EQ(c->model().state, PosPrinterState::unreachable);
    EXPECT_EQ(ui.calls, QStringList { QStringLiteral("toast: Test failed: ") + message });
    EXPECT_EQ(ui.notices.first().tone, ScreenNotice::Tone::error);
    EXPECT_EQ(changes.count(), 2); // testing, then its outcome

    // Another address forgets the failure.
    Printer moved = c->printer();
    moved.selectedIp = kOther;
    // The failure belonged to the old address and says nothing about the new one, so handing the
    // card a changed copy of its printer clears it.
    c->setPrinter(moved);
    EXPECT_EQ(c->lastError(), std::nullopt);
}

TEST_F(SettingsControllers, ATestPrintThatArrivesSaysWhereItWent)
{
    FakePrinter printer;
    // Leads the saved address to the fake printer's port, with a closed port as the route's other
    // entry.
    routes.insert(kSaved, Route { printer.port(), closed.port() });
    awaitTask(config->setCustomerPrinter(kSaved));
    const std::unique_ptr<PrintersTabController> printers = tab();
    const std::unique_ptr<PrinterCardController> c = card(*printers, "Customer receipt");

    awaitTask(c->test());

    EXPECT_EQ(c->lastError(), std::nullopt);
    EXPECT_EQ(c->model().state, PosPrinterState::configured);
    EXPECT_EQ(ui.calls, QStringList { QStringLiteral("toast: Test print sent to ") + kSaved });
    EXPECT_EQ(ui.notices.first().tone, ScreenNotice::Tone::success);
    // The toast can come before the printer has read everything; once the connection has closed,
    // the bytes are complete.
    ASSERT_TRUE(testing_support::waitUntil([&] { return printer.closedConnectionCount() == 1; }));
    // Compares only the beginning, so whatever follows the receipt on the same connection does not
    // matter.
    EXPECT_TRUE(printer.connections().first().startsWith(PrinterService::testReceiptBytes()));
}

TEST_F(SettingsControllers, ARefusedBeepSettingSaysItWasNotSaved)
{
    awaitTask(config->setCustomerPrinter(kSaved));
    const std::unique_ptr<PrintersTabController> printers = tab();
    const std::unique_ptr<PrinterCardController> c = card(*printers, "Customer receipt");
    // Beeping is on while nothing is stored, so turning it off below is a real change.
    ASSERT_EQ(c->model().beeps, true);
    prefs->setFailWritesOf(AppConfig::kSilentPrinters);

    awaitTask(c->setBeeps(false));

    // As with the addresses, the refused write still changes the setting in memory: staff hear the
    // choice they made, and the notice says it was not saved.
    EXPECT_FALSE(config->printerBeeps(kSaved));
    EXPECT_EQ(c->model().beeps, false);
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(
        ui.notices.first().text.startsWith(QStringLiteral("Could not save the beep setting: ")))
        << ui.notices.first().text.toStdString();
}

// A label printer whose pinned certificate differs from the one it last offered, which is the
// state that asks for a manager.
class ChangedCertificate : public SettingsControllers
{
protected:
    void SetUp() override
    {
        SettingsControllers::SetUp();
        awaitTask(config->setLabelPrinter(kSaved));
        // Works on the same prefs as the config, so the cards and the later pin objects read what
        // is written here.
        PrinterCertificatePins pins(prefs);
        ASSERT_TRUE(pins.pin(kSaved, kPinned));
        // Noting an offer leaves the pin alone: both values can be read back until a manager
        // decides.
        pins.noteOffered(kSaved, kOffered);
    }

    // Two values of equal length that differ in every byte, so a mix-up of pinned and offered
    // cannot go unseen.
    const QByteArray kPinned = QByteArray(64, 'a');
    const QByteArray kOffered = QByteArray(64, 'b');
};

TEST_F(ChangedCertificate, ARefusedManagerPinTrustsNothing)
{
    const std::unique_ptr<PrintersTabController> printers = tab();
    const std::unique_ptr<PrinterCardController> c = card(*printers, "Labels");
    // Asserted first, because the unchanged state at the end means nothing unless the card began
    // in it.
    ASSERT_EQ(c->model().state, PosPrinterState::certificateChanged);
    ui.managerAnswer = false;

    awaitTask(c->trustNewCertificate());

    EXPECT_EQ(ui.calls,
        QStringList { QStringLiteral("manager: ") + PrinterCardController::kTrustReason });
    // Read through a new object, so the check is on what was stored and not on what the card
    // remembers.
    const PrinterCertificatePins pins(prefs);
    EXPECT_EQ(pins.pinned(kSaved), kPinned);
    EXPECT_EQ(pins.offered(kSaved), kOffered);
    EXPECT_EQ(c->model().state, PosPrinterState::certificateChanged);
}

// The port's manager agrees unless a test says otherwise, so no answer is set here. Trusting moves
// the offered value into the pin and clears the offer, which brings the card back to configured.
TEST_F(ChangedCertificate, AManagersPinTrustsTheCertificateThatWasShown)
{
    const std::unique_ptr<PrintersTabController> printers = tab();
    const std::unique_ptr<PrinterCardController> c = card(*printers, "Labels");

    awaitTask(c->trustNewCertificate());

    const PrinterCertificatePins pins(prefs);
    EXPECT_EQ(pins.pinned(kSaved), kOffered);
    EXPECT_EQ(pins.offered(kSaved), std::nullopt);
    EXPECT_EQ(c->model().state, PosPrinterState::configured);
    // The order counts: the manager is asked before staff are told that the certificate is
    // trusted.
    EXPECT_EQ(ui.calls,
        (QStringList { QStringLiteral("manager: ") + PrinterCardController::kTrustReason,
            QStringLiteral("toast: New certificate trusted for ") + kSaved }));
}

// Unlike a printer's address, a reader choice that cannot be stored is not used for the session
// either: the earlier reader stays in effect.
TEST_F(SettingsControllers, ARefusedCardReaderChoiceKeepsThePreviousOneAndSaysWhy)
{
    // Empty services are enough, since choosing a reader here only goes through the config.
    CardReadersController readers(config, CardReaderServices {}, ui);
    TerminalReader counter;
    counter.id = QStringLiteral("7");
    counter.label = QStringLiteral("Counter");
    awaitTask(readers.select(CardReadersController::readerSelection(counter)));
    ASSERT_EQ(readers.effectiveSelection()->readerId, QStringLiteral("7"));

    prefs->setFailWritesOf(AppConfig::kCardReaderSelection);
    TerminalReader other;
    other.id = QStringLiteral("8");
    // Made after the first choice, so it counts signals of the refused one alone.
    QSignalSpy changes(&readers, &CardReadersController::changed);
    awaitTask(readers.select(CardReadersController::readerSelection(other)));

    EXPECT_EQ(readers.effectiveSelection()->readerId, QStringLiteral("7"));
    EXPECT_EQ(changes.count(), 0);
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(
        ui.notices.first().text.startsWith(QStringLiteral("Could not save the card reader: ")));
}

class RecordingTerminalUi final : public testing_support::RecordingScreenUi<TerminalUi>
{
public:
    QCoro::Task<bool> confirmUnpair(QString tillName) override
    {
        calls << QStringLiteral("unpair? ") + tillName;
        const bool answer = unpairAnswer;
        co_return answer;
    }

    // Agrees by default, so a test only has to set the answer it wants refused.
    bool unpairAnswer = true;
};

// The Terminal section of a till named "Front till".
class TerminalSection : public SettingsControllers
{
protected:
    // Names the till by registering a changed copy of its details, leaving the shared object the
    // config handed out untouched.
    void SetUp() override
    {
        SettingsControllers::SetUp();
        auto named = std::make_shared<TerminalDetails>(*config->terminalDetails());
        named->name = QStringLiteral("Front till");
        awaitTask(config->registerTerminal(named));
    }

    // Called without a refresh, the controller gets an empty function, which is how a till with no
    // way to refresh is set up.
    std::unique_ptr<TerminalController> section(std::function<QCoro::Task<bool>()> refresh = {})
    {
        // The services are filled by position, so their order here must match the struct's.
        return std::make_unique<TerminalController>(
            TerminalController::Services {
                config, bus, std::move(refresh), [this] { ++unpaired; } },
            terminalUi);
    }

    RecordingTerminalUi terminalUi;
    std::shared_ptr<BroadcastService> bus = std::make_shared<BroadcastService>();
    int unpaired = 0;
};

// One path through the two questions. The calls also show where it stopped, since a refusal must
// keep the next question from being asked.
struct UnpairCase
{
    const char *name;
    bool confirmed;
    bool managerAllows;
    QStringList calls;
    bool forgotten;
};

void PrintTo(const UnpairCase &c, std::ostream *os)
{
    *os << c.name;
}

class Unpairing : public TerminalSection, public ::testing::WithParamInterface<UnpairCase>
{
};

TEST_P(Unpairing, ForgetsTheRegistrationOnlyWhenStaffConfirmAndAManagerAllows)
{
    const UnpairCase &c = GetParam();
    terminalUi.unpairAnswer = c.confirmed;
    terminalUi.managerAnswer = c.managerAllows;
    QList<BroadcastMessage> sent;
    // Declared after the list it fills, so the subscription is dropped before the list its handler
    // refers to.
    const auto listening = bus->subscribe([&sent](BroadcastMessage m) { sent << m; });

    awaitTask(section()->unpair());

    EXPECT_EQ(terminalUi.calls, c.calls);
    // A null pointer is how the config shows that the registration is gone.
    EXPECT_EQ(config->terminalDetails() == nullptr, c.forgotten);
    EXPECT_EQ(unpaired, c.forgotten ? 1 : 0);
    if (c.forgotten) {
        // The message may arrive after unpair() has ended, so it is waited for.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !sent.isEmpty(); }));
        EXPECT_EQ(sent, QList<BroadcastMessage> { BroadcastMessage::lock });
    } else {
        // An absence cannot be waited for, so the event loop gets a turn to deliver a stray
        // message before the check.
        testing_support::spin();
        EXPECT_TRUE(sent.isEmpty());
    }
}

// In the first row the manager would allow it, yet only the staff's question is recorded: a no
// from staff ends the matter before any PIN is asked for.
INSTANTIATE_TEST_SUITE_P(Table, Unpairing,
    ::testing::Values(
        UnpairCase { "kept", false, true, { QStringLiteral("unpair? Front till") }, false },
        UnpairCase { "manager_refuses", true, false,
            { QStringLiteral("unpair? Front till"),
                QStringLiteral("manager: ") + TerminalController::kUnpairReason },
            false },
        UnpairCase { "manager_allows", true, true,
            { QStringLiteral("unpair? Front till"),
                QStringLiteral("manager: ") + TerminalController::kUnpairReason },
            true }),
    testing_support::rowName);

// The expected text is a function, so it is worked out inside the test and not while the table is
// built.
struct RefreshCase
{
    const char *name;
    std::function<QCoro::Task<bool>()> refresh;
    ScreenNotice::Tone tone;
    std::function<QString()> toast;
};

// What staff read for a failure the back office's answer did not explain.
QString failureText(const char *what)
{
    // Goes through the same helper as the other error texts, so a change of wording there does not
    // break the table.
    return humanizeError(std::make_exception_ptr(std::runtime_error(what)));
}

void PrintTo(const RefreshCase &c, std::ostream *os)
{
    *os << c.name;
}

class SettingsRefresh : public TerminalSection, public ::testing::WithParamInterface<RefreshCase>
{
};

// However the refresh ends, staff get exactly one notice and the controller stops refreshing.
TEST_P(SettingsRefresh, TellsStaffHowItWent)
{
    const std::unique_ptr<TerminalController> c = section(GetParam().refresh);
    QSignalSpy changes(c.get(), &TerminalController::changed);

    awaitTask(c->refresh());

    EXPECT_FALSE(c->refreshing());
    EXPECT_EQ(changes.count(), 2); // refreshing, then done
    ASSERT_EQ(terminalUi.notices.size(), 1);
    EXPECT_EQ(terminalUi.notices.first().tone, GetParam().tone);
    EXPECT_EQ(terminalUi.notices.first().text, GetParam().toast());
}

// A true result was applied, a false one means the till was busy, and an exception gives its
// readable text. The empty function in the last row ends in a notice too, worded as if a refresh
// had failed with that message.
INSTANTIATE_TEST_SUITE_P(Table, SettingsRefresh,
    ::testing::Values(
        RefreshCase { "applied", []() -> QCoro::Task<bool> { co_return true; },
            ScreenNotice::Tone::success, [] { return TerminalController::kRefreshed; } },
        RefreshCase { "till_busy", []() -> QCoro::Task<bool> { co_return false; },
            ScreenNotice::Tone::error, [] { return TerminalController::kBlocked; } },
        RefreshCase { "back_office_fails",
            []() -> QCoro::Task<bool> {
                throw std::runtime_error("Back office unreachable");
                // Never reached, but it makes the lambda a coroutine. The exception is then kept
                // in the task and comes out when the task is awaited, as a failed request would;
                // without this line it would be thrown by the call itself.
                co_return true;
            },
            ScreenNotice::Tone::error, [] { return failureText("Back office unreachable"); } },
        RefreshCase { "no_way_to_refresh", {}, ScreenNotice::Tone::error,
            [] { return failureText("Settings cannot be refreshed on this till."); } }),
    testing_support::rowName);

} // namespace
