// The payment-complete screen: its figures, "New order", and "Print again" from its services.
#include "pages/payment/model/payment_success_state.h"
#include "pages/payment/payment_success_dialog.h"

#include "shared/components/design/pos_pressable.h"
#include "shared/components/view_utils.h"

#include "await.h"
#include "hand_timers.h"
#include "row_name.h"
#include "send_pay_fixture.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using testing_support::waitUntil;

TEST(PaymentSuccessScreen, ShowsTheFiguresAndNewOrderClosesThenStartsANewOrder)
{
    QWidget window;
    window.resize(1280, 800);
    window.show();
    PaymentSuccessData data;
    // Amounts are whole pence: 950 is shown as £9.50 and 2000 as £20.00. No change figure is set,
    // so the screen has to work it out itself: 2000 - 950 = 1050, shown as £10.50.
    data.totalPence = 950;
    data.tenderedPence = 2000;
    data.order.orderId = 12;
    int newOrders = 0;
    bool ended = false;
    PaymentScreenServices screens;
    screens.currencySymbol = [] { return QStringLiteral("£"); };
    // The task from show() lasts as long as the screen is up, so it is connected rather than
    // awaited. The test can then go on to press a button, and `ended` records when the task is
    // over.
    QCoro::connect(payment_success::show(&window, screens, data, [&] { ++newOrders; }), &window,
        [&] { ended = true; });

    const auto text = [&window](const char *name) {
        auto *label = window.findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    };
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QLabel *>("paymentSuccessTotal"); }));
    EXPECT_EQ(text("paymentSuccessTotal"), "£9.50");
    EXPECT_EQ(text("paymentSuccessTendered"), "£20.00");
    EXPECT_EQ(text("paymentSuccessChange"), "£10.50");
    // Showing the screen must not start the new order by itself, only closing it may.
    EXPECT_EQ(newOrders, 0);

    window.findChild<PosPressable *>(QStringLiteral("paymentSuccessNewOrder"))->press();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    // Read after the task has ended, so a count of 1 means the button and the close that follows
    // it did not each start an order.
    EXPECT_EQ(newOrders, 1);
    // The dialog widget may outlive the end of the task for a moment, so its removal is polled
    // rather than checked at once.
    EXPECT_TRUE(waitUntil([&] {
        return window.findChild<QWidget *>(QStringLiteral("paymentSuccessDialog")) == nullptr;
    }));
}

// Closed over it (a lock, a navigation) rather than by its own buttons, the screen still starts
// a new order: the paid order must not stay on the till where Pay would take it again.
TEST(PaymentSuccessScreen, ClosedOverItStillStartsANewOrder)
{
    QWidget window;
    window.resize(1280, 800);
    window.show();
    PaymentSuccessData data;
    data.totalPence = 950;
    data.tenderedPence = 950;
    int newOrders = 0;
    bool ended = false;
    PaymentScreenServices screens;
    QCoro::connect(payment_success::show(&window, screens, data, [&] { ++newOrders; }), &window,
        [&] { ended = true; });
    // The pop below needs the dialog to be up already, or it would have nothing to close.
    ASSERT_TRUE(waitUntil([&] {
        return window.findChild<QWidget *>(QStringLiteral("paymentSuccessDialog")) != nullptr;
    }));

    // This closes the dialog from outside, without touching its buttons, so the callback has to
    // come from the closing itself.
    SafeNavigatorPop::safePop(&window);
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(newOrders, 1);
}

} // namespace

// "Print again", the note and the settings hold come from the services the screen is built with:
// with the order and printer services it reads the receipt, prints it and closes once; without
// them "Print again" is disabled and there is no note.
namespace payment_success_test {

using namespace std::chrono_literals;
using testing_support::FakeResponse;

struct BuiltWithCase
{
    const char *name;
    // Decides whether the success services are filled in, and with that which half of the test
    // body applies.
    bool printing;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BuiltWithCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const BuiltWithCase &c, std::ostream *os)
{
    *os << c.name;
}

// Adds test-owned countdown timers to the fake back office and printer of SendPayFixture. Screens
// opened through show() get them from useTimers, while a state built by hand is passed `countdown`
// directly.
class PaymentSuccessBuiltWith : public send_pay_test::SendPayFixture,
                                public testing::WithParamInterface<BuiltWithCase>
{
protected:
    // Member initialisers run before this body, so `countdown` already exists here. The destructor
    // takes the timers out again so that they do not reach later tests.
    PaymentSuccessBuiltWith() { payment_success::useTimers(countdown); }
    ~PaymentSuccessBuiltWith() override { payment_success::useTimers(nullptr); }

    std::shared_ptr<testing_support::HandTimers> countdown
        = std::make_shared<testing_support::HandTimers>();
};

TEST_P(PaymentSuccessBuiltWith, PrintsAgainAndNotesThroughItsOwnServices)
{
    server.on("GET", "/api/v3/receipts/c1",
        FakeResponse::json(send_pay_test::orderAnswer("c1", "toprepare")));
    QWidget window;
    window.resize(1280, 800);
    window.show();
    PaymentScreenServices screens;
    screens.currencySymbol = [] { return QStringLiteral("£"); };
    // Without printing these members stay empty, and that alone is what must disable "Print again"
    // and leave the note out.
    if (GetParam().printing) {
        screens.success.orders = [this] { return orders; };
        screens.success.printers = [this] { return printerService(); };
        // The same gate the test reads through `config`, so the hold taken by the screen and its
        // release can both be seen from here.
        screens.success.gate = &config->settingsSafety();
        screens.success.terminalFlags = [] {
            TerminalNotes notes;
            notes.kitchen = true;
            // Answers true for whichever order is asked about. Together with `kitchen` this leads
            // to the note "Kitchen has the ticket".
            notes.kitchenPrinted = [](const QString &) { return true; };
            return notes;
        };
    }
    PaymentSuccessData data;
    data.totalPence = 950;
    data.tenderedPence = 950;
    // The string id selects the receipt, /api/v3/receipts/c1, while 12 is the order's number.
    data.order.id = QStringLiteral("c1");
    data.order.orderId = 12;
    int closes = 0;
    QCoro::connect(
        payment_success::show(&window, screens, data, [&] { ++closes; }), &window, [] {});
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QLabel *>("paymentSuccessTotal"); }));

    // Looked up only after the total label has appeared, so a null note means the screen was built
    // without one, not that it is still being built.
    auto *note = window.findChild<QLabel *>(QStringLiteral("paymentCompleteSubtitle"));
    auto *again = window.findChild<PosPressable *>(QStringLiteral("paymentSuccessPrintAgain"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->isEnabled(), GetParam().printing);
    if (!GetParam().printing) {
        EXPECT_EQ(note, nullptr);
        return;
    }
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Kitchen has the ticket"));
    EXPECT_FALSE(config->settingsSafety().isSafe()) << "remote settings wait while it is up";
    again->press();
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }, 10s));
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/receipts/c1").size(), 1);
    // The bytes are read once the printer's connection has closed, so that the check sees the
    // whole receipt and not its first part.
    EXPECT_TRUE(waitUntil([&] { return printer.closedConnectionCount() >= 1; }, 5s));
    EXPECT_TRUE(printer.allBytes().contains("Ref c1")) << "the receipt read for the order";
    EXPECT_TRUE(waitUntil([&] {
        return window.findChild<QWidget *>(QStringLiteral("paymentSuccessDialog")) == nullptr;
    }));
    // Checked again after the dialog has gone, to catch a second close arriving after the wait
    // above was satisfied.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(config->settingsSafety().isSafe());
}

// "Print again" belongs to the screen's state, not its widget: two taps read and print the
// receipt once, the countdown stops while it prints, and the screen closes once after it.
TEST_F(PaymentSuccessBuiltWith, PrintAgainReprintsThroughTheStateOnce)
{
    // The answer is delayed by 100ms so that the first reprint is still waiting for its receipt
    // when the second is asked for.
    server.on("GET", "/api/v3/receipts/c1",
        FakeResponse::json(send_pay_test::orderAnswer("c1", "toprepare")).after(100ms));
    PaymentSuccessServices services;
    services.orders = [this] { return orders; };
    services.printers = [this] { return printerService(); };
    services.gate = &config->settingsSafety();
    PaymentSuccessData data;
    data.totalPence = 950;
    data.tenderedPence = 950;
    data.order.id = QStringLiteral("c1");
    data.order.orderId = 12;
    PaymentSuccessState state(data, QStringLiteral("£"), countdown, services);
    int closes = 0;
    QObject::connect(&state, &PaymentSuccessState::closeRequested, [&] { ++closes; });
    state.start();
    ASSERT_TRUE(state.canPrintAgain());

    bool first = false;
    bool second = false;
    // Both calls start before the event loop turns again, so the second meets the first in
    // progress. Separate flags show that each task finishes, including the one that prints
    // nothing.
    QCoro::connect(state.printAgain(), &state, [&] { first = true; });
    QCoro::connect(state.printAgain(), &state, [&] { second = true; });
    EXPECT_FALSE(state.counting()) << "the countdown stops while the receipt prints";
    ASSERT_TRUE(waitUntil([&] { return first && second; }, 10s));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/receipts/c1").size(), 1);
    ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() >= 1; }, 5s));
    // One receipt request alone would not rule out printing the same answer twice, so the
    // printer's connections are counted as well.
    EXPECT_EQ(printer.connectionCount(), 1);
    EXPECT_TRUE(printer.allBytes().contains("Ref c1")) << "the receipt read for the order";
}

INSTANTIATE_TEST_SUITE_P(Services, PaymentSuccessBuiltWith,
    testing::Values(
        BuiltWithCase { "WithPrinting", true }, BuiltWithCase { "WithoutPrinting", false }),
    testing_support::rowName);

} // namespace payment_success_test
