// Typing a printer's address by hand: the text is checked, the printer probed on 9100 and 631,
// and the address saved only when it answers.
#include "settings_fixture.h"

#include "row_name.h"

#include <gtest/gtest.h>

namespace manual_ip_dialog_test {

using namespace settings_test;

// The tests start from a customer receipt card without an address, since that is when its button
// opens the dialog. They type through the dialog's own widgets and read the outcome from the
// dialog, from config and from resolved, the count of port lookups.
class ManualIpDialogTest : public SettingsScreenTest
{
protected:
    void SetUp() override
    {
        // The base goes first, as it prepares the window that openPrinters() puts the page into.
        SettingsScreenTest::SetUp();
        registerTerminal();
        openPrinters();
    }

    // Opens the dialog from the customer receipt card's "Enter IP" button.
    ManualIpDialog *openDialog()
    {
        action(card("Customer receipt"))->press();
        waitUntil([this] { return dialog() != nullptr; });
        return dialog();
    }
    // Looked up afresh at each call, so it turns null once the dialog is destroyed; the tests take
    // that null as the sign that it has closed.
    ManualIpDialog *dialog() const { return window.findChild<ManualIpDialog *>(); }

    void typeAndSave(const QString &typed)
    {
        // A dialog must be open here, as nothing checks for null. The call returns right after the
        // press, while a probe may still be running, so callers wait for the outcome themselves.
        dialog()->field()->setText(typed);
        auto *save = dialog()->findChild<PosButton *>("manualIpSave");
        save->press();
    }
};

struct InvalidCase
{
    const char *name;
    QString typed;
};

void PrintTo(const InvalidCase &c, std::ostream *os)
{
    *os << c.name;
}

class InvalidAddresses : public ManualIpDialogTest,
                         public ::testing::WithParamInterface<InvalidCase>
{
};

TEST_P(InvalidAddresses, AreRefusedWithoutProbingOrSaving)
{
    ASSERT_NE(openDialog(), nullptr);
    typeAndSave(GetParam().typed);
    // Lets queued events run, so a dialog that closed late or a probe that started late would show
    // in the checks below.
    spin();
    ASSERT_NE(dialog(), nullptr) << "the dialog stays open";
    EXPECT_EQ(dialog()->error(), QStringLiteral("Enter a valid IPv4 address"));
    EXPECT_EQ(text(dialog(), "manualIpError"), QStringLiteral("Enter a valid IPv4 address"));
    EXPECT_FALSE(dialog()->busy());
    EXPECT_EQ(resolved, 0);
    EXPECT_FALSE(config->customerPrinterIp());
}

// Two blanks count as nothing typed because the text is trimmed before it is checked. An address
// with a port is refused even when that port is 9100.
INSTANTIATE_TEST_SUITE_P(Table, InvalidAddresses,
    ::testing::Values(InvalidCase { "a part above 255", "10.0.0.256" },
        InvalidCase { "three parts", "1.2.3" }, InvalidCase { "letters", "a.b.c.d" },
        InvalidCase { "nothing typed", "  " }, InvalidCase { "a port added", "10.0.0.1:9100" },
        InvalidCase { "five parts", "10.0.0.1.2" }),
    testing_support::rowName);

TEST(ManualIpPattern, AcceptsLeadingZerosAndEveryPartUpTo255)
{
    const QRegularExpression &pattern = ManualIpDialog::ipv4Pattern();
    for (const char *good : { "0.0.0.0", "255.255.255.255", "192.168.001.020", "10.0.0.9" }) {
        EXPECT_TRUE(pattern.match(QLatin1String(good)).hasMatch()) << good;
    }
    for (const char *bad : { "256.1.1.1", "1.2.3.-4", "01.2.3.4x", "1..2.3" }) {
        EXPECT_FALSE(pattern.match(QLatin1String(bad)).hasMatch()) << bad;
    }
}

TEST_F(ManualIpDialogTest, ATrimmedAddressThatAnswersIsProbedAndSaved)
{
    FakePrinter printer;
    // The first port of a Route stands for 9100 and the second for 631, so this printer answers at
    // the first try.
    routes.insert(QStringLiteral("192.168.1.20"), Route { printer.port(), closed.port() });
    ASSERT_NE(openDialog(), nullptr);
    EXPECT_EQ(dialog()->field()->placeholderText(), QStringLiteral("192.168.0.4"));

    typeAndSave(QStringLiteral(" 192.168.1.20 "));

    ASSERT_TRUE(waitUntil([this] { return dialog() == nullptr; }));
    EXPECT_EQ(config->customerPrinterIp(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(toast(), QStringLiteral("Saved 192.168.1.20 as Customer receipt"));
    EXPECT_EQ(printer.connectionCount(), 1) << "probed on port 9100";
    // The card may take up the saved address a little after the dialog has gone, hence a second
    // wait.
    ASSERT_TRUE(
        waitUntil([this] { return card("Customer receipt")->model().selected.has_value(); }));
    EXPECT_EQ(printer_card::stateLabel(card("Customer receipt")->model().state),
        QStringLiteral("Configured"));
}

TEST_F(ManualIpDialogTest, AnIppOnlyPrinterIsReachedOnPort631)
{
    FakePrinter ipp;
    routes.insert(QStringLiteral("192.168.1.30"), Route { closed.port(), ipp.port() });
    ASSERT_NE(openDialog(), nullptr);
    typeAndSave(QStringLiteral("192.168.1.30"));
    ASSERT_TRUE(waitUntil([this] { return dialog() == nullptr; }));
    EXPECT_EQ(config->customerPrinterIp(), QStringLiteral("192.168.1.30"));
}

TEST_F(ManualIpDialogTest, AnAddressThatDoesNotAnswerStaysOpenWithTheReason)
{
    ASSERT_NE(openDialog(), nullptr);
    // No route is set for this address, so neither port answers.
    typeAndSave(QStringLiteral("192.168.1.21"));
    // Checked straight after the press, before the event loop turns, to catch the dialog while the
    // probe is still under way.
    EXPECT_TRUE(dialog()->busy());
    EXPECT_FALSE(dialog()->field()->isEnabled());
    ASSERT_TRUE(waitUntil([this] { return !dialog()->busy(); }));
    EXPECT_EQ(dialog()->error(),
        QStringLiteral("Could not reach 192.168.1.21 on port 9100 or 631. Check the printer is on "
                       "and on the same network."));
    EXPECT_TRUE(dialog()->field()->isEnabled());
    EXPECT_FALSE(config->customerPrinterIp());
    EXPECT_EQ(resolved, 2) << "9100, then 631";
}

TEST_F(ManualIpDialogTest, CancelClosesWithoutSaving)
{
    ASSERT_NE(openDialog(), nullptr);
    // A valid address, so it is the cancel that keeps it out of config and not the check of the
    // text.
    dialog()->field()->setText(QStringLiteral("192.168.1.20"));
    dialog()->findChild<PosButton *>("manualIpCancel")->press();
    ASSERT_TRUE(waitUntil([this] { return dialog() == nullptr; }));
    EXPECT_FALSE(config->customerPrinterIp());
    EXPECT_EQ(resolved, 0);
}

TEST_F(ManualIpDialogTest, PictureOfTheDialogWithItsError)
{
    ASSERT_NE(openDialog(), nullptr);
    typeAndSave(QStringLiteral("1.2.3"));
    spin();
    EXPECT_EQ(text(dialog(), "manualIpError"), QStringLiteral("Enter a valid IPv4 address"));
    picture(QStringLiteral("manual_ip_dialog"), &window);
}

} // namespace manual_ip_dialog_test
