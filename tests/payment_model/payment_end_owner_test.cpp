// The payment screen ends its own payments: it closes itself, the one who opened it hears of the
// paid order once, and the end (the drawer the cash opened, the payment-complete screen) runs
// whatever became of that opener meanwhile.
#include "payment_screen_fixture.h"

#include "pages/payment/model/payment_end_flow.h"

#include "row_name.h"

#include <QPointer>

#include <ostream>

namespace payment_test {
// Named: the test files of this folder share unity translation units.
namespace payment_end_owner_test {

QCoro::Task<void> recordShown(std::vector<PaymentSuccessData> *into, PaymentSuccessData data)
{
    into->push_back(std::move(data));
    co_return;
}

QCoro::Task<void> nothingToWaitFor()
{
    co_return;
}

struct OwnerCase
{
    const char *name;
    bool openerGone; // the screen that opened the payment went before it was booked
    bool showNewOrder;
};

void PrintTo(const OwnerCase &c, std::ostream *os)
{
    *os << c.name;
}

class PaymentEndOwner : public PaymentScreenFixture, public testing::WithParamInterface<OwnerCase>
{
protected:
    // The payment screen over the terminal's end, its payment-complete screens recorded.
    std::unique_ptr<PaymentScreenController> showEnding(
        Order shown, PaymentDialog::Callbacks opener)
    {
        PaymentEndServices end;
        end.showSuccess
            = [this](PaymentSuccessData data) { return recordShown(&successes, std::move(data)); };
        PaymentScreenServices screens;
        screens.payment = [this] { return services(); };
        screens.splits = std::shared_ptr<PaymentController>(std::shared_ptr<void>(), &controller);
        screens.end = std::make_shared<PaymentEndFlow>(std::move(end));
        PaymentInfoData info;
        info.paymentMethods = { kCash };
        info.noteValues = { NoteValue { 5 }, NoteValue { 10 }, NoteValue { 20 } };
        return std::make_unique<PaymentScreenController>(
            ui, screens, std::move(shown), std::move(info), std::move(opener));
    }

    std::vector<PaymentSuccessData> successes;
};

// £20 on £12.50 in cash: the screen closes itself, its opener (while there) hears of the paid
// order once and of the end once, the drawer opens once and the payment-complete screen shows
// the change with the opener's primary button, whether or not the opener is still there.
TEST_P(PaymentEndOwner, TheScreenEndsItsOwnPaymentAndOpensTheDrawerOnce)
{
    const OwnerCase &c = GetParam();
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    auto opener = std::make_unique<QObject>();
    const QPointer<QObject> there(opener.get());
    std::vector<Order> paid;
    int ended = 0;
    PaymentDialog::Callbacks callbacks;
    callbacks.onPaid = [there, &paid](Order order) {
        if (there) {
            paid.push_back(std::move(order));
        }
        return nothingToWaitFor();
    };
    callbacks.onEnded = [there, &ended] {
        if (there) {
            ++ended;
        }
    };
    callbacks.end.showNewOrder = c.showNewOrder;
    screen = showEnding(order(12.5, 12.5), callbacks);
    screen->keyQuickAmount(2); // a £20 note
    if (c.openerGone) {
        opener.reset();
    }

    awaitTask(screen->submit());
    settleDrawer(1);

    ASSERT_EQ(posts(), 1);
    EXPECT_EQ(pulses, 1) << "the cash taken opens the drawer, once";
    ASSERT_TRUE(ui.closedWith.has_value()) << "the screen closes itself once the payment is booked";
    EXPECT_FALSE(*ui.closedWith);
    ASSERT_EQ(successes.size(), 1U);
    EXPECT_EQ(successes[0].totalPence, 1250);
    EXPECT_EQ(successes[0].tenderedPence, 2000);
    EXPECT_EQ(successes[0].order.id, QStringLiteral("101"));
    EXPECT_EQ(successes[0].showNewOrder, c.showNewOrder);
    if (c.openerGone) {
        EXPECT_TRUE(paid.empty());
        EXPECT_EQ(ended, 0);
        return;
    }
    ASSERT_EQ(paid.size(), 1U);
    EXPECT_EQ(paid[0].id, QStringLiteral("101"));
    ASSERT_TRUE(paid[0].paymentStatus);
    EXPECT_EQ(paid[0].paymentStatus->known(), PaymentStatus::paid);
    EXPECT_EQ(ended, 1);
}

INSTANTIATE_TEST_SUITE_P(Openers, PaymentEndOwner,
    testing::Values(OwnerCase { "OrderTaking", false, true }, OwnerCase { "Hub", false, false },
        OwnerCase { "OpenerGone", true, true }),
    testing_support::rowName);

} // namespace payment_end_owner_test
} // namespace payment_test
