// The terminal's one drawer pulse: ESC @ and ESC p 0 3 0 on the customer printer's port 9100,
// held open before closing; the built-in printer's own drawer for "sunmi:internal".
#include "config/app_config.h"
#include "config/preferences_store.h"
#include "peripheral/cash_drawer/cash_drawer.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "peripheral/printing/printer_transports.h"
#include "peripheral/printing/sunmi_printer_channel.h"
#include "utils/completion_signal.h"

#include "platform/built_in_printer.h"

#include "await.h"
#include "config_asset.h"
#include "exception_match.h"
#include "fake_printer.h"
#include "hand_timers.h"
#include "temp_dir.h"

#include <QCoroSignal>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

// The pulse must be asked for this address, yet no test dials it: the resolver in `printers()`
// swaps it for a port on loopback. It only has to differ from the built-in printer's address.
const QString kPrinterAddress = QStringLiteral("192.168.1.50");

// Runs the task to its end and hands back what it threw; nullptr means it ended normally, so a
// test has to check for a failure before reading one.
std::exception_ptr failureOf(QCoro::Task<void> task)
{
    try {
        awaitTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Catches the failure inside the coroutine, so it ends normally either way and a callback
// connected to it runs for success and failure alike. Both arguments are only referred to and must
// outlive the pulse.
QCoro::Task<void> pulseRecorded(CashDrawerPulse &pulse, std::exception_ptr *failure)
{
    try {
        co_await pulse.pulse();
    } catch (...) {
        *failure = std::current_exception();
    }
}

class CashDrawerTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        prefs = std::make_shared<MemoryPreferencesStore>();
        config = testing_support::configFromAsset(tempPath(QStringLiteral("production.json")),
            R"({"apiUrl":"https://api.example.test/","useWebSockets":false})", prefs);
    }

    // Built-in printer work may outlast the pulse that started it, so the fixture's members stay
    // alive until the client reports nothing running.
    void TearDown() override
    {
        waitUntil([this] { return builtInClient->running() == 0; });
    }

    // The printer's address leads to `port` on loopback; the built-in printer is `builtIn`.
    std::shared_ptr<PrinterService> printers(quint16 port)
    {
        PrinterTransportSetup setup;
        // Records what was asked before redirecting it. The fake listens on another port, so the
        // 9100 that production code asks for can be seen only here.
        setup.resolve = [this, port](const QString &address, quint16 asked) {
            resolvedPort = asked;
            resolvedAddress = address;
            return PrinterEndpoint { QStringLiteral("127.0.0.1"), port };
        };
        setup.pins = std::make_shared<PrinterCertificatePins>(prefs);
        // A plain pointer into the fixture: the channel has to outlive each service made here.
        setup.builtIn = &builtIn;
        return std::make_shared<PrinterService>(config, std::move(setup));
    }

    // The hold passes only when a test fires it on `timers`, while `connectTimeout` defaults to
    // two seconds. The start limit keeps its own default.
    CashDrawerPulse drawer(quint16 port, std::chrono::milliseconds connectTimeout = 2s)
    {
        CashDrawerOptions options;
        options.connectTimeout = connectTimeout;
        options.timers = timers;
        return CashDrawerPulse(config, printers(port), options);
    }

    void setCustomerPrinter(const QString &address)
    {
        awaitTask(config->setCustomerPrinter(address));
    }

    std::shared_ptr<MemoryPreferencesStore> prefs;
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    // Declared ahead of `builtIn`, whose initialiser uses it; members are initialised in
    // declaration order.
    std::shared_ptr<platform::RecordingBuiltInPrinterClient> builtInClient
        = std::make_shared<platform::RecordingBuiltInPrinterClient>();
    SunmiPrinterChannel builtIn { builtInClient, SunmiPrinterOptions { 300ms, 300ms, 300ms } };
    // Stays 0 until the resolver is called, which is how tests prove that no network connection
    // was attempted.
    quint16 resolvedPort = 0;
    QString resolvedAddress;
};

TEST_F(CashDrawerTest, PulsesOnPort9100AndClosesOnlyAfterTheHold)
{
    FakePrinter printer;
    setCustomerPrinter(kPrinterAddress);
    CashDrawerPulse pulse = drawer(printer.port());
    bool done = false;
    QObject owner;
    // Started without waiting: the pulse cannot finish before the hold is fired further down, so
    // awaiting it here would block.
    QCoro::connect(pulse.pulse(), &owner, [&done] { done = true; });

    // Two bytes of ESC @ and five of ESC p make seven.
    ASSERT_TRUE(waitUntil([&] { return printer.allBytes().size() == 7; }, 5s));
    // The three arguments go out as the characters 0, 3 and 0 (bytes 30 33 30), not as the numbers
    // 0, 3 and 0.
    EXPECT_EQ(printer.allBytes(),
        QByteArray::fromHex("1b40"
                            "1b7030"
                            "3330"));
    EXPECT_EQ(resolvedAddress, kPrinterAddress);
    EXPECT_EQ(resolvedPort, 9100);
    EXPECT_TRUE(timers->isArmed(3000ms));
    EXPECT_EQ(printer.closedConnectionCount(), 0) << "held open while the drawer fires";
    EXPECT_FALSE(done);

    // Firing the hold is the only thing that changes between the two sets of checks, so the close
    // and the completion are both due to it.
    ASSERT_TRUE(timers->fire(3000ms));
    ASSERT_TRUE(waitUntil([&] { return done && printer.closedConnectionCount() == 1; }, 5s));
    EXPECT_EQ(printer.connectionCount(), 1);
}

TEST_F(CashDrawerTest, WithoutACustomerPrinterNothingIsTried)
{
    // Port 1 is a filler: the pulse has to fail before any address is resolved.
    CashDrawerPulse pulse = drawer(1);
    const std::exception_ptr failure = failureOf(pulse.pulse());
    const auto error = testing_support::as<CashDrawerError>(failure);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), CashDrawerPulse::kNoPrinter);
    EXPECT_EQ(resolvedPort, 0);
}

TEST_F(CashDrawerTest, APrinterThatCannotBeReachedIsAConnectionTimeout)
{
    FakePrinter refusing;
    refusing.setMode(FakePrinter::Mode::Refuse);
    setCustomerPrinter(kPrinterAddress);
    CashDrawerPulse pulse = drawer(refusing.port());
    const auto error = testing_support::as<CashDrawerError>(failureOf(pulse.pulse()));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(),
        QStringLiteral("Could not reach the printer: Error. Printer connection timeout"));
    // `result()` is the bare outcome; `message()` is the same text behind "Could not reach the
    // printer: ".
    EXPECT_EQ(error->result(), QStringLiteral("Error. Printer connection timeout"));
    // No hold is left armed for a connection that was never made.
    EXPECT_TRUE(timers->armed().empty());
}

// The printer's lane stays busy (a receipt waiting on the printer) past the pulse's start limit:
// once the lane frees, no pulse goes out (the drawer never opens long after the payment) and the
// pulse fails, so the payment can say the drawer did not open.
TEST_F(CashDrawerTest, ALaneBusyPastTheStartLimitSendsNoPulse)
{
    FakePrinter printer;
    setCustomerPrinter(kPrinterAddress);
    // The lane holder and the pulse must share this one service, or they would not queue behind
    // each other.
    const std::shared_ptr<PrinterService> service = printers(printer.port());
    const auto held = std::make_shared<CompletionSignal>();
    const std::function<QCoro::Task<void>()> holdLane = [held]() -> QCoro::Task<void> {
        // Waiting on a signal that has already been emitted would never end, so a finished signal
        // is passed straight through.
        if (!held->finished()) {
            co_await qCoro(held.get(), &CompletionSignal::done);
        }
    };
    QObject owner;
    bool laneFree = false;
    // Takes the lane before the pulse is started, so the pulse has to wait its turn.
    QCoro::connect(service->inLane(kPrinterAddress, holdLane), &owner, [&] { laneFree = true; });
    CashDrawerOptions options;
    options.startWithin = 100ms;
    options.timers = timers;
    CashDrawerPulse pulse(config, service, options);
    std::exception_ptr failure;
    bool done = false;
    QCoro::connect(pulseRecorded(pulse, &failure), &owner, [&done] { done = true; });
    // Real time: 300 ms is well past the 100 ms start limit before the lane is released.
    QTest::qWait(300);
    held->finish();

    ASSERT_TRUE(waitUntil([&] { return laneFree && done; }, 5s));
    const auto error = testing_support::as<CashDrawerError>(failure);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->result(), CashDrawerPulse::kConnectionTimeout);
    // Gives a late connection time to show up, since a count of zero taken at once would prove
    // little.
    QTest::qWait(100);
    EXPECT_EQ(printer.connectionCount(), 0) << "no pulse once its time is up";
}

// A printer that drops the connection (closed or reset) may never have fired the drawer: the
// pulse reports a failure rather than an open drawer.
class CashDrawerPeerGone : public CashDrawerTest,
                           public testing::WithParamInterface<FakePrinter::Mode>
{
};

TEST_P(CashDrawerPeerGone, IsAFailureNotAnOpenDrawer)
{
    FakePrinter printer;
    printer.setMode(GetParam());
    setCustomerPrinter(kPrinterAddress);
    CashDrawerPulse pulse = drawer(printer.port());
    std::exception_ptr failure;
    bool done = false;
    QObject owner;
    // The lambda captures nothing and takes its references as parameters: a coroutine's captures
    // live in the closure, and this temporary one is gone before the pulse ends.
    QCoro::connect(
        [](CashDrawerPulse &p, std::exception_ptr &out) -> QCoro::Task<void> {
            try {
                co_await p.pulse();
            } catch (...) {
                out = std::current_exception();
            }
        }(pulse, failure),
        &owner, [&done] { done = true; });
    // The hold's timer is never fired here: the printer going away ends the pulse by itself.
    ASSERT_TRUE(waitUntil([&] { return done; }, 5s)) << "still holding a connection that is gone";
    const auto error = testing_support::as<CashDrawerError>(failure);
    ASSERT_TRUE(error.has_value()) << "reported as opened";
}

INSTANTIATE_TEST_SUITE_P(Modes, CashDrawerPeerGone,
    testing::Values(FakePrinter::Mode::CloseOnConnect, FakePrinter::Mode::ResetOnData),
    [](const testing::TestParamInfo<FakePrinter::Mode> &info) {
        // Every mode but `CloseOnConnect` is named "Reset", so a third mode in the list needs its
        // own name: test names must be unique.
        return info.param == FakePrinter::Mode::CloseOnConnect ? std::string("Closed")
                                                               : std::string("Reset");
    });

TEST_F(CashDrawerTest, TheBuiltInPrinterOpensItsOwnDrawer)
{
    setCustomerPrinter(CashDrawerPulse::kBuiltInAddress);
    CashDrawerPulse pulse = drawer(1);
    awaitTask(pulse.pulse());
    EXPECT_EQ(builtInClient->drawerKicks(), 1);
    EXPECT_EQ(resolvedPort, 0) << "no network connection for the built-in printer";

    // The same pulse object is used again, now with a failing drawer step, which must surface as
    // an exception.
    builtInClient->setDrawerStep({ QStringLiteral("drawer jammed"), 0ms });
    EXPECT_TRUE(failureOf(pulse.pulse()) != nullptr);
}

TEST_F(CashDrawerTest, OnAMachineWithoutABuiltInPrinterTheLayerSaysSo)
{
    // Declared before the service, which holds only a pointer to it. No resolver is set, as the
    // built-in address needs none.
    SunmiPrinterChannel absent(std::make_shared<platform::UnavailableBuiltInPrinterClient>(),
        SunmiPrinterOptions { 300ms, 300ms, 300ms });
    setCustomerPrinter(CashDrawerPulse::kBuiltInAddress);
    PrinterTransportSetup setup;
    setup.pins = std::make_shared<PrinterCertificatePins>(prefs);
    setup.builtIn = &absent;
    CashDrawerPulse pulse(config, std::make_shared<PrinterService>(config, std::move(setup)));
    EXPECT_TRUE(failureOf(pulse.pulse()) != nullptr);
}

} // namespace
