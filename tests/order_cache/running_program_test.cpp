#include "cache/cache_order_service.h"
#include "main/controller_registry.h"
#include "root/controller_setup.h"
#include "shared/new_order_controller.h"

#include "root_fixture.h"

#include <gtest/gtest.h>

namespace order_cache_running_program_test {

using root_test::awaitTask;
using root_test::FakeResponse;

using RunningProgramCacheTest = root_test::RootViewTest;

// In the running program every lookup of the cache answers the one cache the program keeps,
// talking to the configured back office; the start-up registers the new-order flag lowered.
TEST_F(RunningProgramCacheTest, LookupsAnswerOneCacheOverTheConfiguredBackOffice)
{
    pairBeforeStart();
    startApp();
    app_main::fillControllerRegistry(services(), ControllerRegistry::global());
    server.on("GET", "/api/v3/orders",
        FakeResponse::json(
            R"({"data":[{"id":"s1","type":"order","attributes":{"order_id":1,"created_at":"2026-01-05T10:00:00Z","order_status":"pending"},"relationships":{}}]})"));

    const auto first = services().get<CacheOrderService>();
    const auto second = services().get<CacheOrderService>();
    ASSERT_EQ(first, second);
    const QList<Order> read = awaitTask(first->getOrders(OrderStatusFilterId::scheduled));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.at(0).id, QStringLiteral("s1"));
    EXPECT_EQ(awaitTask(second->getOrders(OrderStatusFilterId::scheduled)).size(), 1);
    const auto requests = server.requestsTo("GET", "/api/v3/orders");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).header("x-api-key"), root_test::kApiKey.toUtf8());

    const auto flag = ControllerRegistry::global().find<NewOrderController>();
    EXPECT_FALSE(flag->hasNewOrder());
}

} // namespace order_cache_running_program_test
