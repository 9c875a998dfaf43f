// The payment model's card reader route against the fake back office: the cart's status around a
// WisePOS or Viva session, the status line of each of the session's steps, a split leg paid on
// the reader, and closing with the reader's outcome unknown.
#include "payment_fixture.h"
#include "recording_payment_ui.h"

#include "pages/payment/model/pos_payment_model.h"
#include "services/stripe_terminal_reader_service.h"
#include "services/viva_payment_service.h"
#include "services/viva_terminal_service.h"
#include "services/wisepos_payment_service.h"

#include "row_name.h"

namespace payment_test {
namespace {

// Drives the payment state, and in later tests the whole screen controller, through a card reader
// session against scripted HTTP answers. A test sets the reader choice and the answers, opens an
// order, starts the route and waits until the session can be cancelled. The outcome then arrives
// as a broadcast order, a cancel or a timer fired by hand, and the test checks the requests sent,
// the status text and the completions. The table tests near the end hand a single read or a single
// event to the same state. The paths below contain the reader ids, so the ids chosen in the tests
// must match them.
const QString kCollect = QStringLiteral("/api/v3/stripe/terminal_readers/tmr_1/collect");
const QString kReaderCancel = QStringLiteral("/api/v3/stripe/terminal_readers/tmr_1/cancel");
const QString kSale = QStringLiteral("/api/v3/viva/terminals/7/sale");
const QString kVivaStatus = QStringLiteral("/api/v3/viva/terminals/7/status");

// The id becomes a segment of the request path: "tmr_1" leads to the scripted WisePOS answers and
// "7" to the Viva ones. With another id the session would ask for paths that have no answer here.
CardReaderSelection readerChoice(const char *mode, const char *id)
{
    CardReaderSelection choice;
    choice.mode = QString::fromLatin1(mode);
    choice.readerId = QString::fromLatin1(id);
    return choice;
}

// The id 3 is also what the screen tests pass to selectMethod as the text "3", so the two must
// change together.
PaymentMethodDto readerMethod()
{
    return method(3, "Stripe", "stripe");
}

// The fixture supplies what the route asks for from outside: which reader is chosen, and a service
// for either kind. The lambdas read the members when they are called, so a test may change the
// choice after construction and before it starts the payment.
class ReaderRoute : public PaymentFixture
{
protected:
    ReaderRoute()
    {
        // These are standing answers: a test that sets one again for the same verb and path
        // replaces it for the requests that follow. Both PUT and GET report the order as already
        // awaiting payment with the full 12.50 owed, whatever status the test's local order has.
        server.on("PUT", kOrder, FakeResponse::json(orderJson(12.5, 12.5, "unconfirmed_unpaid")));
        server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5, "unconfirmed_unpaid")));
        server.on("POST", kCollect, FakeResponse::json(R"({"data":{"payment_intent_id":"pi_1"}})"));
        server.on("POST", kReaderCancel, FakeResponse::json("{}"));
        server.on("POST", kSale,
            FakeResponse::json(R"({"data":{"session_id":"s1","action_status":"in_progress"}})"));
        // Confirming is the last step for a paid cart. This answer carries the status that sends
        // the order on, so a completion's order shows toPrepare although the broadcast order did
        // not.
        server.on("POST", kConfirm, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
        // The sessions take their clock from here, so no poll happens until a test fires it. It
        // must be set before a factory below runs, because the timing is handed over when the
        // service is made.
        timing.timers = timers;
        readers.resolve = [this]() -> QCoro::Task<std::optional<CardReaderSelection>> {
            // A copy: g++ 12 moves a member named in a lambda's co_return.
            const std::optional<CardReaderSelection> copy = choice;
            co_return copy;
        };
        // A new service is made whenever the route asks for one, so no session state carries over
        // through the factory. The Viva tests wait for a timer armed with the same 2s that is
        // passed here and below; changing it in the Viva factory alone would leave them waiting
        // until their time runs out.
        readers.wisepos = [this] {
            auto service = std::make_shared<WiseposPaymentService>(
                std::make_shared<StripeTerminalReaderService>(sharedHttp()), orderUpdated,
                fetcher(), 2s);
            service->setTiming(timing);
            return service;
        };
        readers.viva = [this] {
            auto service = std::make_shared<VivaPaymentService>(
                std::make_shared<VivaTerminalService>(sharedHttp()), orderUpdated, fetcher(), 2s,
                nullptr, 200s);
            service->setTiming(timing);
            return service;
        };
    }

    // The shared pointer is copied into the coroutine before the await, so the order service stays
    // alive while the request is pending. The id is taken by value for the same reason, and
    // nothing captured is used after the suspension.
    OrderFetcher fetcher()
    {
        return [this](QString id) -> QCoro::Task<Order> {
            const std::shared_ptr<OrderService> service = orders;
            co_return co_await service->getOrder(id);
        };
    }

    Order cart() const { return order(12.5, 12.5, OrderStatus::cart); }

    // Starts the route and waits until the reader waits for the card.
    void startWaiting(bool moveToAwaiting)
    {
        // Awaiting the task covers the start and not the payment: it returns while the reader
        // session is still open. The wait on canCancel is what shows that the session has reached
        // the customer. A failed assertion here returns from this helper alone, and the calling
        // test runs on.
        awaitTask(state->wiseposPayment(moveToAwaiting));
        ASSERT_TRUE(waitUntil([&] { return state->canCancel(); }, 5s))
            << state->statusText().toStdString();
        EXPECT_TRUE(state->statusBusy());
    }

    // The back office tells the till the order is paid.
    void orderPaid()
    {
        // The payment status is paid while the order status is still unconfirmedUnpaid. That
        // difference leaves the confirm request for the till to send.
        orderUpdated.add(order(12.5, 0, OrderStatus::unconfirmedUnpaid, PaymentStatus::paid));
    }

    // The default is a WisePOS reader; the Viva tests overwrite it before they open the order.
    std::optional<CardReaderSelection> choice = readerChoice("wisepos", "tmr_1");
    ReaderSessionTiming timing;
    BroadcastStream<const Order &> orderUpdated;
};

TEST_F(ReaderRoute, ACartPaidOnAWiseposReaderIsMovedOnceThenConfirmed)
{
    open(cart(), readerMethod());

    startWaiting(true);
    EXPECT_EQ(state->statusText(),
        QStringLiteral("Waiting for customer to present card on the reader..."));
    orderPaid();
    ASSERT_TRUE(waitUntil([&] { return !completions.empty(); }, 5s))
        << state->statusText().toStdString();

    // The order of the requests is the rule under test. The order is read before anything changes,
    // the cart is moved before the reader is asked so that a failed move can still stop the
    // payment, and the confirm follows the approval.
    EXPECT_EQ(trail(),
        (QStringList { "GET " + kOrder, "PUT " + kOrder, "POST " + kCollect, "POST " + kConfirm }));
    EXPECT_EQ(statusPuts(server), QStringList { "unconfirmed_unpaid" });
    // A payment of the whole balance names just the order. The split test further down shows the
    // other form, where the leg's amount is added to the body.
    EXPECT_EQ(server.requestsTo("POST", kCollect).first().body, R"({"order_id":"101"})");
    const PaymentCompletion &done = completions.front();
    EXPECT_EQ(done.totalPence, 1250);
    EXPECT_EQ(done.tenderedPence, 1250);
    EXPECT_TRUE(done.viaCardReader);
    EXPECT_TRUE(state->readerSucceeded());
    EXPECT_EQ(state->statusText(), QStringLiteral("Payment approved"));
    EXPECT_EQ(state->statusColour(), StatusColour::approvalGreen);
    // The cart was moved, yet the mark is cleared once the payment completes, as there is no
    // longer a move to undo.
    EXPECT_FALSE(state->movedToAwaitingPayment());
}

TEST_F(ReaderRoute, AVivaChoiceStartsASaleForTheBalance)
{
    // The mode decides which service runs. The call is wiseposPayment for both kinds, so here the
    // same entry point ends in a Viva sale.
    choice = readerChoice("viva", "7");
    open(order(12.5, 12.5), readerMethod());

    startWaiting(false);

    EXPECT_EQ(trail(), (QStringList { "GET " + kOrder, "POST " + kSale }));
    EXPECT_TRUE(statusPuts(server).isEmpty());
}

TEST_F(ReaderRoute, ACancelConfirmedOnTheReaderMovesTheCartBackOnce)
{
    open(cart(), readerMethod());
    startWaiting(true);

    awaitTask(state->cancelReaderPayment());
    // The move back follows the confirmed cancel and may still be on its way when the cancel call
    // returns, so the test waits for the second PUT: one out of the cart, one back into it.
    ASSERT_TRUE(waitUntil([&] { return statusPuts(server).size() == 2; }, 5s));

    EXPECT_EQ(statusPuts(server), (QStringList { "unconfirmed_unpaid", "cart" }));
    EXPECT_EQ(state->statusText(), QStringLiteral("The reader prompt was cancelled."));
    EXPECT_EQ(state->statusColour(), StatusColour::grey);
    EXPECT_FALSE(state->canCancel());
    EXPECT_FALSE(state->movedToAwaitingPayment());
    state->revertOrderToCart(); // a second revert (the screen's disposal) sends nothing
    EXPECT_EQ(statusPuts(server).size(), 2);
}

TEST_F(ReaderRoute, ConfirmAgainAfterAFailureDoesNotMoveTheCartASecondTime)
{
    server.on("POST", kCollect, FakeResponse::json(R"({"error":"Reader offline"})", 422));
    open(cart(), readerMethod());
    awaitTask(state->wiseposPayment(true));
    // A refused collect ends the session but leaves the cart where it was moved. The state
    // remembers that move, so the retry goes straight to a new collect: two collects in the end,
    // and still one PUT.
    ASSERT_TRUE(waitUntil([&] { return state->canRetry(); }, 5s))
        << state->statusText().toStdString();
    EXPECT_EQ(state->statusColour(), StatusColour::red);
    EXPECT_FALSE(state->statusBusy());

    server.on("POST", kCollect, FakeResponse::json(R"({"data":{"payment_intent_id":"pi_2"}})"));
    startWaiting(true);

    EXPECT_EQ(statusPuts(server), QStringList { "unconfirmed_unpaid" });
    EXPECT_EQ(server.requestsTo("POST", kCollect).size(), 2);
}

TEST_F(ReaderRoute, WithoutAServerDrivenReaderNothingIsSent)
{
    // Two cases lead to the same answer: no choice at all, and a choice whose mode is neither of
    // the two server driven kinds. Not even the order is read, so the reader must be resolved
    // before the first request goes out.
    for (const std::optional<CardReaderSelection> &none :
        { std::optional<CardReaderSelection>(), std::optional(readerChoice("on_device", "x")) }) {
        choice = none;
        // Opening again gives each round a fresh state, so the text of the first round cannot
        // satisfy the checks of the second.
        open(cart(), readerMethod());
        awaitTask(state->wiseposPayment(true));
        EXPECT_EQ(state->statusText(), PaymentState::kNoReaderText);
        EXPECT_EQ(state->statusColour(), StatusColour::red);
        EXPECT_FALSE(state->statusBusy());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ReaderRoute, AFailedMoveShowsItsTextAndStartsNoSession)
{
    server.on(
        "PUT", kOrder, FakeResponse::json(R"({"errors":[{"detail":"Order is locked"}]})", 500));
    open(cart(), readerMethod());

    awaitTask(state->wiseposPayment(true));

    // The trail ends at the refused PUT, with no collect after it. The mark of the move stays
    // unset, which matters because a later revert would otherwise try to undo a move that did not
    // happen.
    EXPECT_EQ(trail(), (QStringList { "GET " + kOrder, "PUT " + kOrder }));
    EXPECT_FALSE(state->statusText().isEmpty());
    EXPECT_EQ(state->statusColour(), StatusColour::red);
    EXPECT_FALSE(state->statusBusy());
    EXPECT_FALSE(state->movedToAwaitingPayment());
    EXPECT_FALSE(state->readerSessionActive());
}

TEST_F(ReaderRoute, AnOrderIsNeitherMovedNorReverted)
{
    open(order(12.5, 12.5), readerMethod());
    startWaiting(false);

    awaitTask(state->cancelReaderPayment());
    ASSERT_TRUE(waitUntil([&] { return !state->readerSessionActive(); }, 5s));
    state->revertOrderToCart();
    // The absence of a request is about to be checked, so the event loop runs once first; a PUT
    // still queued by the revert would otherwise go unnoticed.
    QCoreApplication::processEvents();

    EXPECT_TRUE(server.requestsTo("PUT", kOrder).isEmpty());
}

TEST_F(ReaderRoute, ConfirmWhileTheReaderWaitsForTheCardDoesNothing)
{
    open(cart(), readerMethod());
    startWaiting(true);

    // Confirm is not offered while the session runs, though the card amount is on the keypad.
    controller.setAmount(state->cardAmountCents());
    // The view model gets a method and a valid amount, so the running session is what is left to
    // switch Confirm off.
    PaymentInfoData offered;
    offered.paymentMethods = { readerMethod() };
    EXPECT_FALSE(
        payment_view_model::buildPosPayment(*state, offered, QStringLiteral("£")).canConfirm);

    // The call goes past the disabled button on purpose: the state has its own guard, and without
    // it a second collect would reach a reader that is already waiting.
    awaitTask(state->wiseposPayment(true));

    EXPECT_EQ(server.requestsTo("POST", kCollect).size(), 1);
    EXPECT_TRUE(state->readerSessionActive());
}

TEST_F(ReaderRoute, AFirstLegOfThreePaidOnTheReaderWaitsForTheNext)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 30, "cart")));
    open(order(30, 30, OrderStatus::cart), readerMethod());
    splitInThree(3000);
    awaitTask(state->wiseposPayment(true));
    ASSERT_TRUE(waitUntil([&] { return state->canCancel(); }, 5s))
        << state->statusText().toStdString();
    // 3000 pence in three legs makes 1000 for the first, sent as the text "10.00" in pounds.
    EXPECT_EQ(
        server.requestsTo("POST", kCollect).first().body, R"({"order_id":"101","amount":"10.00"})");

    // The balance is a penny more than the 20.00 that the two open legs add up to, so they must be
    // worked out again from the server's figure: 2001 over two legs is 1000 with one left over,
    // and the odd penny goes to the earlier leg, giving 1001 and 1000.
    Order part = order(30, 20.01, OrderStatus::unconfirmedUnpaid);
    part.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::paid); // the leg's own status
    orderUpdated.add(part);
    ASSERT_TRUE(waitUntil([&] { return state->readerLegPaid(); }, 5s));

    EXPECT_EQ(
        state->statusText(), QStringLiteral("Split payment approved. Present the next split."));
    EXPECT_EQ(state->statusColour(), StatusColour::approvalGreen);
    EXPECT_EQ(controller.currentSplitIndex(), 1);
    EXPECT_EQ(controller.legAmounts().mid(1), (QList<MinorUnits> { 1001, 1000 }));
    EXPECT_EQ(state->paidMethods().value(0), QStringLiteral("card reader"));
    EXPECT_FALSE(state->readerSucceeded());
    EXPECT_FALSE(state->statusBusy());
    EXPECT_FALSE(state->readerSessionActive());
    // The mark stays set between legs because the split goes on, yet the revert below sends
    // nothing. A paid leg therefore blocks the move back even while the mark is set.
    EXPECT_TRUE(state->movedToAwaitingPayment());
    EXPECT_TRUE(completions.empty());
    state->revertOrderToCart(); // a paid leg is never moved back
    QCoreApplication::processEvents();
    EXPECT_EQ(statusPuts(server), QStringList { "unconfirmed_unpaid" });
}

TEST_F(ReaderRoute, ANonFinalLegLeavingLessThanAPennyCompletesAtOnce)
{
    open(order(30, 30), readerMethod());
    splitInThree(3000);
    WiseposPaymentEvent approved;
    approved.phase = WiseposPhase::succeeded;
    // 0.004 pounds is 0.4 of a penny, which is nothing in whole pence. Two legs are still open,
    // but no amount is left for them, so the payment completes with the full 3000 instead of
    // waiting for the next card.
    approved.order = order(30, 0.004, OrderStatus::toPrepare, PaymentStatus::paid);

    state->handleWiseposEvent(approved);
    ASSERT_TRUE(waitUntil([&] { return !completions.empty(); }, 5s));

    EXPECT_EQ(completions.front().totalPence, 3000);
    EXPECT_TRUE(completions.front().viaCardReader);
    EXPECT_FALSE(state->readerLegPaid());
}

TEST_F(ReaderRoute, ClosingWithTheOutcomeUnknownTakesAManagerAndAlwaysReports)
{
    // Logging is off to show that this report does not depend on the setting: a payment closed
    // without a known result has to leave a trace either way.
    loggingOn = false;
    open(cart(), readerMethod());
    startWaiting(true);
    // The cancel request itself fails, so the till cannot tell whether the card was charged. That
    // is the way into the unknown outcome.
    server.on("POST", kReaderCancel, FakeResponse::json("{}", 500));
    awaitTask(state->cancelReaderPayment());
    ASSERT_TRUE(waitUntil([&] { return state->readerOutcomeUnknown(); }, 5s));
    EXPECT_TRUE(state->canCancel()); // the cancel may be asked again
    EXPECT_TRUE(state->readerCancelling());

    managerGrants = false;
    // A refused manager leaves things as they were: the call returns false and no report is
    // written.
    EXPECT_FALSE(awaitTask(state->closeWithUnknownReaderOutcome()));
    EXPECT_TRUE(recorder.events().isEmpty());

    managerGrants = true;
    EXPECT_TRUE(awaitTask(state->closeWithUnknownReaderOutcome()));
    EXPECT_EQ(
        managerReasons.last(), QStringLiteral("close a card payment that could not be recorded"));
    ASSERT_EQ(recorder.events().size(), 1);
    const platform::ReportEvent &report = recorder.events().first();
    EXPECT_EQ(
        report.message, QStringLiteral("Card reader payment closed with its outcome unknown"));
    EXPECT_EQ(report.level, platform::ReportLevel::Error);
    EXPECT_EQ(report.contexts.value(QStringLiteral("card_reader_payment"))
                  .value(QStringLiteral("order_id"))
                  .toString(),
        QStringLiteral("101"));

    // Ending the session and reverting is what leaving the screen amounts to. The customer may
    // have paid, so the cart must not become open for changes again, and the single PUT is still
    // the move to awaiting payment.
    state->endReaderSession();
    state->revertOrderToCart();
    QCoreApplication::processEvents();
    EXPECT_EQ(statusPuts(server), QStringList { "unconfirmed_unpaid" }); // stays awaiting payment
}

// The customer's card was approved, then another till's session showed on the shared Viva
// terminal before the next poll: the order is read, the payment completes, and the cart is never
// moved back.
TEST_F(ReaderRoute, AnApprovalHiddenByAnotherTillsSessionIsTakenFromTheOrder)
{
    choice = readerChoice("viva", "7");
    open(cart(), readerMethod());
    startWaiting(true);
    // The terminal answers with session s9 for order 988, while this till started s1 for order
    // 101. The status says nothing about the till's own sale, which leaves the order as the source
    // of the truth.
    server.on("GET", kVivaStatus,
        FakeResponse::json(R"({"data":{"session_id":"s9","action_status":"in_progress",)"
                           R"("order":{"id":"988","payment_status":"unpaid"}}})"));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 0, "unconfirmed_unpaid", "paid")));

    // The timer is fired only once it is armed, since a new poll is set up after the previous
    // answer has been handled. The inner wait may run out without failing the test, as more than
    // one poll may be needed; twenty rounds is the limit.
    for (int i = 0; i < 20 && completions.empty(); ++i) {
        ASSERT_TRUE(waitUntil([&] { return timers->isArmed(2s); }, 5s));
        timers->fire(2s);
        waitUntil([&] { return !completions.empty(); }, 1s);
    }

    ASSERT_EQ(completions.size(), 1U) << state->statusText().toStdString();
    EXPECT_EQ(completions.front().totalPence, 1250);
    EXPECT_EQ(statusPuts(server), QStringList { "unconfirmed_unpaid" });
    EXPECT_EQ(server.requestsTo("POST", kSale).size(), 1);
    // The cancel path names the terminal and not a session, so a cancel sent now could stop the
    // other till's customer.
    EXPECT_TRUE(
        server.requestsTo("POST", QStringLiteral("/api/v3/viva/terminals/7/cancel")).isEmpty());
}

// The payment screen's controller on the reader route: what staff's Confirm does while a sale's
// outcome is open, and what a payment found later does with the cart.
class ReaderOnTheScreen : public ReaderRoute
{
protected:
    // The controller is destroyed here while the recording port and the fixture's own members
    // still exist.
    ~ReaderOnTheScreen() override { screen.reset(); }

    // The screen over the cart with the reader chosen, Confirm pressed, and the reader waiting.
    void confirmOnTheReader()
    {
        // The assertion at the end leaves just this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop there as well.
        screen = showScreen(ui, cart(), { readerMethod() });
        screen->selectMethod(QStringLiteral("3"));
        awaitTask(screen->submit());
        ASSERT_TRUE(waitUntil([&] { return screen->state().canCancel(); }, 5s))
            << screen->state().statusText().toStdString();
    }

    int sales() const { return int(server.requestsTo("POST", kSale).size()); }
    int confirms() const { return int(server.requestsTo("POST", kConfirm).size()); }

    RecordingPaymentUi ui;
    std::unique_ptr<PaymentScreenController> screen;
};

// Another till's sale took the shared terminal just as the customer's card was approved, and the
// back office hears of the approval a few seconds later: meanwhile the sale is not called off,
// the cart stays where the sale put it and Confirm starts no second sale; the approval, once
// heard, completes the payment and sends the order on.
TEST_F(ReaderOnTheScreen, AnApprovalHeardLateAfterAnotherTillsSaleIsNeitherCancelledNorTakenTwice)
{
    choice = readerChoice("viva", "7");
    ASSERT_NO_FATAL_FAILURE(confirmOnTheReader());
    server.on("GET", kVivaStatus,
        FakeResponse::json(R"({"data":{"session_id":"s9","action_status":"in_progress",)"
                           R"("order":{"id":"988","payment_status":"unpaid"}}})"));
    // The order still reads as unpaid, so the polls cannot settle the sale and the loop ends with
    // the outcome unknown.
    for (int i = 0; i < 20 && !screen->state().readerOutcomeUnknown(); ++i) {
        ASSERT_TRUE(waitUntil([&] { return timers->isArmed(2s); }, 5s));
        timers->fire(2s);
        waitUntil(
            [&] { return screen->state().readerPhase() != WiseposPhase::waitingForCard; }, 1s);
    }
    ASSERT_TRUE(screen->state().readerOutcomeUnknown())
        << screen->state().statusText().toStdString();
    // The count is taken before Confirm and the timer, so that a later read can be told from those
    // made while polling.
    const int readsAtTheTakeover = reads();

    awaitTask(screen->submit());
    // After the takeover the wait changes from the 2s poll of the terminal to a 5s timer that
    // reads the order. Confirm is pressed before and after such a read, as neither moment may
    // start a sale.
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(5s); }, 5s));
    timers->fire(5s); // the order is read again, still unpaid
    ASSERT_TRUE(waitUntil([&] { return reads() > readsAtTheTakeover; }, 5s));
    QCoreApplication::processEvents();
    awaitTask(screen->submit());
    EXPECT_EQ(sales(), 1) << "Confirm starts no second sale while the outcome is open";
    EXPECT_EQ(statusPuts(server), QStringList { "unconfirmed_unpaid" })
        << "the cart is not put back";
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(screen->state().readerOutcomeUnknown());

    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 0, "unconfirmed_unpaid", "paid")));
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(5s); }, 5s));
    timers->fire(5s);
    ASSERT_TRUE(waitUntil([&] { return !completions.empty(); }, 5s))
        << screen->state().statusText().toStdString();

    EXPECT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions.front().totalPence, 1250);
    EXPECT_EQ(sales(), 1);
    // The paid order still reads unconfirmed_unpaid, so one confirm is needed to send it on; a
    // second would mean the approval had been handled twice.
    EXPECT_EQ(confirms(), 1);
    EXPECT_EQ(statusPuts(server), QStringList { "unconfirmed_unpaid" });
    EXPECT_TRUE(
        server.requestsTo("POST", QStringLiteral("/api/v3/viva/terminals/7/cancel")).isEmpty());
}

// The reader's cancel was confirmed and the cart moved back, then the approval turned up after
// all: the next Confirm reads the order, finds it paid, and sends it to the kitchen, for a paid
// cart that never reaches the kitchen is a meal never made.
TEST_F(ReaderOnTheScreen, APaymentFoundAfterTheCartWentBackSendsTheCartOn)
{
    ASSERT_NO_FATAL_FAILURE(confirmOnTheReader());
    // The order reads as unpaid at the moment of the cancel, which is what allows the cart to go
    // back.
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5, "unconfirmed_unpaid")));
    awaitTask(screen->state().cancelReaderPayment());
    ASSERT_TRUE(waitUntil([&] { return statusPuts(server).size() == 2; }, 5s));
    ASSERT_EQ(statusPuts(server), (QStringList { "unconfirmed_unpaid", "cart" }));

    // Now the order is a cart again and yet paid. Confirm reads before it charges, finds nothing
    // owed and skips the reader, but the confirm request must still go out because of the cart
    // status.
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 0, "cart", "paid")));
    awaitTask(screen->submit());
    ASSERT_TRUE(waitUntil([&] { return !completions.empty(); }, 5s))
        << screen->state().statusText().toStdString();

    EXPECT_EQ(server.requestsTo("POST", kCollect).size(), 1) << "no second collect";
    EXPECT_EQ(confirms(), 1) << "the paid cart goes to the kitchen";
    // The status is optional, so its presence is asserted before the next line dereferences it.
    ASSERT_TRUE(completions.front().order.orderStatus);
    EXPECT_EQ(completions.front().order.orderStatus->known(), OrderStatus::toPrepare);
}

// Every new sale on a reader reads the order first: what was taken meanwhile is not charged
// again, and an order that cannot be read starts no sale.
struct ReadFirstRow
{
    const char *name;
    FakeResponse read;
    bool sale; // a sale was started
    int completions;
    // The text and colour are compared only in rows that start no sale; with a sale running, the
    // session's own text is on show.
    QString status;
    StatusColour colour;
};

// GoogleTest finds this overload through the row's namespace and prints the name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const ReadFirstRow &row, std::ostream *os)
{
    *os << row.name;
}

class ReaderReadsFirst : public ReaderRoute, public testing::WithParamInterface<ReadFirstRow>
{
};

TEST_P(ReaderReadsFirst, BeforeANewSale)
{
    const ReadFirstRow &row = GetParam();
    choice = readerChoice("viva", "7");
    server.on("GET", kOrder, row.read);
    open(order(12.5, 12.5), readerMethod());

    awaitTask(state->wiseposPayment(false));
    // A started sale has a visible sign to wait for. The other rows have none, so the event loop
    // is run below before the requests are counted.
    if (row.sale) {
        ASSERT_TRUE(waitUntil([&] { return state->canCancel(); }, 5s));
    }
    QCoreApplication::processEvents();

    EXPECT_EQ(trail().value(0), "GET " + kOrder);
    EXPECT_EQ(server.requestsTo("POST", kSale).size(), row.sale ? 1 : 0);
    EXPECT_EQ(int(completions.size()), row.completions);
    if (!row.sale) {
        EXPECT_EQ(state->statusText(), row.status);
        EXPECT_EQ(state->statusColour(), row.colour);
        EXPECT_FALSE(state->readerSessionActive());
    }
}

// In the part paid row the screen opened with 12.50 owed and the read says 2.50, so 10.00 was
// taken meanwhile. Neither sum is charged: staff see the new balance first and decide. The
// unreadable row stops as well, because an unknown balance could mean charging twice.
INSTANTIATE_TEST_SUITE_P(Table, ReaderReadsFirst,
    testing::Values(ReadFirstRow { "stillOwed", FakeResponse::json(orderJson(12.5, 12.5)), true, 0,
                        {}, StatusColour::grey },
        ReadFirstRow { "paidMeanwhile", FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")),
            false, 1, {}, StatusColour::blue },
        ReadFirstRow { "partPaidMeanwhile", FakeResponse::json(orderJson(12.5, 2.5)), false, 0,
            QStringLiteral("Payment recorded. Remaining balance: £2.50"), StatusColour::blue },
        ReadFirstRow { "unreadable", FakeResponse::json("{}", 503), false, 0,
            QStringLiteral("Something went wrong. Try again, or contact support if it keeps "
                           "happening. Check the connection and try again."),
            StatusColour::red }),
    testing_support::rowName);

// What each step of a session shows.
struct EventRow
{
    const char *name;
    // The phase, message and busy flag go into the event; everything after them is what the state
    // must show. The rows are filled by position and five flags stand in a row, so swapping two of
    // them still compiles.
    WiseposPhase phase;
    std::optional<QString> message;
    bool busy;
    QString text;
    StatusColour colour;
    bool statusBusy;
    bool canCancel;
    bool canRetry;
    bool readerBusy;
    bool cancelling;
};

// This builds on the plain payment fixture, as the events are handed to the state directly and no
// reader service or request is involved.
class ReaderEvents : public PaymentFixture, public testing::WithParamInterface<EventRow>
{
};

TEST_P(ReaderEvents, ShowTheirStepOnTheStatusCard)
{
    const EventRow &row = GetParam();
    open(order(12.5, 12.5), readerMethod());
    WiseposPaymentEvent event;
    event.phase = row.phase;
    event.message = row.message;
    event.busy = row.busy;

    state->handleWiseposEvent(event);

    EXPECT_EQ(state->statusText(), row.text);
    EXPECT_EQ(state->statusColour(), row.colour);
    EXPECT_EQ(state->statusBusy(), row.statusBusy);
    EXPECT_EQ(state->canCancel(), row.canCancel);
    EXPECT_EQ(state->canRetry(), row.canRetry);
    EXPECT_EQ(state->readerBusy(), row.readerBusy);
    EXPECT_EQ(state->readerCancelling(), row.cancelling);
}

const QString kTold = QStringLiteral("Told by the session");

// Rows without a message check the state's own default text, and rows with kTold check that the
// session's text replaces it. An uncertain cancel can be asked again while a running one cannot,
// though both count as cancelling. A failure offers a retry, even when busy, and a cancelled
// payment does not.
INSTANTIATE_TEST_SUITE_P(Phases, ReaderEvents,
    testing::Values(
        EventRow { "collecting", WiseposPhase::collecting, std::nullopt, false,
            "Connecting to card reader...", StatusColour::blue, true, false, false, false, false },
        EventRow { "waiting", WiseposPhase::waitingForCard, std::nullopt, false,
            "Waiting for customer to present card on the reader...", StatusColour::blue, true, true,
            false, false, false },
        EventRow { "waitingWithItsOwnText", WiseposPhase::waitingForCard, kTold, false, kTold,
            StatusColour::blue, true, true, false, false, false },
        EventRow { "cancelling", WiseposPhase::cancelling, std::nullopt, false,
            "Checking the original reader payment...", StatusColour::orange, true, false, false,
            false, true },
        EventRow { "cancelUncertain", WiseposPhase::cancellationUncertain, kTold, false, kTold,
            StatusColour::orange, true, true, false, false, true },
        EventRow { "failed", WiseposPhase::failed, std::nullopt, false, "The card payment failed.",
            StatusColour::red, false, false, true, false, false },
        EventRow { "failedBusy", WiseposPhase::failed, kTold, true, kTold, StatusColour::red, false,
            false, true, true, false },
        EventRow { "cancelled", WiseposPhase::cancelled, std::nullopt, false, "Payment cancelled",
            StatusColour::grey, false, false, false, false, false }),
    testing_support::rowName);

} // namespace
} // namespace payment_test
