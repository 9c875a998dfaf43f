// The demo's Table 5 through the terminal's own payment model: the order reads with its lines,
// quantities, table and service charge, splits by item into one leg per guest, and the demo
// takes the legs one by one until the table is paid. And through the order-taking screen's table
// picker: the table is among the seeded areas, taken by that order, which a till listening for
// orders hears of.
#include "cache/cache_order_service.h"
#include "pages/payment/model/item_split.h"
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/payment_wiring.h"
#include "server/order_service.h"
#include "server/table_service.h"
#include "server/web_socket_service.h"
#include "shared/components/order_details/model/table_choice.h"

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
    EXPECT_EQ(table.cartItems->size(), 4);
    ASSERT_TRUE(table.charges.has_value());
    ASSERT_EQ(table.charges->size(), 1);
    EXPECT_EQ(table.charges->first().chargeType, EnumValue(ChargeType::service));
    EXPECT_EQ(money::fromDecimal(table.total), 5280);

    CacheOrderService::resetForTests();
    PaymentController controller;
    PaymentServices services
        = payment_wiring::terminalServices(config, orders(), container->get<CacheOrderService>());
    PaymentState state(controller, table, services, {});
    state.setSelectedMethod(awaitTask(orders()->getPaymentMethods(), 10s).first());
    ASSERT_TRUE(state.canSplitByItem());
    const QList<SplitUnit> units = state.splitUnits();
    ASSERT_EQ(units.size(), 9) << "two margheritas, a pepperoni, two garlic breads, four lemonades";

    // Three guests: a Lemonade each, a Margherita for guests 1 and 2, the Pepperoni for guest 1
    // too; the rest shared.
    std::optional<ItemSplit> plan = state.itemSplitToEdit();
    ASSERT_TRUE(plan.has_value());
    plan = plan->withGuestCount(3)
               .tap(QStringLiteral("ci-75-1#0"), 0)
               .tap(QStringLiteral("ci-75-1#1"), 1)
               .tap(QStringLiteral("ci-75-2#0"), 0)
               .tap(QStringLiteral("ci-75-4#0"), 0)
               .tap(QStringLiteral("ci-75-4#1"), 1)
               .tap(QStringLiteral("ci-75-4#2"), 2);
    state.takeItemSplit(*plan);
    const QList<MinorUnits> legs = controller.legAmounts();
    ASSERT_EQ(legs.size(), 3);
    EXPECT_EQ(legs[0] + legs[1] + legs[2], 5280);
    EXPECT_GT(legs[0], legs[1]) << "guest 1 had the pepperoni";

    // The legs left are refitted to what is still owed after each payment.
    MinorUnits owed = 5280;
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

// The table picker lists the seeded areas; order #1105 sits at their table "5", so once the
// terminal's order lists hold it the picker shows that table taken, and with #1105 itself on the
// screen the table is its chosen one, in its area, and free to keep.
TEST_F(DemoTableFive, IsTheSeededTableThePickerShowsTakenByTheOrder)
{
    CacheOrderService::resetForTests();
    const QList<TableArea> areas
        = awaitTask(TableContext::areasOrNone(container->get<TableService>()), 10s);
    const TableArea *area = nullptr;
    const Table *five = nullptr;
    for (const TableArea &a : areas) {
        for (const Table &t : a.tables) {
            if (t.name == QStringLiteral("5")) {
                area = &a;
                five = &t;
            }
        }
    }
    ASSERT_NE(five, nullptr) << "no table 5 among the seeded areas";
    const Order order = awaitTask(orders()->getOrder(QStringLiteral("75")), 10s);
    EXPECT_EQ(order.orderId, 1105);
    ASSERT_TRUE(order.table.has_value());
    EXPECT_EQ(order.table->id, five->id);
    ASSERT_TRUE(order.table->tableArea.has_value());
    EXPECT_EQ(order.table->tableArea->id, area->id);

    // The order lists the terminal keeps, filled as it fills them.
    CacheOrderService cache(orders());
    for (const OrderStatusFilterId tab :
        { OrderStatusFilterId::scheduled, OrderStatusFilterId::pending, OrderStatusFilterId::ready,
            OrderStatusFilterId::completed }) {
        awaitTask(cache.getOrders(tab), 10s);
    }
    const CacheOrderService::StoredLists &lists = cache.storedOrdersByFilter();
    const auto tileOfFive = [&](const TablePickerPlan &plan) -> std::optional<TableTile> {
        for (const TableTab &tab : plan.tabs) {
            for (const TableTile &tile : tab.tiles) {
                if (tab.label == area->name && tile.label == QStringLiteral("5")) {
                    return tile;
                }
            }
        }
        return std::nullopt;
    };

    // Taking a new order: table 5 is there, taken by #1105.
    const TableContext newOrder(areas, std::nullopt, std::nullopt);
    const std::optional<TableTile> taken
        = tileOfFive(newOrder.pickerPlan(TableContext::tablesWithOpenOrders(lists, std::nullopt)));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->value, (TableChoice { area->id, five->id }));
    EXPECT_EQ(taken->caption, QStringLiteral("open order"));
    EXPECT_TRUE(taken->disabled);

    // #1105 on the screen (its area and table taken from the order, as the screen takes them).
    const TableContext own(areas, order.table->tableArea->id, order.table->id);
    const QList<PosContextChip> chips = own.chips([] {});
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0].label, QStringLiteral("Area \u00b7 ") + area->name);
    EXPECT_EQ(chips[1].label, QStringLiteral("Table 5"));
    const TablePickerPlan ownPlan
        = own.pickerPlan(TableContext::tablesWithOpenOrders(lists, order.id));
    EXPECT_EQ(ownPlan.selected, (TableChoice { area->id, five->id }));
    const std::optional<TableTile> kept = tileOfFive(ownPlan);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->disabled);
    CacheOrderService::resetForTests();
}

// The till's table picker knows a table taken only from the order lists it keeps, which the hub's
// pages do not fill: a till that starts listening for orders hears of Table 5's order, and with
// nothing but what it heard the picker shows the table taken.
TEST_F(DemoTableFive, ATillListeningForOrdersHearsTheTableIsTaken)
{
    CacheOrderService::resetForTests();
    QString socketUrl = office->baseUrl().toString();
    socketUrl.replace(0, 4, QStringLiteral("ws"));
    const QString key = office->apiKey();
    auto socket = std::make_shared<WebSocketService>(socketUrl, [key] { return key; });
    const auto service = std::make_shared<OrderService>(nullptr, socket);
    const auto feed = service->subscribeToOrder([] {});
    QList<Order> heard;
    auto subscription = feed->listen([&heard](const OrderEvent &event) {
        if (event.kind == OrderEvent::Kind::order) {
            heard.append(event.order);
        }
    });
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            return std::any_of(heard.begin(), heard.end(),
                [](const Order &o) { return o.id == QStringLiteral("75"); });
        },
        10s));

    CacheOrderService cache(orders());
    for (const Order &order : heard) {
        awaitTask(cache.insertOrReplaceOrderInCache(order), 10s);
    }
    const Order table = awaitTask(orders()->getOrder(QStringLiteral("75")), 10s);
    ASSERT_TRUE(table.table.has_value());
    EXPECT_TRUE(TableContext::tablesWithOpenOrders(cache.storedOrdersByFilter(), std::nullopt)
                    .contains(table.table->id));
    CacheOrderService::resetForTests();
}

} // namespace
