/*
 * Drives a payment screen from submit, close, destruction or a leg key, and checks three traces:
 * the requests the fake back office received, the calls on a recorded staff port, and the amounts
 * in the controller. Server answers, and the answers staff will give, are set before the screen
 * acts, because the code under test reads them while its task runs. Tables of rows cover the
 * choices between tenders and the ways a moved cart is settled. Amounts in the controller are
 * whole cents, while orders are built in units, so 12.5 there is 1250 here.
 */
#include "../payment_model/payment_screen_fixture.h"

#include "utils/completion_signal.h"

#include "row_name.h"

#include <ostream>

namespace payment_test {
namespace {

// ---- the tender is chosen by its kind --------------------------------------------------------

struct TenderRow
{
    const char *name;
    PaymentMethodDto method;
    bool isCart;
    // In cents. The cash rows key 2000 against 1250 due, so the cash handed over differs from the
    // amount owed.
    MinorUnits keyed;
    // What reached the back office, in order.
    QStringList trail;
    // The payment sent the cash handed over (a cash tender).
    bool tendered;
    // How the screen closed: a booked payment closes it (not sent unpaid); none: still open.
    std::optional<bool> closedWith;
};

// googletest finds this by the namespace of its argument, so it must stay beside the row type.
// Without it a failing row is printed as raw bytes.
void PrintTo(const TenderRow &row, std::ostream *out)
{
    *out << row.name;
}

class TenderChoice : public PaymentScreenFixture, public testing::WithParamInterface<TenderRow>
{
};

TEST_P(TenderChoice, ConfirmRunsTheTenderOfItsKind)
{
    const TenderRow &row = GetParam();
    // All three answers are set for every row, whichever it uses: the recorded trail, not a
    // missing answer, shows which requests the tender made.
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    server.on("POST", kConfirm, FakeResponse::json(orderJson(12.5, 12.5)));
    show(row.isCart ? cart() : order(12.5, 12.5), { row.method });
    controller.setAmount(row.keyed);

    awaitTask(screen->submit());

    // Joined into one string, so a wrong, extra or swapped request fails as one readable line.
    EXPECT_EQ(trail().join(QStringLiteral(", ")), row.trail.join(QStringLiteral(", ")));
    // Pay later and an empty keypad post no payment, so there is no body to look into and the
    // row's flag goes unread.
    if (posts() > 0) {
        EXPECT_EQ(lastPayment().contains(QStringLiteral("tendered")), row.tendered);
    }
    // Compares the optional itself, since "still open" (none) and "closed, not sent unpaid"
    // (false) are different outcomes.
    EXPECT_EQ(ui.closedWith, row.closedWith);
}

// An existing order is read again before it is paid; a cart is confirmed first instead. The two
// rows with misleading names show that the kind is not taken from the name alone: "cash" in lower
// case is paid without a tendered amount, and "Cash" of type pay_later posts no payment. With 0
// keyed, pay later on an order still closes the screen, while cash leaves it open.
INSTANTIATE_TEST_SUITE_P(Tenders, TenderChoice,
    testing::Values(TenderRow { "cash on an order", kCash, false, 2000,
                        { kGet + kOrder, kPost + kPayments }, true, false },
        TenderRow { "cash on a cart sends it first", kCash, true, 2000,
            { kPost + kConfirm, kPost + kPayments }, true, false },
        TenderRow { "card taken elsewhere on a cart sends it first", kCard, true, 1250,
            { kPost + kConfirm, kPost + kPayments }, false, false },
        TenderRow { "card taken elsewhere on an order", kCard, false, 1250,
            { kGet + kOrder, kPost + kPayments }, false, false },
        TenderRow { "any other tender is recorded", kVoucher, false, 1250,
            { kGet + kOrder, kPost + kPayments }, false, false },
        TenderRow { "a tender named cash in lower case is only recorded", method(6, "cash", "cash"),
            false, 1250, { kGet + kOrder, kPost + kPayments }, false, false },
        TenderRow { "pay later on a cart sends it unpaid", kPayLater, true, 0, { kPost + kConfirm },
            false, true },
        TenderRow { "a pay-later tender named Cash is pay later", method(7, "Cash", "pay_later"),
            true, 0, { kPost + kConfirm }, false, true },
        TenderRow { "pay later on an order only closes", kPayLater, false, 0, {}, false, false },
        TenderRow { "nothing keyed takes nothing", kCash, false, 0, {}, false, std::nullopt }),
    testing_support::rowName);

TEST_F(PaymentScreenFixture, ACardTenderTakesWhatIsDueAndAnyOtherStartsFromNothing)
{
    show(order(12.5, 12.5));
    // A leftover amount that matches neither result below, so both 1250 and 0 must come from
    // choosing the tender.
    controller.setAmount(700);

    screen->selectMethod(QString::number(kCard.id));
    EXPECT_EQ(screen->state().selectedMethod()->kind, TenderKind::cardRecorded);
    EXPECT_EQ(controller.amountCents(), 1250);

    screen->selectMethod(QString::number(kCash.id));
    EXPECT_EQ(screen->state().selectedMethod()->kind, TenderKind::cash);
    EXPECT_EQ(controller.amountCents(), 0);

    screen->selectMethod(QStringLiteral("99")); // not offered: nothing changes
    EXPECT_EQ(screen->state().selectedMethod()->kind, TenderKind::cash);
}

// The table's accepted pay later closes with true. Here the one confirm is answered with 422, so
// the screen still closes but reports false.
TEST_F(PaymentScreenFixture, PayLaterThatTheServerRefusesClosesWithoutClaimingTheCartWasSent)
{
    server.on("POST", kConfirm, FakeResponse::json(R"({"message":"Shift closed"})", 422));
    show(cart(), { kPayLater });

    awaitTask(screen->submit());

    EXPECT_EQ(confirms(), 1);
    EXPECT_EQ(ui.closedWith, std::optional<bool>(false));
}

// ---- close and dispose: the order is sent or goes back to a cart ---------------------------

struct CloseRow
{
    const char *name;
    bool moved; // the cart was moved for the reader
    bool legPaid; // a leg was taken on the reader
    std::optional<bool> sendAnswer; // staff's answer to "send unpaid?"
    QStringList asked; // what the port was asked, in order
    int confirms; // the order sent to the kitchen
    QStringList statusPuts; // the order moved back
    bool open; // the screen stays up
};

void PrintTo(const CloseRow &row, std::ostream *out)
{
    *out << row.name;
}

class CloseDecision : public PaymentScreenFixture, public testing::WithParamInterface<CloseRow>
{
};

// A cart moved for the reader has to end in one of three ways: sent to the kitchen, put back to a
// cart, or still on screen with its question unanswered.
TEST_P(CloseDecision, SendsOrRevertsTheMovedCart)
{
    const CloseRow &row = GetParam();
    server.on("POST", kConfirm, FakeResponse::json(orderJson(12.5, 7.5)));
    server.on("PUT", kOrder, FakeResponse::json(orderJson(12.5, 12.5, "cart")));
    // The second figure is what is still owed: 12.50 with 7.50 owed means a leg of 5.00 was taken.
    show(order(12.5, row.legPaid ? 7.5 : 12.5, OrderStatus::cart));
    if (row.moved) {
        movedForTheReader(row.legPaid);
    }
    // Set before close(), which asks the port while its task runs.
    ui.sendPartPaid = row.sendAnswer;

    awaitTask(screen->close());

    // Lets requests still under way arrive. Rows that expect none pass at once, and a surplus
    // request gets through the >= too, so the exact counts below are what decide.
    EXPECT_TRUE(waitUntil([&] {
        return int(server.requests().size()) >= row.confirms + int(row.statusPuts.size());
    }));
    EXPECT_EQ(ui.calls.join(QStringLiteral(", ")), row.asked.join(QStringLiteral(", ")));
    EXPECT_EQ(confirms(), row.confirms);
    EXPECT_EQ(statusPuts(), row.statusPuts);
    EXPECT_EQ(screen->finished(), !row.open);
}

INSTANTIATE_TEST_SUITE_P(Close, CloseDecision,
    testing::Values(
        CloseRow { "part paid and sent", true, true, true,
            { "part paid: \u00a35.00 paid, \u00a37.50 owed", "close: sent unpaid" }, 1, {}, false },
        CloseRow { "part paid and staff stay to take the rest", true, true, false,
            { "part paid: \u00a35.00 paid, \u00a37.50 owed" }, 0, {}, true },
        CloseRow { "part paid and the question dismissed", true, true, std::nullopt,
            { "part paid: \u00a35.00 paid, \u00a37.50 owed" }, 0, {}, true },
        CloseRow { "moved with nothing taken goes back to a cart", true, false, std::nullopt,
            { "close: plain" }, 0, { "cart" }, false },
        CloseRow { "never moved closes as it is", false, false, std::nullopt, { "close: plain" }, 0,
            {}, false }),
    testing_support::rowName);

// Staff agreed to send, but the order did not go, so closing now would leave a part-paid order
// that the kitchen never got.
TEST_F(PaymentScreenFixture, APartPaidSendTheServerRefusesKeepsTheScreenUpAndSaysWhy)
{
    server.on("POST", kConfirm, FakeResponse::json(R"({"message":"Shift closed"})", 422));
    show(order(12.5, 7.5, OrderStatus::cart));
    movedForTheReader(true);
    ui.sendPartPaid = true;

    awaitTask(screen->close());

    EXPECT_FALSE(screen->finished());
    // Processing has to end as well, or the screen would stay up without taking input.
    EXPECT_FALSE(screen->state().processing());
    EXPECT_TRUE(screen->state().statusText().contains(QStringLiteral("The order was not sent")))
        << screen->state().statusText().toStdString();
    EXPECT_TRUE(screen->state().movedToAwaitingPayment()) << "a later close asks again";
}

// CloseRow without the staff's answer and questions: a screen that is being destroyed has nobody
// to ask.
struct DisposeRow
{
    const char *name;
    bool moved;
    bool legPaid;
    int confirms;
    QStringList statusPuts;
};

void PrintTo(const DisposeRow &row, std::ostream *out)
{
    *out << row.name;
}

class ScreenGone : public PaymentScreenFixture, public testing::WithParamInterface<DisposeRow>
{
};

// The screen taken down from outside (a new order, the app's back key) leaves no cart stranded
// in "awaiting payment": money taken sends it on, nothing taken puts it back.
TEST_P(ScreenGone, LeavesTheMovedCartSentOrReverted)
{
    const DisposeRow &row = GetParam();
    server.on("POST", kConfirm, FakeResponse::json(orderJson(12.5, 7.5)));
    server.on("PUT", kOrder, FakeResponse::json(orderJson(12.5, 12.5, "cart")));
    show(order(12.5, row.legPaid ? 7.5 : 12.5, OrderStatus::cart));
    if (row.moved) {
        movedForTheReader(row.legPaid);
    }

    // No close() comes first, so destroying the screen must itself start the confirm or the move
    // back, and that request must outlive it.
    screen.reset();

    // There is no task to await here, so the requests on the server are the only sign of progress.
    EXPECT_TRUE(waitUntil([&] {
        return int(server.requests().size()) >= row.confirms + int(row.statusPuts.size());
    }));
    // One more turn of the event loop gives a stray request or port call the chance to show, above
    // all in the row that expects none.
    QCoreApplication::processEvents();
    EXPECT_EQ(confirms(), row.confirms);
    EXPECT_EQ(statusPuts(), row.statusPuts);
    EXPECT_TRUE(ui.calls.isEmpty()) << ui.calls.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dispose, ScreenGone,
    testing::Values(DisposeRow { "a leg taken on the reader: sent on", true, true, 1, {} },
        DisposeRow { "nothing taken: back to a cart", true, false, 0, { "cart" } },
        DisposeRow { "never moved: left alone", false, false, 0, {} }),
    testing_support::rowName);

// The screen goes while the server still holds the cash payment: the answer that comes after
// reaches no screen, and the payment is not sent twice.
TEST_F(PaymentScreenFixture, GoingDuringARunningPaymentLeavesItToFinishAlone)
{
    // The server keeps back its answer to the payment until finish() is called on this signal.
    const auto release = std::make_shared<CompletionSignal>();
    FakeResponse held = FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid"));
    held.release = release;
    server.on("POST", kPayments, held);
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    show(order(12.5, 12.5), { kCash });
    controller.setAmount(2000);
    // Kept rather than awaited, since the answer it waits for is released further down.
    QCoro::Task<void> running = screen->submit();
    // Makes sure the payment has reached the server before the screen goes; otherwise the test
    // could pass without a payment under way.
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    EXPECT_TRUE(screen->inputBlocked());
    screen->keyDigits(QStringLiteral("5"));
    EXPECT_EQ(controller.amountCents(), 2000) << "keys are dropped while the payment runs";

    // The order matters: the screen goes first, then the answer is released, so the rest of the
    // task runs with no screen behind it.
    screen.reset();
    release->finish();
    awaitTask(std::move(running));

    EXPECT_EQ(posts(), 1);
    EXPECT_TRUE(ui.calls.isEmpty()) << ui.calls.join(", ").toStdString();
}

// ---- the leg keys --------------------------------------------------------------------------

TEST_F(PaymentScreenFixture, MoreAndFewerSplitsStartAndEndTheSplit)
{
    // 30.00 is 3000 cents, which gives 1500 each for two legs and 1000 each for three.
    show(order(30, 30));

    screen->moreSplits();
    EXPECT_EQ(controller.legAmounts(), (QList<MinorUnits> { 1500, 1500 }));
    screen->moreSplits();
    EXPECT_EQ(controller.legAmounts(), (QList<MinorUnits> { 1000, 1000, 1000 }));
    screen->fewerSplits();
    EXPECT_EQ(controller.splitCount(), 2);
    // A split has at least two legs, so taking one from two ends the split instead of leaving a
    // single leg.
    screen->fewerSplits();
    EXPECT_FALSE(controller.isSplit());
    screen->fewerSplits(); // nothing to take away
    EXPECT_FALSE(controller.isSplit());
}

TEST_F(PaymentScreenFixture, ResetEndsASplitWithNothingPaidAndClearsTheKeypad)
{
    show(order(30, 30));
    screen->toggleSplit();
    // An amount other than 0, so that the cleared keypad below is a real change.
    controller.setAmount(1500);

    screen->keyReset();

    EXPECT_FALSE(controller.isSplit());
    EXPECT_EQ(controller.amountCents(), 0);
}

TEST_F(PaymentScreenFixture, AnEditedLegRefitsTheOtherUnpaidLegs)
{
    show(order(30, 30));
    screen->moreSplits();
    screen->moreSplits();
    ui.legAmount = 1400;

    // Legs count from 0 here and from 1 in the text staff read, so leg 1 is "Split 2 of 3". Its
    // 1400 leaves 1600 of the 3000, shared as 800 and 800.
    awaitTask(screen->editLeg(1));

    EXPECT_EQ(ui.calls.join(QStringLiteral(", ")), QStringLiteral("leg amount: Split 2 of 3 1000"));
    EXPECT_EQ(controller.legAmounts(), (QList<MinorUnits> { 800, 1400, 800 }));
}

TEST_F(PaymentScreenFixture, APaidLegOrALegNotThereIsNeverAskedFor)
{
    show(order(30, 30));
    screen->moreSplits();
    controller.recordPaidLeg(1500);
    controller.changeCurrentSplitIndex();
    // If a leg were asked for after all, this amount would show up in the legs as well as in the
    // calls.
    ui.legAmount = 100;

    // Leg 0 is paid. With two legs the valid indexes are 0 and 1, so 2 and -1 fall just outside on
    // either side.
    awaitTask(screen->editLeg(0));
    awaitTask(screen->editLeg(2));
    awaitTask(screen->editLeg(-1));

    EXPECT_TRUE(ui.calls.isEmpty()) << ui.calls.join(", ").toStdString();
    EXPECT_EQ(controller.legAmounts(), (QList<MinorUnits> { 1500, 1500 }));
}

TEST_F(PaymentScreenFixture, QuickAmountsAreTheOfferedNotesOnly)
{
    show(order(30, 30), { kCash });

    screen->keyQuickAmount(2);
    EXPECT_EQ(controller.amountCents(), 2000);
    // The argument is a position, not an amount: 2 gives the note of 2000, while 3 lies past the
    // offered notes and leaves that amount alone.
    screen->keyQuickAmount(3);
    EXPECT_EQ(controller.amountCents(), 2000);
}

} // namespace
} // namespace payment_test
