// A label printer whose certificate changed, in the running program: the printers tab shows the
// trusted and the new fingerprints, a wrong manager PIN keeps the old pin, and after a manager's
// PIN the new certificate is trusted and the test label prints.
#include "root_fixture.h"

#include "pages/settings/printer_card.h"
#include "pages/settings/printers_tab.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"
#include "shared/services/broadcast_service.h"

#include "fake_ipp_printer.h"
#include "fake_printer.h"

#include <QLabel>

namespace printer_certificate_test {

using namespace root_test;
using Home = MyAppState::Home;
using testing_support::FakePrinter;

// The address the label printer is configured under and its certificate is pinned by. No
// connection goes to it: the fixture's resolve function turns it into a port on this machine.
const QString kLabelAddress = QStringLiteral("192.168.1.60");
// Staff sign-in and the manager PIN dialog both post here, so a test changes the answer registered
// for this path to decide whom the next PIN belongs to.
const QString kSignIn = QStringLiteral("/api/v3/users/sign_in_with_pin");
const QString kRefusal = QStringLiteral(
    "The printer at 192.168.1.60 presented a new certificate and was refused. If the printer was "
    "updated or reset, a manager can trust its new certificate in Settings \u203a Printers.");
const QByteArray kManager = R"({"data": {"id": "8", "type": "user",
    "attributes": {"name": "Mo", "is_manager": true}, "relationships": {}}})";

QByteArray fingerprint(const FakeIppPrinter &printer)
{
    return PrinterCertificatePins::fingerprintOf(printer.certificate());
}

// The terminal prints labels at 192.168.1.60, pinned to `original`'s certificate; the address's
// IPP port now leads to `replaced`, the same printer after a reset with a certificate of its own.
class ChangedPrinterCertificate : public RootViewTest
{
protected:
    // Redirects printer traffic before the app starts. The members declared below are already
    // built when this body runs, so refusing can be switched to Refuse here.
    ChangedPrinterCertificate()
    {
        // Port 631 at the label address leads to replaced; every other address or port leads to
        // refusing. A connection to port 9100 at the same address, for example, is turned away, so
        // a label can get through by IPP alone.
        printerNetwork.resolve = [this](const QString &address, quint16 port) {
            const bool ipp = address == kLabelAddress && port == 631;
            return PrinterEndpoint { QStringLiteral("127.0.0.1"),
                ipp ? replaced.port() : refusing.port() };
        };
        printerNetwork.discoverySubnets = [] { return QStringList(); };
        refusing.setMode(FakePrinter::Mode::Refuse);
    }

    // Leaves the app signed in on the printers tab with the Labels card present, which the helpers
    // below rely on because they use labels() unchecked. The printer and its pin are stored before
    // startApp, so the app finds them when it starts.
    void openPrinters()
    {
        pairBeforeStart();
        awaitTask(config->setLabelPrinter(kLabelAddress));
        // Pins the certificate of original while the address leads to replaced; that mismatch is
        // what the first test label runs into.
        pins().pin(kLabelAddress, fingerprint(original));
        server.on("GET", "/api/v3/terminals/t-31",
            FakeResponse::json(terminalDocument(kTerminalId, R"("label_printer": true)")));
        server.on("POST", kSignIn, FakeResponse::json(kUser));
        startApp();
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
        typeInto(&MyAppState::handleSignInPin, QStringLiteral("1234"));
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 5s));
        // Reaching order taking does not show that the terminal's settings have been applied, so
        // wait for label_printer before opening the settings.
        ASSERT_TRUE(
            waitUntil([&] { return config->terminalDetails()->labelPrinter.value_or(false); }, 5s));
        services().get<BroadcastService>()->broadcast(BroadcastMessage::toggleSettings);
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::settings; }));
        app->homeScreen()
            ->findChild<PosPressable *>(QStringLiteral("settingsRail_printers"))
            ->press();
        ASSERT_TRUE(waitUntil([&] { return labels() != nullptr; }));
    }

    // Builds a fresh view over the shared preferences on each call, so a pin the app has just
    // written is seen by the next poll.
    PrinterCertificatePins pins() const { return PrinterCertificatePins(prefs); }
    // Searches anew on each call instead of keeping a pointer, and gives null until the printers
    // tab exists, which lets openPrinters poll it.
    PrinterCard *labels() const
    {
        const auto *tab = app->homeScreen()->findChild<PrintersTab *>();
        return tab ? tab->card(QStringLiteral("Labels")) : nullptr;
    }
    // The marker for a missing label keeps it apart from a label that is there but empty.
    QString cardText(const char *name) const
    {
        const auto *label = labels()->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    template<class T = PosButton> T *cardChild(const char *name) const
    {
        return labels()->findChild<T *>(QLatin1String(name));
    }
    QString toast() const
    {
        const PosToastHost *host = PosToastHost::of(app->homeScreen());
        return host && host->current() ? host->current()->message() : QString();
    }
    // Feeds the digits straight to the dialog's state. Nothing is pressed after the last one, so
    // four digits are enough to send the PIN.
    void typeManagerPin(const QString &pin)
    {
        ASSERT_TRUE(waitUntil([&] { return app->findChild<ManagerPinDialog *>() != nullptr; }, 5s));
        ManagerPinDialog *dialog = app->findChild<ManagerPinDialog *>();
        for (const QChar digit : pin) {
            dialog->state().onDigit(QString(digit));
        }
    }
    // Waits for the test to begin and then to end. Without the first wait, the second could pass
    // at once, before the test had started, and the checks would read old results.
    void testLabel()
    {
        cardChild("printerCardAction")->press();
        ASSERT_TRUE(waitUntil([&] { return labels()->testing(); }));
        ASSERT_TRUE(waitUntil([&] { return !labels()->testing(); }, 10s));
    }

    // Lends its certificate for the pin; resolve does not lead here.
    FakeIppPrinter original { QStringLiteral("printer") };
    FakeIppPrinter replaced { QStringLiteral("other") };
    FakePrinter refusing;
};

// Three stages on one card: the refusal records the new fingerprint, a wrong PIN changes nothing,
// and a manager's PIN moves the offered fingerprint to the pinned place.
TEST_F(ChangedPrinterCertificate, ShowsBothFingerprintsAndTrustsTheNewOneOnlyAfterAManagersPin)
{
    openPrinters();
    EXPECT_EQ(
        cardText("printerCardPinned"), PrinterCertificatePins::grouped(fingerprint(original)));
    EXPECT_EQ(cardChild("printerCardTrust"), nullptr) << "nothing to trust before a change";

    testLabel();
    EXPECT_EQ(labels()->lastError(), kRefusal);
    EXPECT_EQ(toast(), QStringLiteral("Test failed: ") + kRefusal);
    EXPECT_EQ(printer_card::stateLabel(labels()->model().state), "Certificate changed");
    EXPECT_EQ(
        cardText("printerCardPinned"), PrinterCertificatePins::grouped(fingerprint(original)));
    EXPECT_EQ(
        cardText("printerCardOffered"), PrinterCertificatePins::grouped(fingerprint(replaced)));
    ASSERT_NE(cardChild<PosNotice>("printerCardCertificateNotice"), nullptr);
    EXPECT_TRUE(replaced.requests().isEmpty());
    const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/settings");
    QDir().mkpath(dir);
    testing_support::settledPicture(app.get()).save(dir + "/printer_certificate_changed.png");

    // A wrong PIN is refused with its message; the old pin stays and nothing is sent.
    server.on("POST", kSignIn, FakeResponse::json(R"({"error": "Invalid PIN"})", 401));
    cardChild("printerCardTrust")->press();
    typeManagerPin(QStringLiteral("9999"));
    // The refused PIN leaves this dialog open, and the second PIN below is typed into the same
    // one.
    ManagerPinDialog *dialog = app->findChild<ManagerPinDialog *>();
    ASSERT_TRUE(waitUntil([&] { return dialog->state().error().has_value(); }, 5s));
    EXPECT_EQ(dialog->state().error(), QStringLiteral("Invalid PIN"));
    EXPECT_EQ(pins().pinned(kLabelAddress), fingerprint(original));
    // The offer has to survive the wrong PIN, so that the next one still has a certificate to
    // trust.
    EXPECT_EQ(pins().offered(kLabelAddress), fingerprint(replaced));

    // A manager's PIN in the same dialog trusts the certificate that was shown.
    server.on("POST", kSignIn, FakeResponse::json(kManager));
    typeManagerPin(QStringLiteral("4321"));
    ASSERT_TRUE(
        waitUntil([&] { return pins().pinned(kLabelAddress) == fingerprint(replaced); }, 5s));
    EXPECT_EQ(pins().offered(kLabelAddress), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return app->findChild<ManagerPinDialog *>() == nullptr; }));
    EXPECT_EQ(toast(), QStringLiteral("New certificate trusted for 192.168.1.60"));
    EXPECT_EQ(printer_card::stateLabel(labels()->model().state), "Configured");
    EXPECT_EQ(
        cardText("printerCardPinned"), PrinterCertificatePins::grouped(fingerprint(replaced)));
    EXPECT_EQ(cardText("printerCardOffered"), QStringLiteral("<none>"));

    testLabel();
    EXPECT_EQ(labels()->lastError(), std::nullopt);
    EXPECT_EQ(replaced.requests().size(), 1);
    EXPECT_EQ(toast(), QStringLiteral("Test label sent to 192.168.1.60"));
}

// Cancelling must leave the pin as it was, so a second test label fails in the same way and sends
// nothing.
TEST_F(ChangedPrinterCertificate, CancellingThePinKeepsRefusingTheNewCertificate)
{
    openPrinters();
    testLabel();
    cardChild("printerCardTrust")->press();
    ASSERT_TRUE(waitUntil([&] { return app->findChild<ManagerPinDialog *>() != nullptr; }, 5s));
    app->findChild<ManagerPinDialog *>()->keypad()->keyNamed(QStringLiteral("Cancel"))->press();
    // The dialog's answer reaches the card's flow through a call queued before the dialog's
    // deletion, so the flow has ended by now; a turn more lets anything it queued run.
    ASSERT_TRUE(waitUntil([&] { return app->findChild<ManagerPinDialog *>() == nullptr; }));
    spin();

    EXPECT_EQ(pins().pinned(kLabelAddress), fingerprint(original));
    testLabel();
    EXPECT_EQ(labels()->lastError(), kRefusal);
    EXPECT_TRUE(replaced.requests().isEmpty());
}

} // namespace printer_certificate_test
