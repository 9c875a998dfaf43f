// The whole order-taking screen's state without a widget: what staff do (quantities, Send, Pay,
// a repeat) reaches the cart and the screen only through the state's intents and its UI port.
#include "pages/create_order/state/model/cart_line_changes.h"
#include "pages/create_order/state/model/customer_panel_flow.h"
#include "pages/create_order/state/model/send_pay_flow.h"

#include "screen_state_fixture.h"

namespace cart_state_test {
namespace {

// Two taps of +1 end at 3, so the line starts at 1. Both taps pass the same copy of the line,
// still at its old quantity; counting from that copy each time would end at 2, so the second tap
// has to build on the pending value.
TEST_F(ScreenStateTest, QuantityTapsShowAtOnceAndReachTheCartAsOneChange)
{
    state->start(cartWithLine(QStringLiteral("o-1"), OrderType::takeAway));
    server.on("PATCH", "/api/v3/carts/o-1/items/o-1-l1", FakeResponse::json(cartAnswer("o-1", 12)));
    // Held by value, so changes to the state's cart cannot alter the line between the two taps.
    const CartItem line = state->cart()->cartItems->at(0);
    // Zeroed after start(), so that the count checked below comes from the taps and not from
    // opening the cart.
    panelChanges = 0;

    state->changeQuantity(line, +1);
    state->changeQuantity(line, +1);

    // Staff see the quantity they tapped before anything went out.
    EXPECT_EQ(state->lines()->pendingQuantities().value(QStringLiteral("o-1-l1")), 3);
    EXPECT_GT(panelChanges, 0);
    EXPECT_EQ(requestsTo("PATCH", QStringLiteral("carts/o-1/items/o-1-l1")), 0);

    // The quiet period ends when the test fires its timer, which is why no PATCH could be seen
    // above. The ASSERT stops the test here if there was no such timer to fire.
    ASSERT_TRUE(timers->fire(CartLineChanges::quietPeriod));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("PATCH", "carts/o-1/items/o-1-l1") == 1; }));
    // The single request carries the final 3; a request per tap would have sent 2 first and failed
    // the count above.
    const auto sent = server.requestsTo("PATCH", QStringLiteral("/api/v3/carts/o-1/items/o-1-l1"));
    EXPECT_TRUE(sent.at(0).body.contains(R"("quantity":3)")) << sent.at(0).body.toStdString();
    // The answer ends the pending mark.
    EXPECT_TRUE(waitUntil([&] { return state->lines()->pendingQuantities().isEmpty(); }));
}

// The refusal sentence names the order type, so each type that is tested here has its own expected
// text.
struct MissingCustomerCase
{
    const char *name;
    OrderType type;
    const char *toast;
};

class SendWithoutCustomerTest : public ScreenStateTest,
                                public ::testing::WithParamInterface<MissingCustomerCase>
{
};

TEST_P(SendWithoutCustomerTest, IsRefusedWithTheReasonAndTheCustomerList)
{
    state->start(cartWithLine(QStringLiteral("o-1"), GetParam().type));

    state->send();

    // send() hands back nothing to await, so the end of the flow is read from the busy flag. The
    // zero counts below mean something just because the flow is over by then.
    ASSERT_TRUE(waitUntil([&] { return !state->sendPay()->isBusy(); }));
    // Comparing the whole list also proves that a single toast was shown.
    EXPECT_EQ(ui.callsStartingWith(QStringLiteral("toast")),
        QStringList { QStringLiteral("toast: ") + QString::fromUtf8(GetParam().toast) });
    // The refusal also opens the customer panel, so staff can add what is missing straight away.
    EXPECT_TRUE(state->customerFlow()->state().showPanel);
    // Nothing was asked of staff and nothing went to the server.
    EXPECT_TRUE(ui.callsStartingWith(QStringLiteral("shift")).isEmpty());
    EXPECT_EQ(requestsTo("PATCH", QStringLiteral("carts/o-1")), 0);
    EXPECT_EQ(requestsTo("POST", QStringLiteral("carts/o-1/confirm")), 0);
}

INSTANTIATE_TEST_SUITE_P(OrderTypes, SendWithoutCustomerTest,
    ::testing::Values(MissingCustomerCase { "delivery", OrderType::delivery,
                          "Add a customer to this delivery order first." },
        MissingCustomerCase { "collection", OrderType::collection,
            "Add a customer to this collection order first." }),
    testing_support::rowName);

// The list holds the ids of the carts the payment dialog was opened with; an empty list means it
// never opened.
struct PayCase
{
    const char *name;
    bool shiftOpen;
    QStringList dialogShows;
};

class PayThroughThePortTest : public ScreenStateTest, public ::testing::WithParamInterface<PayCase>
{
};

TEST_P(PayThroughThePortTest, OpensThePaymentDialogOnlyWithAnOpenShift)
{
    // Set before pay(), because the flow asks the port about the shift while it runs.
    ui.shiftOpen = GetParam().shiftOpen;
    state->start(cartWithLine(QStringLiteral("o-1"), OrderType::takeAway));

    state->pay();

    ASSERT_TRUE(waitUntil([&] { return !state->sendPay()->isBusy(); }));
    // Expected in both rows: the shift is asked for once, with pay_order as the reason, whether or
    // not one is open. What differs is the dialog afterwards.
    EXPECT_EQ(ui.callsStartingWith(QStringLiteral("shift")),
        QStringList { QStringLiteral("shift: pay_order") });
    EXPECT_EQ(ui.payment->shownCarts, GetParam().dialogShows);
}

INSTANTIATE_TEST_SUITE_P(Shifts, PayThroughThePortTest,
    ::testing::Values(PayCase { "open_shift", true, { QStringLiteral("o-1") } },
        PayCase { "no_shift_started", false, {} }),
    testing_support::rowName);

// A repeat that yields no lines must end before it touches the cart: no confirmation is asked, no
// new cart is created and o-1 stays on screen.
TEST_F(ScreenStateTest, ARepeatWithNothingToRepeatReportsThroughTheScreenAndKeepsTheBasket)
{
    state->start(cartWithLine(QStringLiteral("o-1"), OrderType::delivery));
    // The old order's line names no product: nothing of it can go into a cart again.
    const Order last = cartWithLine(QStringLiteral("o-old"), OrderType::delivery);
    // The customer has an address, so the delivery order does not lack one.
    const Customer customer = customerWith({ address("home", "1 Park Row", "LS1 1AA") });

    state->repeatOrder(last, customer);

    // The call on the port whose name starts with "repeat" is the sign that the flow reached its
    // end; the checks for absent calls are made after it.
    ASSERT_TRUE(
        waitUntil([&] { return !ui.callsStartingWith(QStringLiteral("repeat")).isEmpty(); }));
    EXPECT_TRUE(ui.callsStartingWith(QStringLiteral("confirm")).isEmpty());
    EXPECT_EQ(cartId(), QStringLiteral("o-1"));
    EXPECT_EQ(requestsTo("POST", QStringLiteral("carts/items")), 0);
}

} // namespace
} // namespace cart_state_test
