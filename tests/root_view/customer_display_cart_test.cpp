// The customer display follows the till's cart: what is on the order panel is what the customer
// sees, lines and totals, and the display goes back to its idle screen once the till is cleared.
#include "root_fixture.h"

#include "peripheral/customer_display_payload.h"
#include "shared/services/broadcast_service.h"

#include "platform/presentation_display.h"

namespace root_test {
namespace customer_display_cart_test {

class DisplayFollowsTheCart : public RootViewTest
{
protected:
    void SetUp() override
    {
        customerDisplay.window = window;
        RootViewTest::SetUp();
    }

    std::optional<CustomerDisplayPayload> lastSent() const
    {
        if (window->sent.isEmpty()) {
            return std::nullopt;
        }
        return CustomerDisplayPayload::fromBytes(window->sent.last());
    }

    std::shared_ptr<platform::RecordingPresentationDisplay> window
        = std::make_shared<platform::RecordingPresentationDisplay>(true);
};

TEST_F(DisplayFollowsTheCart, ShowsTheCartsLinesAndTotalsThenIdleWhenCleared)
{
    signInToOrderTaking();
    Order cart = margheritaCart(QStringLiteral("107"));
    cart.cartItems->first().quantity = 2;
    cart.subTotal = 25;
    cart.discountTotal = 2.5;
    cart.total = 22.5;
    services().get<BroadcastService>()->broadCastOrder(cart);
    ASSERT_TRUE(waitUntil([&] { return lastSent() && lastSent()->mode == DisplayMode::cart; }, 5s));
    const CustomerDisplayPayload shown = *lastSent();
    ASSERT_EQ(shown.cartItems.size(), 1);
    EXPECT_EQ(shown.cartItems.first().name, QStringLiteral("Margherita"));
    EXPECT_EQ(shown.cartItems.first().quantity, 2);
    EXPECT_DOUBLE_EQ(shown.subtotal, 25);
    EXPECT_DOUBLE_EQ(shown.discount, 2.5);
    EXPECT_DOUBLE_EQ(shown.total, 22.5);
    EXPECT_EQ(shown.currencySymbol, QStringLiteral("€"));

    // Staff clear the order on the panel.
    auto *clear = app->findChild<PosPressable *>(QStringLiteral("orderPanelClear"));
    ASSERT_NE(clear, nullptr);
    clear->press();
    ASSERT_TRUE(waitUntil(
        [&] { return app->findChild<PosPressable *>(QStringLiteral("clearOrderConfirm")); }));
    app->findChild<PosPressable *>(QStringLiteral("clearOrderConfirm"))->press();
    ASSERT_TRUE(waitUntil([&] { return lastSent() && lastSent()->mode == DisplayMode::idle; }, 5s));
    EXPECT_TRUE(lastSent()->cartItems.isEmpty());
}

} // namespace customer_display_cart_test
} // namespace root_test
