// The start-up check of the printers chosen on this terminal.
#include "transport_fixture.h"

#include "server/dto/terminal_details.h"

#include "log_capture.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace printer_warnings_test {

using testing_support::awaitTask;

// One row: which documents the terminal prints, which addresses are saved, and which warnings must
// follow.
struct WarningCase
{
    const char *name;
    // Switches document kinds on or off in the details before the terminal is registered with
    // them.
    std::function<void(TerminalDetails &)> terminal;
    std::function<QCoro::Task<void>(AppConfig &)> addresses; // none: nothing chosen
    QStringList warned; // the receipt types warned about, in order
};

void PrintTo(const WarningCase &c, std::ostream *os)
{
    *os << c.name;
}

// TransportTest is already a GoogleTest fixture, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base class.
class PrinterWarnings : public TransportTest, public ::testing::WithParamInterface<WarningCase>
{
};

// The terminal is registered first, then the addresses are saved, and only then does the check
// run, because it works from what the configuration holds at that moment.
TEST_P(PrinterWarnings, WarnsForEveryEnabledDocumentWithoutAPrinter)
{
    const WarningCase &c = GetParam();
    auto terminal = std::make_shared<TerminalDetails>();
    terminal->id = QStringLiteral("31");
    terminal->apiKey = QStringLiteral("key");
    c.terminal(*terminal);
    awaitTask(config->registerTerminal(terminal));
    // Calling an empty std::function throws, so rows without addresses must skip this step.
    if (c.addresses) {
        awaitTask(c.addresses(*config));
    }
    // Capture begins after the setup, so the lines examined below come from the check itself.
    testing_support::LogCapture log;

    makeService()->warnOnMisconfiguredPrinters();

    QStringList warned;
    for (const QString &line : log.linesWith(QStringLiteral("Printer misconfigured: "))) {
        for (const char *type : { "dispatch", "customer", "label", "kitchen" }) {
            // The type is matched with a colon before it and a space after it, as in ": label ",
            // so the same word elsewhere in the line is not taken for the type.
            if (line.contains(QStringLiteral(": %1 ").arg(QLatin1String(type)))) {
                warned.append(QLatin1String(type));
            }
        }
        EXPECT_TRUE(line.contains(QStringLiteral("[WARNING] "))) << line.toStdString();
        EXPECT_TRUE(
            line.endsWith(QStringLiteral("printer is selected in Settings \u2192 Printers")))
            << line.toStdString();
    }
    // The types were collected in the order of the log lines, so a warning that is missing,
    // repeated or out of order fails the row.
    EXPECT_EQ(warned, c.warned);
}

// Dispatch and customer printers have one address each, while label and kitchen printers are kept
// in maps. The rows show the difference: an empty dispatch address that was saved still counts as
// a choice, but a map entry with an empty address does not. The coroutine lambdas capture nothing,
// so they do not depend on a lambda object staying alive while they run.
INSTANTIATE_TEST_SUITE_P(Table, PrinterWarnings,
    ::testing::Values(WarningCase { "every kind on and nothing chosen",
                          [](TerminalDetails &t) {
                              t.dispatchPrinter = t.customerReceipt = t.labelPrinter = t.kitchen
                                  = true;
                          },
                          {}, { "dispatch", "customer", "label", "kitchen" } },
        WarningCase { "kinds switched off warn nothing",
            [](TerminalDetails &t) { t.dispatchPrinter = t.customerReceipt = false; }, {}, {} },
        WarningCase { "an empty dispatch address counts as chosen",
            [](TerminalDetails &t) { t.dispatchPrinter = t.customerReceipt = true; },
            [](AppConfig &c) -> QCoro::Task<void> {
                // Saving an empty address is not the same as never saving one: the first row saves
                // nothing and gets the dispatch warning, this one gets none.
                co_await c.setDispatchPrinter(QString());
                co_await c.setCustomerPrinter(QStringLiteral("10.0.0.2"));
            },
            {} },
        WarningCase { "a label map whose only address is empty warns",
            [](TerminalDetails &t) { t.labelPrinter = true; },
            [](AppConfig &c) { return c.setLabelPrinterIp(QStringLiteral("lp-1"), QString()); },
            { "label" } },
        WarningCase { "one label address in the map is enough",
            [](TerminalDetails &t) { t.labelPrinter = true; },
            [](AppConfig &c) -> QCoro::Task<void> {
                // lp-1 alone would warn, as the row with only that entry shows. The address of
                // lp-2 is what silences the warning.
                co_await c.setLabelPrinterIp(QStringLiteral("lp-1"), QString());
                co_await c.setLabelPrinterIp(QStringLiteral("lp-2"), QStringLiteral("10.0.0.9"));
            },
            {} },
        WarningCase { "a kitchen map without an address warns",
            [](TerminalDetails &t) { t.kitchen = true; },
            [](AppConfig &c) { return c.setKitchenPrinterIp(QStringLiteral("k1"), QString()); },
            { "kitchen" } },
        WarningCase { "one kitchen address is enough", [](TerminalDetails &t) { t.kitchen = true; },
            [](AppConfig &c) {
                return c.setKitchenPrinterIp(QStringLiteral("k1"), QStringLiteral("10.0.0.3"));
            },
            {} }),
    testing_support::rowName);

// No terminal is registered here, so there are no enabled documents to check. The search text is
// shorter than in the table test and would also match a warning worded differently after those two
// words.
TEST_F(TransportTest, AnUnregisteredTerminalIsNotChecked)
{
    testing_support::LogCapture log;
    makeService()->warnOnMisconfiguredPrinters();
    EXPECT_TRUE(log.linesWith(QStringLiteral("Printer misconfigured")).isEmpty());
}

} // namespace printer_warnings_test
