// The Peripherals section's drawer button with a recorded port: what staff are told when the
// drawer does not open, and one opening at a time, without a widget.
#include "pages/settings/model/peripherals_controller.h"
#include "pages/settings/model/settings_ui_port.h"
#include "server/error_texts.h"
#include "utils/completion_signal.h"

#include "log_capture.h"
#include "recording_screen_ui.h"
#include "row_name.h"
#include "transport_fixture.h"

#include <QCoroSignal>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testing_support::awaitTask;
using SettingsRecording = testing_support::RecordingScreenUi<SettingsUi>;

const QString kReceiptPrinter = QStringLiteral("192.168.1.50");
const QString kUnreachable = QStringLiteral("Failed to connect to the printer: Error. Printer "
                                            "connection timeout");

// A pulse that counts its runs, waits for `gate` when given, then fails as `outcome` says.
QCoro::Task<void> scriptedPulse(std::function<void()> outcome, std::shared_ptr<int> runs,
    std::shared_ptr<CompletionSignal> gate)
{
    ++*runs;
    if (gate && !gate->finished()) {
        co_await qCoro(gate.get(), &CompletionSignal::done);
    }
    if (outcome) {
        outcome();
    }
}

class DrawerButton : public TransportTest
{
protected:
    std::unique_ptr<PeripheralsController> section(
        std::function<void()> outcome, std::shared_ptr<CompletionSignal> gate = {})
    {
        PeripheralsController::Services services;
        services.config = config;
        services.pulse
            = [outcome, runs = runs, gate] { return scriptedPulse(outcome, runs, gate); };
        return std::make_unique<PeripheralsController>(std::move(services), ui);
    }

    std::shared_ptr<int> runs = std::make_shared<int>(0);
    SettingsRecording ui;
};

struct DrawerCase
{
    const char *name;
    std::optional<QString> customerPrinter;
    std::function<void()> outcome; // none: the drawer opened
    std::optional<QString> notice; // the error notice staff read
    // A console line that holds this text (none: no line is looked for).
    std::optional<QString> logged;
};

void PrintTo(const DrawerCase &c, std::ostream *os)
{
    *os << c.name;
}

class DrawerOutcome : public DrawerButton, public ::testing::WithParamInterface<DrawerCase>
{
};

TEST_P(DrawerOutcome, TellsStaffWhatTheyCanActOnAndFreesTheButton)
{
    const DrawerCase &c = GetParam();
    if (c.customerPrinter) {
        awaitTask(config->setCustomerPrinter(*c.customerPrinter));
    }
    const std::unique_ptr<PeripheralsController> peripherals = section(c.outcome);
    QSignalSpy changes(peripherals.get(), &PeripheralsController::changed);
    testing_support::LogCapture log;

    awaitTask(peripherals->openCashDrawer());

    EXPECT_EQ(*runs, 1);
    EXPECT_FALSE(peripherals->openingDrawer());
    EXPECT_EQ(changes.count(), 2); // opening, then done
    if (c.notice) {
        ASSERT_EQ(ui.notices.size(), 1);
        EXPECT_EQ(ui.notices.first().tone, ScreenNotice::Tone::error);
        EXPECT_EQ(ui.notices.first().text, *c.notice);
        EXPECT_EQ(ui.notices.first().duration, std::chrono::milliseconds(5000));
    } else {
        EXPECT_TRUE(ui.calls.isEmpty()) << ui.calls.join(QLatin1Char('|')).toStdString();
    }
    if (c.logged) {
        EXPECT_EQ(log.linesWith(*c.logged).size(), 1) << log.lines().join('\n').toStdString();
    }
}

// The sentence staff read for a failure of the built-in printer that it did not explain.
QString builtInText(const char *what)
{
    return QStringLiteral("Failed to open cash drawer: ")
        + humanizeError(std::make_exception_ptr(std::runtime_error(what)));
}

INSTANTIATE_TEST_SUITE_P(Table, DrawerOutcome,
    ::testing::Values(DrawerCase { "opens", kReceiptPrinter, {}, std::nullopt, std::nullopt },
        // Whatever kept a network printer from firing, staff read the printer client's one result,
        // also logged.
        DrawerCase { "printer_unreachable", kReceiptPrinter,
            [] {
                throw CashDrawerError(
                    CashDrawerPulse::kUnreachable + CashDrawerPulse::kConnectionTimeout,
                    CashDrawerPulse::kConnectionTimeout);
            },
            kUnreachable, kUnreachable },
        DrawerCase { "no_customer_printer", std::nullopt,
            [] { throw CashDrawerError(CashDrawerPulse::kNoPrinter); }, kUnreachable,
            kUnreachable },
        DrawerCase { "built_in_printer_fails", CashDrawerPulse::kBuiltInAddress,
            [] { throw std::runtime_error("Drawer jammed"); }, builtInText("Drawer jammed"),
            std::nullopt },
        // Anything else at a network printer is a fault of ours: reported, not shown.
        DrawerCase { "other_failure", kReceiptPrinter,
            [] { throw std::runtime_error("Lane stopped"); }, std::nullopt, std::nullopt }),
    testing_support::rowName);

TEST_F(DrawerButton, ASecondTapWhileOpeningIsIgnored)
{
    awaitTask(config->setCustomerPrinter(kReceiptPrinter));
    const auto gate = std::make_shared<CompletionSignal>();
    const std::unique_ptr<PeripheralsController> peripherals = section({}, gate);

    QCoro::Task<void> first = peripherals->openCashDrawer();
    EXPECT_TRUE(peripherals->openingDrawer());
    QCoro::Task<void> again = peripherals->openCashDrawer();
    EXPECT_TRUE(again.isReady()) << "a tap while the drawer opens ends at once";
    gate->finish();
    awaitTask(std::move(first));

    EXPECT_EQ(*runs, 1);
    EXPECT_FALSE(peripherals->openingDrawer());
    EXPECT_TRUE(ui.calls.isEmpty());
}

TEST_F(DrawerButton, ASectionClosedWhileOpeningIsToldNothing)
{
    const auto gate = std::make_shared<CompletionSignal>();
    auto peripherals = section([] { throw CashDrawerError(CashDrawerPulse::kNoPrinter); }, gate);
    QCoro::Task<void> running = peripherals->openCashDrawer();

    peripherals.reset();
    gate->finish();
    awaitTask(std::move(running));

    EXPECT_TRUE(ui.calls.isEmpty()) << ui.calls.join(QLatin1Char('|')).toStdString();
}

// The terminal's own pulse, as the section builds it: the initialise and pulse bytes reach the
// customer receipt printer.
TEST_F(DrawerButton, TheTerminalsPulseReachesTheCustomerReceiptPrinter)
{
    testing_support::FakePrinter printer;
    routes.insert(kReceiptPrinter, Route { printer.port(), closed.port() });
    awaitTask(config->setCustomerPrinter(kReceiptPrinter));
    CashDrawerOptions drawer;
    drawer.connectTimeout = 2s;
    drawer.hold = 10ms;
    PeripheralsController::Services services;
    services.config = config;
    services.pulse = PeripheralsController::pulseThrough(
        config, [this] { return makeService(); }, drawer);
    PeripheralsController peripherals(std::move(services), ui);

    awaitTask(peripherals.openCashDrawer());

    EXPECT_TRUE(ui.calls.isEmpty()) << ui.calls.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(testing_support::waitUntil([&] { return printer.closedConnectionCount() == 1; }));
    EXPECT_EQ(
        printer.allBytes(), CashDrawerPulse::initialiseBytes() + CashDrawerPulse::pulseBytes());
}

} // namespace
