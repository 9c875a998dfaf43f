#include "pages/payment/model/payment_success_state.h"

#include "hand_timers.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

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
    data.customerReceiptPrinted = c.receiptPrinted;
    PaymentSuccessState state(
        data, QStringLiteral("£"), c.notes, std::make_shared<testing_support::HandTimers>());
    const PosPaymentCompleteModel m = state.model();
    EXPECT_EQ(m.title, QStringLiteral("Paid \u00b7 order #812"));
    EXPECT_EQ(m.changeText, c.change);
    EXPECT_EQ(m.subtitle, c.subtitle);
}

INSTANTIATE_TEST_SUITE_P(PaymentSuccess, PaymentCompleteTexts,
    ::testing::Values(CompleteCase { "CashWithChange", 1250, 2000, {}, false,
                          QStringLiteral("£7.50"), std::nullopt },
        CompleteCase { "ExactNoChange", 1250, 1250, {}, false, std::nullopt, std::nullopt },
        CompleteCase { "ReceiptPrinted", 1250, 1250, { true, true }, true, std::nullopt,
            QStringLiteral("Customer receipt printed \u00b7 kitchen has the ticket") },
        CompleteCase { "ReceiptOnButNotPrinted", 1250, 1250, { true, false }, false, std::nullopt,
            std::nullopt }),
    [](const ::testing::TestParamInfo<CompleteCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
