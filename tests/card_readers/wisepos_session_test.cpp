/*
 * Drives a card payment on a Stripe terminal reader against a fake HTTP server and checks the
 * phases, messages and requests that result. The fixture starts from answers that describe a
 * reader waiting for a card. A test then changes the status answer or the fixture's order and lets
 * the session notice it through a poll, the order stream, a retry or a cancel. startWaiting()
 * leaves two events in `seen`, so the first event a test causes after it is the third. A route set
 * with on() keeps its answer until it is set again, while enqueue() supplies an answer for one
 * request ahead of it.
 */
#include "services/stripe_terminal_reader_service.h"
#include "services/wisepos_payment_service.h"

#include "reader_session_fixture.h"

#include "utils/completion_signal.h"

namespace {

using namespace card_readers_test;
using testing_support::FakeResponse;

const QString kReader = QStringLiteral("stripe/terminal_readers/tmr_1");
const QString kStatus = kReader + QStringLiteral("/status");
const QString kCollect = kReader + QStringLiteral("/collect");
const QString kCancel = kReader + QStringLiteral("/cancel");

// A reader status answer: `action` "" for none; `intent` "" for no payment intent.
QByteArray wiseposStatus(
    const char *action, const char *intentStatus, const char *payment = "unpaid")
{
    // The optional parts each end in a comma and the order part comes last without one, so any
    // combination stays valid JSON. For example, ("", "succeeded") gives
    // {"data":{"payment_intent":{"id":"pi_1","status":"succeeded"},"order":{"id":1234,"payment_status":"unpaid"}}}.
    QByteArray data = QByteArray(R"({"data":{)");
    if (*action) {
        data += QByteArray(R"("action":{"status":")") + action + R"("},)";
    }
    if (*intentStatus) {
        data += QByteArray(R"("payment_intent":{"id":"pi_1","status":")") + intentStatus + R"("},)";
    }
    data += QByteArray(R"("order":{"id":1234,"payment_status":")") + payment + R"("}}})";
    return data;
}

class WiseposSessionTest : public ReaderSessionFixture
{
protected:
    WiseposSessionTest()
    {
        // These standing answers settle nothing: the collect is accepted, and polls report an
        // action in progress with an unpaid order until a test says otherwise.
        server.on("POST", "/api/v3/" + kCollect,
            FakeResponse::json(R"({"data":{"payment_intent_id":"pi_1"}})"));
        server.on("POST", "/api/v3/" + kCancel, FakeResponse::json("{}"));
        server.on("GET", "/api/v3/" + kStatus,
            FakeResponse::json(wiseposStatus("in_progress", "requires_payment_method")));
    }

    // Without a leg the whole order is collected; a leg is in minor units, so 1000 is sent as
    // "10.00". The listener is attached only after startCollect() has returned, yet startWaiting()
    // expects `collecting` as the first event, so that event must still reach a late listener.
    std::shared_ptr<ServerReaderSession> start(
        std::optional<MinorUnits> leg = std::nullopt, bool finalLeg = true)
    {
        service.setTiming(timing);
        session = service.startCollect(
            leg, finalLeg, QStringLiteral("1234"), QStringLiteral("tmr_1"), 1250);
        listen(*session);
        return session;
    }
    // A failed ASSERT in a helper returns from the helper only, so the calling test carries on
    // after it.
    void startWaiting(std::optional<MinorUnits> leg = std::nullopt, bool finalLeg = true)
    {
        start(leg, finalLeg);
        waitForEvents(2);
        ASSERT_EQ(phases(),
            (QList<WiseposPhase> { WiseposPhase::collecting, WiseposPhase::waitingForCard }));
    }
    // Setting the route again replaces its answer, so the change shows from the next poll on.
    void statusAnswers(const QByteArray &body)
    {
        server.on("GET", "/api/v3/" + kStatus, FakeResponse::json(body));
    }

    // The 2s given here is the delay that AFailingStatusPollKeepsPolling looks for among the armed
    // timers. The session is declared after the service, so the fixture lets go of its session
    // first.
    WiseposPaymentService service { std::make_shared<StatusCounting<StripeTerminalReaderService>>(
                                        sharedHttp(), statusAnswered),
        orderUpdated, fetcher(), 2s };
    std::shared_ptr<ServerReaderSession> session;
};

TEST_F(WiseposSessionTest, APaidOrderOnAPollEndsTheWholePayment)
{
    startWaiting();
    EXPECT_EQ(lastMessage(), "Waiting for customer to present card on the reader...");
    // No poll has run yet, so the last request is still the collect. The missing amount asks for
    // the whole order.
    EXPECT_EQ(server.lastRequest().body, R"({"order_id":"1234"})");
    pollOnce(kStatus);
    EXPECT_EQ(seen.size(), 2);
    // Both sources turn to paid: the status answer ends the wait, and the fixture's order is what
    // a fresh read of the order finds.
    statusAnswers(wiseposStatus("succeeded", "succeeded", "paid"));
    order.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::paid);
    pollOnce(kStatus);
    waitForEvents(3);
    ASSERT_EQ(seen.last().phase, WiseposPhase::succeeded);
    ASSERT_TRUE(seen.last().order.has_value());
    EXPECT_FALSE(seen.last().message.has_value());
    EXPECT_EQ(requestsTo("POST", kCollect), 1);
    // A finished session must leave neither a poll nor the 90-second notice armed.
    EXPECT_TRUE(timers->armed().empty());
}

TEST_F(WiseposSessionTest, ASplitLegSettlesOnItsIntentAlone)
{
    startWaiting(1000, false);
    EXPECT_EQ(server.lastRequest().body, R"({"order_id":"1234","amount":"10.00"})");
    // The order stays unpaid and the action is gone, as after a part payment. The intent alone
    // must settle this leg, because waiting for a paid order would never end it.
    statusAnswers(wiseposStatus("", "succeeded"));
    pollOnce(kStatus);
    waitForEvents(3);
    EXPECT_EQ(seen.last().phase, WiseposPhase::succeeded);
}

TEST_F(WiseposSessionTest, TheOrderStreamEndsItOnce)
{
    startWaiting();
    Order paid = order;
    paid.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::paid);
    orderUpdated.add(paid);
    // The same update arrives twice; the second must not report success again.
    orderUpdated.add(paid);
    EXPECT_EQ(phases().count(WiseposPhase::succeeded), 1);
}

// Two polls of this order without an action mean cancelled only while no payment is under way.
struct MissingActionCase
{
    const char *name;
    const char *intentStatus;
    bool cancelled;
};

// GoogleTest prints a failing row through this function, which gives the row's name instead of its
// raw bytes.
void PrintTo(const MissingActionCase &c, std::ostream *os)
{
    *os << c.name;
}

class WiseposMissingActionTest : public WiseposSessionTest,
                                 public ::testing::WithParamInterface<MissingActionCase>
{
};

TEST_P(WiseposMissingActionTest, DecidesOnTheIntent)
{
    startWaiting();
    statusAnswers(wiseposStatus("", GetParam().intentStatus));
    pollOnce(kStatus);
    // One answer without an action changes nothing yet; the second poll decides.
    EXPECT_EQ(seen.size(), 2);
    pollOnce(kStatus);
    // Comparing two booleans covers both kinds of row: "processing" must not end as cancelled,
    // just as "canceled" must.
    EXPECT_EQ(seen.last().phase == WiseposPhase::cancelled, GetParam().cancelled);
    if (GetParam().cancelled) {
        EXPECT_EQ(lastMessage(), "The reader prompt was cancelled.");
    }
}

// GoogleTest does not accept spaces in test names, so the row names reach it through rowName.
INSTANTIATE_TEST_SUITE_P(Table, WiseposMissingActionTest,
    ::testing::Values(MissingActionCase { "no intent", "", true },
        MissingActionCase { "waiting for a card", "requires_payment_method", true },
        MissingActionCase { "intent cancelled", "canceled", true },
        MissingActionCase { "payment processing", "processing", false },
        MissingActionCase { "capture pending", "requires_capture", false }),
    testing_support::rowName);

TEST_F(WiseposSessionTest, ABusyReaderIsClearedThenCollectedAgain)
{
    // Only the first collect gets this 409. The second falls back to the fixture's accepting
    // answer.
    server.enqueue("POST", "/api/v3/" + kCollect,
        FakeResponse::json(R"({"success":false,"error":"Reader is busy"})", 409));
    start();
    waitForEvents(2);
    ASSERT_EQ(seen.last().phase, WiseposPhase::failed);
    EXPECT_TRUE(seen.last().busy);
    EXPECT_EQ(lastMessage(), "Reader is busy");
    // A plain retry does nothing while the reader is busy: no event is added, and the collect
    // count below leaves no room for one.
    testing_support::awaitTask(session->retry());
    EXPECT_EQ(seen.size(), 2);
    testing_support::awaitTask(session->clearReaderAndRetry());
    EXPECT_EQ(requestsTo("POST", kCancel), 1);
    // The order is read between the cancel and the new collect, so a payment made in the meantime
    // is not charged twice.
    EXPECT_EQ(orderReads, 1);
    EXPECT_EQ(requestsTo("POST", kCollect), 2);
    // Guards the indexed reads below. The five events are collecting, failed, clearing, connecting
    // and waiting for the card.
    ASSERT_GE(seen.size(), 5);
    EXPECT_EQ(seen[2].message, "Clearing the card reader...");
    EXPECT_EQ(seen[3].message, "Connecting to card reader...");
    EXPECT_EQ(seen.last().phase, WiseposPhase::waitingForCard);
}

TEST_F(WiseposSessionTest, RetryReadsTheOrderFirstAndChargesNothingWhenPaid)
{
    // Unlike a missing action, a failed action with a released intent ends the attempt on a single
    // poll.
    statusAnswers(wiseposStatus("failed", "requires_payment_method"));
    startWaiting();
    pollOnce(kStatus);
    ASSERT_EQ(seen.last().phase, WiseposPhase::failed);
    EXPECT_EQ(lastMessage(), "The card payment failed. Please try again.");
    order.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::paid);
    testing_support::awaitTask(session->retry());
    EXPECT_EQ(seen.last().phase, WiseposPhase::succeeded);
    EXPECT_EQ(requestsTo("POST", kCollect), 1);
}

// A collect whose answer was lost may have reached the reader: the reader is watched, and a
// second collect is sent only once the reader shows nothing for this order.
TEST_F(WiseposSessionTest, ALostCollectIsWatchedNotFailed)
{
    server.enqueue("POST", "/api/v3/" + kCollect, FakeResponse::json("{}", 502));
    startWaiting();
    // The phase is the usual one, but the message must not claim that the reader is prompting
    // while that is unknown.
    EXPECT_NE(lastMessage(), "Waiting for customer to present card on the reader...");
    EXPECT_EQ(phases().count(WiseposPhase::failed), 0);
    pollOnce(kStatus);
    EXPECT_EQ(lastMessage(), "Waiting for customer to present card on the reader...");
    statusAnswers(wiseposStatus("succeeded", "succeeded", "paid"));
    pollOnce(kStatus);
    // Four events: collecting, waiting with the unsure message, waiting with the normal message
    // once a poll has seen the action, and success.
    waitForEvents(4);
    EXPECT_EQ(seen.last().phase, WiseposPhase::succeeded);
    EXPECT_EQ(requestsTo("POST", kCollect), 1);
    EXPECT_EQ(phases().count(WiseposPhase::failed), 0);
}

TEST_F(WiseposSessionTest, ALostCollectFailsOnlyOnceTheReaderIsIdle)
{
    server.enqueue("POST", "/api/v3/" + kCollect, FakeResponse::json("{}", 500));
    // The reader answers for order 999, not 1234, so this counts as showing nothing for our order.
    statusAnswers(R"({"data":{"order":{"id":999,"payment_status":"unpaid"}}})");
    startWaiting();
    // A retry while the first collect is still in doubt must not send another, since both could
    // charge the customer.
    testing_support::awaitTask(session->retry());
    EXPECT_EQ(requestsTo("POST", kCollect), 1);
    pollOnce(kStatus);
    EXPECT_EQ(phases().count(WiseposPhase::failed), 0);
    pollOnce(kStatus);
    ASSERT_EQ(seen.last().phase, WiseposPhase::failed);
    EXPECT_EQ(lastMessage(), "The reader did not start the payment. Please try again.");
    testing_support::awaitTask(session->retry());
    EXPECT_EQ(requestsTo("POST", kCollect), 2);
}

TEST_F(WiseposSessionTest, AConfirmedCancelThatFindsTheOrderPaidCompletes)
{
    startWaiting();
    // The customer paid just before the cancel. The order decides, so even a confirmed cancel has
    // to end as a success.
    order.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::paid);
    testing_support::awaitTask(session->cancel());
    EXPECT_EQ(requestsTo("POST", kCancel), 1);
    EXPECT_EQ(seen.last().phase, WiseposPhase::succeeded);
    EXPECT_EQ(phases().count(WiseposPhase::cancelled), 0);
}

TEST_F(WiseposSessionTest, AConfirmedCancelOfAnUnpaidOrderCancels)
{
    startWaiting();
    testing_support::awaitTask(session->cancel());
    EXPECT_EQ(phases(),
        (QList<WiseposPhase> { WiseposPhase::collecting, WiseposPhase::waitingForCard,
            WiseposPhase::cancelling, WiseposPhase::cancelled }));
}

TEST_F(WiseposSessionTest, AnUnconfirmedCancelWaitsForTheIntentToBeReleased)
{
    // This replaces the fixture's accepting cancel answer, so the outcome of the cancel stays
    // unknown.
    server.on("POST", "/api/v3/" + kCancel, FakeResponse::json("{}", 500));
    startWaiting();
    testing_support::awaitTask(session->cancel());
    ASSERT_EQ(seen.last().phase, WiseposPhase::cancellationUncertain);
    EXPECT_EQ(lastMessage(),
        "Cancellation was not confirmed. Keep this screen open while we check the original "
        "payment. Do not take another payment yet.");
    // A failed action is not enough while the intent is processing, because money may still move.
    // Only "requires_payment_method" shows that the intent is free again.
    statusAnswers(wiseposStatus("failed", "processing"));
    pollOnce(kStatus);
    EXPECT_EQ(seen.last().phase, WiseposPhase::cancellationUncertain);
    statusAnswers(wiseposStatus("failed", "requires_payment_method"));
    pollOnce(kStatus);
    EXPECT_EQ(seen.last().phase, WiseposPhase::failed);
}

TEST_F(WiseposSessionTest, AFailingStatusPollKeepsPolling)
{
    startWaiting();
    server.on("GET", "/api/v3/" + kStatus, FakeResponse::json("{}", 500));
    pollOnce(kStatus);
    EXPECT_EQ(seen.size(), 2);
    // The timer must be armed again after a failed poll, or the session would never see the
    // payment succeed.
    EXPECT_TRUE(timers->isArmed(2s));
    statusAnswers(wiseposStatus("succeeded", "succeeded", "paid"));
    pollOnce(kStatus);
    waitForEvents(3);
    EXPECT_EQ(seen.last().phase, WiseposPhase::succeeded);
}

TEST_F(WiseposSessionTest, DisposeDuringTheCollectCancelsOnceItAnswered)
{
    auto release = std::make_shared<CompletionSignal>();
    FakeResponse held = FakeResponse::json(R"({"data":{"payment_intent_id":"pi_1"}})");
    held.release = release;
    server.enqueue("POST", "/api/v3/" + kCollect, held);
    start();
    // Disposing only after the server has the request puts the dispose in the middle of the
    // collect.
    waitForRequests("POST", kCollect, 1);
    session->dispose();
    // A cancel sent now could overtake the collect and leave the reader prompting, so it has to
    // wait for the answer.
    EXPECT_EQ(requestsTo("POST", kCancel), 0);
    release->finish();
    waitForRequests("POST", kCancel, 1);
    // Leaves time for a wrong second cancel or a late event to show up before the counts are
    // checked.
    settle();
    EXPECT_EQ(requestsTo("POST", kCancel), 1);
    EXPECT_EQ(phases(), (QList<WiseposPhase> { WiseposPhase::collecting }));
}

TEST_F(WiseposSessionTest, TheNoticeComesOnceAfterNinetySeconds)
{
    startWaiting();
    // Fires the timer by hand instead of waiting, and fails if no 90-second timer was armed.
    ASSERT_TRUE(timers->fire(90s));
    EXPECT_EQ(lastMessage(),
        "Still waiting for the card... You can cancel and retry, or take another payment method.");
    EXPECT_FALSE(timers->isArmed(90s));
}

} // namespace
