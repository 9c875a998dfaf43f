/*
 * Covers mainly payments taken in one go: cash, card and vouchers, orders still in the cart, and
 * what happens when the server's answer is lost. A confirm on a placed order reads it, posts no
 * more than is owed now and hands a completion to the caller; a cart order is confirmed on the
 * server instead of read. A refusal such as 422 counts as not taken, while a 500 or a broken
 * connection leaves the outcome unknown until a read of the order settles it or staff confirm
 * again past a warning. The drawer opens for cash recorded as taken here.
 */
#include "payment_fixture.h"

#include "pages/payment/model/payment_success_state.h"

#include "row_name.h"

#include <QTemporaryDir>

#include <ostream>

namespace payment_test {
namespace {

class CashTender : public PaymentFixture
{
};

// 2000 keyed against 1250 due sends amount 12.50, tendered 20.00 and change 7.50: the amount is
// what was owed, not what was handed over. The completion carries the total and the tendered cash
// in pence.
TEST_F(CashTender, RecordsTenderedAndChangeCompletesAndKicksTheDrawer)
{
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    open(order(12.5, 12.5), cash());
    controller.setAmount(2000);

    awaitTask(state->cashPayment());
    settleDrawer(1);

    const QJsonObject body = lastPayment();
    EXPECT_EQ(body.keys(), (QStringList { "amount", "change", "payment_method_id", "tendered" }));
    EXPECT_DOUBLE_EQ(body.value("amount").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(body.value("tendered").toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(body.value("change").toDouble(), 7.5);
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].totalPence, 1250);
    EXPECT_EQ(completions[0].tenderedPence, 2000);
    EXPECT_FALSE(completions[0].viaCardReader);
    EXPECT_EQ(pulses, 1);
}

// The caller closes the dialog from the completion; the drawer still opens, once.
TEST_F(CashTender, TheDrawerOpensAfterTheDialogClosedOnCompletion)
{
    closeOnComplete = true;
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    open(order(12.5, 12.5), cash());
    controller.setAmount(2000);

    awaitTask(state->cashPayment());
    settleDrawer(1);

    // The completion handler has closed the dialog, so state is empty here and must not be used.
    // The checks below rely on the fixture's own records, which outlive it.
    EXPECT_FALSE(state);
    EXPECT_EQ(completions.size(), 1U);
    EXPECT_EQ(pulses, 1);
}

TEST_F(CashTender, ExactAmountSendsNoChange)
{
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    open(order(12.5, 12.5), cash());
    controller.setAmount(1250);

    awaitTask(state->cashPayment());

    EXPECT_DOUBLE_EQ(lastPayment().value("change").toDouble(), 0.0);
}

TEST_F(CashTender, DrawerOffNeverReachesThePrinter)
{
    kickOn = false;
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    open(order(12.5, 12.5), cash());
    controller.setAmount(2000);

    awaitTask(state->cashPayment());
    // Asks for the drawer directly as well, so that the switched-off setting is checked on both
    // routes: after a payment and on request.
    awaitTask(state->openCashDrawer());
    QCoreApplication::processEvents();

    EXPECT_EQ(completions.size(), 1U);
    EXPECT_EQ(pulses, 0);
}

TEST_F(CashTender, ServerErrorWithTheBalanceUnchangedStaysOpenWithoutTheDrawer)
{
    server.on("POST", kPayments, FakeResponse::json("{}", 500));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    open(order(12.5, 12.5), cash());
    controller.setAmount(2000);

    awaitTask(state->cashPayment());
    QCoreApplication::processEvents();

    // A 5xx may have been booked: staff are not asked to try again.
    EXPECT_EQ(state->statusText(),
        QStringLiteral("Payment status unknown \u2014 £12.50 on order #12 may have been taken. "
                       "Confirm checks the order before taking anything more."));
    EXPECT_EQ(state->statusColour(), StatusColour::orange);
    EXPECT_EQ(controller.amountCents(), 2000) << "the cash handed over stays keyed";
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(pulses, 0);
}

TEST_F(CashTender, ConnectionResetWhileTheServerTookItOpensTheDrawerOnce)
{
    // The order as read before paying.
    server.enqueue("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    server.enqueue("POST", kPayments, FakeResponse::reset());
    // A second POST would succeed with this answer, so the count of one below shows that a lost
    // answer leads to a read, not to a resend.
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.on("GET", kOrder,
        FakeResponse::json(
            orderJsonWithLegs(12.5, 0, { Leg { QStringLiteral("p1"), 12.5, true, 20.0, 7.5 } })));
    open(order(12.5, 12.5), cash());
    controller.setAmount(2000);

    awaitTask(state->cashPayment());
    settleDrawer(1);

    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(reads(), 2); // before paying, and after the answer was lost
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].tenderedPence, 2000); // recorded here: what was handed over
    EXPECT_EQ(pulses, 1);
}

// The balance fell by £10 taken by card elsewhere, not by this cash: the cash is not taken here,
// so no drawer opens and what was handed over stays keyed for a retry.
TEST_F(CashTender, ABalanceFallenByAnotherLegIsNotThisPayment)
{
    // The order as read before paying.
    server.enqueue("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    server.on("POST", kPayments, FakeResponse::reset());
    server.on("GET", kOrder,
        FakeResponse::json(
            orderJsonWithLegs(12.5, 2.5, { Leg { QStringLiteral("elsewhere"), 10, false } })));
    open(order(12.5, 12.5), cash());
    controller.setAmount(1250);

    awaitTask(state->cashPayment());
    settleDrawer(1);

    EXPECT_EQ(state->statusText(),
        QStringLiteral("Payment status unknown \u2014 £12.50 on order #12 may have been taken. "
                       "Confirm checks the order before taking anything more."));
    EXPECT_EQ(state->statusColour(), StatusColour::orange);
    EXPECT_EQ(controller.amountCents(), 1250);
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(pulses, 0);
}

// Refused here, but someone else settled the order meanwhile: whatever the refusal's status, this
// cash was not taken, so the order completes with its total, no change and no drawer.
class SettledElsewhere : public PaymentFixture, public testing::WithParamInterface<int>
{
};

// Tendered is reported as 1250, not the 2000 keyed, so no change is worked out for cash the till
// did not take.
TEST_P(SettledElsewhere, CompletesWithTheTotalAndNoDrawer)
{
    // The order as read before paying.
    server.enqueue("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    server.on("POST", kPayments, FakeResponse::json(R"({"errors":["Order is paid"]})", GetParam()));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    open(order(12.5, 12.5), cash());
    controller.setAmount(2000);

    awaitTask(state->cashPayment());
    QCoreApplication::processEvents();

    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].totalPence, 1250);
    EXPECT_EQ(completions[0].tenderedPence, 1250);
    EXPECT_EQ(pulses, 0);
}

INSTANTIATE_TEST_SUITE_P(Refusals, SettledElsewhere, testing::Values(400, 403, 404, 422),
    [](const testing::TestParamInfo<int> &info) { return "status" + std::to_string(info.param); });

// Compare the 500 case: there the outcome is unknown, here the refusal is final. The re-read still
// matters, since the 2.50 in the message is its balance and not the 12.50 read before paying.
TEST_F(CashTender, ValidationFailureIsNotRecordedNorReported)
{
    // The order as read before paying.
    server.enqueue("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    server.on("POST", kPayments, FakeResponse::json(R"({"errors":["Tendered is invalid"]})", 422));
    // Even a lower balance does not make a refused call count as taken.
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 2.5)));
    open(order(12.5, 12.5), cash());
    controller.setAmount(2000);

    awaitTask(state->cashPayment());
    QCoreApplication::processEvents();

    EXPECT_EQ(state->statusText(), QStringLiteral("Tendered is invalid. Remaining balance: £2.50"));
    EXPECT_TRUE(recorder.events().isEmpty());
    EXPECT_EQ(pulses, 0);
}

// The answers script the first confirm: the read succeeds, the payment gets a 500 and the standing
// 503 fails the re-read. The outcome is then unknown, and the state remembers that for the next
// confirm.
TEST_F(CashTender, AFailedReReadMakesTheNextConfirmReadBeforePaying)
{
    // The order as read before paying.
    server.enqueue("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    server.enqueue("POST", kPayments, FakeResponse::json("{}", 500));
    server.on("GET", kOrder, FakeResponse::json("{}", 503));
    open(order(12.5, 12.5), cash());
    controller.setAmount(2000);

    awaitTask(state->cashPayment());
    EXPECT_TRUE(state->outcomeUnknown());
    EXPECT_EQ(state->statusText(),
        QStringLiteral("Payment status unknown \u2014 £12.50 on order #12 may have been taken. "
                       "Confirm checks the order before taking anything more. The order could "
                       "not be read: check the connection."));
    EXPECT_EQ(closes, 0);

    // It had been taken: the next Confirm reads the order and pays nothing.
    server.on("GET", kOrder,
        FakeResponse::json(
            orderJsonWithLegs(12.5, 0, { Leg { QStringLiteral("p1"), 12.5, true, 20.0, 7.5 } })));
    server.clearRequests();
    // No amount is keyed again. The 2000 from the first confirm is still held, which is how the
    // completion can report it as tendered.
    awaitTask(state->cashPayment());
    settleDrawer(1);

    EXPECT_EQ(trail(), QStringList { "GET " + kOrder });
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].tenderedPence, 2000);
    EXPECT_EQ(pulses, 1);
    EXPECT_FALSE(state->outcomeUnknown());
}

// Takes three confirms. The first ends unknown; the second reads the order, finds no such payment
// and warns; the third reads once more and pays. Paying on the second without a word would risk
// taking the money twice if the server were still booking the first try.
TEST_F(CashTender, AFailedReReadNotTakenIsWarnedOfThenPaidFromTheFreshOrder)
{
    // The order as read before paying.
    server.enqueue("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    server.enqueue("POST", kPayments, FakeResponse::json("{}", 500));
    server.on("GET", kOrder, FakeResponse::json("{}", 503));
    open(order(12.5, 12.5), cash());
    controller.setAmount(2000);
    awaitTask(state->cashPayment());

    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.clearRequests();
    awaitTask(state->cashPayment());
    EXPECT_EQ(trail(), QStringList { "GET " + kOrder });
    EXPECT_TRUE(completions.empty());

    awaitTask(state->cashPayment());
    // The requests were not cleared after the second confirm, so the first GET is its read, and
    // the GET and POST after it belong to the third.
    EXPECT_EQ(trail(), (QStringList { "GET " + kOrder, "GET " + kOrder, "POST " + kPayments }));
    EXPECT_EQ(completions.size(), 1U);
}

// The balance the dialog was given may be old: the hub took 10.00 of this 20.00 order meanwhile.
// The order is read first and the cash pays what it owes now, with the change as handed back.
TEST_F(CashTender, PaysFromTheOrderReadNowNotTheBalanceTheDialogWasGiven)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(20, 10)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(20, 0, "toprepare", "paid")));
    open(order(20, 20), cash());
    controller.setAmount(2000);

    awaitTask(state->cashPayment());
    settleDrawer(1);

    EXPECT_EQ(trail(), (QStringList { "GET " + kOrder, "POST " + kPayments }));
    const QJsonObject body = lastPayment();
    EXPECT_DOUBLE_EQ(body.value("amount").toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(body.value("tendered").toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(body.value("change").toDouble(), 10.0);
    ASSERT_EQ(completions.size(), 1U);
    // The completion's total is the 10.00 this payment settled, not the order's 20.00, so 2000
    // tendered stands for 10.00 of change instead of none.
    EXPECT_EQ(completions[0].totalPence, 1000);
    EXPECT_EQ(completions[0].tenderedPence, 2000);
}

// More is owed now than was keyed (a line added elsewhere): nothing is sent, staff see why.
TEST_F(CashTender, ABalanceRaisedElsewhereIsNotPaidShort)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(20, 20)));
    open(order(10, 10), cash());
    controller.setAmount(1000);

    awaitTask(state->cashPayment());
    QCoreApplication::processEvents();

    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(pulses, 0);
    EXPECT_EQ(state->statusText(), QStringLiteral("The balance is now £20.00."));
    EXPECT_EQ(state->amountDue(), 2000);
    EXPECT_TRUE(completions.empty());
}

// A price-off larger than the order leaves a total below zero: there is nothing to take, no
// payment below zero is sent, and the drawer stays shut.
TEST_F(CashTender, ATotalBelowNothingTakesNothingAndKicksNoDrawer)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(-5, std::nullopt)));
    open(order(-5, std::nullopt), cash());
    controller.setAmount(1000);

    awaitTask(state->cashPayment());
    QCoreApplication::processEvents();

    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(pulses, 0);
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(state->statusText(), PaymentState::kNothingToPayText);
}

// The complete screen shows what was booked, from the same figures that were sent: on 10.00 still
// owed of a 20.00 order, 40.00 handed over is 30.00 back, 20.00 is 10.00 back.
struct BookedRow
{
    const char *name;
    // In pence, unlike change below, which is the decimal sent to the server: 4000 keyed on 10.00
    // due goes with 30.0.
    MinorUnits keyed;
    double change;
    // Empty when the screen shows no change at all, as for exact cash, where the text is absent
    // and not £0.00.
    std::optional<QString> shownChange;
};

void PrintTo(const BookedRow &row, std::ostream *out)
{
    *out << row.name;
}

class CashShownAsBooked : public PaymentFixture, public ::testing::WithParamInterface<BookedRow>
{
};

TEST_P(CashShownAsBooked, OnAPartPaidOrder)
{
    const BookedRow &row = GetParam();
    server.on("GET", kOrder, FakeResponse::json(orderJson(20, 10)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(20, 0, "toprepare", "paid")));
    open(order(20, 10), cash());
    controller.setAmount(row.keyed);

    awaitTask(state->cashPayment());
    settleDrawer(1);

    EXPECT_DOUBLE_EQ(lastPayment().value("amount").toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(lastPayment().value("change").toDouble(), row.change);
    ASSERT_EQ(completions.size(), 1U);
    // Fills the complete screen's data from the completion alone, so its texts are tied to what
    // was handed on: total 1000 and tendered 4000 give £30.00 of change.
    PaymentSuccessData shown;
    shown.totalPence = completions[0].totalPence;
    shown.tenderedPence = completions[0].tenderedPence;
    shown.order = completions[0].order;
    const PosPaymentCompleteModel screen
        = PaymentSuccessState(shown, QStringLiteral("£"), {}, timers).model();
    EXPECT_EQ(screen.totalText, QStringLiteral("£10.00"));
    EXPECT_EQ(screen.paidText, money::format(QStringLiteral("£"), row.keyed));
    EXPECT_EQ(screen.changeText, row.shownChange);
}

// The lambda returns the row names unchanged, and GoogleTest needs them unique and made of
// letters, digits and underscores, so a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, CashShownAsBooked,
    ::testing::Values(BookedRow { "FortyOnTenDue", 4000, 30.0, QStringLiteral("£30.00") },
        BookedRow { "TwentyOnTenDue", 2000, 10.0, QStringLiteral("£10.00") },
        BookedRow { "Exact", 1000, 0.0, std::nullopt }),
    [](const ::testing::TestParamInfo<BookedRow> &info) { return std::string(info.param.name); });

// Opens the drawer on its own, with no payment under way, so the printer's failure has to reach
// staff as a message of its own; it is shown for five seconds.
TEST_F(CashTender, DrawerFailureIsShownOnThePlainBar)
{
    printerReachable = false;
    open(order(12.5, 12.5), cash());

    awaitTask(state->openCashDrawer());

    ASSERT_EQ(snacks.size(), 1U);
    EXPECT_EQ(snacks[0].text,
        QStringLiteral("'Failed to connect to the printer: Error. Printer connection timeout'"));
    EXPECT_EQ(snacks[0].tone, SnackTone::plain);
    EXPECT_EQ(snacks[0].shownFor, 5000ms);
}

// A manager's refusal ends the matter before the printer: no pulse is sent. Both presses appear in
// managerReasons, so an earlier answer is not carried over to the next press.
TEST_F(CashTender, OpenDrawerKeyNeedsAManager)
{
    open(order(12.5, 12.5), cash());
    managerGrants = false;
    awaitTask(state->openDrawerKey());
    EXPECT_EQ(pulses, 0);

    managerGrants = true;
    awaitTask(state->openDrawerKey());
    EXPECT_EQ(pulses, 1);
    EXPECT_EQ(managerReasons, (QStringList { "Open the cash drawer", "Open the cash drawer" }));
}

// A payment whose answer was lost belongs to the order: it stands until a read of the order
// settles it, and every try of it carries the same request id.
class LostAnswer : public PaymentFixture
{
protected:
    // post counts from 0 over the payment POSTs still on record, so clearRequests() restarts the
    // numbering. Past the end, value() gives a default-constructed request instead of failing, so
    // check posts() before relying on the id.
    QByteArray requestIdOf(int post) const
    {
        return server.requestsTo("POST", kPayments).value(post).header("Idempotency-Key");
    }
};

// Three confirms: the first loses its answer, the second reads the order and stops at a warning,
// the third reads again and pays. The unknown outcome lasts across the warning and is cleared by
// the payment that gets its answer.
TEST_F(LostAnswer, ABalanceStillUnchangedIsWarnedOfThenPaidOnceMore)
{
    server.enqueue("POST", kPayments, FakeResponse::cutOff());
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    // A server still working: the balance has not moved yet.
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    open(order(12.5, 12.5), cash());
    controller.setAmount(2000);
    awaitTask(state->cashPayment());
    ASSERT_EQ(posts(), 1);
    EXPECT_TRUE(state->outcomeUnknown());
    EXPECT_TRUE(completions.empty());

    server.clearRequests();
    awaitTask(state->cashPayment());
    EXPECT_EQ(trail(), QStringList { "GET " + kOrder }) << "read, warned, nothing paid";
    EXPECT_EQ(state->statusText(),
        QStringLiteral("A payment of £12.50 may already have been taken: check the order. The "
                       "order shows no payments. Confirm again to take it anyway."));
    EXPECT_EQ(state->statusColour(), StatusColour::orange);
    EXPECT_EQ(pulses, 0);

    awaitTask(state->cashPayment());
    settleDrawer(1);
    EXPECT_EQ(trail(), (QStringList { "GET " + kOrder, "GET " + kOrder, "POST " + kPayments }));
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_FALSE(state->outcomeUnknown());
    EXPECT_EQ(pulses, 1);
}

// Three confirms make two POSTs, because the second one stops at the warning. The third is a retry
// of the same payment and repeats its id, by which a server can recognise it instead of booking
// 12.50 twice.
TEST_F(LostAnswer, EveryTryOfOnePaymentCarriesTheSameRequestId)
{
    server.enqueue("POST", kPayments, FakeResponse::cutOff());
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    open(order(12.5, 12.5), card());
    controller.setAmount(1250);
    awaitTask(state->cardPayment());
    awaitTask(state->cardPayment());
    awaitTask(state->cardPayment());

    ASSERT_EQ(posts(), 2);
    // Checked before the comparison, as two requests without the header would also have equal ids.
    EXPECT_FALSE(requestIdOf(0).isEmpty());
    EXPECT_EQ(requestIdOf(1), requestIdOf(0));

    // Another payment of the order is another request.
    server.on("POST", kPayments, FakeResponse::json(orderJson(20, 0, "toprepare", "paid")));
    server.on("GET", kOrder, FakeResponse::json(orderJson(20, 7.5)));
    // The first payment has completed by now. With that settled, its id is not used again and the
    // 7.50 gets a fresh one.
    open(order(20, 7.5), card());
    controller.setAmount(750);
    awaitTask(state->cardPayment());
    ASSERT_EQ(posts(), 3);
    EXPECT_NE(requestIdOf(2), requestIdOf(0));
    EXPECT_FALSE(requestIdOf(2).isEmpty());
}

// The unknown outcome outlives the dialog: closed and opened again, or after a restart of the
// terminal, the next Confirm reads the order first and pays nothing when it was taken.
struct KeptOutcomeRow
{
    const char *name;
    // Whether the store is built anew from the file, so that the second dialog can know of the
    // unknown payment just from what was written to disk.
    bool restart;
};

void PrintTo(const KeptOutcomeRow &row, std::ostream *os)
{
    *os << row.name;
}

class LostAnswerKept : public PaymentFixture, public testing::WithParamInterface<KeptOutcomeRow>
{
};

TEST_P(LostAnswerKept, AndTheNextConfirmReadsTheOrderFirst)
{
    // Deletes its directory when the test body ends, so it must stay in scope for as long as the
    // test reads or writes the file in it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("preferences.ini"));
    outcomes
        = std::make_shared<UnknownOutcomeStore>(std::make_shared<SettingsPreferencesStore>(file));
    // The order as read before paying; the read after the lost answer fails.
    server.enqueue("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    server.enqueue("POST", kPayments, FakeResponse::cutOff());
    server.on("GET", kOrder, FakeResponse::json("{}", 503));
    open(order(12.5, 12.5), card());
    controller.setAmount(1250);
    awaitTask(state->cardPayment());
    ASSERT_EQ(posts(), 1);
    state.reset(); // the dialog is closed
    if (GetParam().restart) {
        outcomes = std::make_shared<UnknownOutcomeStore>(
            std::make_shared<SettingsPreferencesStore>(file));
    }

    // The server had booked it.
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    // Would let a second payment go through, so the trail of one GET below shows that the confirm
    // stopped after its read.
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.clearRequests();
    controller.resetSplits();
    open(order(12.5, 12.5), card());
    // Checked before the confirm: the unknown outcome is known as soon as the dialog opens, not
    // learned from a request.
    EXPECT_TRUE(state->outcomeUnknown());
    controller.setAmount(1250);
    awaitTask(state->cardPayment());

    EXPECT_EQ(trail(), QStringList { "GET " + kOrder });
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].tenderedPence, 1250);
    EXPECT_FALSE(state->outcomeUnknown());
}

INSTANTIATE_TEST_SUITE_P(Table, LostAnswerKept,
    testing::Values(
        KeptOutcomeRow { "dialogReopened", false }, KeptOutcomeRow { "terminalRestarted", true }),
    testing_support::rowName);

class CartTenders : public PaymentFixture
{
};

// A cart order has no payment due yet. The confirm call makes it payable and its answer brings the
// balance of 12.50, so no GET comes before the payment.
TEST_F(CartTenders, CashConfirmsThenPays)
{
    server.on("POST", kConfirm, FakeResponse::json(orderJson(12.5, 12.5)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    open(order(12.5, std::nullopt, OrderStatus::cart), cash());
    controller.setAmount(2000);

    awaitTask(state->cashPaymentCart());
    settleDrawer(1);

    EXPECT_EQ(trail(), (QStringList { "POST " + kConfirm, "POST " + kPayments }));
    EXPECT_DOUBLE_EQ(lastPayment().value("change").toDouble(), 7.5);
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].tenderedPence, 2000);
    EXPECT_EQ(pulses, 1);
}

// No read comes before a cart payment, so the first GET here is the one after the lost answer, and
// a standing answer is enough. The 12.50 leg with 20.00 tendered matches the cash keyed, and the
// payment completes.
TEST_F(CartTenders, ALostAnswerIsSettledFromItsLegOnTheOrder)
{
    server.on("POST", kConfirm, FakeResponse::json(orderJson(12.5, 12.5)));
    server.on("POST", kPayments, FakeResponse::reset());
    server.on("GET", kOrder,
        FakeResponse::json(
            orderJsonWithLegs(12.5, 0, { Leg { QStringLiteral("p1"), 12.5, true, 20.0, 7.5 } })));
    open(order(12.5, std::nullopt, OrderStatus::cart), cash());
    controller.setAmount(2000);

    awaitTask(state->cashPaymentCart());
    settleDrawer(1);

    EXPECT_EQ(posts(), 1);
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(pulses, 1);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(snacks.empty());
}

// The order was confirmed and just the payment failed, so the state must go on from the confirmed
// order: later calls to cardPaymentCart() skip the confirm, as the single confirm request below
// shows. The second call warns and the third pays.
TEST_F(CartTenders, AFailedCallLeavesTheConfirmedOrderToPayAgain)
{
    server.on("POST", kConfirm, FakeResponse::json(orderJson(12.5, 12.5)));
    server.enqueue("POST", kPayments, FakeResponse::json("{}", 500));
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    open(order(12.5, std::nullopt, OrderStatus::cart), card());
    controller.setAmount(1250);

    awaitTask(state->cardPaymentCart());
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(state->statusText().startsWith("Payment status unknown \u2014 £12.50"));

    // The server failed: it may still book the payment, so the next Confirm warns first.
    awaitTask(state->cardPaymentCart());
    EXPECT_TRUE(completions.empty());
    awaitTask(state->cardPaymentCart());
    EXPECT_EQ(int(server.requestsTo("POST", kConfirm).size()), 1); // not confirmed twice
    EXPECT_EQ(completions.size(), 1U);
}

// The screen stays up with the reason on it: a screen that closed at Confirm would leave staff
// guessing whether anything was taken.
TEST_F(CartTenders, AlreadyPaidSendsNothingAndSaysSo)
{
    // The paid status is known from the order the dialog was opened with, so the check needs no
    // request at all.
    open(order(12.5, 0, OrderStatus::cart, PaymentStatus::paid), cash());
    controller.setAmount(2000);

    awaitTask(state->cashPaymentCart());

    EXPECT_EQ(server.requestCount(), 0);
    ASSERT_EQ(snacks.size(), 1U);
    EXPECT_EQ(snacks[0].text, QStringLiteral("This order has already been paid."));
    EXPECT_EQ(snacks[0].tone, SnackTone::attention);
    EXPECT_EQ(snacks[0].shownFor, 4000ms);
    EXPECT_EQ(state->statusText(), PaymentState::kAlreadyPaidStatus);
    EXPECT_EQ(closes, 0);
}

// Here the dialog closes, while a failed payment keeps it open: the confirm comes first, so no
// payment was sent and no outcome is in doubt. The report's hints carry the order's id, its status
// and the amount in pence.
TEST_F(CartTenders, AFailedConfirmIsShownReportedAndCloses)
{
    server.on("POST", kConfirm, FakeResponse::json("{}", 500));
    open(order(12.5, std::nullopt, OrderStatus::cart), card());
    controller.setAmount(1250);

    awaitTask(state->cardPaymentCart());

    EXPECT_EQ(posts(), 0);
    ASSERT_EQ(snacks.size(), 1U);
    EXPECT_EQ(snacks[0].text, QStringLiteral("Payment failed. Please try again."));
    EXPECT_EQ(snacks[0].tone, SnackTone::negative);
    EXPECT_EQ(closes, 1);
    const QList<platform::ReportEvent> reports = reportsAt(QStringLiteral("cardPaymentCart"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].hint.value("order_id"), QStringLiteral("101"));
    EXPECT_EQ(reports[0].hint.value("order_status"), QStringLiteral("OrderStatus.cart"));
    EXPECT_EQ(reports[0].hint.value("amount_cents").toLongLong(), 1250);
}

// With a 422 the message carries the server's own text after a fixed opening, in place of the
// general wording shown for a 500.
TEST_F(CartTenders, AValidationFailureOfTheConfirmNamesTheServersText)
{
    server.on("POST", kConfirm, FakeResponse::json(R"({"errors":["Store is closed"]})", 422));
    open(order(12.5, std::nullopt, OrderStatus::cart), cash());
    controller.setAmount(1250);

    awaitTask(state->cashPaymentCart());

    ASSERT_EQ(snacks.size(), 1U);
    EXPECT_EQ(snacks[0].text, QStringLiteral("Payment validation failed: Store is closed"));
}

class RecordedTender : public PaymentFixture
{
};

// 5000 keyed on 1250 due is cut to 12.50. Such a tender gives no change, so the body has neither
// tendered nor change, and the completion reports 1250 as what was paid.
TEST_F(RecordedTender, BooksNoMoreThanIsDue)
{
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    open(order(12.5, 12.5), method(3, "Voucher", "voucher"));
    controller.setAmount(5000);

    awaitTask(state->cardPayment());

    const QJsonObject body = lastPayment();
    EXPECT_EQ(body.keys(), (QStringList { "amount", "payment_method_id" }));
    EXPECT_DOUBLE_EQ(body.value("amount").toDouble(), 12.5);
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].tenderedPence, 1250);
}

// As with cash, the balance read now counts: 20.00 keyed pays 10.00. Unlike cash, the surplus is
// not change, so the tendered figure falls to 1000 too.
TEST_F(RecordedTender, PaysFromTheOrderReadNow)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(20, 10)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(20, 0, "toprepare", "paid")));
    open(order(20, 20), card());
    controller.setAmount(2000);

    awaitTask(state->cardPayment());

    EXPECT_EQ(trail(), (QStringList { "GET " + kOrder, "POST " + kPayments }));
    EXPECT_DOUBLE_EQ(lastPayment().value("amount").toDouble(), 10.0);
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].totalPence, 1000);
    EXPECT_EQ(completions[0].tenderedPence, 1000);
}

TEST_F(RecordedTender, AlreadyPaidSendsNothingAndSaysSo)
{
    open(order(12.5, 0, OrderStatus::toPrepare, PaymentStatus::paid), card());
    awaitTask(state->cardPayment());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(state->statusText(), PaymentState::kAlreadyPaidStatus);
    EXPECT_EQ(closes, 0);
}

TEST_F(RecordedTender, BalanceUnchangedKeepsTheDialogOpen)
{
    server.on("POST", kPayments, FakeResponse::json("{}", 500));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    open(order(12.5, 12.5), card());
    controller.setAmount(1250);

    awaitTask(state->cardPayment());

    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(state->statusText().startsWith("Payment status unknown \u2014 £12.50"));
}

class Completion : public PaymentFixture
{
};

// The money is already taken, so a confirm that keeps failing must not hold up the completion:
// after the third failure staff are told to send the order themselves, and the moved flag is
// cleared.
TEST_F(Completion, ConfirmOfAMovedCartIsTriedThreeTimesThenStaffAreTold)
{
    server.on("POST", kConfirm, FakeResponse::json("{}", 500));
    open(order(12.5, 0, OrderStatus::unconfirmedUnpaid, PaymentStatus::paid), card());
    state->setMovedToAwaitingPayment(true);

    // Started but not awaited yet, because the task pauses between tries on a timer that the loop
    // has to fire. Two firings after the first try make three confirm calls.
    auto task = state->completePayment(1250, 1250, order(12.5, 0), true);
    for (int retry = 0; retry < 2; ++retry) {
        ASSERT_TRUE(waitUntil([&] { return timers->isArmed(1s); }));
        timers->fire(1s);
    }
    awaitTask(std::move(task));

    EXPECT_EQ(int(server.requestsTo("POST", kConfirm).size()), 3);
    ASSERT_EQ(snacks.size(), 1U);
    EXPECT_EQ(snacks[0].text,
        QStringLiteral("Paid, but order #12 was not sent to the kitchen. Send it from Track."));
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_TRUE(completions[0].viaCardReader);
    EXPECT_FALSE(state->movedToAwaitingPayment());
}

// The second try succeeds, and the completion holds the order from that answer, with status
// toPrepare, not the order passed to completePayment().
TEST_F(Completion, ConfirmOfAMovedCartHandsOnTheConfirmedOrder)
{
    server.enqueue("POST", kConfirm, FakeResponse::json("{}", 500));
    server.on("POST", kConfirm, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    open(order(12.5, 0, OrderStatus::unconfirmedUnpaid, PaymentStatus::paid), card());
    state->setMovedToAwaitingPayment(true);

    auto task = state->completePayment(1250, 1250, order(12.5, 0), true);
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(1s); }));
    timers->fire(1s);
    awaitTask(std::move(task));

    EXPECT_TRUE(snacks.empty());
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].order.orderStatus,
        std::optional<EnumValue<OrderStatus>>(OrderStatus::toPrepare));
}

TEST_F(Completion, NothingIsHandedOnAfterTheDialogWent)
{
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    open(order(12.5, 12.5), card());
    controller.setAmount(1250);
    auto task = state->cardPayment();
    // Disposes of the state while the payment is under way. The task is still awaited, so that it
    // runs to its end and has had its chance to call the completion.
    state->dispose();
    awaitTask(std::move(task));
    EXPECT_TRUE(completions.empty());
}

class Amounts : public PaymentFixture
{
};

// One penny short, 1249 of 1250, is an underpayment and the exact amount is not. The check does
// not apply to pay later, which may stand at zero, or to a split, where a leg is meant to be less
// than the balance.
TEST_F(Amounts, ASinglePaymentMustCoverTheBalance)
{
    open(order(12.5, 12.5), card());
    controller.setAmount(1249);
    EXPECT_TRUE(state->isUnderPayment());
    controller.setAmount(1250);
    EXPECT_FALSE(state->isUnderPayment());
    controller.setAmount(0);
    state->setSelectedMethod(method(4, "Pay later", "pay_later"));
    EXPECT_FALSE(state->isUnderPayment());
    state->setSelectedMethod(card());
    controller.toggleSplitPayment(1250);
    EXPECT_FALSE(state->isUnderPayment());
}

// 2500 in three gives 833 for the second leg. The last check passes 25 due with a paid status: the
// status wins and nothing remains.
TEST_F(Amounts, CardAmountIsTheCurrentLegOrTheBalance)
{
    open(order(30, 25), card());
    EXPECT_EQ(state->cardAmountCents(), 2500);
    splitInThree(2500);
    controller.changeCurrentSplitIndex();
    EXPECT_EQ(state->cardAmountCents(), 833);
    EXPECT_EQ(
        PaymentState::serverRemaining(order(30, 25, OrderStatus::toPrepare, PaymentStatus::paid)),
        0);
}

// For card readers and pay later the word comes from the method's type, whatever its name; a
// voucher uses its own name in lower case. getErrorMessage() drops the leading "Exception: " and
// keeps the rest.
TEST_F(Amounts, MethodWords)
{
    EXPECT_EQ(PaymentState::methodWord(std::nullopt), QString());
    EXPECT_EQ(PaymentState::methodWord(method(5, "Stripe", "card")), QStringLiteral("card reader"));
    EXPECT_EQ(PaymentState::methodWord(method(6, "Viva", "viva")), QStringLiteral("card reader"));
    EXPECT_EQ(
        PaymentState::methodWord(method(4, "Later", "pay_later")), QStringLiteral("pay later"));
    EXPECT_EQ(PaymentState::methodWord(method(3, "Gift Voucher", "voucher")),
        QStringLiteral("gift voucher"));
    EXPECT_EQ(PaymentState::getErrorMessage(
                  std::make_exception_ptr(std::runtime_error("Exception: boom"))),
        QStringLiteral("boom"));
}

} // namespace
} // namespace payment_test
