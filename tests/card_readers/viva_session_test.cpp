/*
 * Runs card sales on a Viva terminal against a scripted HTTP server and checks the phases, staff
 * messages and requests that come out. The fixture scripts the routes, start() opens a session
 * through the payment service, and the events it reports gather in seen. A test then changes the
 * status body, the order or a route and lets a poll, a timer or a staff action make the session
 * read it. The change has to be in place before that trigger, or the old answer is read. The last
 * table needs no server: it turns a result map into a report.
 */
#include "services/viva_payment_service.h"
#include "services/viva_terminal_service.h"

#include "reader_session_fixture.h"
#include "row_name.h"

#include "utils/completion_signal.h"

#include <nlohmann/json.hpp>

namespace {

using namespace card_readers_test;
using testing_support::FakeResponse;

// Has to stay above the paths built from it: objects at namespace scope in one file are
// initialised in the order they are written. The 7 is the terminal id that start() passes to
// startSale.
const QString kTerminal = QStringLiteral("viva/terminals/7");
const QString kSale = kTerminal + QStringLiteral("/sale");
const QString kVivaStatusPath = kTerminal + QStringLiteral("/status");
const QString kVivaCancel = kTerminal + QStringLiteral("/cancel");
const QString kTiming = kTerminal + QStringLiteral("/timing");

// The balance is spliced in unquoted, so the caller picks its JSON type: 20.004 arrives as a
// number, "\"20.00\"" as text and null as no balance. The other values go between quotes and
// nothing is escaped.
QByteArray vivaStatus(const char *session, const char *action, const char *payment = "unpaid",
    const char *due = "null")
{
    return QByteArray(R"({"data":{"session_id":")") + session + R"(","action_status":")" + action
        + R"(","order":{"id":"1234","payment_status":")" + payment + R"(","payment_due":)" + due
        + "}}}";
}

class VivaSessionTest : public ReaderSessionFixture
{
protected:
    // Sets answers that carry a sale as far as waiting for the card. A test that needs something
    // else replaces a route with on() or puts a one-time answer in front of it with enqueue().
    VivaSessionTest()
    {
        // The s1 given here is the session id a status body has to carry to count as this sale's
        // own; the tables use s9 for somebody else's.
        server.on("POST", "/api/v3/" + kSale,
            FakeResponse::json(R"({"data":{"session_id":"s1","action_status":"in_progress"}})"));
        server.on("POST", "/api/v3/" + kVivaCancel, FakeResponse::json("{}"));
        server.on("POST", "/api/v3/" + kTiming, FakeResponse::json("{}"));
        statusAnswers(vivaStatus("s1", "in_progress"));
    }

    // With no leg given, the sale is for the whole balance. Amounts are in minor units, so the
    // default 1250 is 12.50.
    void start(
        std::optional<MinorUnits> leg = std::nullopt, bool finalLeg = true, MinorUnits due = 1250)
    {
        service.setTiming(timing);
        session = service.startSale(
            leg, false, finalLeg, QStringLiteral("1234"), QStringLiteral("7"), due);
        listen(*session);
    }
    // A failed ASSERT leaves just this helper, not the test that called it. The list is compared
    // whole, so an extra phase or another order fails as well.
    void startWaiting(
        std::optional<MinorUnits> leg = std::nullopt, bool finalLeg = true, MinorUnits due = 1250)
    {
        start(leg, finalLeg, due);
        waitForEvents(2);
        ASSERT_EQ(phases(),
            (QList<WiseposPhase> { WiseposPhase::collecting, WiseposPhase::waitingForCard }));
    }
    // The newest body is the one later polls read, so a test can move the terminal on in the
    // middle of a sale.
    void statusAnswers(const QByteArray &body)
    {
        server.on("GET", "/api/v3/" + kVivaStatusPath, FakeResponse::json(body));
    }
    // Changes both places a payment can be learnt from, the order that is fetched and the polled
    // status, so they agree whichever is looked at first.
    void paid()
    {
        order.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::paid);
        statusAnswers(vivaStatus("s1", "succeeded", "paid"));
    }

    // Built after the base fixture, whose HTTP client, order signal and fetcher it takes. The 200s
    // is the time without an outcome that the time-out tests fire by hand.
    VivaPaymentService service { std::make_shared<StatusCounting<VivaTerminalService>>(
                                     sharedHttp(), statusAnswered),
        orderUpdated, fetcher(), 2s, nullptr, 200s };
    // Empty until start() has run. Declared after service, so this reference is dropped before the
    // service is destroyed.
    std::shared_ptr<ServerReaderSession> session;
};

// The clock is moved by hand, 300 ms and then 4700 ms, so the payment lands 5000 ms after the
// start without real waiting. The marks are checked for being there, not for their values.
TEST_F(VivaSessionTest, APaidSaleReportsItsTimingsOnce)
{
    start();
    clock.advance(300ms);
    waitForEvents(2);
    EXPECT_EQ(lastMessage(), "Waiting for customer to present card on the Viva terminal...");
    clock.advance(4700ms);
    paid();
    pollOnce(kVivaStatusPath);
    waitForEvents(3);
    ASSERT_EQ(seen.last().phase, WiseposPhase::succeeded);
    // The report may arrive later than the succeeded event, and first() below needs a request to
    // look at.
    waitForRequests("POST", kTiming, 1);
    const auto timing = nlohmann::json::parse(
        server.requestsTo("POST", "/api/v3/" + kTiming).first().body.toStdString());
    EXPECT_EQ(timing["order_id"], "1234");
    EXPECT_EQ(timing["route"], "cloud");
    EXPECT_EQ(timing["outcome"], "paid");
    EXPECT_TRUE(timing["timings"].contains("to_sale_started"));
    EXPECT_TRUE(timing["timings"].contains("to_result"));
    EXPECT_TRUE(timing["timings"].contains("to_paid_shown"));
    // Gives a second report the chance to be sent before the count is taken again.
    settle();
    EXPECT_EQ(requestsTo("POST", kTiming), 1);
}

// A leg that is not the last settles on its own session's success once the balance has fallen
// by the leg.
struct VivaLegCase
{
    const char *name;
    const char *session;
    // Raw JSON for payment_due, quotes included where the balance is to be text.
    const char *due;
    bool settles;
};

// GoogleTest finds this by the type's namespace and prints the row's name instead of its bytes
// when a row fails.
void PrintTo(const VivaLegCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class VivaLegTest : public VivaSessionTest, public ::testing::WithParamInterface<VivaLegCase>
{
};

// A leg of 1000 is taken from a balance of 3000, so the order has to show 2000 left before the leg
// counts as paid. The order itself stays unpaid in each row.
TEST_P(VivaLegTest, SettlesOnTheBalance)
{
    startWaiting(1000, false, 3000);
    statusAnswers(vivaStatus(GetParam().session, "succeeded", "unpaid", GetParam().due));
    pollOnce(kVivaStatusPath);
    // Compares two truth values, so one line serves the rows that settle and those that must not.
    EXPECT_EQ(seen.last().phase == WiseposPhase::succeeded, GetParam().settles);
}

// 20.004 reads as 2000, which is 3000 less the leg of 1000, and settles. 20.006 rounds to 2001, a
// penny too much still owed. Without a balance there is nothing to compare, so the session's own
// success is not enough.
INSTANTIATE_TEST_SUITE_P(Table, VivaLegTest,
    ::testing::Values(VivaLegCase { "balance fell by the leg", "s1", "20.004", true },
        VivaLegCase { "balance a penny short", "s1", "20.006", false },
        VivaLegCase { "no balance sent", "s1", "null", false },
        VivaLegCase { "balance as text", "s1", "\"20.00\"", true }),
    testing_support::rowName);

// The terminal reports success and a balance of 0, yet the order still says unpaid. For the last
// leg the paid order is what counts, so nothing may be reported yet.
TEST_F(VivaSessionTest, AFinalLegWaitsForThePaidOrder)
{
    startWaiting();
    statusAnswers(vivaStatus("s1", "succeeded", "unpaid", "0"));
    pollOnce(kVivaStatusPath);
    // The two are collecting and waitingForCard; a third event would mean the sale was settled too
    // early.
    EXPECT_EQ(seen.size(), 2);
}

struct VivaOutcomeCase
{
    const char *name;
    // Holds the bytes itself: vivaStatus returns a temporary, and a plain pointer into it would
    // dangle by the time the row runs.
    QByteArray status;
    WiseposPhase phase;
    const char *message;
};

void PrintTo(const VivaOutcomeCase &c, std::ostream *os)
{
    *os << c.name;
}

class VivaOutcomeTest : public VivaSessionTest,
                        public ::testing::WithParamInterface<VivaOutcomeCase>
{
};

// A single poll has to bring both the phase and the exact words staff read, so a change of wording
// in the service needs the same change in the table.
TEST_P(VivaOutcomeTest, TellsStaff)
{
    startWaiting();
    statusAnswers(GetParam().status);
    pollOnce(kVivaStatusPath);
    EXPECT_EQ(seen.last().phase, GetParam().phase);
    EXPECT_EQ(lastMessage(), QString::fromUtf8(GetParam().message));
}

// A failure_message from the terminal takes the place of the standard decline text; that row is
// written out because vivaStatus has no parameter for it. The s9 row is uncertain although its
// action is in progress, since that progress belongs to another sale.
INSTANTIATE_TEST_SUITE_P(Table, VivaOutcomeTest,
    ::testing::Values(VivaOutcomeCase { "declined", vivaStatus("s1", "failed"),
                          WiseposPhase::failed, "The card payment was declined." },
        VivaOutcomeCase { "declined with a reason",
            R"({"data":{"session_id":"s1","action_status":"failed","failure_message":"Insufficient funds","order":{"id":"1234"}}})",
            WiseposPhase::failed, "Insufficient funds" },
        VivaOutcomeCase { "terminal timed out", vivaStatus("s1", "timed_out"), WiseposPhase::failed,
            "No response from the Viva terminal. Please try again." },
        VivaOutcomeCase { "cancelled on the terminal", vivaStatus("s1", "cancelled"),
            WiseposPhase::cancelled, "The terminal payment was cancelled." },
        VivaOutcomeCase { "another payment on the terminal", vivaStatus("s9", "in_progress"),
            WiseposPhase::cancellationUncertain,
            "The terminal was used for another payment before this one was confirmed. Don't "
            "charge the card again: keep this screen open while we check the order." },
        VivaOutcomeCase { "unconfirmed", vivaStatus("s1", "unconfirmed"),
            WiseposPhase::cancellationUncertain,
            "Viva's app approved this card payment but Viva hasn't confirmed it yet. Don't "
            "charge the card again: it will be recorded once Viva has it." }),
    testing_support::rowName);

// Another till's session on the shared terminal says nothing of ours: the order decides. Paid
// is paid; unpaid or unreadable stays uncertain (the back office may hear of the approval a
// moment later); the other till's sale is never cancelled from here.
struct OtherSessionCase
{
    const char *name;
    bool orderPaid;
    // Makes the fetch of the order fail, as opposed to an order that is read and found unpaid.
    bool orderUnreadable;
    WiseposPhase phase;
    const char *message;
};

void PrintTo(const OtherSessionCase &c, std::ostream *os)
{
    *os << c.name;
}

class VivaOtherSessionTest : public VivaSessionTest,
                             public ::testing::WithParamInterface<OtherSessionCase>
{
};

// The status shows session s9 with order 988, so neither can settle order 1234. The session has to
// fetch its own order, and the row decides what that fetch brings.
TEST_P(VivaOtherSessionTest, TheOrderDecides)
{
    const OtherSessionCase &row = GetParam();
    startWaiting();
    if (row.orderPaid) {
        order.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::paid);
        order.paymentDue = 0;
    }
    failOrderRead = row.orderUnreadable;
    // The other till's sale is for its own order.
    statusAnswers(R"({"data":{"session_id":"s9","action_status":"in_progress",)"
                  R"("order":{"id":"988","payment_status":"unpaid","payment_due":4.0}}})");
    // The order and the failure flag are set by now because this poll shows the takeover, and the
    // order is read straight after it.
    pollOnce(kVivaStatusPath);
    waitForEvents(3);

    EXPECT_EQ(seen.last().phase, row.phase);
    EXPECT_EQ(lastMessage(), QString::fromUtf8(row.message));
    // Further reads hang on a 5 s timer that this test does not fire, so the count stays at the
    // one read made at the takeover.
    EXPECT_EQ(orderReads, 1);
    if (row.orderPaid) {
        // The success has to carry the order that was fetched, not the 988 named in the status.
        // The assertion also guards the dereference on the next line.
        ASSERT_TRUE(seen.last().order);
        EXPECT_EQ(seen.last().order->id, QStringLiteral("1234"));
    }
    // Disposing of a waiting sale normally sends a cancel; after a takeover that would stop the
    // other till's payment.
    session->dispose();
    settle();
    EXPECT_EQ(requestsTo("POST", kVivaCancel), 0);
}

// Unpaid and unreadable end in the same phase and differ in what staff are told: keep the screen
// open while the order is checked, or check the order themselves.
INSTANTIATE_TEST_SUITE_P(Table, VivaOtherSessionTest,
    ::testing::Values(OtherSessionCase { "ourOrderPaid", true, false, WiseposPhase::succeeded, "" },
        OtherSessionCase { "ourOrderUnpaid", false, false, WiseposPhase::cancellationUncertain,
            "The terminal was used for another payment before this one was confirmed. Don't "
            "charge the card again: keep this screen open while we check the order." },
        OtherSessionCase { "ourOrderUnreadable", false, true, WiseposPhase::cancellationUncertain,
            "The terminal was used for another payment and this order could not be checked. "
            "Don't charge the card again: check the order first." }),
    testing_support::rowName);

// Once another till's session has shown, the order is read again some seconds apart (and its
// pushes heard): the sale is called cancelled only when it has read unpaid three times, a read
// that fails does not count, and an approval read or pushed meanwhile completes it. Until then
// staff's cancel ends nothing and nothing is cancelled on the terminal.
enum class ReadSeen { unpaid, paid, unreadable, pushedPaid };

struct TakeoverReadsCase
{
    const char *name;
    std::vector<ReadSeen> reads; // the first at the takeover, then one per recheck
    WiseposPhase end;
    // Counts attempts, failed ones included. An order that is pushed adds none, so the row with a
    // push expects 1 although it has two steps.
    int orderReads;
};

void PrintTo(const TakeoverReadsCase &c, std::ostream *os)
{
    *os << c.name;
}

class VivaTakeoverReadsTest : public VivaSessionTest,
                              public ::testing::WithParamInterface<TakeoverReadsCase>
{
protected:
    // Sets the failure flag, the payment status and the balance together, so nothing is left over
    // from the step before. pushedPaid is not handled here: the test passes paid for it and sends
    // the order itself.
    void orderReadsAs(ReadSeen seenThisTime)
    {
        failOrderRead = seenThisTime == ReadSeen::unreadable;
        const bool isPaid = seenThisTime == ReadSeen::paid;
        order.paymentStatus
            = EnumValue<PaymentStatus>(isPaid ? PaymentStatus::paid : PaymentStatus::unpaid);
        order.paymentDue = isPaid ? 0 : 12.5;
    }
};

// Takes the first outcome at the takeover and the rest one per round, through the 5 s timer or a
// push. Before each round the phase must still be uncertain, which shows that the earlier reads
// did not end the sale.
TEST_P(VivaTakeoverReadsTest, TheOrderDecidesOverSeveralReads)
{
    const TakeoverReadsCase &row = GetParam();
    startWaiting();
    statusAnswers(vivaStatus("s9", "in_progress"));
    orderReadsAs(row.reads.front());
    pollOnce(kVivaStatusPath);
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() >= 3; }, 5s));
    ASSERT_EQ(seen.last().phase, WiseposPhase::cancellationUncertain);

    // Awaited to its end, so a phase the cancel might cause would already be in seen.
    testing_support::awaitTask(session->cancel());
    EXPECT_EQ(seen.last().phase, WiseposPhase::cancellationUncertain)
        << "a cancel asked meanwhile ends nothing";

    for (std::size_t i = 1; i < row.reads.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(seen.last().phase, WiseposPhase::cancellationUncertain);
        // The recheck is armed some time after the previous read has been dealt with; firing
        // sooner would find no timer.
        ASSERT_TRUE(testing_support::waitUntil([&] { return timers->isArmed(5s); }, 5s));
        // Taken before the trigger, so a rise shows that this firing caused a read and not an
        // earlier one.
        const int before = orderReads;
        // No timer is fired in this branch. The order reaches the session through the update
        // signal alone, which is why orderReads does not move.
        if (row.reads[i] == ReadSeen::pushedPaid) {
            orderReadsAs(ReadSeen::paid);
            Order pushed = order;
            orderUpdated.add(pushed);
        } else {
            orderReadsAs(row.reads[i]);
            ASSERT_TRUE(timers->fire(5s));
            ASSERT_TRUE(testing_support::waitUntil([&] { return orderReads > before; }, 5s));
        }
        // Lets the session act on the answer before the next round checks the phase and looks for
        // a new timer.
        settle();
    }

    ASSERT_TRUE(testing_support::waitUntil([&] { return seen.last().phase == row.end; }, 5s))
        << int(seen.last().phase);
    EXPECT_EQ(orderReads, row.orderReads);
    if (row.end == WiseposPhase::cancelled) {
        EXPECT_EQ(lastMessage(), "The terminal was used for another payment.");
    }
    EXPECT_FALSE(timers->isArmed(5s)) << "no read is left once it is settled";
    EXPECT_EQ(requestsTo("POST", kVivaCancel), 0);
}

// The longest row runs: failed, unpaid (1), failed, unpaid (2), unpaid (3), then cancelled. That
// is five attempts for three that count, so a failed read neither adds to the tally nor resets it.
INSTANTIATE_TEST_SUITE_P(Table, VivaTakeoverReadsTest,
    ::testing::Values(
        TakeoverReadsCase { "unpaidThreeTimes",
            { ReadSeen::unpaid, ReadSeen::unpaid, ReadSeen::unpaid }, WiseposPhase::cancelled, 3 },
        TakeoverReadsCase { "paidAtTheSecondRead", { ReadSeen::unpaid, ReadSeen::paid },
            WiseposPhase::succeeded, 2 },
        TakeoverReadsCase { "paidAtTheThirdRead",
            { ReadSeen::unpaid, ReadSeen::unpaid, ReadSeen::paid }, WiseposPhase::succeeded, 3 },
        TakeoverReadsCase { "approvalPushedBetweenReads",
            { ReadSeen::unpaid, ReadSeen::pushedPaid }, WiseposPhase::succeeded, 1 },
        TakeoverReadsCase { "unreadableReadsDoNotCount",
            { ReadSeen::unreadable, ReadSeen::unpaid, ReadSeen::unreadable, ReadSeen::unpaid,
                ReadSeen::unpaid },
            WiseposPhase::cancelled, 5 },
        TakeoverReadsCase { "unreadableThenPaid", { ReadSeen::unreadable, ReadSeen::paid },
            WiseposPhase::succeeded, 2 }),
    testing_support::rowName);

// A plain retry must not send a sale to a terminal known to be busy, so the count stays at 1.
// Clearing sends one cancel and then the second sale.
TEST_F(VivaSessionTest, ABusyTerminalIsClearedThenSoldAgain)
{
    // Used up by the first sale; the one after the clearing gets the standing answer from the
    // fixture and goes through.
    server.enqueue("POST", "/api/v3/" + kSale,
        FakeResponse::json(R"({"success":false,"message":"busy"})", 409));
    start();
    waitForEvents(2);
    ASSERT_EQ(seen.last().phase, WiseposPhase::failed);
    EXPECT_TRUE(seen.last().busy);
    EXPECT_EQ(lastMessage(), "The Viva terminal is busy with another payment.");
    testing_support::awaitTask(session->retry());
    EXPECT_EQ(requestsTo("POST", kSale), 1);
    testing_support::awaitTask(session->clearReaderAndRetry());
    EXPECT_EQ(requestsTo("POST", kVivaCancel), 1);
    EXPECT_EQ(requestsTo("POST", kSale), 2);
    // Guards the indexing below. The five are collecting, failed, clearing, connecting and waiting
    // for the card.
    ASSERT_GE(seen.size(), 5);
    EXPECT_EQ(seen[2].message, "Clearing the Viva terminal...");
    EXPECT_EQ(seen[3].message, "Connecting to the Viva terminal...");
    EXPECT_EQ(seen.last().phase, WiseposPhase::waitingForCard);
}

// 200 s without an outcome: the cancel is awaited, and a cancel that was not confirmed leaves
// the payment open, so a late approval still completes it.
TEST_F(VivaSessionTest, ATimeOutWithAnUnconfirmedCancelKeepsWatching)
{
    // The server error leaves it open whether the terminal stopped, so the session may not call
    // the sale failed.
    server.on("POST", "/api/v3/" + kVivaCancel, FakeResponse::json("{}", 500));
    startWaiting();
    ASSERT_TRUE(timers->fire(90s));
    ASSERT_TRUE(timers->fire(200s));
    waitForRequests("POST", kVivaCancel, 1);
    settle();
    waitForEvents(4);
    ASSERT_EQ(seen.last().phase, WiseposPhase::cancellationUncertain);
    EXPECT_TRUE(lastMessage().startsWith("Cancellation was not confirmed."));
    EXPECT_EQ(phases().count(WiseposPhase::failed), 0);
    // A retry while the first payment may still go through could charge the card twice, so no
    // second sale may be sent.
    testing_support::awaitTask(session->retry());
    EXPECT_EQ(requestsTo("POST", kSale), 1);
    paid();
    pollOnce(kVivaStatusPath);
    waitForEvents(5);
    EXPECT_EQ(seen.last().phase, WiseposPhase::succeeded);
}

// The standing cancel route answers without an error and the order is unpaid, so here failing is
// right. The order has to be read at least once first, or an approval that came in late would be
// missed.
TEST_F(VivaSessionTest, ATimeOutFailsOnceTheCancelIsConfirmedAndTheOrderUnpaid)
{
    startWaiting();
    ASSERT_TRUE(timers->fire(200s));
    waitForEvents(3);
    settle();
    ASSERT_EQ(seen.last().phase, WiseposPhase::failed);
    EXPECT_EQ(
        lastMessage(), "No response from the Viva terminal. Check the terminal, then try again.");
    EXPECT_EQ(requestsTo("POST", kVivaCancel), 1);
    EXPECT_GE(orderReads, 1);
}

// Staff cancel while the sale request is still unanswered. The cancel is held back until the
// answer is in, and since the order is paid by then, the sale ends as succeeded although a cancel
// was sent.
TEST_F(VivaSessionTest, CancelWaitsForTheSaleAndAnApprovalThenWins)
{
    // The server keeps the answer back until finish() is called on this signal, which holds the
    // sale in flight for as long as the test needs.
    auto release = std::make_shared<CompletionSignal>();
    FakeResponse held
        = FakeResponse::json(R"({"data":{"session_id":"s1","action_status":"in_progress"}})");
    held.release = release;
    server.enqueue("POST", "/api/v3/" + kSale, held);
    start();
    waitForRequests("POST", kSale, 1);
    // Kept and not awaited here: the cancel waits for the sale, and the sale waits for the release
    // below.
    auto cancelling = session->cancel();
    // A few turns of the event loop give a cancel that does not wait the chance to reach the
    // server and be counted.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(requestsTo("POST", kVivaCancel), 0);
    // In place before the sale is released, so what is read after the cancel already shows the
    // approval.
    paid();
    release->finish();
    testing_support::awaitTask(std::move(cancelling));
    EXPECT_EQ(requestsTo("POST", kVivaCancel), 1);
    EXPECT_EQ(seen.last().phase, WiseposPhase::succeeded);
    EXPECT_EQ(phases().count(WiseposPhase::cancelled), 0);
}

// A cancel answered with an error leaves the sale under watch. The next status, cancelled for our
// own s1, is the confirmation that was lacking and ends it.
TEST_F(VivaSessionTest, AnUnconfirmedCancelIsUncertain)
{
    server.on("POST", "/api/v3/" + kVivaCancel, FakeResponse::json("{}", 500));
    startWaiting();
    testing_support::awaitTask(session->cancel());
    EXPECT_EQ(seen.last().phase, WiseposPhase::cancellationUncertain);
    statusAnswers(vivaStatus("s1", "cancelled"));
    pollOnce(kVivaStatusPath);
    EXPECT_EQ(seen.last().phase, WiseposPhase::cancelled);
}

// A 503 does not tell whether the terminal received the sale, so it is watched and not failed.
// That answer carried no session id; the polls that follow show s1 and the sale is followed to
// paid without being sent again.
TEST_F(VivaSessionTest, ALostSaleIsWatchedAndFollowed)
{
    server.enqueue("POST", "/api/v3/" + kSale, FakeResponse::json("{}", 503));
    startWaiting();
    EXPECT_EQ(phases().count(WiseposPhase::failed), 0);
    pollOnce(kVivaStatusPath);
    EXPECT_EQ(lastMessage(), "Waiting for customer to present card on the Viva terminal...");
    paid();
    pollOnce(kVivaStatusPath);
    waitForEvents(4);
    EXPECT_EQ(seen.last().phase, WiseposPhase::succeeded);
    EXPECT_EQ(requestsTo("POST", kSale), 1);
}

// A cancel sent ahead of the sale's answer could be overtaken by the sale, so dispose leaves it
// until the answer is in.
TEST_F(VivaSessionTest, DisposeBeforeTheSaleAnswersCancelsAfter)
{
    auto release = std::make_shared<CompletionSignal>();
    FakeResponse held
        = FakeResponse::json(R"({"data":{"session_id":"s1","action_status":"in_progress"}})");
    held.release = release;
    server.enqueue("POST", "/api/v3/" + kSale, held);
    start();
    waitForRequests("POST", kSale, 1);
    session->dispose();
    EXPECT_EQ(requestsTo("POST", kVivaCancel), 0);
    release->finish();
    waitForRequests("POST", kVivaCancel, 1);
    settle();
    EXPECT_EQ(requestsTo("POST", kVivaCancel), 1);
    // The one event is from before dispose; the answer that arrives afterwards must not be
    // reported to a listener that has finished.
    EXPECT_EQ(seen.size(), 1);
}

// The second dispose must not send another cancel, and no timer may stay behind to act on a
// finished sale.
TEST_F(VivaSessionTest, DisposeWhileWaitingCancelsOnce)
{
    startWaiting();
    session->dispose();
    session->dispose();
    waitForRequests("POST", kVivaCancel, 1);
    settle();
    EXPECT_EQ(requestsTo("POST", kVivaCancel), 1);
    EXPECT_TRUE(timers->armed().empty());
}

struct AppResultCase
{
    const char *name;
    QMap<QString, QString> result;
    const char *status;
    // Empty when the masked account number does not end in four digits.
    std::optional<QString> last4;
};

void PrintTo(const AppResultCase &c, std::ostream *os)
{
    *os << c.name;
}

class VivaAppResultTest : public ::testing::TestWithParam<AppResultCase>
{
};

// The conversion is a static function, so no session, server or clock is set up. The client
// transaction id comes from the caller and has to pass through unchanged.
TEST_P(VivaAppResultTest, ReportsTheResult)
{
    const VivaAppResultReport r
        = VivaSaleSession::appResultReport(QStringLiteral("c1"), GetParam().result);
    EXPECT_EQ(r.status, QString::fromUtf8(GetParam().status));
    EXPECT_EQ(r.cardLast4, GetParam().last4);
    EXPECT_EQ(r.clientTransactionId, "c1");
}

// The status is matched whatever its case, but success with an empty transactionId is reported as
// fail. "****-****-1234" gives 1234, while "**12" and "***123" have too few digits and give no
// last four.
INSTANTIATE_TEST_SUITE_P(Table, VivaAppResultTest,
    ::testing::Values(AppResultCase { "approved in capitals",
                          { { "status", "SUCCESS" }, { "transactionId", "tx" },
                              { "accountNumber", "****-****-1234" } },
                          "success", QStringLiteral("1234") },
        AppResultCase { "success without a transaction",
            { { "status", "success" }, { "transactionId", "" }, { "accountNumber", "**12" } },
            "fail", std::nullopt },
        AppResultCase { "only three digits",
            { { "status", "fail" }, { "accountNumber", "***123" } }, "fail", std::nullopt }),
    testing_support::rowName);

} // namespace
