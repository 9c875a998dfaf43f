// The demo's Table 5 through the terminal's own payment model: the order reads with its lines,
// quantities, table and service charge, splits by item into one leg per guest, and the demo
// takes the legs one by one until the table is paid.
#include "cache/cache_order_service.h"
#include "pages/payment/model/item_split.h"
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/payment_wiring.h"
#include "server/order_service.h"

#include "paired_demo_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;

class DemoTableFive : public demo_test::PairedDemoTest
{
protected:
    std::shared_ptr<OrderService> orders() { return container->get<OrderService>(); }
};

TEST_F(DemoTableFive, SplitsByItemAndIsPaidGuestByGuest)
{
    const Order table = awaitTask(orders()->getOrder(QStringLiteral("75")), 10s);
    ASSERT_TRUE(table.table.has_value());
    EXPECT_EQ(table.table->name, QStringLiteral("5"));
    ASSERT_TRUE(table.cartItems.has_value());
    EXPECT_EQ(table.cartItems->size(), 5);
    ASSERT_TRUE(table.charges.has_value());
    ASSERT_EQ(table.charges->size(), 1);
    EXPECT_EQ(table.charges->first().chargeType, EnumValue(ChargeType::service));
    EXPECT_EQ(money::fromDecimal(table.total), 6754);

    CacheOrderService::resetForTests();
    PaymentController controller;
    PaymentServices services = payment_wiring::terminalServices(config, orders());
    PaymentState state(controller, table, services, {});
    state.setSelectedMethod(awaitTask(orders()->getPaymentMethods(), 10s).first());
    ASSERT_TRUE(state.canSplitByItem());
    const QList<SplitUnit> units = state.splitUnits();
    ASSERT_EQ(units.size(), 9)
        << "two pizzas, a pepperoni, a garlic bread, three cokes, two desserts";

    // Three guests: one Margherita and a Coke each, the pepperoni for guest 1; the rest shared.
    std::optional<ItemSplit> plan = state.itemSplitToEdit();
    ASSERT_TRUE(plan.has_value());
    plan = plan->withGuestCount(3)
               .tap(QStringLiteral("ci-t5-1#0"), 0)
               .tap(QStringLiteral("ci-t5-1#1"), 1)
               .tap(QStringLiteral("ci-t5-2#0"), 0)
               .tap(QStringLiteral("ci-t5-4#0"), 0)
               .tap(QStringLiteral("ci-t5-4#1"), 1)
               .tap(QStringLiteral("ci-t5-4#2"), 2);
    state.takeItemSplit(*plan);
    const QList<MinorUnits> legs = controller.legAmounts();
    ASSERT_EQ(legs.size(), 3);
    EXPECT_EQ(legs[0] + legs[1] + legs[2], 6754);
    EXPECT_GT(legs[0], legs[1]) << "guest 1 had the pepperoni";

    // The legs left are refitted to what is still owed after each payment.
    MinorUnits owed = 6754;
    for (int leg = 0; leg < 3; ++leg) {
        const MinorUnits amount = controller.legAmounts().at(leg);
        controller.setAmount(amount);
        awaitTask(state.cashPayment(), 10s);
        owed -= amount;
        const Order now = awaitTask(orders()->getOrder(QStringLiteral("75")), 10s);
        EXPECT_EQ(money::fromDecimal(now.paymentDue.value_or(-1)), owed) << "after leg " << leg;
    }
    EXPECT_EQ(owed, 0);
    EXPECT_TRUE(state.completed());
    CacheOrderService::resetForTests();
}

} // namespace
