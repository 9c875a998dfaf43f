/*
 * Runs single legs of a split order against a fake server and checks what is sent, which leg comes
 * next and what staff are told. A confirm reads the order, refits the legs if the balance changed,
 * posts the current leg and then moves on, ends the split or completes. server.on sets a standing
 * answer that a later on for the same call replaces, while enqueue queues answers that are used up
 * first, so together they script the reads before and after a payment.
 */
#include "payment_fixture.h"

namespace payment_test {
namespace {

class SplitLegs : public PaymentFixture
{
};

TEST_F(SplitLegs, FirstOfThreeLegsPaysTenAndMovesOn)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 30)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(30, 20)));
    open(order(30, 30), card());
    splitInThree(3000);

    awaitTask(state->cardPayment());

    EXPECT_EQ(trail(), (QStringList { "GET " + kOrder, "POST " + kPayments }));
    const QJsonObject body = lastPayment();
    // QJsonObject lists its keys alphabetically. Comparing the whole list also shows that a card
    // leg carries neither tendered nor change.
    EXPECT_EQ(body.keys(), (QStringList { "amount", "payment_method_id" }));
    EXPECT_DOUBLE_EQ(body.value("amount").toDouble(), 10.0);
    EXPECT_EQ(body.value("payment_method_id").toInt(), 2);
    EXPECT_EQ(state->statusText(), QStringLiteral("Payment recorded. Remaining balance: £20.00"));
    EXPECT_EQ(state->statusColour(), StatusColour::blue);
    EXPECT_EQ(controller.currentSplitIndex(), 1);
    EXPECT_EQ(controller.amountCents(), 1000);
    EXPECT_EQ(state->paidMethods().value(0), QStringLiteral("card"));
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(completions.empty());
}

// 2500 shared over three equal legs is 833 each with one unit left, which goes to the first: 834,
// 833, 833. The server's answer of 16.66 equals the two legs still open, so they need no second
// refit.
TEST_F(SplitLegs, ALowerBalanceRefitsTheLegsBeforeTheFirstIsPaid)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 25)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(30, 16.66)));
    open(order(30, 30), card());
    splitInThree(3000);

    awaitTask(state->cardPayment());

    EXPECT_DOUBLE_EQ(lastPayment().value("amount").toDouble(), 8.34);
    EXPECT_EQ(controller.legAmounts(), (QList<MinorUnits> { 834, 833, 833 }));
}

// Moving the index twice makes the third leg current. When its payment leaves 0.40 owing there is
// no further leg to carry it, so the split is dropped and the rest becomes the amount of an
// ordinary payment.
TEST_F(SplitLegs, ABalanceLeftAfterTheLastLegEndsTheSplit)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 10)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(30, 0.40)));
    open(order(30, 10), card());
    splitInThree(3000);
    controller.changeCurrentSplitIndex();
    controller.changeCurrentSplitIndex();

    awaitTask(state->cardPayment());

    EXPECT_EQ(reads(), 1); // a later leg too pays from the order read now
    EXPECT_FALSE(controller.isSplit());
    EXPECT_EQ(controller.amountCents(), 40);
    EXPECT_EQ(state->statusText(), QStringLiteral("Payment recorded. Remaining balance: £0.40"));
}

TEST_F(SplitLegs, TheLastLegSettlingTheOrderCompletesWithItsTotal)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 10)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(30, 0, "toprepare", "paid")));
    open(order(30, 10), cash());
    splitInThree(3000);
    controller.changeCurrentSplitIndex();
    controller.changeCurrentSplitIndex();
    // Gives the order a plan to remove; without it the check on the preference below would pass on
    // an empty store.
    plans->save(QStringLiteral("101"), SavedItemSplit {});
    controller.setAmount(2000); // a 20.00 note for the last 10.00

    awaitTask(state->cashPayment());
    settleDrawer(1);

    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].totalPence, 3000);
    // The last leg's change is handed back on top of what the legs booked.
    EXPECT_EQ(completions[0].tenderedPence, 4000);
    EXPECT_FALSE(completions[0].viaCardReader);
    EXPECT_TRUE(state->completed());
    // The order's saved plan goes with the payment's completion.
    EXPECT_FALSE(preferences->contains(ItemSplitStore::kPreference));
    EXPECT_DOUBLE_EQ(lastPayment().value("tendered").toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(lastPayment().value("change").toDouble(), 10.0);
    EXPECT_EQ(pulses, 1);
}

// Cash keyed on a leg is what the customer handed over: short of the leg nothing is booked and
// the drawer stays shut; covering it, the leg is sent with what was handed over and the change.
TEST_F(SplitLegs, ACashLegShortOfItsLegSendsNothing)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 30)));
    open(order(30, 30), cash());
    splitInThree(3000);
    controller.setAmount(500);

    awaitTask(state->cashPayment());
    // Lets events still queued run before pulses is read, so that a late drawer kick would be
    // counted.
    QCoreApplication::processEvents();

    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(pulses, 0);
    EXPECT_EQ(state->statusText(), QStringLiteral("£5.00 short for this split."));
    EXPECT_EQ(controller.amountCents(), 500) << "what was keyed stays";
    EXPECT_EQ(controller.currentSplitIndex(), 0);
}

TEST_F(SplitLegs, ACashLegSendsWhatWasHandedOverAndTheChange)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 30)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(30, 20)));
    open(order(30, 30), cash());
    splitInThree(3000);
    controller.setAmount(2000);

    awaitTask(state->cashPayment());
    settleDrawer(1);

    const QJsonObject body = lastPayment();
    EXPECT_EQ(body.keys(), (QStringList { "amount", "change", "payment_method_id", "tendered" }));
    EXPECT_DOUBLE_EQ(body.value("amount").toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(body.value("tendered").toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(body.value("change").toDouble(), 10.0);
    EXPECT_EQ(state->statusText(),
        QStringLiteral("Change due £10.00. Payment recorded. Remaining balance: £20.00"));
    EXPECT_EQ(controller.currentSplitIndex(), 1);
    EXPECT_EQ(controller.amountCents(), 0) << "the next customer's cash is keyed afresh";
    EXPECT_EQ(pulses, 1);
}

// The whole 3000 is given to leg 1 while leg 0 stays current, so the confirm meets a leg of zero
// and stops before posting.
TEST_F(SplitLegs, ALegOfNothingIsNotSent)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 30)));
    open(order(30, 30), card());
    splitInThree(3000);
    controller.setEditingIndex(1);
    controller.changeSplitAmountForPerson(3000); // leg 0 and 2 become 0.00

    awaitTask(state->cardPayment());

    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(state->statusText(),
        QStringLiteral("This split is £0.00 \u2014 edit it or move the amount to another split."));
    EXPECT_EQ(state->statusColour(), StatusColour::red);
}

// A 500 does not say whether the payment was booked, so the order is read again. The 10.00 leg
// found there settles it: the split moves on without a second POST.
TEST_F(SplitLegs, AFailedCallWhoseLegIsOnTheOrderIsRecordedAsTaken)
{
    // The first read starts the leg; the re-read after the failure shows its leg.
    server.enqueue("GET", kOrder, FakeResponse::json(orderJson(30, 30)));
    server.on("GET", kOrder,
        FakeResponse::json(
            orderJsonWithLegs(30, 20, { Leg { QStringLiteral("p1"), 10, true, 10, 0 } })));
    server.enqueue("POST", kPayments, FakeResponse::json("{}", 500));
    open(order(30, 30), cash());
    splitInThree(3000);
    controller.setAmount(1000); // the leg, handed over exactly

    awaitTask(state->cashPayment());
    QCoreApplication::processEvents();

    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(controller.currentSplitIndex(), 1);
    EXPECT_EQ(controller.legAmounts().first(), 1000);
    EXPECT_EQ(state->statusText(), QStringLiteral("Payment recorded. Remaining balance: £20.00"));
    settleDrawer(1);
    EXPECT_EQ(pulses, 1) << "the cash was taken here: the drawer opens for it";
}

// A 422 is a refusal, not an unknown outcome, so leg 0 stays current and the server's text is
// shown with the balance. The recorder stays empty, as a refusal is not reported as an error.
TEST_F(SplitLegs, AValidationFailureIsNeverCountedOrReported)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 30)));
    server.on("POST", kPayments, FakeResponse::json(R"({"errors":["Amount is too large"]})", 422));
    open(order(30, 30), card());
    splitInThree(3000);

    awaitTask(state->cardPayment());

    EXPECT_EQ(controller.currentSplitIndex(), 0);
    EXPECT_EQ(
        state->statusText(), QStringLiteral("Amount is too large. Remaining balance: £30.00"));
    EXPECT_EQ(state->statusColour(), StatusColour::red);
    EXPECT_TRUE(recorder.events().isEmpty());
}

// The refusal is followed by a read, and that read shows the order paid. The dialog completes with
// 3000 tendered, the order's total, although this leg was 1000.
TEST_F(SplitLegs, AValidationFailureOnASettledOrderCompletes)
{
    server.enqueue("GET", kOrder, FakeResponse::json(orderJson(30, 30)));
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 0, "toprepare", "paid")));
    server.on("POST", kPayments, FakeResponse::json(R"({"errors":["Already paid"]})", 422));
    open(order(30, 30), card());
    splitInThree(3000);

    awaitTask(state->cardPayment());

    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].tenderedPence, 3000);
}

// The read reports a paid status beside a balance of 30; the status decides, and nothing is
// posted.
TEST_F(SplitLegs, AnOrderAlreadyPaidCompletesWithoutSending)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 30, "toprepare", "paid")));
    open(order(30, 30), card());
    splitInThree(3000);

    awaitTask(state->cardPayment());

    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(completions.size(), 1U);
}

// Both the payment and the re-read fail, so the leg stays current with its amounts untouched. The
// second confirm starts with a read, finds the leg on the order and counts it, which avoids taking
// the same 10.00 twice.
TEST_F(SplitLegs, AFailedReReadKeepsTheLegAndTheNextConfirmReadsFirst)
{
    server.enqueue("GET", kOrder, FakeResponse::json(orderJson(30, 30)));
    server.on("GET", kOrder, FakeResponse::json("{}", 503));
    server.enqueue("POST", kPayments, FakeResponse::json("{}", 500));
    open(order(30, 30), cash());
    splitInThree(3000);
    controller.setAmount(1000); // the leg, handed over exactly

    awaitTask(state->cashPayment());
    EXPECT_TRUE(state->statusText().endsWith("The order could not be read: check the connection."));
    EXPECT_EQ(controller.currentSplitIndex(), 0);
    EXPECT_EQ(controller.legAmounts(), (QList<MinorUnits> { 1000, 1000, 1000 }));

    // The server had taken the leg.
    server.on("GET", kOrder,
        FakeResponse::json(
            orderJsonWithLegs(30, 20, { Leg { QStringLiteral("p1"), 10, true, 10, 0 } })));
    // Drops the first confirm's requests, so the trail below holds just what the second one sends.
    server.clearRequests();
    awaitTask(state->cashPayment());
    settleDrawer(1);

    EXPECT_EQ(trail(), QStringList { "GET " + kOrder });
    EXPECT_EQ(controller.currentSplitIndex(), 1);
    EXPECT_EQ(state->paidMethods().value(0), QStringLiteral("cash"));
    EXPECT_EQ(pulses, 1);
}

} // namespace
} // namespace payment_test
