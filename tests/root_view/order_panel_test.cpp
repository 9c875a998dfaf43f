/*
 * Broadcasts a cart through the app's broadcast service and reads back the labels the home screen
 * then shows. After sign-in the panel is empty. The first broadcast has to bring up the order page
 * with the cart's total, title and line, and a second one with the lines removed has to bring the
 * empty title back.
 */
#include "root_fixture.h"

#include "pages/create_order/create_order_page.h"
#include "shared/services/broadcast_service.h"

#include <QLabel>

namespace root_test {
namespace {

class OrderPanelInRoot : public RootViewTest
{
protected:
    void signedInApp() { signInToOrderTaking(); }

    QString labelText(const char *name) const
    {
        auto *label = app->homeScreen()->findChild<QLabel *>(QLatin1String(name));
        // The placeholder makes a missing label fail the comparison with a readable value instead
        // of dereferencing null.
        return label ? label->text() : QStringLiteral("<none>");
    }
};

TEST_F(OrderPanelInRoot, TheOrderTakingScreenShowsTheCartInTheCompanysCurrency)
{
    signedInApp();
    EXPECT_EQ(labelText("orderPanelEmptyTitle"), "Your cart is empty");

    Order cart;
    cart.id = QStringLiteral("o-7");
    cart.orderId = 812;
    cart.orderType = OrderType::collection;
    cart.total = 12.5;
    cart.subTotal = 12.5;
    CartItem item;
    item.id = QStringLiteral("ci-1");
    item.name = QStringLiteral("Margherita");
    item.quantity = 2;
    item.price = 12.5;
    // The figures agree with each other: quantity 2 at 6.25 gives the 12.5 set on the item and the
    // cart.
    OrderProduct product;
    product.quantity = 1;
    product.price = 6.25;
    item.orderProducts = { product };
    cart.cartItems = QList<CartItem> { item };
    services().get<BroadcastService>()->broadCastOrder(cart);
    spin();
    ASSERT_TRUE(waitUntil([&] {
        return qobject_cast<CreateOrderPage *>(app->homeScreen()) != nullptr
            && labelText("orderPanelTotal") == QStringLiteral("€12.50");
    }));
    EXPECT_EQ(labelText("orderPanelTitle"), "Collection");
    EXPECT_EQ(labelText("orderPanelSubtitle"), "#812 · Phone");
    EXPECT_NE(
        app->homeScreen()->findChild<QWidget *>(QStringLiteral("orderLine:-1:ci-1")), nullptr);
    screenshot(QStringLiteral("order_taking_with_cart"));

    // The next order on the bus replaces the cart the panel shows.
    Order emptied = cart;
    emptied.cartItems = QList<CartItem>();
    emptied.total = 0;
    services().get<BroadcastService>()->broadCastOrder(emptied);
    ASSERT_TRUE(
        waitUntil([&] { return labelText("orderPanelEmptyTitle") == "Your cart is empty"; }));
    // The copy still has a subtotal of 12.5, so the expected zero follows the total.
    EXPECT_EQ(labelText("orderPanelTotal"), "€0.00");
}

} // namespace
} // namespace root_test
