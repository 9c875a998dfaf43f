// Pay on the running order-taking screen opens the payment screen; cash with change is taken,
// the payment-complete screen follows and closes once, clearing the till. (The fixture's store
// counts in euros.)
#include "payment_root_fixture.h"

#include "shared/components/design/pos_button.h"
#include "shared/services/broadcast_service.h"
#include "utils/completion_signal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

namespace root_test {
namespace payment_screen_test {

TEST_F(PaymentInRoot, CashWithChangeIsTakenAndTheCompleteScreenClosesOnce)
{
    signedInWithCart();
    openPayment();
    EXPECT_EQ(text("paymentOverline"), QStringLiteral("TO PAY \u00b7 ORDER #812"));
    EXPECT_EQ(text("paymentDue"), QStringLiteral("€12.50"));

    for (const char *digit : { "2", "0", "0", "0" }) {
        key(QString::fromLatin1(digit));
    }
    ASSERT_TRUE(
        waitUntil([&] { return text("paymentChange") == QStringLiteral("Change due €7.50"); }));
    screenshot(QStringLiteral("payment_cash_change"));

    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil(
        [&] { return text("paymentCompleteTitle") == QStringLiteral("Paid \u00b7 order #812"); },
        5s));
    EXPECT_EQ(server.requestsTo("POST", kConfirm).size(), 1);
    ASSERT_EQ(server.requestsTo("POST", kPayments).size(), 1);
    EXPECT_EQ(text("paymentSuccessTotal"), QStringLiteral("€12.50"));
    EXPECT_EQ(text("paymentSuccessTendered"), QStringLiteral("€20.00"));
    EXPECT_EQ(text("paymentSuccessTenderedLabel"), QStringLiteral("Paid \u00b7 cash"));
    EXPECT_EQ(text("paymentSuccessChange"), QStringLiteral("€7.50"));
    EXPECT_EQ(visible("paymentConfirm"), nullptr) << "the payment screen has closed";
    screenshot(QStringLiteral("payment_complete_change"));

    for (int second = 0; second < 4; ++second) {
        ASSERT_TRUE(timers->fire(1000ms));
    }
    EXPECT_TRUE(state().cart().has_value()) << "one second is left";
    ASSERT_TRUE(timers->fire(1000ms));
    ASSERT_TRUE(waitUntil([&] { return !state().cart().has_value(); }, 5s));
    ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") == nullptr; }));
    EXPECT_FALSE(timers->isArmed(1000ms)) << "the countdown ends with the close";
}

// "New order" on the complete screen, then Track and Create in quick succession (the taps land
// before the till's own clearing): the paid order never comes back on the till as an open cart
// that Pay would take again.
TEST_F(PaymentInRoot, APaidOrderStaysOffTheTillAfterNewOrderTrackAndCreate)
{
    signedInWithCart();
    payCashWithChange();
    visible("paymentSuccessNewOrder")->press();
    visible("headerPrimary")->press();
    ASSERT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::orderHub; }));
    ASSERT_TRUE(waitUntil([&] { return visible("headerPrimary") != nullptr; }));
    visible("headerPrimary")->press();
    ASSERT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::orderTaking; }));
    ASSERT_TRUE(waitUntil([&] { return visible("orderPanelPay") != nullptr; }));
    settleApp();
    EXPECT_FALSE(state().cart().has_value());
    EXPECT_FALSE(visible("orderPanelPay")->canPress()) << "Pay offered for the paid order";
    auto *send = visible("orderPanelPrimary");
    EXPECT_TRUE(send == nullptr || !send->canPress()) << "Send offered for the paid order";
    EXPECT_EQ(server.requestsTo("POST", kPayments).size(), 1);
}

// The answer to a cash payment is lost and the order, read again, still shows the balance (a
// server still working): the next Confirm reads the order and warns instead of paying; only the
// one after it pays, with the same request id.
TEST_F(PaymentInRoot, ALostCashAnswerIsWarnedOfBeforeItIsTakenAgain)
{
    signedInWithCart();
    const QString order = QStringLiteral("/api/v3/orders/107");
    server.on("GET", order, FakeResponse::json(orderAnswer("unpaid", 12.5)));
    server.enqueue("POST", kPayments, FakeResponse::cutOff());
    openPayment();
    keys({ "2", "0", "0", "0" });
    ASSERT_TRUE(
        waitUntil([&] { return text("paymentChange") == QStringLiteral("Change due €7.50"); }));
    const auto confirmWhenEnabled = [&] {
        ASSERT_TRUE(waitUntil(
            [&] {
                auto *confirm = visible("paymentConfirm");
                return confirm && confirm->isEnabled();
            },
            5s));
        visible("paymentConfirm")->press();
    };
    confirmWhenEnabled();
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", order).size() == 1; }, 5s));

    confirmWhenEnabled();
    ASSERT_TRUE(waitUntil(
        [&] {
            return text("statusMessage")
                == QStringLiteral("A payment of €12.50 may already have been taken: check the "
                                  "order. The order shows no payments. Confirm again to take it "
                                  "anyway.");
        },
        5s))
        << text("statusMessage").toStdString();
    EXPECT_EQ(server.requestsTo("POST", kPayments).size(), 1);

    confirmWhenEnabled();
    ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") != nullptr; }, 5s))
        << text("statusMessage").toStdString();
    const auto posts = server.requestsTo("POST", kPayments);
    ASSERT_EQ(posts.size(), 2);
    EXPECT_FALSE(posts[0].header("Idempotency-Key").isEmpty());
    EXPECT_EQ(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
}

TEST_F(PaymentInRoot, UnderpaymentKeepsConfirmDisabledAndEscapeWhileProcessingDoesNothing)
{
    signedInWithCart();
    openPayment();
    for (const char *digit : { "1", "2", "4", "9" }) {
        key(QString::fromLatin1(digit));
    }
    ASSERT_TRUE(waitUntil([&] {
        auto *confirm = visible("paymentConfirm");
        return confirm && !confirm->isEnabled();
    }));
    // 1249 → 12 → 1250
    key(QStringLiteral("Backspace"));
    key(QStringLiteral("Backspace"));
    key(QStringLiteral("5"));
    key(QStringLiteral("0"));
    ASSERT_TRUE(waitUntil([&] {
        auto *confirm = visible("paymentConfirm");
        return confirm && confirm->isEnabled();
    }));

    // The payment is held on the wire: a second tap and Escape change nothing meanwhile.
    const auto release = std::make_shared<CompletionSignal>();
    FakeResponse held = FakeResponse::json(orderAnswer("paid", 0));
    held.until(release);
    server.on("POST", kPayments, held);
    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("POST", kPayments).size() == 1; }, 5s));
    QWidget *screen = app->findChild<QWidget *>(QStringLiteral("paymentScreen"));
    ASSERT_NE(screen, nullptr);
    visible("paymentConfirm")->press();
    QTest::keyClick(screen, Qt::Key_Escape);
    // All but the held payment has run, and the screen is at rest.
    ASSERT_TRUE(waitForQuietNetwork(kPayments));
    settleApp();
    EXPECT_TRUE(screen->isVisible()) << "back is refused while the payment runs";
    release->finish();
    ASSERT_TRUE(waitUntil(
        [&] { return text("paymentCompleteTitle") == QStringLiteral("Paid \u00b7 order #812"); },
        5s));
    EXPECT_EQ(server.requestsTo("POST", kPayments).size(), 1);
}

TEST_F(PaymentInRoot, PayLaterSendsTheCartUnpaid)
{
    signedInWithCart();
    openPayment();
    visible("paymentMethod_4")->press();
    ASSERT_TRUE(
        waitUntil([&] { return app->findChild<QWidget *>(QStringLiteral("payLaterNote")); }));
    ASSERT_TRUE(waitUntil([&] {
        auto *note = app->findChild<QWidget *>(QStringLiteral("payLaterNote"));
        return note && note->isVisible();
    }));
    screenshot(QStringLiteral("payment_pay_later"));
    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return !state().cart().has_value(); }, 5s));
    EXPECT_EQ(server.requestsTo("POST", kConfirm).size(), 1);
    EXPECT_TRUE(server.requestsTo("POST", kPayments).isEmpty()) << "nothing is booked";
}

TEST_F(PaymentInRoot, TheCardReaderSaysNoneIsSelected)
{
    signedInWithCart();
    openPayment();
    ASSERT_NO_FATAL_FAILURE(confirmWith("paymentMethod_3"));
    ASSERT_TRUE(
        waitUntil([&] { return text("statusMessage") == order_details_payment::kNoReader; }, 5s));
    EXPECT_TRUE(server.requestsTo("POST", kPayments).isEmpty());
    screenshot(QStringLiteral("payment_reader_status"));
}

TEST_F(PaymentInRoot, ThreeEvenLegsShowTheSplitChip)
{
    signedInWithCart();
    openPayment();
    ASSERT_NO_FATAL_FAILURE(splitEvenlyInto(3));
    ASSERT_TRUE(waitUntil([&] {
        return text("paymentSplitChip").startsWith(QStringLiteral("Split \u00b7 paying 1 of 3"));
    }));
    EXPECT_EQ(text("splitLegState_0"), QStringLiteral("Paying now \u00b7 cash"));
    EXPECT_EQ(text("splitLegState_2"), QStringLiteral("Next"));
    screenshot(QStringLiteral("payment_three_legs"));
}

// A cash payment on a terminal that kicks the drawer and prints customer receipts: the drawer
// pulse and the receipt go to the customer printer, and the complete screen says the receipt was
// printed only when the printer took it.
struct DrawerCase
{
    const char *name;
    bool printerAccepts;
    bool customerReceipt;
};

class CashAtTheDrawer : public PaymentInRoot, public testing::WithParamInterface<DrawerCase>
{
};

TEST_P(CashAtTheDrawer, PulsesTheDrawerAndClaimsOnlyAPrintedReceipt)
{
    testing_support::FakePrinter printer;
    if (!GetParam().printerAccepts) {
        printer.setMode(testing_support::FakePrinter::Mode::Refuse);
    }
    awaitTask(config->setCustomerPrinter(QStringLiteral("127.0.0.1:%1").arg(printer.port())));
    terminalExtras = QStringLiteral(R"("kick_cash_drawer": true, "customer_receipt": %1)")
                         .arg(GetParam().customerReceipt ? "true" : "false");
    server.on("GET", "/api/v3/receipts/107", FakeResponse::json(kPaidInCash));
    signedInWithCart();
    payCashWithChange();
    const QByteArray pulse = QByteArray::fromHex("1b401b70303330");
    if (GetParam().printerAccepts) {
        ASSERT_TRUE(waitUntil([&] { return printer.connections().contains(pulse); }, 5s))
            << printer.connections().size() << " connections";
        ASSERT_TRUE(waitUntil([&] { return printer.connectionCount() >= 2; }, 5s))
            << "the receipt follows the drawer";
        EXPECT_EQ(text("paymentCompleteSubtitle"), QStringLiteral("Customer receipt printed"));
        EXPECT_TRUE(timers->isArmed(3000ms)) << "the drawer's connection is held";
        const int closedBefore = printer.closedConnectionCount();
        ASSERT_TRUE(timers->fire(3000ms));
        ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() > closedBefore; }, 5s));
    } else if (GetParam().customerReceipt) {
        EXPECT_FALSE(text("paymentCompleteSubtitle").contains(QStringLiteral("receipt")))
            << "no receipt reached the printer";
    } else {
        const QString lead = QStringLiteral("'Failed to connect to the printer: ");
        // A refused connection fails at once; one left unanswered fails at the connect timeout.
        ASSERT_TRUE(
            waitUntil([&] { return toastStartsWith(lead) || timers->isArmed(5000ms); }, 10s));
        if (!toastStartsWith(lead)) {
            ASSERT_TRUE(timers->fire(5000ms));
            ASSERT_TRUE(waitUntil(
                [&] {
                    return toasts().contains(
                        lead + CashDrawerPulse::kConnectionTimeout + QLatin1Char('\''));
                },
                5s))
                << toasts().join("|").toStdString();
        }
        EXPECT_EQ(printer.connectionCount(), 0);
    }
    EXPECT_EQ(server.requestsTo("POST", kPayments).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Printers, CashAtTheDrawer,
    testing::Values(DrawerCase { "PrinterAccepts", true, true },
        DrawerCase { "PrinterRefusesTheReceipt", false, true },
        DrawerCase { "PrinterRefusesTheDrawer", false, false }),
    [](const testing::TestParamInfo<DrawerCase> &info) { return std::string(info.param.name); });

// One cash payment's end on the customer printer: its receipt first, then the drawer's pulse,
// whether the receipt's read or the printer's next connection is slow. (The printer takes one
// connection at a time, as a raw printer does, so the order it records is the order it printed.)
struct EndOrderCase
{
    const char *name;
    std::chrono::milliseconds receiptRead;
    std::chrono::milliseconds printerTurnaround;
};

void PrintTo(const EndOrderCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReceiptThenDrawer : public PaymentInRoot, public testing::WithParamInterface<EndOrderCase>
{
};

TEST_P(ReceiptThenDrawer, ThePulseFollowsTheReceipt)
{
    testing_support::FakePrinter printer;
    printer.setOneAtATime(true, GetParam().printerTurnaround);
    awaitTask(config->setCustomerPrinter(QStringLiteral("127.0.0.1:%1").arg(printer.port())));
    terminalExtras = QStringLiteral(R"("kick_cash_drawer": true, "customer_receipt": true)");
    server.on("GET", "/api/v3/receipts/107",
        FakeResponse::json(kPaidInCash).after(GetParam().receiptRead));
    signedInWithCart();
    payCashWithChange();
    const QByteArray pulse = CashDrawerPulse::initialiseBytes() + CashDrawerPulse::pulseBytes();
    // The pulse's connection is held until its timer fires, whichever comes first.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (timers->isArmed(3000ms)) {
                timers->fire(3000ms);
            }
            return printer.connections().contains(pulse)
                && printer.closedConnectionCount() == printer.connectionCount();
        },
        10s))
        << printer.connectionCount() << " connections";
    // Other connections (the printer's width asked once) may come before; none after the pulse.
    const QList<QByteArray> connections = printer.connections();
    const auto receipt = std::find_if(connections.cbegin(), connections.cend(),
        [](const QByteArray &bytes) { return bytes.contains("12.50"); });
    ASSERT_NE(receipt, connections.cend()) << "the receipt reached the printer";
    EXPECT_LT(receipt - connections.cbegin(), connections.indexOf(pulse))
        << "the receipt prints first";
    EXPECT_EQ(connections.last(), pulse);
    EXPECT_EQ(text("paymentCompleteSubtitle"), QStringLiteral("Customer receipt printed"));
}

INSTANTIATE_TEST_SUITE_P(Delays, ReceiptThenDrawer,
    testing::Values(EndOrderCase { "AtOnce", 0ms, 0ms },
        EndOrderCase { "SlowReceiptRead", 300ms, 0ms }, EndOrderCase { "SlowPrinter", 0ms, 150ms },
        EndOrderCase { "BothSlow", 200ms, 100ms }),
    [](const testing::TestParamInfo<EndOrderCase> &info) { return std::string(info.param.name); });

// "Print again" stops the countdown, prints and closes, whatever the printer or the receipt
// read answers; staff are told when it did not print.
struct PrintAgainCase
{
    const char *name;
    bool printerAccepts;
    int receiptStatus;
};

class PrintAgain : public PaymentInRoot, public testing::WithParamInterface<PrintAgainCase>
{
};

TEST_P(PrintAgain, StopsTheCountdownPrintsAndClosesOnce)
{
    testing_support::FakePrinter printer;
    if (!GetParam().printerAccepts) {
        printer.setMode(testing_support::FakePrinter::Mode::Refuse);
    }
    awaitTask(config->setCustomerPrinter(QStringLiteral("127.0.0.1:%1").arg(printer.port())));
    server.on("GET", "/api/v3/receipts/107",
        GetParam().receiptStatus == 200
            ? FakeResponse::json(kPaidInCash)
            : FakeResponse::json(R"({"error": "down"})", GetParam().receiptStatus));
    signedInWithCart();
    payCashWithChange();
    ASSERT_TRUE(timers->isArmed(1000ms));
    auto *again = visible("paymentSuccessPrintAgain");
    ASSERT_NE(again, nullptr);
    again->press();
    ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") == nullptr; }, 10s))
        << toasts().join("|").toStdString();
    EXPECT_FALSE(timers->isArmed(1000ms)) << "the countdown stopped";
    ASSERT_TRUE(waitUntil([&] { return !state().cart().has_value(); }, 5s));
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/receipts/107").size(), 1);
    const bool printed = GetParam().printerAccepts && GetParam().receiptStatus == 200;
    if (printed) {
        ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() >= 1; }, 5s));
    } else {
        ASSERT_TRUE(waitUntil([&] { return !toasts().isEmpty(); }, 10s))
            << "a failed print is shown";
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, PrintAgain,
    testing::Values(PrintAgainCase { "Printed", true, 200 },
        PrintAgainCase { "PrinterRefuses", false, 200 },
        PrintAgainCase { "ReceiptAnswers500", true, 500 }),
    [](const testing::TestParamInfo<PrintAgainCase> &info) {
        return std::string(info.param.name);
    });

// Part of the bill was taken on the card reader and the cart moved out of cart status for it:
// leaving asks whether to send the order unpaid or take the rest.
struct PartPaidCase
{
    const char *name;
    const char *choice; // a button of the close dialog, or "" for a tap outside it
    int confirmStatus;
    bool screenStays;
};

class PartPaidClose : public PaymentInRoot, public testing::WithParamInterface<PartPaidCase>
{
};

TEST_P(PartPaidClose, AsksThenSendsOrStays)
{
    signedInWithCart();
    openPayment();
    ASSERT_NO_FATAL_FAILURE(takeTenOfThirtyOnTheReader());
    if (GetParam().confirmStatus != 200) {
        server.on("POST", kConfirm,
            FakeResponse::json(R"({"error": "Kitchen offline"})", GetParam().confirmStatus));
    }
    // The screen shows the part-paid state before it is closed.
    settleApp();
    QTest::keyClick(screen(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !text("partPaidMessage").isEmpty(); }, 5s));
    EXPECT_EQ(text("partPaidMessage"),
        QStringLiteral("€10.00 has been taken on the card reader and €20.00 is still owed. Take "
                       "the rest now, or send the order to the kitchen and take the rest from "
                       "Track."));
    screenshot(QStringLiteral("payment_part_paid_close"));
    const QString choice = QString::fromLatin1(GetParam().choice);
    if (choice.isEmpty()) {
        PosDialogRoute *route = nullptr;
        for (auto *candidate : app->window()->findChildren<PosDialogRoute *>()) {
            if (candidate->view()
                && candidate->view()->objectName() == QLatin1String("partPaidCloseDialog")) {
                route = candidate;
            }
        }
        ASSERT_NE(route, nullptr);
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    } else {
        visible(GetParam().choice)->press();
    }
    ASSERT_TRUE(waitUntil([&] { return text("partPaidMessage").isEmpty(); }, 5s));
    if (GetParam().screenStays) {
        // What the choice sent has been answered and the screen is at rest.
        ASSERT_TRUE(waitForQuietNetwork());
        settleApp();
        ASSERT_NE(screen(), nullptr);
        EXPECT_TRUE(screen()->isVisible());
    } else {
        ASSERT_TRUE(waitUntil([&] { return screen() == nullptr; }, 5s));
    }
    const bool sent = choice == QLatin1String("partPaidSend");
    if (sent) {
        ASSERT_TRUE(waitUntil([&] { return server.requestsTo("POST", kConfirm).size() == 1; }, 5s));
    } else {
        EXPECT_TRUE(server.requestsTo("POST", kConfirm).isEmpty());
    }
    if (sent && GetParam().confirmStatus != 200) {
        ASSERT_TRUE(waitUntil(
            [&] {
                return text("statusMessage")
                    .endsWith(QStringLiteral(". The order was not sent \u2014 take the rest of "
                                             "the payment, or close and try again."));
            },
            5s))
            << text("statusMessage").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, PartPaidClose,
    testing::Values(PartPaidCase { "TakeTheRest", "partPaidTakeRest", 200, true },
        PartPaidCase { "SendUnpaid", "partPaidSend", 200, false },
        PartPaidCase { "SendUnpaidRefused", "partPaidSend", 500, true },
        PartPaidCase { "TapOutside", "", 200, true }),
    [](const testing::TestParamInfo<PartPaidCase> &info) { return std::string(info.param.name); });

// The screen goes while part paid (closed from outside): the order is sent to the kitchen, tried
// three times, and a last refusal is shown, not only logged.
TEST_F(PaymentInRoot, APartPaidOrderLeftBehindIsSentOrShown)
{
    signedInWithCart();
    openPayment();
    ASSERT_NO_FATAL_FAILURE(takeTenOfThirtyOnTheReader());
    server.on("POST", kConfirm, FakeResponse::json(R"({"error": "Kitchen offline"})", 500));
    screen()->finish();
    const QString shown
        = QStringLiteral("Paid, but order #812 was not sent to the kitchen. Send it from Track.");
    ASSERT_TRUE(waitUntil([&] { return toasts().contains(shown); }, 10s))
        << toasts().join("|").toStdString();
    EXPECT_EQ(server.requestsTo("POST", kConfirm).size(), 3);
}

// A leg's edit button opens the amount dialog; the saved amount is that leg's and the other
// unpaid legs share the rest; Cancel changes nothing.
TEST_F(PaymentInRoot, ALegsAmountIsEditedFromItsRow)
{
    signedInWithCart();
    openPayment();
    visible("splitMore")->press();
    ASSERT_TRUE(waitUntil([&] { return visible("splitLegEdit_1") != nullptr; }));
    EXPECT_EQ(text("splitLegAmount_1"), QStringLiteral("€6.25"));

    visible("splitLegEdit_1")->press();
    ASSERT_TRUE(waitUntil([&] { return visible("splitAmountSave") != nullptr; }));
    auto *pad = app->findChild<PosKeypad *>(QStringLiteral("splitAmountPad"));
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(text("splitAmountValue"), QStringLiteral("€6.25"));
    // 625, backspace 62, then "0": 620.
    pad->keyNamed(QStringLiteral("Backspace"))->press();
    pad->keyNamed(QStringLiteral("0"))->press();
    ASSERT_TRUE(waitUntil([&] { return text("splitAmountValue") == QStringLiteral("€6.20"); }));
    visible("splitAmountSave")->press();
    ASSERT_TRUE(waitUntil([&] { return text("splitLegAmount_1") == QStringLiteral("€6.20"); }, 5s));
    EXPECT_EQ(text("splitLegAmount_0"), QStringLiteral("€6.30"));

    visible("splitLegEdit_0")->press();
    ASSERT_TRUE(waitUntil([&] { return visible("splitAmountCancel") != nullptr; }));
    app->findChild<PosKeypad *>(QStringLiteral("splitAmountPad"))
        ->keyNamed(QStringLiteral("9"))
        ->press();
    visible("splitAmountCancel")->press();
    ASSERT_TRUE(waitUntil([&] { return visible("splitAmountCancel") == nullptr; }));
    settleApp();
    EXPECT_EQ(text("splitLegAmount_0"), QStringLiteral("€6.30"));
    EXPECT_EQ(text("splitLegAmount_1"), QStringLiteral("€6.20"));
}

// What the back office sends for the tenders may be short, long, missing or failing.
class NoteValueKeys : public PaymentInRoot, public testing::WithParamInterface<int>
{
};

// Up to four note values become quick keys beside "Exact"; a key tenders its note.
TEST_P(NoteValueKeys, ShowAtMostFourAndTenderTheNote)
{
    const int count = GetParam();
    QStringList notes;
    for (int i = 0; i < count; ++i) {
        notes << QStringLiteral(R"({"id":"%1","type":"note_value","attributes":{"value":%2}})")
                     .arg(i + 1)
                     .arg((i + 1) * 5);
    }
    server.on("GET", "/api/v3/note_values",
        FakeResponse::json(
            QStringLiteral(R"({"data":[%1]})").arg(notes.join(QLatin1Char(','))).toUtf8()));
    signedInWithCart();
    openPayment();
    auto *quick = app->findChild<PosKeypad *>(QStringLiteral("quickKeys"));
    ASSERT_NE(quick, nullptr);
    const int shown = std::min(count, 4);
    for (int i = 0; i < shown; ++i) {
        EXPECT_NE(quick->keyNamed(QStringLiteral("Tender €%1").arg((i + 1) * 5)), nullptr) << i;
    }
    EXPECT_EQ(quick->keyNamed(QStringLiteral("Tender €%1").arg((shown + 1) * 5)), nullptr);
    EXPECT_EQ(quick->keyAt(shown, 0), quick->keyNamed(QStringLiteral("Exact amount")));
    quick->keyNamed(QStringLiteral("Tender €10"))->press();
    ASSERT_TRUE(waitUntil([&] { return text("paymentAmount") == QStringLiteral("€10.00"); }))
        << text("paymentAmount").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Counts, NoteValueKeys, testing::Values(2, 6), [](const testing::TestParamInfo<int> &info) {
        return std::to_string(info.param) + "NoteValues";
    });

TEST_F(PaymentInRoot, FailingTenderReadOpensNothingAndSays)
{
    server.on("GET", "/api/v3/payment_methods", FakeResponse::json(R"({"error": "down"})", 500));
    signedInWithCart();
    visible("orderPanelPay")->press();
    ASSERT_TRUE(waitUntil([&] { return !toasts().isEmpty(); }, 5s));
    ASSERT_TRUE(waitForQuietNetwork());
    EXPECT_EQ(screen(), nullptr);
    EXPECT_TRUE(server.requestsTo("POST", kConfirm).isEmpty());
    EXPECT_TRUE(state().cart().has_value()) << "the cart stays on the till";
}

// The screens at the smaller window: the figures are asserted on the widget tree and the pictures
// kept beside the 1280×800 ones.
TEST_F(PaymentInRoot, PicturesAtTheSmallerWindow)
{
    windowSize = QSize(1024, 768);
    signedInWithCart();
    openPayment();
    ASSERT_NO_FATAL_FAILURE(confirmWith("paymentMethod_3"));
    ASSERT_TRUE(
        waitUntil([&] { return text("statusMessage") == order_details_payment::kNoReader; }, 5s));
    screenshot(QStringLiteral("payment_reader_status_1024"));

    visible("paymentMethod_4")->press();
    ASSERT_TRUE(waitUntil([&] {
        auto *note = app->findChild<QWidget *>(QStringLiteral("payLaterNote"));
        return note && note->isVisible();
    }));
    screenshot(QStringLiteral("payment_pay_later_1024"));

    ASSERT_NO_FATAL_FAILURE(splitEvenlyInto(3));
    ASSERT_TRUE(waitUntil([&] { return text("splitLegState_2") == QStringLiteral("Next"); }));
    EXPECT_EQ(text("splitLegAmount_0"), QStringLiteral("€4.16"));
    screenshot(QStringLiteral("payment_three_legs_1024"));
    visible("paymentClose")->press();
    ASSERT_TRUE(waitUntil([&] { return screen() == nullptr; }, 5s));

    openPayment();
    keys({ "2", "0", "0", "0" });
    ASSERT_TRUE(
        waitUntil([&] { return text("paymentChange") == QStringLiteral("Change due €7.50"); }));
    screenshot(QStringLiteral("payment_cash_change_1024"));
    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") != nullptr; }, 5s));
    EXPECT_EQ(text("paymentSuccessTotal"), QStringLiteral("€12.50"));
    EXPECT_EQ(text("paymentSuccessChange"), QStringLiteral("€7.50"));
    screenshot(QStringLiteral("payment_complete_change_1024"));
}

// A company without a currency symbol shows the terminal's default one.
TEST_F(PaymentInRoot, WithoutACurrencyTheDefaultSymbolIsShown)
{
    server.on("GET", "/api/v3/companies", FakeResponse::json(R"({"data": {"id": "c-1",
        "type": "company", "attributes": {"name": "Acme Pizza"}, "relationships": {}}})"));
    signedInWithCart();
    openPayment();
    EXPECT_EQ(text("paymentDue"), money::kDefaultSymbol + QStringLiteral("12.50"));
    keys({ "2", "0", "0", "0" });
    ASSERT_TRUE(waitUntil([&] {
        return text("paymentChange")
            == QStringLiteral("Change due ") + money::kDefaultSymbol + QStringLiteral("7.50");
    }));
}

// A settings change pushed while the payment screen or the complete screen is up waits until they
// have closed, then applies.
class PaymentWithSettingsPush : public PaymentInRoot
{
protected:
    PaymentWithSettingsPush() { pushChannel = true; }

    bool drawerKicks() const
    {
        return config->terminalDetails() && config->terminalDetails()->kickCashDrawer == true;
    }

    QStringList acknowledged() const
    {
        QStringList statuses;
        for (const auto &request : server.requestsTo("POST", kAckPath)) {
            statuses << ParsedJson::parse(request.body).root()["status"].text();
        }
        return statuses;
    }

    const QString kSyncPath = QStringLiteral("/api/v3/terminals/t-31/settings_sync");
    const QString kAckPath = QStringLiteral("/api/v3/terminals/t-31/settings_sync/acknowledge");
};

TEST_F(PaymentWithSettingsPush, IsAppliedOnlyAfterThePaymentScreensClose)
{
    signedInWithCart();
    openPayment();
    server.on("POST", kAckPath, FakeResponse::json(QByteArray(R"({"accepted": true})")));
    const QByteArray snapshot
        = terminalDocument(kTerminalId, QStringLiteral(R"("kick_cash_drawer": true)"));
    server.on("GET", kSyncPath,
        FakeResponse::json(QByteArray(R"({"sync": {"request_id": "r-1", "version": 1,
            "status": "pending", "settings": )")
            + snapshot + "}}"));
    const auto sync = services().get<TerminalSettingsSync>();
    awaitTask(sync->poll());
    EXPECT_FALSE(drawerKicks()) << "held while the payment screen is up";
    EXPECT_TRUE(acknowledged().contains(QStringLiteral("deferred")))
        << acknowledged().join(' ').toStdString();

    keys({ "2", "0", "0", "0" });
    ASSERT_TRUE(
        waitUntil([&] { return text("paymentChange") == QStringLiteral("Change due €7.50"); }));
    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") != nullptr; }, 5s));
    awaitTask(sync->poll());
    EXPECT_FALSE(drawerKicks()) << "held while the complete screen is up";

    visible("paymentSuccessNewOrder")->press();
    ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") == nullptr; }, 5s));
    // The sync's own tick retries the deferred request once the gate is safe (requests of the
    // till in flight may defer a cycle too).
    ASSERT_TRUE(waitUntil([&] { return drawerKicks(); }, 10s))
        << acknowledged().join(' ').toStdString();
    EXPECT_TRUE(waitUntil([&] { return acknowledged().contains(QStringLiteral("applied")); }, 5s));
}

// A tender the back office sent without a name gets a card of its own and records a payment.
TEST_F(PaymentInRoot, ANamelessTenderIsShownByItsIdAndRecordsThePayment)
{
    server.on("GET", "/api/v3/payment_methods", FakeResponse::json(R"({"data":[
        {"id":"1","type":"payment_method","attributes":{"id":1,"payment_name":"Cash","payment_type":"cash"}},
        {"id":"9","type":"payment_method","attributes":{"id":9,"payment_name":"","payment_type":"gift"}}]})"));
    signedInWithCart();
    openPayment();
    ASSERT_TRUE(waitUntil([&] { return visible("paymentMethod_9") != nullptr; }));
    EXPECT_TRUE(visible("paymentMethod_9")->accessibleName().startsWith(QStringLiteral("Method 9")))
        << visible("paymentMethod_9")->accessibleName().toStdString();
    visible("paymentMethod_9")->press();
    keys({ "1", "2", "5", "0" });
    ASSERT_TRUE(waitUntil([&] {
        auto *confirm = static_cast<PosButton *>(visible("paymentConfirm"));
        return confirm && confirm->label() == QStringLiteral("Confirm   €12.50");
    })) << static_cast<PosButton *>(visible("paymentConfirm"))->label().toStdString();
    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo("POST", kPayments).isEmpty(); }, 5s));
    const QJsonObject body
        = QJsonDocument::fromJson(server.requestsTo("POST", kPayments).first().body)
              .object()
              .value(QStringLiteral("order_payment"))
              .toObject();
    EXPECT_EQ(body.value(QStringLiteral("payment_method_id")).toInteger(), 9);
    EXPECT_EQ(body.value(QStringLiteral("amount")).toDouble(), 12.5);
}

// Three legs with the first paid, and the complete screen after an exact cash payment, at both
// window sizes.
class PaymentPictures : public PaymentInRoot, public testing::WithParamInterface<QSize>
{
};

TEST_P(PaymentPictures, ThreeLegsOnePaidAndACompleteScreenWithoutChange)
{
    windowSize = GetParam();
    const QString suffix = QString::number(windowSize.width());
    server.on("POST", kPayments, FakeResponse::json(orderAnswer("partially_paid", 8.33)));
    signedInWithCart();
    openPayment();
    ASSERT_NO_FATAL_FAILURE(splitEvenlyInto(3));
    ASSERT_TRUE(waitUntil([&] { return text("splitLegState_2") == QStringLiteral("Next"); }));
    keys({ "4", "1", "7" });
    visible("paymentConfirm")->press();
    ASSERT_TRUE(
        waitUntil([&] { return text("splitLegState_0") == QStringLiteral("Paid · cash"); }, 5s));
    EXPECT_EQ(text("splitLegState_1"), QStringLiteral("Paying now · cash"));
    screenshot(QStringLiteral("payment_three_legs_one_paid_") + suffix);
    // The order comes back to the till as editing it from Track brings it: a cart again.
    ASSERT_TRUE(state().cart().has_value());
    Order fresh = *state().cart();
    fresh.orderStatus = OrderStatus::cart;
    fresh.paymentDue.reset();
    ASSERT_NO_FATAL_FAILURE(closePartPaid());

    server.on("POST", kPayments, FakeResponse::json(kPaidInCash));
    services().get<BroadcastService>()->broadCastOrder(fresh);
    // The bus delivers from the event loop; the till is rebuilt with the cart before Pay.
    settleApp();
    ASSERT_NO_FATAL_FAILURE(openPayment());
    ASSERT_NO_FATAL_FAILURE(keys({ "1", "2", "5", "0" }));
    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") != nullptr; }, 5s));
    EXPECT_EQ(text("paymentSuccessPaidInFull"), QStringLiteral("Paid in full"));
    EXPECT_EQ(text("paymentSuccessChange"), QString());
    screenshot(QStringLiteral("payment_complete_no_change_") + suffix);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PaymentPictures,
    testing::Values(QSize(1280, 800), QSize(1024, 768)),
    [](const testing::TestParamInfo<QSize> &info) {
        return "W" + std::to_string(info.param.width());
    });

} // namespace payment_screen_test
} // namespace root_test
