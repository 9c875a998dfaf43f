// A card payment on a reader that the back office drives, taken from the running order-taking
// screen: the reader is chosen, the cart is moved to awaiting payment, the session's steps are
// shown, and the payment completes, is cancelled, or is closed with a manager's PIN while its
// outcome is unknown. The sessions' polls run on hand-fired timers.
#include "card_reader_root_fixture.h"

#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"

#include "platform/crash_report_recorder.h"

namespace root_test {
namespace payment_screen_test {

// Takes one order through a single reader payment and checks both what the screen says and what
// the fake server recorded. Each case signs in, lets payOnTheReader bring the screen to its
// waiting line, and then ends the payment by an approved status, an accepted cancel or a refused
// cancel. A new answer must be in place before the poll or press that asks for it. The PUTs to the
// order tell the endings apart: one while the order stays awaiting payment or gets paid, and a
// second, "cart", when the cancel went through.
TEST_F(CardReaderInRoot, TheOneWiseposReaderIsChosenAndTakesTheCart)
{
    signedInWithCart();
    payOnTheReader();
    const std::optional<CardReaderSelection> saved
        = services().get<AppConfig>()->cardReaderSelection();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->mode, QStringLiteral("wisepos"));
    EXPECT_EQ(saved->readerId, QStringLiteral("7"));
    EXPECT_EQ(statusPuts(), QStringList { "unconfirmed_unpaid" });
    // Fatal rather than an expectation, because first() below needs a recorded request to read.
    ASSERT_EQ(server.requestsTo("POST", kReaderPath + "/collect").size(), 1);
    EXPECT_EQ(server.requestsTo("POST", kReaderPath + "/collect").first().body,
        QByteArray(R"({"order_id":"107"})"));
    EXPECT_EQ(text("statusTitle"), QStringLiteral("Card reader"));
    screenshot(QStringLiteral("payment_reader_waiting"));

    // The fixture's standing answers say in progress and 12.5 due, so the reader and the order are
    // both changed to paid before the one poll is fired.
    server.on("GET", kReaderPath + "/status",
        FakeResponse::json(wiseposReaderStatus("succeeded", "paid")));
    server.on("GET", kOrderPath, FakeResponse::json(orderAnswer("paid", 0)));
    poll(kReaderPath + "/status");
    waitForCompleteScreen();

    EXPECT_EQ(server.requestsTo("POST", kConfirm).size(), 1);
    EXPECT_TRUE(server.requestsTo("POST", kPayments).isEmpty()) << "the reader's payment stands";
    EXPECT_EQ(text("paymentSuccessTenderedLabel"), QStringLiteral("Paid \u00b7 card reader"));
    EXPECT_TRUE(text("paymentSuccessChange").isEmpty());
    EXPECT_EQ(statusPuts(), QStringList { "unconfirmed_unpaid" }) << "never moved back";
}

TEST_F(CardReaderInRoot, AVivaTerminalTakesTheCartAndTimesTheSale)
{
    // Replaces the fixture's empty Viva list before the sign-in. The WisePOS reader stays listed
    // as well, so the saved mode below shows which of the two was taken.
    server.on("GET", "/api/v3/viva/terminals", FakeResponse::json(kOneVivaTerminal));
    signedInWithCart();
    payOnTheReader(QStringLiteral("Waiting for customer to present card on the Viva terminal..."));
    EXPECT_EQ(services().get<AppConfig>()->cardReaderSelection()->mode, QStringLiteral("viva"));
    EXPECT_EQ(statusPuts(), QStringList { "unconfirmed_unpaid" });
    ASSERT_EQ(server.requestsTo("POST", kVivaPath + "/sale").size(), 1);

    server.on(
        "GET", kVivaPath + "/status", FakeResponse::json(vivaTerminalStatus("succeeded", "paid")));
    server.on("GET", kOrderPath, FakeResponse::json(orderAnswer("paid", 0)));
    poll(kVivaPath + "/status");
    waitForCompleteScreen();

    EXPECT_EQ(server.requestsTo("POST", kConfirm).size(), 1);
    EXPECT_EQ(text("paymentSuccessTenderedLabel"), QStringLiteral("Paid \u00b7 card reader"));
    // The timing report is waited for on its own, since the completed screen does not prove that
    // it has already been sent.
    ASSERT_TRUE(waitUntil(
        [&] { return server.requestsTo("POST", kVivaPath + "/timing").size() == 1; }, 5s));
    EXPECT_EQ(QJsonDocument::fromJson(server.requestsTo("POST", kVivaPath + "/timing").first().body)
                  .object()
                  .value(QStringLiteral("outcome"))
                  .toString(),
        QStringLiteral("paid"));
}

TEST_F(CardReaderInRoot, ClosingWhileTheReaderWaitsCancelsItFirstAndMovesTheCartBack)
{
    signedInWithCart();
    payOnTheReader();

    // The fixture answers the cancel with success, so closing needs no PIN here; compare the
    // refused cancel in the next test.
    escape();
    ASSERT_TRUE(waitUntil([&] { return !screenOpen(); }, 10s))
        << text("statusMessage").toStdString();

    EXPECT_EQ(server.requestsTo("POST", kReaderPath + "/cancel").size(), 1);
    ASSERT_TRUE(waitUntil([&] { return statusPuts().size() == 2; }, 5s));
    EXPECT_EQ(statusPuts(), (QStringList { "unconfirmed_unpaid", "cart" }));
    EXPECT_TRUE(server.requestsTo("POST", kConfirm).isEmpty());
    EXPECT_TRUE(state().cart().has_value()) << "the till keeps its cart";
}

TEST_F(CardReaderInRoot, AnUnconfirmedCancelClosesOnlyWithAManagersPinAndIsReported)
{
    platform::RecordingCrashReportClient recorder;
    platform::CrashReportClient::install(&recorder);
    signedInWithCart();
    payOnTheReader();
    // Set once the sale is running. A 500 leaves open whether the card was charged, which is why
    // the screen neither closes freely nor offers a retry.
    server.on("POST", kReaderPath + "/cancel", FakeResponse::json(R"({"error":"busy"})", 500));
    visible("statusCancel")->press();
    ASSERT_TRUE(waitUntil(
        [&] { return text("statusMessage").startsWith("Cancellation was not confirmed."); }, 10s))
        << text("statusMessage").toStdString();
    EXPECT_EQ(visible("statusRetry"), nullptr) << "no Try again while the outcome is unknown";

    escape();
    ASSERT_TRUE(waitUntil([&] { return app->findChild<ManagerPinDialog *>() != nullptr; }, 5s));
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kManagerUser));
    ManagerPinDialog *pin = app->findChild<ManagerPinDialog *>();
    // No confirm press follows the fourth digit: the test goes straight on to wait for the screen
    // to close.
    for (const char *digit : { "1", "2", "3", "4" }) {
        pin->state().onDigit(QString::fromUtf8(digit));
    }
    ASSERT_TRUE(waitUntil([&] { return !screenOpen(); }, 10s));

    bool reported = false;
    for (const platform::ReportEvent &e : recorder.events()) {
        reported = reported
            || e.message == QStringLiteral("Card reader payment closed with its outcome unknown");
    }
    platform::CrashReportClient::install(nullptr);
    EXPECT_TRUE(reported);
    // A missing request proves something only when nothing is still on its way, so the network
    // settles before the PUTs and confirms are counted.
    ASSERT_TRUE(waitForQuietNetwork());
    EXPECT_EQ(statusPuts(), QStringList { "unconfirmed_unpaid" }) << "it stays awaiting payment";
    EXPECT_TRUE(server.requestsTo("POST", kConfirm).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !state().cart().has_value(); }, 5s))
        << "the till lets the order go";
}

} // namespace payment_screen_test
} // namespace root_test
