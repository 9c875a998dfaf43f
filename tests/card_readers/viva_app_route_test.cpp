// A Viva sale on the app route: the server prepares it, the Viva app on this device (a scripted
// "viva_app" channel) takes the card, and its result goes back to the server. Also what the cloud
// route tells the Viva app's lifecycle.
#include "services/viva_app_bridge.h"
#include "services/viva_payment_service.h"
#include "services/viva_pending_app_sale.h"
#include "services/viva_terminal_service.h"

#include "config/preferences_store.h"
#include "platform/viva_app_channel.h"

#include "utils/completion_signal.h"

#include "reader_session_fixture.h"
#include "row_name.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace card_readers_test;
using testing_support::FakeResponse;
using Answer = platform::ScriptedVivaAppChannel::Answer;

// The paths leave out the "/api/v3/" prefix: requestsTo() and waitForRequests() add it themselves,
// while direct calls on the fake server have to put it in front. The other paths are built from
// this one, and constants in one file are initialised in order, so it must stay first.
const QString kAppTerminal = QStringLiteral("viva/terminals/7");
const QString kAppSale = kAppTerminal + QStringLiteral("/app_sale");
const QString kAppResult = kAppTerminal + QStringLiteral("/app_result");
const QString kAppStatus = kAppTerminal + QStringLiteral("/status");
const QString kAppCancel = kAppTerminal + QStringLiteral("/cancel");
const QString kAppTiming = kAppTerminal + QStringLiteral("/timing");
const QString kAppWaiting = QStringLiteral("Waiting for customer to tap their card...");
const QString kAppConfirming = QStringLiteral("Confirming the card payment...");

// The body of a status answer, also used as the answer to a reported app result. The session id
// has to be the one the sale was given: "ct-9" on the app route, "s1" on the cloud route.
// `payment` is the state of the order inside the answer; the order the fetcher returns is set
// separately.
QByteArray appStatus(const char *session, const char *action, const char *payment = "unpaid")
{
    return QByteArray(R"({"data":{"session_id":")") + session + R"(","action_status":")" + action
        + R"(","order":{"id":"1234","payment_status":")" + payment + R"(","payment_due":12.5}}})";
}

// The message key is left out when there are no words, so a decline without words has no such
// entry at all. The transactionId is always there, as an empty text for a decline.
QVariantMap appResult(const char *status, const char *transactionId, const char *message = "")
{
    QVariantMap map { { QStringLiteral("status"), QString::fromUtf8(status) },
        { QStringLiteral("transactionId"), QString::fromUtf8(transactionId) } };
    if (*message) {
        map.insert(QStringLiteral("message"), QString::fromUtf8(message));
    }
    return map;
}

// Runs the real payment service between a fake server and a scripted app. `seen` collects what
// staff are told, `told` what the lifecycle is told, and `prefs` holds the mark of a sale handed
// to the app. Polls and pauses pass only when a test fires them.
class VivaAppRouteTest : public ReaderSessionFixture
{
protected:
    // Gives the answers a sale on the app route commonly needs, with the terminal still in
    // progress. A test replaces one by registering the same path again. The app result has no
    // answer here: a test that expects a report sets it with resultAnswers().
    VivaAppRouteTest()
    {
        server.on("POST", "/api/v3/" + kAppSale,
            FakeResponse::json(R"({"data":{"client_transaction_id":"ct-9","amount_minor":1250,
                "currency_code":"826","customer_trns":"Order 812"}})"));
        server.on("POST", "/api/v3/" + kAppCancel, FakeResponse::json("{}"));
        server.on("POST", "/api/v3/" + kAppTiming, FakeResponse::json("{}"));
        server.on(
            "GET", "/api/v3/" + kAppStatus, FakeResponse::json(appStatus("ct-9", "in_progress")));
        lifecycle = bridge->paymentLifecycle().listen(
            [this](const PaymentLifecycleEvent &e) { told.append(e); });
    }

    void start(bool appRoute = true)
    {
        // The timing has to be in place before the sale starts, so that the session runs on the
        // hand-driven clock and timers from its first wait.
        service.setTiming(timing);
        session = service.startSale(
            std::nullopt, appRoute, true, QStringLiteral("1234"), QStringLiteral("7"), 1250);
        // Listening after the start loses nothing: the first event, collecting, is told only once
        // the event loop runs.
        listen(*session);
    }
    void resultAnswers(const QByteArray &body, int status = 200)
    {
        server.on("POST", "/api/v3/" + kAppResult, FakeResponse::json(body, status));
    }
    // An event without a message becomes "-", so that the positions here match those in phases().
    QStringList messages() const
    {
        QStringList out;
        for (const WiseposPaymentEvent &e : seen) {
            out << e.message.value_or(QStringLiteral("-"));
        }
        return out;
    }
    QList<PaymentLifecyclePhase> lifecyclePhases() const
    {
        QList<PaymentLifecyclePhase> out;
        for (const PaymentLifecycleEvent &e : told) {
            out << e.phase;
        }
        return out;
    }
    // Reads the stored mark straight from the preferences. Its text is the terminal id and the
    // client transaction id, as in "7|ct-9", and it is none when no sale is marked.
    std::optional<QString> pendingMark() const { return prefs->text(VivaPendingAppSale::kKey); }
    // Lets the session run until it has told `count` events or the fake holds `requests`.
    void runUntil(int count)
    {
        testing_support::waitUntil([&] { return seen.size() >= count; }, 5s);
        // An event can be told while a request is still on its way, so those are let through
        // before the test counts requests.
        settle();
    }

    std::shared_ptr<platform::ScriptedVivaAppChannel> channel
        = std::make_shared<platform::ScriptedVivaAppChannel>();
    std::shared_ptr<VivaAppBridge> bridge = std::make_shared<VivaAppBridge>(channel, timers);
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    // Members are built in the order they are declared, so the channel, bridge and preferences
    // must stay above the service that takes them. The counting service raises the number
    // pollOnce() watches, 2s is the wait that pollOnce() fires, and 200s is how long an app result
    // may go unreported.
    VivaPaymentService service { std::make_shared<StatusCounting<VivaTerminalService>>(
                                     sharedHttp(), statusAnswered),
        orderUpdated, fetcher(), 2s, bridge, 200s, std::make_shared<VivaPendingAppSale>(prefs) };
    std::shared_ptr<ServerReaderSession> session;
    QList<PaymentLifecycleEvent> told;
    // Declared after `told` and the bridge, so it is destroyed before both.
    PaymentLifecycleStream::Subscription lifecycle;
};

// The server's answer to the reported result settles the sale by itself: no timer is fired, so no
// later poll is involved. The four events are collecting, waiting for the tap, confirming, and
// succeeded.
TEST_F(VivaAppRouteTest, AnApprovalTheServerSettlesPaysOnceAndReportsTheAppTimings)
{
    // The capital is deliberate: the app's "Success" has to reach the server as "success".
    QVariantMap approved = appResult("Success", "tx-1");
    approved.insert(QStringLiteral("cardType"), QStringLiteral("VISA"));
    // Only the last four digits of the masked number are reported, as card_last4 "1234".
    approved.insert(QStringLiteral("accountNumber"), QStringLiteral("4111 **** **** 1234"));
    channel->answer(QStringLiteral("sale"), Answer::of(approved));
    resultAnswers(appStatus("ct-9", "succeeded", "paid"));
    // The fetcher hands out copies of this order, so it has to say paid as well for the order to
    // agree with the status answer.
    order.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::paid);
    start();
    runUntil(4);

    ASSERT_EQ(phases(),
        (QList<WiseposPhase> { WiseposPhase::collecting, WiseposPhase::waitingForCard,
            WiseposPhase::waitingForCard, WiseposPhase::succeeded }));
    EXPECT_EQ(messages().mid(1, 2), (QStringList { kAppWaiting, kAppConfirming }));
    ASSERT_EQ(channel->calls().size(), 1);
    const QVariantMap sold = channel->calls().first().arguments;
    EXPECT_EQ(sold.value("clientTransactionId").toString(), QStringLiteral("ct-9"));
    EXPECT_EQ(sold.value("amount").toLongLong(), 1250);
    EXPECT_EQ(sold.value("customerTrns").toString(), QStringLiteral("Order 812"));
    // The server's answer to app_sale had no such part, so the app is given none.
    EXPECT_FALSE(sold.contains("isvAmount"));

    const QJsonObject reported
        = QJsonDocument::fromJson(server.requestsTo("POST", "/api/v3/" + kAppResult).first().body)
              .object();
    EXPECT_EQ(reported.value("client_transaction_id").toString(), QStringLiteral("ct-9"));
    EXPECT_EQ(reported.value("status").toString(), QStringLiteral("success"));
    EXPECT_EQ(reported.value("card_last4").toString(), QStringLiteral("1234"));
    EXPECT_FALSE(pendingMark().has_value()) << "the mark goes once the server has the result";
    EXPECT_EQ(lifecyclePhases(),
        (QList<PaymentLifecyclePhase> {
            PaymentLifecyclePhase::awaitingTap, PaymentLifecyclePhase::approved }));

    // The timings go out in a request of their own, which may come after the last event, so it is
    // waited for separately.
    waitForRequests("POST", kAppTiming, 1);
    const QJsonObject timing
        = QJsonDocument::fromJson(server.requestsTo("POST", "/api/v3/" + kAppTiming).first().body)
              .object();
    EXPECT_EQ(timing.value("route").toString(), QStringLiteral("app"));
    EXPECT_EQ(timing.value("outcome").toString(), QStringLiteral("paid"));
    // Just the names are checked, and a JSON object lists its keys in alphabetical order, not in
    // the order of the steps.
    EXPECT_EQ(timing.value("timings").toObject().keys(),
        (QStringList { "to_paid_shown", "to_result", "to_sale_started", "to_viva_shown" }));
    EXPECT_EQ(requestsTo("POST", kAppCancel), 0);
}

// What the app said, what the server answered, and how the session ends. An approval is never
// failed: the server's word is awaited.
struct AppOutcomeCase
{
    const char *name;
    std::optional<QVariantMap> sale; // none: the app gives nothing
    std::optional<QVariantMap> details; // the details query, asked only when the sale gave none
    // The body the server gives to the reported app result, not to a status poll.
    QByteArray serverStatus;
    // The phase of the last event once things have settled. It need not be final: a server still
    // working leaves the session at waitingForCard.
    WiseposPhase ends;
    const char *message;
};

class AppOutcome : public VivaAppRouteTest, public testing::WithParamInterface<AppOutcomeCase>
{
};

TEST_P(AppOutcome, EndsAsTheServerAndTheAppSay)
{
    const AppOutcomeCase &c = GetParam();
    // An absent optional becomes a null QVariant, which is how the scripted app gives nothing.
    channel->answer(QStringLiteral("sale"), Answer::of(c.sale ? QVariant(*c.sale) : QVariant()));
    channel->answer(QStringLiteral("transactionDetails"),
        Answer::of(c.details ? QVariant(*c.details) : QVariant()));
    resultAnswers(c.serverStatus);
    start();
    // The rows tell different numbers of events, so the end is recognised by its content. The
    // phase alone is not enough: waitingForCard is also told before the app has answered, and only
    // the message tells "tap their card" from "Confirming".
    testing_support::waitUntil(
        [&] {
            return requestsTo("POST", kAppResult) == 1 && !seen.isEmpty()
                && seen.last().phase == c.ends && lastMessage() == QString::fromUtf8(c.message);
        },
        5s);
    // Lets further events arrive, so that one that wrongly follows the expected end is caught by
    // the checks below.
    settle();
    EXPECT_EQ(seen.last().phase, c.ends) << messages().join(" | ").toStdString();
    EXPECT_EQ(lastMessage(), QString::fromUtf8(c.message));
    EXPECT_EQ(phases().count(WiseposPhase::failed), c.ends == WiseposPhase::failed ? 1 : 0);
    if (c.ends == WiseposPhase::failed) {
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.last().phase, PaymentLifecyclePhase::declined);
        // The lifecycle gets the same words as staff.
        EXPECT_EQ(told.last().declineMessage, QString::fromUtf8(c.message));
    }
}

// The app's own words reach staff only when the sale itself returned them: a decline found by the
// details query has "Card expired" too, yet ends with the general message. For an approval,
// "unconfirmed" ends as uncertain and "in_progress" keeps the session waiting.
INSTANTIATE_TEST_SUITE_P(Table, AppOutcome,
    testing::Values(
        AppOutcomeCase { "DeclinedWithTheAppsWords", appResult("fail", "", "Card expired"),
            std::nullopt, appStatus("ct-9", "failed"), WiseposPhase::failed, "Card expired" },
        AppOutcomeCase { "DeclinedWithoutWords", appResult("fail", ""), std::nullopt,
            appStatus("ct-9", "failed"), WiseposPhase::failed, "The card payment was declined." },
        AppOutcomeCase { "DeclinedFoundByTheDetailsQuery", std::nullopt,
            appResult("fail", "", "Card expired"), appStatus("ct-9", "failed"),
            WiseposPhase::failed, "The card payment did not complete. Please try again." },
        AppOutcomeCase { "ApprovedButUnconfirmedOnTheServer", appResult("success", "tx-1"),
            std::nullopt, appStatus("ct-9", "unconfirmed"), WiseposPhase::cancellationUncertain,
            "Viva's app approved this card payment but Viva hasn't confirmed it yet. Don't "
            "charge the card again: it will be recorded once Viva has it." },
        AppOutcomeCase { "ApprovedAndServerStillWorking", appResult("success", "tx-1"),
            std::nullopt, appStatus("ct-9", "in_progress"), WiseposPhase::waitingForCard,
            "Confirming the card payment..." }),
    testing_support::rowName);

// Three events come before the polls: collecting, waiting and confirming. The first poll reads
// "cancelled" and adds the uncertain one as the fourth; the second reads "succeeded" and adds the
// fifth. The uncertain phase therefore must not stop the polling.
TEST_F(VivaAppRouteTest, AnApprovalStillWorkingOnTheServerIsPaidOnALaterPoll)
{
    channel->answer(QStringLiteral("sale"), Answer::of(appResult("success", "tx-1")));
    resultAnswers(appStatus("ct-9", "in_progress"));
    start();
    runUntil(3);
    server.on("GET", "/api/v3/" + kAppStatus, FakeResponse::json(appStatus("ct-9", "cancelled")));
    pollOnce(kAppStatus);
    EXPECT_EQ(seen.last().phase, WiseposPhase::cancellationUncertain)
        << "an approval is not undone by a cancelled status";
    order.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::paid);
    server.on(
        "GET", "/api/v3/" + kAppStatus, FakeResponse::json(appStatus("ct-9", "succeeded", "paid")));
    pollOnce(kAppStatus);
    waitForEvents(5);
    EXPECT_EQ(seen.last().phase, WiseposPhase::succeeded);
    EXPECT_EQ(phases().count(WiseposPhase::failed), 0);
}

// The sale gives nothing and the details query fails, which counts the same as nothing. The
// session then sends one cancel and reads the status once without waiting for a poll. That status
// is still in progress, so the third event is the failure. With no result from the app, there is
// nothing to report to the server.
TEST_F(VivaAppRouteTest, NoAnswerFromTheAppCancelsChecksTheTerminalThenFails)
{
    channel->answer(QStringLiteral("sale"), Answer::of(QVariant()));
    channel->answer(QStringLiteral("transactionDetails"), Answer::failing("app gone"));
    start();
    runUntil(3);
    EXPECT_EQ(channel->methods(), (QStringList { "sale", "transactionDetails" }));
    EXPECT_EQ(requestsTo("POST", kAppCancel), 1);
    EXPECT_EQ(requestsTo("GET", kAppStatus), 1) << "the terminal is read once before failing";
    EXPECT_EQ(requestsTo("POST", kAppResult), 0);
    EXPECT_EQ(seen.last().phase, WiseposPhase::failed);
    EXPECT_EQ(lastMessage(),
        QStringLiteral(
            "No answer from Viva's app. Check the payment on Viva before trying again."));
    // The sale has ended for the till, so the mark goes although no result was reported.
    EXPECT_FALSE(pendingMark().has_value());
}

// The same path as with no answer at all, but the one status read finds the order paid, which
// outranks the app's silence: the third event is succeeded.
TEST_F(VivaAppRouteTest, NoAnswerButTheTerminalShowsItPaidSucceeds)
{
    channel->answer(QStringLiteral("sale"), Answer::of(QVariant()));
    channel->answer(QStringLiteral("transactionDetails"), Answer::of(QVariant()));
    server.on(
        "GET", "/api/v3/" + kAppStatus, FakeResponse::json(appStatus("ct-9", "succeeded", "paid")));
    order.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::paid);
    start();
    runUntil(3);
    EXPECT_EQ(seen.last().phase, WiseposPhase::succeeded);
    EXPECT_EQ(phases().count(WiseposPhase::failed), 0);
}

// The server cannot be told the app's result within 200 s: an approval stays uncertain with its
// mark kept; anything else fails, telling staff to check the order.
struct UnreportedCase
{
    const char *name;
    QVariantMap result;
    WiseposPhase ends;
};

class UnreportedResult : public VivaAppRouteTest, public testing::WithParamInterface<UnreportedCase>
{
};

// Walks the session through its whole 200 s of reporting by hand: 100 reports, each answered with
// 503 and followed by a 2 s pause. Both rows make the same tries and differ only in the phase they
// end with.
TEST_P(UnreportedResult, IsNeverCalledFailedWhenTheAppApproved)
{
    channel->answer(QStringLiteral("sale"), Answer::of(GetParam().result));
    resultAnswers(R"({"error":"down"})", 503);
    start();
    waitForRequests("POST", kAppResult, 1);
    // A report every 2 s from 0 s to 198 s; the pause that reaches 200 s ends the tries.
    for (int tries = 1; tries <= 100; ++tries) {
        // The pause is armed only after the failed answer has been read, which takes turns of the
        // event loop.
        testing_support::waitUntil([&] { return timers->isArmed(2s); }, 5s);
        // The clock moves before the timer fires, so that the session wakes to the new time when
        // it checks its deadline. The other way round, it would see a time 2 s too early and could
        // report once more.
        clock.advance(2s);
        ASSERT_TRUE(timers->fire(2s)) << "a pause after each failed report";
        // After the 100th pause the clock stands at 100 x 2 s = 200 s and no further report comes,
        // so there is none to wait for.
        if (tries < 100) {
            waitForRequests("POST", kAppResult, tries + 1);
        }
    }
    runUntil(4);
    EXPECT_EQ(requestsTo("POST", kAppResult), 100) << "tried until the deadline";
    EXPECT_EQ(seen.last().phase, GetParam().ends);
    // The mark stays in both rows, the declined one too, because the server never received the
    // result.
    EXPECT_EQ(pendingMark(), QStringLiteral("7|ct-9"));
}

INSTANTIATE_TEST_SUITE_P(Table, UnreportedResult,
    testing::Values(UnreportedCase { "Approved", appResult("success", "tx-1"),
                        WiseposPhase::cancellationUncertain },
        UnreportedCase { "Declined", appResult("fail", ""), WiseposPhase::failed }),
    testing_support::rowName);

// While the sale request is still open, a cancel is only remembered and nothing is sent. When the
// answer arrives, the session sends its cancel and ends without ever calling the app. The two
// events are collecting and cancelled.
TEST_F(VivaAppRouteTest, ACancelBeforeTheServerAnswersEndsItBeforeTheAppSeesIt)
{
    auto held = std::make_shared<CompletionSignal>();
    // Replaces the fixture's answer with one that is held back until `held` is finished.
    server.on("POST", "/api/v3/" + kAppSale,
        FakeResponse::json(R"({"data":{"client_transaction_id":"ct-9","amount_minor":1250}})")
            .until(held));
    start();
    waitForRequests("POST", kAppSale, 1);
    // The cancel completes while the sale request is still unanswered, so awaiting it here does
    // not block the test.
    testing_support::awaitTask(session->cancel());
    EXPECT_EQ(requestsTo("POST", kAppCancel), 0);
    held->finish();
    runUntil(2);
    EXPECT_EQ(seen.last().phase, WiseposPhase::cancelled);
    EXPECT_EQ(requestsTo("POST", kAppCancel), 1);
    EXPECT_TRUE(channel->calls().isEmpty());
}

// Once the app has the sale, the customer may already be paying, so a cancel sends nothing to the
// server and staff still see the waiting message.
TEST_F(VivaAppRouteTest, ACancelWhileTheAppHoldsTheSaleDoesNothing)
{
    channel->answer(QStringLiteral("sale"), Answer::hold());
    start();
    // The cancel must come after the app was called; any earlier, it would take the path of a
    // cancel before the server's answer.
    testing_support::waitUntil([&] { return !channel->calls().isEmpty(); }, 5s);
    testing_support::awaitTask(session->cancel());
    settle();
    EXPECT_EQ(requestsTo("POST", kAppCancel), 0);
    EXPECT_EQ(lastMessage(), kAppWaiting);
    // The mark is stored while the app is still busy, not when its result comes, so it exists for
    // as long as the outcome is open.
    EXPECT_EQ(pendingMark(), QStringLiteral("7|ct-9"));
    // The session is disposed first, so the released answer finds it already ended. Without the
    // release, the app's call would still be pending when the fixture is torn down.
    session->dispose();
    channel->release();
    settle();
}

// The cloud route tells the app's lifecycle that a card is awaited and how the sale ended.
TEST_F(VivaAppRouteTest, TheCloudRouteAnnouncesItsSessionToTheLifecycle)
{
    // The cloud route starts at /sale and not /app_sale, and its session is named "s1", so the
    // fixture's status answer for "ct-9" has to be replaced as well.
    server.on("POST", "/api/v3/" + kAppTerminal + "/sale",
        FakeResponse::json(R"({"data":{"session_id":"s1","amount":"12.50"}})"));
    server.on("GET", "/api/v3/" + kAppStatus, FakeResponse::json(appStatus("s1", "failed")));
    start(false);
    runUntil(2);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.first().phase, PaymentLifecyclePhase::awaitingTap);
    EXPECT_EQ(told.first().amount, 12.5);
    // Two events come before the first poll. The poll reads "failed" and brings the third, the
    // decline.
    pollOnce(kAppStatus);
    waitForEvents(3);
    EXPECT_EQ(lastMessage(), QStringLiteral("The card payment was declined."));
    EXPECT_EQ(lifecyclePhases(),
        (QList<PaymentLifecyclePhase> {
            PaymentLifecyclePhase::awaitingTap, PaymentLifecyclePhase::declined }));
    EXPECT_EQ(told.last().declineMessage, QStringLiteral("The card payment was declined."));
}

} // namespace
