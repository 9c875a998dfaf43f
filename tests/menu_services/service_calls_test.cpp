/*
 * Checks the requests the services send. Each table row holds a call together with the method,
 * path, query and body it should produce; the call builds its own service on the transport it is
 * handed. The parameterised test registers answers, runs the call to its end and then compares the
 * request the server received with the row. A separate test looks at the menu paths alone, without
 * sending anything.
 */
#include "menu_services_fixture.h"

#include "cache/cached_menu_service.h"
#include "server/company_service.h"
#include "server/menu_service.h"
#include "server/table_service.h"
#include "server/virtual_brand_service.h"
#include "services/store_service.h"

#include "row_name.h"

#include <memory>

namespace {

using namespace menu_services_test;
using namespace std::chrono_literals;
using Http = std::shared_ptr<HttpService>;

// Each row builds the service it calls from the shared transport.
using ServiceCallCase = http_test::ServiceCallCase<Http>;

// The snoozed setting belongs to the service object, not to a single call. A fresh service for
// each row keeps one row's setting from reaching another.
MenuService menuService(Http http, bool includeSnoozed)
{
    MenuService menu(std::move(http));
    menu.setIncludeSnoozed(includeSnoozed);
    return menu;
}

// The transport is taken by value and the service is a local of the coroutine, so both live in its
// frame until the awaited call ends. A reference to the lambda's own parameter would dangle once
// the lambda has returned its task.
QCoro::Task<void> readCategories(Http http, bool snoozed)
{
    MenuService menu = menuService(std::move(http), snoozed);
    co_await menu.getCategories();
}

QCoro::Task<void> readProducts(Http http, bool snoozed, QString categoryId)
{
    MenuService menu = menuService(std::move(http), snoozed);
    co_await menu.getProductsOrCategories(categoryId);
}

// isAttribute picks the prefix of the id in the path: 7 is requested as pa_7 when true and as p_7
// when false.
QCoro::Task<void> readOptions(Http http, bool snoozed, bool isAttribute, QString itemId)
{
    MenuService menu = menuService(std::move(http), snoozed);
    co_await menu.getProductOptions(isAttribute, itemId);
}

QCoro::Task<void> updateStore(Http http, UpdateStoreRequest request)
{
    StoreService store(std::move(http));
    co_await store.updateStore(std::move(request));
}

class ServiceCallsTest : public HttpFixture, public ::testing::WithParamInterface<ServiceCallCase>
{
};

TEST_P(ServiceCallsTest, SendsTheExpectedRequest)
{
    const ServiceCallCase &c = GetParam();
    // An empty list satisfies the list reads. The company and store reads need a real record, so
    // their answers are registered afterwards and replace the empty list when the row's path is
    // one of theirs. Without a readable answer the call would throw before the request is
    // compared.
    server.on("GET", QStringLiteral("/api/v3/") + c.path, FakeResponse::json(R"({"data":[]})"));
    server.on("GET", "/api/v3/companies",
        FakeResponse::json(testing_support::fixtureBytes(QStringLiteral("store/company.json"))));
    server.on("GET", "/api/v3/store", FakeResponse::json(menu_services_test::storeAnswer()));
    server.on("PATCH", "/api/v3/stores",
        FakeResponse::json(R"({"data":{"id":"12","type":"store","attributes":{}}})"));

    Http http = sharedHttp();
    // The call has to finish first, because the check below works on what the server has already
    // received.
    awaitTask(c.call(http), 10s);
    http_test::expectSentRequest(server, c);
}

// The odd ids show that an id stays one path segment and cannot start a query or fragment. In
// "a/b?c&d=1 é" the slash becomes %2F, ? becomes %3F, & becomes %26, = becomes %3D, the space %20,
// and é its two UTF-8 bytes %C3%A9. The query order is fixed too: include=tags comes before
// include_snoozed=1.
INSTANTIATE_TEST_SUITE_P(Table, ServiceCallsTest,
    ::testing::Values(
        ServiceCallCase { "categories", [](Http h) { return readCategories(h, false); }, "GET",
            "categories", "", "" },
        ServiceCallCase { "categories with snoozed items",
            [](Http h) { return readCategories(h, true); }, "GET", "categories",
            "include_snoozed=1", "" },
        ServiceCallCase { "products of a category",
            [](Http h) { return readProducts(h, false, QStringLiteral("12")); }, "GET",
            "categories/12", "include=tags", "" },
        ServiceCallCase { "products with snoozed items",
            [](Http h) { return readProducts(h, true, QStringLiteral("12")); }, "GET",
            "categories/12", "include=tags&include_snoozed=1", "" },
        ServiceCallCase { "products of an odd category id",
            [](Http h) { return readProducts(h, true, QStringLiteral("a/b?c&d=1 é")); }, "GET",
            "categories/a%2Fb%3Fc%26d%3D1%20%C3%A9", "include=tags&include_snoozed=1", "" },
        ServiceCallCase { "sides of an attribute",
            [](Http h) { return readOptions(h, true, true, QStringLiteral("7")); }, "GET",
            "product_options/pa_7", "include_snoozed=1", "" },
        ServiceCallCase { "sides of a product",
            [](Http h) { return readOptions(h, false, false, QStringLiteral("7")); }, "GET",
            "product_options/p_7", "", "" },
        ServiceCallCase { "sides of an odd product id",
            [](Http h) { return readOptions(h, false, false, QStringLiteral("7?x=1#y")); }, "GET",
            "product_options/p_7%3Fx%3D1%23y", "", "" },
        ServiceCallCase { "virtual brands",
            [](Http h) { return dropResult(VirtualBrandService(h).getVirtualBrands()); }, "GET",
            "virtual_brands", "", "" },
        ServiceCallCase { "company",
            [](Http h) { return dropResult(CompanyService(h).getCompany()); }, "GET", "companies",
            "", "" },
        ServiceCallCase { "store with its discount templates",
            [](Http h) { return dropResult(StoreService(h).getStore()); }, "GET", "store",
            "discount_templates=true", "" },
        ServiceCallCase { "store prep time",
            [](Http h) { return updateStore(h, UpdateStoreRequest().withPrepTime(20)); }, "PATCH",
            "stores", "", R"({"store":{"prep_time":20}})" },
        ServiceCallCase { "store with every key, in first-set order",
            [](Http h) {
                // The delivery time is set twice, first to 45 and last to 50. The key keeps the
                // place of its first setting and takes the value of the last, so the body starts
                // with delivery_time_mins 50. withStatus writes collection_temp_disabled.
                return updateStore(h,
                    UpdateStoreRequest()
                        .withDeliveryTime(45)
                        .withStatus(true)
                        .withDeliveryTempDisabled(false)
                        .withPrepTime(15)
                        .withDeliveryTime(50));
            },
            "PATCH", "stores", "",
            R"({"store":{"delivery_time_mins":50,"collection_temp_disabled":true,"delivery_temp_disabled":false,"prep_time":15}})" },
        ServiceCallCase { "store with nothing set",
            [](Http h) { return updateStore(h, UpdateStoreRequest()); }, "PATCH", "stores", "",
            R"({"store":{}})" },
        ServiceCallCase { "table areas",
            [](Http h) { return dropResult(TableService(h).getTableAreas()); }, "GET",
            "table_areas", "", "" }),
    testing_support::rowName);

// The menu service the container serves asks for snoozed items in every path it builds.
TEST(MenuPathsTest, TheCacheFirstMenuIncludesSnoozedItems)
{
    // No transport is needed, since withSnoozed only builds a path and sends nothing.
    const CachedMenuService cached(nullptr);
    EXPECT_EQ(cached.withSnoozed(ApiPath("categories")).toString(),
        QStringLiteral("categories?include_snoozed=1"));
    // This path already has a query, so the flag is joined with & instead of starting one with ?.
    EXPECT_EQ(
        cached.withSnoozed(MenuService::categoryProductsPath(QStringLiteral("12"))).toString(),
        QStringLiteral("categories/12?include=tags&include_snoozed=1"));
    // A plain MenuService leaves the path as it was unless setIncludeSnoozed has been turned on.
    EXPECT_EQ(MenuService(nullptr).withSnoozed(ApiPath("product_options/p_7")).toString(),
        QStringLiteral("product_options/p_7"));
}

} // namespace
