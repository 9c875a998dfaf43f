#include "hub_test_orders.h"

#include "pages/order_hub/model/order_hub_page_state.h"

#include "await.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;

// The detail panel and the actions may both wait on one read: each gets the whole order, and the
// record itself is still there afterwards.
TEST(ViewedOrderTest, EveryWaiterGetsTheWholeOrder)
{
    ViewedOrder viewed(QStringLiteral("812"));
    hub_test::HubOrder source;
    source.id = "812";
    const Order order = hub_test::readHubOrder(source);
    viewed.settle(order, nullptr);

    const std::optional<Order> first = awaitTask(viewed.wait(), 5s);
    const std::optional<Order> second = awaitTask(viewed.wait(), 5s);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->id, QStringLiteral("812"));
    EXPECT_EQ(second->id, QStringLiteral("812"));
    ASSERT_TRUE(viewed.order());
    EXPECT_EQ(viewed.order()->id, QStringLiteral("812"));
}

} // namespace
