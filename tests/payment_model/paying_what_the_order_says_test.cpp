// The payment screen pays the order as the back office has it now: a cart whose confirm went
// through unheard is paid as the order it became, and an order already paid takes nothing and
// says so on the screen.
#include "booking_back_office.h"
#include "payment_screen_fixture.h"

namespace payment_test {
namespace {

class PayingWhatTheOrderSays : public PaymentScreenFixture
{
};

// The confirm of a cash cart goes through but its answer is lost. The same Confirm reads the
// order, finds it confirmed, and pays it as an order: one confirm, one payment, the change and
// the drawer; a second confirm (refused as "not a cart") is never sent.
TEST_F(PayingWhatTheOrderSays, ACartWhoseConfirmAnswerWasLostIsPaidAsTheOrder)
{
    BookingBackOffice office(server, 1250, "cart");
    office.loseConfirmAnswer();
    show(office.order(), { kCash });
    screen->keyQuickAmount(2); // a £20 note

    awaitTask(screen->submit());

    EXPECT_EQ(confirms(), 1);
    EXPECT_EQ(office.bookings(), 1);
    EXPECT_EQ(office.paid(), 1250);
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].tenderedPence, 2000);
    ASSERT_TRUE(completions[0].openDrawer);
    completions[0].openDrawer();
    settleDrawer(1);
    EXPECT_EQ(pulses, 1);
}

// A cart whose confirm was refused and which the read shows still a cart fails as before: the
// screen closes with the server's reason and nothing is paid.
TEST_F(PayingWhatTheOrderSays, ACartStillACartAfterARefusedConfirmPaysNothing)
{
    BookingBackOffice office(server, 1250, "cart");
    office.refuseConfirm("Item is no longer available");
    show(office.order(), { kCash });
    screen->keyQuickAmount(2);

    awaitTask(screen->submit());

    EXPECT_EQ(office.bookings(), 0);
    EXPECT_TRUE(completions.empty());
    ASSERT_FALSE(snacks.empty());
    EXPECT_EQ(snacks.back().text,
        QStringLiteral("Payment validation failed: Item is no longer available"));
}

// The hub offered Pay on an order another till has paid meanwhile (its copy still says £12.50
// owed). Confirm reads the order, takes nothing, and the screen stays up saying it is paid.
TEST_F(PayingWhatTheOrderSays, AnOrderAlreadyPaidTakesNothingAndSaysSo)
{
    BookingBackOffice office(server, 1250);
    const Order stale = office.order();
    office.takenElsewhere(1250);
    show(stale, { kCash, kCard });
    screen->keyAmount(1250);

    awaitTask(screen->submit());

    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(pulses, 0);
    EXPECT_TRUE(completions.empty());
    EXPECT_FALSE(ui.closedWith.has_value()) << "the screen closed without a word on it";
    EXPECT_EQ(screen->state().statusText(),
        QStringLiteral("This order has already been paid. Nothing was taken."));
    ASSERT_FALSE(snacks.empty());
    EXPECT_EQ(snacks.back().text, QStringLiteral("This order has already been paid."));
}

} // namespace
} // namespace payment_test
