/*
 * Checks the state behind the screen shown once an order is paid: its countdown to closing and the
 * texts of its model. HandTimers replace the clock, so a second passes when a test fires the
 * 1000ms timer, and the countdown tests call start() before they fire it. The text suites need no
 * clock: they build a payment with paid() and leg(), ask for model() and compare the result with a
 * table row.
 */
#include "pages/payment/model/payment_success_state.h"

#include "hand_timers.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Amounts here are pence, while leg() takes pounds. The order number is fixed at 812 and the title
// expected in ClaimOnlyWhatHappened spells it out, so the two must change together.
PaymentSuccessData paid(qint64 total, qint64 tendered, bool reader = false)
{
    PaymentSuccessData data;
    data.totalPence = total;
    data.tenderedPence = tendered;
    data.order.orderId = 812;
    data.viaCardReader = reader;
    return data;
}

TEST(PaymentSuccessState, CountsDownAndClosesOnce)
{
    auto timers = std::make_shared<testing_support::HandTimers>();
    PaymentSuccessState state(paid(1250, 2000), QStringLiteral("£"), {}, timers);
    int closes = 0;
    QObject::connect(&state, &PaymentSuccessState::closeRequested, [&] { ++closes; });
    state.start();
    EXPECT_EQ(state.model().secondsLeft, 5);
    // Four ticks take the count from 5 to 1 with the screen still open, and the fifth closes it.
    // The timer has to be armed again after each of the first four.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(timers->fire(1000ms));
    }
    EXPECT_EQ(state.model().secondsLeft, 1);
    EXPECT_EQ(closes, 0);
    ASSERT_TRUE(timers->fire(1000ms));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(timers->isArmed(1000ms));
    state.requestClose();
    EXPECT_EQ(closes, 1) << "a tap after the countdown closes nothing more";
}

TEST(PaymentSuccessState, PrintAgainStopsTheCountdown)
{
    auto timers = std::make_shared<testing_support::HandTimers>();
    PaymentSuccessState state(paid(1250, 1250, true), QStringLiteral("£"), {}, timers);
    state.start();
    ASSERT_TRUE(timers->fire(1000ms));
    // One second has already gone, so this stops a count under way. The armed timer must go as
    // well as the figure, or a later tick could still close the screen.
    state.cancelAutoClose();
    EXPECT_FALSE(timers->isArmed(1000ms));
    const PosPaymentCompleteModel m = state.model();
    EXPECT_FALSE(m.secondsLeft);
    EXPECT_EQ(m.paidLabel, QStringLiteral("Paid \u00b7 card reader"));
    EXPECT_FALSE(m.changeText) << "a reader payment shows no change";
}

// The screen's texts for a payment and the terminal's notes.
struct CompleteCase
{
    const char *name;
    qint64 total;
    qint64 tendered;
    TerminalNotes notes;
    bool receiptPrinted;
    // No value means the line is absent: an exact payment shows no "£0.00".
    std::optional<QString> change;
    std::optional<QString> subtitle;
};

class PaymentCompleteTexts : public ::testing::TestWithParam<CompleteCase>
{
};

TEST_P(PaymentCompleteTexts, ClaimOnlyWhatHappened)
{
    const CompleteCase &c = GetParam();
    PaymentSuccessData data = paid(c.total, c.tendered);
    // Whether the receipt came out is a fact of the payment, kept apart from the terminal's notes:
    // with the notes' first flag on and this false, no receipt is claimed.
    data.customerReceiptPrinted = c.receiptPrinted;
    PaymentSuccessState state(
        data, QStringLiteral("£"), c.notes, std::make_shared<testing_support::HandTimers>());
    const PosPaymentCompleteModel m = state.model();
    EXPECT_EQ(m.title, QStringLiteral("Paid \u00b7 order #812"));
    EXPECT_EQ(m.changeText, c.change);
    EXPECT_EQ(m.subtitle, c.subtitle);
}

// Change is tendered less total, 2000 - 1250 = 750, shown as £7.50. With the notes' second flag
// on, the subtitle speaks of the kitchen ticket: printed when the callback answers true, "not
// printed yet" when there is no callback to ask.
INSTANTIATE_TEST_SUITE_P(PaymentSuccess, PaymentCompleteTexts,
    ::testing::Values(CompleteCase { "CashWithChange", 1250, 2000, {}, false,
                          QStringLiteral("£7.50"), std::nullopt },
        CompleteCase { "ExactNoChange", 1250, 1250, {}, false, std::nullopt, std::nullopt },
        CompleteCase { "ReceiptAndKitchenTicketPrinted", 1250, 1250,
            { true, true, [](const QString &) { return true; } }, true, std::nullopt,
            QStringLiteral("Customer receipt printed \u00b7 kitchen has the ticket") },
        CompleteCase { "KitchenTicketNotKnownPrinted", 1250, 1250, { false, true, {} }, false,
            std::nullopt, QStringLiteral("Kitchen ticket not printed yet") },
        CompleteCase { "ReceiptOnButNotPrinted", 1250, 1250, { true, false, {} }, false,
            std::nullopt, std::nullopt }),
    [](const ::testing::TestParamInfo<CompleteCase> &info) {
        // GoogleTest makes this part of the test's name, so each row needs a unique name of
        // letters and digits, without spaces.
        return std::string(info.param.name);
    });

// A leg with no tendered figure, such as a card's, counts as handing over its own amount.
Payment leg(const char *id, double amount, const char *tender, std::optional<double> tendered = {},
    std::optional<double> change = {})
{
    Payment p;
    p.id = QString::fromLatin1(id);
    p.amount = amount;
    p.tendered = tendered;
    p.change = change;
    PaymentMethod method;
    method.paymentName = QString::fromLatin1(tender);
    p.paymentMethod = method;
    return p;
}

// A split names every leg with its tender and what was handed over for it, adding up to the paid
// figure, and the change given on a cash leg, whichever leg came last.
struct SplitCase
{
    const char *name;
    qint64 total;
    qint64 tendered; // as the last leg completed it
    QList<Payment> legs;
    QString paidLabel;
    // The sum of what was handed over, change included, so it can exceed the order's total.
    QString paidText;
    std::optional<QString> change;
};

class SplitCompleteTexts : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitCompleteTexts, NameEveryTenderAndTheChangeGiven)
{
    const SplitCase &c = GetParam();
    PaymentSuccessData data = paid(c.total, c.tendered);
    data.order.orderPayments = c.legs;
    // The model is held by value, so it outlives the temporary state that made it.
    const PosPaymentCompleteModel m = PaymentSuccessState(
        data, QStringLiteral("£"), {}, std::make_shared<testing_support::HandTimers>())
                                          .model();
    EXPECT_EQ(m.paidLabel, c.paidLabel);
    EXPECT_EQ(m.paidText, c.paidText);
    EXPECT_EQ(m.changeText, c.change);
    EXPECT_EQ(m.totalText, QStringLiteral("£%1").arg(c.total / 100.0, 0, 'f', 2));
}

// CashThenCard: the legs 31.63 + 21.17 make the total of 52.80, while 50.00 + 21.17 = 71.17 was
// handed over. Its tendered equals its total, so the £18.37 change has to come from the cash leg.
// In the last row the legs add up to 12.50 against a total of 2.50, so they are not one split and
// the label carries no amounts.
INSTANTIATE_TEST_SUITE_P(PaymentSuccess, SplitCompleteTexts,
    ::testing::Values(SplitCase { "CashThenCard", 5280, 5280,
                          { leg("p1", 31.63, "Cash", 50.0, 18.37), leg("p2", 21.17, "Card") },
                          QStringLiteral("Paid \u00b7 cash £50.00 \u00b7 card £21.17"),
                          QStringLiteral("£71.17"), QStringLiteral("£18.37") },
        SplitCase { "CardThenCashWithChange", 900, 1300,
            { leg("p1", 3.0, "Card"), leg("p2", 6.0, "Cash", 10.0, 4.0) },
            QStringLiteral("Paid \u00b7 card £3.00 \u00b7 cash £10.00"), QStringLiteral("£13.00"),
            QStringLiteral("£4.00") },
        SplitCase { "TwoCards", 3000, 3000, { leg("p1", 15.0, "Card"), leg("p2", 15.0, "Stripe") },
            QStringLiteral("Paid \u00b7 card £15.00 \u00b7 card reader £15.00"),
            QStringLiteral("£30.00"), std::nullopt },
        // The order's other legs were paid before this payment: only this one is named.
        SplitCase { "OnePaymentAfterAnEarlierLeg", 250, 2000,
            { leg("p1", 10.0, "Card"), leg("p2", 2.5, "Cash", 20.0, 17.5) },
            QStringLiteral("Paid \u00b7 cash"), QStringLiteral("£20.00"),
            QStringLiteral("£17.50") }),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

} // namespace
