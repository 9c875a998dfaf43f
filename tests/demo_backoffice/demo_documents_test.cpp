#include "config/app_config.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "server/company_service.h"
#include "server/customer_service.h"
#include "server/deal_service.h"
#include "server/drivers_service.h"
#include "server/http_client.h"
#include "server/menu_service.h"
#include "server/order_service.h"
#include "server/table_service.h"
#include "services/store_service.h"

#include "demo_back_office.h"

#include "await.h"
#include "config_asset.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;

// The seeded documents, fetched over loopback and read by the terminal's own services: a seed
// the terminal cannot read would leave its screen empty in the demo.
class DemoDocumentsTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        office = std::make_unique<demo::DemoBackOffice>(
            demo::loadDemoSeed(QStringLiteral(POS_DEMO_SEED_DIR)), std::chrono::seconds(0));
        config = testing_support::configFromAsset(tempPath("production.json"), office->configAsset());
        container = app_main::buildServiceContainer(std::make_shared<HttpClient>(), config);
    }

    std::unique_ptr<demo::DemoBackOffice> office;
    std::shared_ptr<AppConfig> config;
    std::unique_ptr<ServiceContainer> container;
};

TEST_F(DemoDocumentsTest, EveryScreensDocumentIsReadByTheTerminal)
{
    const Company company = awaitTask(container->get<CompanyService>()->getCompany(), 10s);
    EXPECT_FALSE(company.name.isEmpty());
    const Store store = awaitTask(container->get<StoreService>()->getStore(), 10s);
    EXPECT_FALSE(store.name.isEmpty());

    const QList<Category> categories
        = awaitTask(container->get<MenuService>()->getCategories(), 10s);
    ASSERT_GE(categories.size(), 2);
    EXPECT_TRUE(std::any_of(categories.begin(), categories.end(),
        [](const Category &c) { return c.splitProduct; }))
        << "no category offers half-and-half";

    for (const Category &category : categories) {
        EXPECT_FALSE(awaitTask(container->get<MenuService>()->getProductsOrCategories(category.id),
            10s)
                         .isEmpty())
            << category.name.toStdString();
    }
    const QList<Side> sides
        = awaitTask(container->get<MenuService>()->getProductOptions(false, "101"), 10s);
    ASSERT_EQ(sides.size(), 2);
    EXPECT_TRUE(sides.at(0).productOption.has_value());

    EXPECT_FALSE(awaitTask(container->get<DealService>()->getDeals(), 10s).isEmpty());
    EXPECT_FALSE(awaitTask(container->get<TableService>()->getTableAreas(), 10s).isEmpty());
    EXPECT_GE(awaitTask(container->get<DriversService>()->getDrivers(), 10s).size(), 1);
    const QList<Customer> customers
        = awaitTask(container->get<CustomerService>()->getCustomers("Alex"), 10s);
    ASSERT_FALSE(customers.isEmpty());
    ASSERT_TRUE(customers.first().addresses.has_value());
    EXPECT_FALSE(customers.first().addresses->isEmpty());
    const QList<Order> orders = awaitTask(
        container->get<OrderService>()->getOrders(std::nullopt, OrderStatusFilterId::pending), 10s);
    EXPECT_GE(orders.size(), 3);
    for (const Order &order : orders) {
        EXPECT_TRUE(order.orderStatus && order.orderStatus->isKnown()) << order.id.toStdString();
    }
}

} // namespace
