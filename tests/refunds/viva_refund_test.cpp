/*
 * Plays a card refund on a Viva terminal through its whole life: the request that starts it, the
 * status polls that follow it, and the dialog that shows the wait. A fixture answers the HTTP
 * routes with canned JSON and hands the service a manual clock and hand-fired timers, so the wait
 * moves on when a test advances the clock and fires the armed timer. Answers queued with enqueue()
 * are used once, ahead of the standing ones set with on(). Outcomes arrive by callback in
 * optionals, which stay empty while the wait is still running.
 */
#include "pages/payment/refund/viva_refund_dialog.h"
#include "services/viva_pending_app_sale.h"
#include "services/viva_refund_service.h"
#include "services/viva_terminal_service.h"

#include "config/preferences_store.h"
#include "hand_timers.h"
#include "http_fixture.h"
#include "manual_clock.h"
#include "row_name.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/pos_dialog.h"
#include "utils/errors.h"

#include <QLabel>

namespace {

using namespace std::chrono_literals;
using testing_support::FakeResponse;

// These paths carry the ids used in the tests, terminal t1 and order 812. Requests for another
// terminal would not show up in polls() or cancels().
const QString kRefundStatus = QStringLiteral("/api/v3/viva/terminals/t1/status");
const QString kRefundCancel = QStringLiteral("/api/v3/viva/terminals/t1/cancel");
const QString kRefundPayments = QStringLiteral("/api/v3/orders/812/payments");

// Joins the text without JSON escaping, so the arguments must not hold quotes or backslashes.
// ("r1", "failed", "Card expired") gives
// {"data":{"session_id":"r1","action_status":"failed","failure_message":"Card expired"}}.
QByteArray refundStatus(const char *session, const char *action, const char *failure = nullptr)
{
    QByteArray body = R"({"data":{"session_id":")" + QByteArray(session) + R"(","action_status":")"
        + action + '"';
    // Without a failure text the field is left out altogether, which is how a row gets the
    // service's own default message.
    if (failure) {
        body += R"(,"failure_message":")" + QByteArray(failure) + '"';
    }
    return body + "}}";
}

// With `app` set the start also carries an app refund, and the wait then takes the app's path
// instead of polling the terminal. 1250 minor units match the 12.50 shown in the dialog.
VivaRefundStart refundStart(bool app = false)
{
    VivaRefundStart s;
    s.sessionId = QStringLiteral("r1");
    s.terminalId = QStringLiteral("t1");
    if (app) {
        VivaAppRefund a;
        a.clientTransactionId = QStringLiteral("ct1");
        a.amountMinor = 1250;
        s.appRefund = a;
    }
    return s;
}

class VivaRefundFixture : public http_test::HttpFixture
{
protected:
    VivaRefundFixture()
    {
        // Standing answers: the refund stays in progress and a cancel succeeds. A test that sets
        // nothing else would therefore wait until the deadline.
        server.on("GET", kRefundStatus, FakeResponse::json(refundStatus("r1", "in_progress")));
        server.on("POST", kRefundCancel, FakeResponse::json("{}"));
    }

    void startWait(VivaRefundStart start)
    {
        QCoro::connect(service->waitForResult(std::move(start)), &owner,
            [this](VivaRefundResult r) { result = std::move(r); });
    }
    // Lets the poll interval pass once at a time until the wait answers (or `ticks` passed).
    void runWait(int ticks = 260)
    {
        // The default of 260 ticks of 1 s outlasts the service's 200 s limit, so a wait that runs
        // to its deadline still ends inside the loop.
        for (int i = 0; i < ticks && !result; ++i) {
            // The 10 s here is real time for the HTTP exchange to settle, while the 1 s names the
            // poll timer on the manual clock.
            ASSERT_TRUE(testing_support::waitUntil(
                [this] { return result.has_value() || timers->isArmed(1s); }, 10s));
            // The wait ended instead of arming another timer, so the clock must stay where it is:
            // the deadline test checks the exact elapsed time.
            if (result) {
                return;
            }
            // The clock moves first, so that the code woken by the timer already reads the new
            // time.
            clock.advance(1s);
            timers->fire(1s);
        }
        ASSERT_TRUE(testing_support::waitUntil([this] { return result.has_value(); }, 10s));
    }
    int polls() const { return int(server.requestsTo("GET", kRefundStatus).size()); }
    int cancels() const { return int(server.requestsTo("POST", kRefundCancel).size()); }

    // The service gets the address of this clock, so it is declared before the service and
    // destroyed after the fixture's pointer to it.
    testing_support::ManualClock clock;
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    // Shared with the pending mark inside the service, which lets a test look for the mark's key
    // directly.
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    // Polls 1 s apart with a limit of 200 s; the poll count and elapsed time expected at the
    // deadline follow from these two values.
    std::shared_ptr<VivaRefundService> service = std::make_shared<VivaRefundService>(
        std::make_shared<VivaTerminalService>(sharedHttp()), 1s, 200s, nullptr,
        VivaRefundServiceExtras { std::make_shared<VivaPendingAppSale>(prefs), timers, &clock });
    QObject owner;
    std::optional<VivaRefundResult> result;
};

struct RefundStatusRow
{
    const char *name;
    QList<QByteArray> answers; // one-shot status answers, then "in progress"
    VivaRefundResult expected;
    // Counts the poll that ends the wait as well: two answers without a decision and then
    // "succeeded" make 3.
    int polls;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type.
void PrintTo(const RefundStatusRow &row, std::ostream *os)
{
    *os << row.name;
}

class VivaRefundOutcomes : public VivaRefundFixture,
                           public ::testing::WithParamInterface<RefundStatusRow>
{
};

TEST_P(VivaRefundOutcomes, EndsOnTheTerminalsAnswerForThisRefund)
{
    // Queued before the wait starts, so that its first poll cannot pick up the standing "in
    // progress" answer.
    for (const QByteArray &answer : GetParam().answers) {
        server.enqueue("GET", kRefundStatus, FakeResponse::json(answer));
    }
    startWait(refundStart());
    runWait();
    EXPECT_EQ(*result, GetParam().expected);
    EXPECT_EQ(polls(), GetParam().polls);
    // These rows end on what the terminal says, never on the deadline, so no cancel may be sent.
    EXPECT_EQ(cancels(), 0);
}

// A missing session id is tolerated and polling goes on, but a different one ends the wait even
// while that session is in progress. A timeout on the terminal counts as unknown, not as declined.
INSTANTIATE_TEST_SUITE_P(Table, VivaRefundOutcomes,
    ::testing::Values(RefundStatusRow { "no session then in progress then succeeded",
                          { R"({"data":{"action_status":"in_progress"}})",
                              refundStatus("r1", "in_progress"), refundStatus("r1", "succeeded") },
                          { VivaRefundOutcome::refunded, std::nullopt }, 3 },
        RefundStatusRow { "failed without a message", { refundStatus("r1", "failed") },
            { VivaRefundOutcome::declined, QStringLiteral("The card refund was declined.") }, 1 },
        RefundStatusRow { "failed with the terminal's message",
            { refundStatus("r1", "failed", "Card expired") },
            { VivaRefundOutcome::declined, QStringLiteral("Card expired") }, 1 },
        RefundStatusRow { "cancelled on the terminal", { refundStatus("r1", "cancelled") },
            { VivaRefundOutcome::cancelled, QStringLiteral("The card refund was cancelled.") }, 1 },
        RefundStatusRow { "timed out on the terminal", { refundStatus("r1", "timed_out") },
            { VivaRefundOutcome::unknown, QStringLiteral("No response from the Viva terminal.") },
            1 },
        RefundStatusRow { "another session at once", { refundStatus("s9", "in_progress") },
            { VivaRefundOutcome::unknown,
                QStringLiteral("The terminal was used for another payment.") },
            1 },
        RefundStatusRow { "a status that is not an object keeps polling",
            { R"({"data":[1,2]})", R"({"data":"busy"})", refundStatus("r1", "succeeded") },
            { VivaRefundOutcome::refunded, std::nullopt }, 3 }),
    testing_support::rowName);

TEST_F(VivaRefundFixture, EveryPollFailingEndsUnknownAtTheDeadlineAfterCancellingTheTerminal)
{
    server.on("GET", kRefundStatus, FakeResponse::json(R"({"error":"down"})", 502));
    startWait(refundStart());
    runWait();
    EXPECT_EQ(*result,
        (VivaRefundResult {
            VivaRefundOutcome::unknown, QStringLiteral("No response from the Viva terminal.") }));
    // A failed poll neither ends the wait nor changes its pace: 200 polls at 1 s fill the 200 s
    // limit, and the single cancel follows.
    EXPECT_EQ(polls(), 200);
    EXPECT_EQ(cancels(), 1);
    EXPECT_EQ(clock.elapsed(), 200s);
}

// This wait ends without a timer being fired, hence the plain waitUntil in place of runWait(). The
// terminal session is cancelled once and its status is not asked for.
TEST_F(VivaRefundFixture, AnAppRefundWithoutTheAppIsCancelledAndUnknown)
{
    std::optional<QString> markWhileSaved;
    startWait(refundStart(true));
    ASSERT_TRUE(testing_support::waitUntil([this] { return result.has_value(); }));
    EXPECT_EQ(*result,
        (VivaRefundResult { VivaRefundOutcome::unknown,
            QStringLiteral("No answer from Viva's app. Check the payment on Viva before trying "
                           "again.") }));
    EXPECT_EQ(cancels(), 1);
    EXPECT_EQ(polls(), 0);
    // The mark must not outlast the wait it belongs to.
    EXPECT_FALSE(prefs->contains(VivaPendingAppSale::kKey));
}

TEST(VivaPendingMark, HoldsTerminalAndSessionAndAFailedWriteIsHarmless)
{
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    VivaPendingAppSale mark(prefs);
    mark.save(QStringLiteral("t1"), QStringLiteral("r1"));
    EXPECT_EQ(prefs->text(VivaPendingAppSale::kKey), QStringLiteral("t1|r1"));
    mark.clear();
    EXPECT_FALSE(prefs->contains(VivaPendingAppSale::kKey));
    // The store is empty when writes begin to fail, so the last check also shows that the refused
    // save left nothing behind.
    prefs->setFailWrites(true);
    mark.save(QStringLiteral("t1"), QStringLiteral("r2"));
    mark.clear();
    EXPECT_FALSE(prefs->contains(VivaPendingAppSale::kKey));
}

TEST_F(VivaRefundFixture, StartSendsTheRefundAndRefusalsReachTheCaller)
{
    server.enqueue("POST", kRefundPayments,
        FakeResponse::json(R"({"meta":{"viva_refund":{"session_id":"r1","terminal_id":"t1"}}})"));
    const VivaRefundStart started = testing_support::awaitTask(service->start(
        QStringLiteral("812"), QStringLiteral("ch_9"), 3, QStringLiteral("4321"), 1250));
    EXPECT_EQ(started.sessionId, QStringLiteral("r1"));
    EXPECT_FALSE(started.appRefund.has_value());
    // Compared byte for byte, so key order and number format count too. The 1250 minor units go
    // out negative and in major units, as -12.5.
    EXPECT_EQ(server.lastRequest().body,
        QByteArray(
            R"({"order_payment":{"amount":-12.5,"payment_method_id":3,"charge_id":"ch_9","user_pin":"4321"}})"));

    // A successful HTTP answer that names no session must still be an error, as there would be
    // nothing to poll.
    server.enqueue("POST", kRefundPayments, FakeResponse::json(R"({"meta":{"viva_refund":{}}})"));
    // The inner catch checks the message and throws again; without that, EXPECT_THROW would see no
    // exception and fail.
    EXPECT_THROW(
        {
            try {
                testing_support::awaitTask(service->start(
                    QStringLiteral("812"), std::nullopt, 3, QStringLiteral("4321"), 1250));
            } catch (const std::exception &e) {
                EXPECT_EQ(QString::fromUtf8(e.what()),
                    QStringLiteral("The card refund did not start on the Viva terminal."));
                throw;
            }
        },
        std::exception);
    // An HTTP refusal has to reach the caller as an exception as well; its text is not checked
    // here.
    server.enqueue("POST", kRefundPayments,
        FakeResponse::json(R"({"errors":[{"detail":"Invalid PIN"}]})", 422));
    EXPECT_ANY_THROW(testing_support::awaitTask(
        service->start(QStringLiteral("812"), std::nullopt, 3, QStringLiteral("0000"), 1250)));
}

// The waiting screen over a terminal-sized window.
class VivaRefundDialogTest : public VivaRefundFixture
{
protected:
    VivaRefundDialogTest()
    {
        window.resize(1280, 800);
        window.show();
    }
    void open()
    {
        // The dialog runs the wait itself, so its answer goes to `shown` and the fixture's
        // `result` stays empty.
        QCoro::connect(
            VivaRefundDialog::show(&window, QStringLiteral("\u00a312.50"), refundStart(), service),
            &owner, [this](VivaRefundResult r) { shown = std::move(r); });
        ASSERT_TRUE(testing_support::waitUntil([this] {
            return window.findChild<PosButton *>(QStringLiteral("vivaRefundCancel")) != nullptr;
        }));
        cancel = window.findChild<PosButton *>(QStringLiteral("vivaRefundCancel"));
        text = window.findChild<QLabel *>(QStringLiteral("vivaRefundText"));
    }

    QWidget window;
    std::optional<VivaRefundResult> shown;
    // Set by open() and owned by the dialog's widgets, so neither pointer may be used once the
    // dialog has closed.
    PosButton *cancel = nullptr;
    QLabel *text = nullptr;
};

const QString kFollow = QStringLiteral(
    "Follow the instructions on the Viva terminal. Keep this screen open until the refund "
    "finishes.");

TEST_F(VivaRefundDialogTest, AFailedCancelComesBackAndAConfirmedOneWaitsForTheTerminal)
{
    open();
    EXPECT_EQ(text->text(), kFollow);
    // Used up by the first press; the second one gets the standing successful answer.
    server.enqueue("POST", kRefundCancel, FakeResponse::json(R"({"error":"x"})", 500));
    cancel->press();
    // Checked straight after the press: the button locks before the request is answered, so a
    // second press cannot send another cancel meanwhile.
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(text->text(), QStringLiteral("Cancelling the refund on the Viva terminal..."));
    ASSERT_TRUE(testing_support::waitUntil([this] { return cancel->isEnabled(); }));
    EXPECT_EQ(text->text(), kFollow);
    EXPECT_EQ(cancels(), 1);

    cancel->press();
    ASSERT_TRUE(testing_support::waitUntil([this] { return cancels() == 2; }));
    // Confirmed: the screen stays in the cancelling state until the terminal answers.
    ASSERT_TRUE(testing_support::waitUntil([this] { return client->inFlightCount() == 0; }));
    // This means something only after the wait for no requests in flight; before that, the button
    // would be locked in any case.
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_FALSE(shown.has_value());
    // The new answer is seen at the next poll, which needs the timer to fire, so nothing may be
    // shown yet.
    server.on("GET", kRefundStatus, FakeResponse::json(refundStatus("r1", "cancelled")));
    EXPECT_FALSE(shown.has_value());
    ASSERT_TRUE(testing_support::waitUntil([this] { return timers->isArmed(1s); }));
    clock.advance(1s);
    timers->fire(1s);
    ASSERT_TRUE(testing_support::waitUntil([this] { return shown.has_value(); }));
    EXPECT_EQ(*shown,
        (VivaRefundResult {
            VivaRefundOutcome::cancelled, QStringLiteral("The card refund was cancelled.") }));
    // Looked up afresh, since `cancel` points to a widget that is gone by now.
    EXPECT_EQ(window.findChild<PosButton *>(QStringLiteral("vivaRefundCancel")), nullptr);
}

TEST_F(VivaRefundDialogTest, ClosedByAnotherScreenIsUnknown)
{
    open();
    ASSERT_TRUE(testing_support::waitUntil([this] { return timers->isArmed(1s); }));
    auto *route = window.findChild<PosDialogRoute *>();
    ASSERT_NE(route, nullptr);
    route->close();
    // The caller hears of the closing without a timer being fired, so the outcome does not wait
    // for another poll.
    ASSERT_TRUE(testing_support::waitUntil([this] { return shown.has_value(); }));
    EXPECT_EQ(*shown,
        (VivaRefundResult { VivaRefundOutcome::unknown,
            QStringLiteral("The refund screen was closed before the terminal answered.") }));

    // The terminal is still followed after the screen closed, until it answers.
    server.on("GET", kRefundStatus, FakeResponse::json(refundStatus("r1", "cancelled")));
    ASSERT_TRUE(testing_support::waitUntil([this] { return timers->isArmed(1s); }));
    // Taken before the timer fires, so that one further poll can be told apart. Once that poll's
    // answer has been handled, an unarmed timer means that polling has stopped.
    const int before = polls();
    clock.advance(1s);
    timers->fire(1s);
    ASSERT_TRUE(testing_support::waitUntil(
        [this, before] { return polls() > before && client->inFlightCount() == 0; }));
    EXPECT_FALSE(timers->isArmed(1s));
}

} // namespace
