// Cache-first menu and deal reads: what is asked of the server, what is stored, and how a
// failure on the cache path falls back to the server.
#include "menu_fixture_server.h"
#include "record_cases.h"
#include "row_name.h"
#include "utils/completion_signal.h"

#include <gtest/gtest.h>

using namespace menu_reads;

namespace {

// Keeps the order of the answer, so one comparison with a QStringList checks both which products
// came and in what order.
QStringList ids(const QList<Product> &products)
{
    QStringList out;
    for (const Product &p : products) {
        out.append(p.id);
    }
    return out;
}

class CachedMenuTest : public MenuReadsTest
{
};

TEST_F(CachedMenuTest, FirstOpenOfACategoryAsksOnceAndStoresIt)
{
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("1", "Margherita") }))));

    EXPECT_EQ(ids(awaitTask(menu->getProductsOrCategories("12"))), QStringList { "1" });
    ASSERT_EQ(getsTo("categories/12"), 1);
    // Checked before anything else is sent, because lastRequest() holds only the newest request.
    EXPECT_EQ(server.lastRequest().query, QStringLiteral("include=tags&include_snoozed=1"));
    EXPECT_TRUE(awaitTask(menu->cacheService()->areProductsCached("12")));
    // Storing a category's products also leaves the search index to be rebuilt. The read only
    // marks that as pending and does not wait for it.
    EXPECT_TRUE(menu->isSearchRebuildPending());

    // The second open reads the cache.
    EXPECT_EQ(ids(awaitTask(menu->getProductsOrCategories("12"))), QStringList { "1" });
    EXPECT_EQ(getsTo("categories/12"), 1);
}

TEST_F(CachedMenuTest, SimultaneousOpensShareOneRequest)
{
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("1", "Margherita") }))));
    server.on("GET", "/api/v3/categories",
        FakeResponse::json(listBody(Json::array({ categoryJson("12", "Pizza") }))));

    // All four reads start before any is awaited, so the second of each pair finds the first still
    // unfinished. Awaiting them one by one would only test the stored copy.
    auto first = menu->getProductsOrCategories("12");
    auto second = menu->getProductsOrCategories("12");
    auto listA = menu->getCategories();
    auto listB = menu->getCategories();
    EXPECT_EQ(ids(awaitTask(std::move(first))), QStringList { "1" });
    EXPECT_EQ(ids(awaitTask(std::move(second))), QStringList { "1" });
    EXPECT_EQ(awaitTask(std::move(listA)).size(), 1);
    EXPECT_EQ(awaitTask(std::move(listB)).size(), 1);
    EXPECT_EQ(getsTo("categories/12"), 1);
    EXPECT_EQ(getsTo("categories"), 1);
    EXPECT_TRUE(awaitTask(menu->cacheService()->areCategoriesCached()));
}

// A category kept as records without its document (stored by an older terminal) is read again
// and stored in the current form.
TEST_F(CachedMenuTest, ACategoryCachedWithoutItsDocumentIsFetchedAgainOnOpen)
{
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("1", "Margherita") }))));
    awaitTask(menu->getProductsOrCategories("12"));
    MenuCacheStore &store = *menu->cacheService()->store();
    // Takes away the stored document alone. The product records of category 12 stay behind, which
    // is the state this test needs.
    store.removeMeta(QString(), QStringLiteral("api_response"), QStringLiteral("12"));
    // Guards the setup: the records alone still count as cached. Without this, the second request
    // below could simply come from a category that is not cached at all.
    ASSERT_TRUE(awaitTask(menu->cacheService()->areProductsCached("12")));
    // From here the server answers with another product, so "2" can only come from a new request
    // and "1" only from the old records.
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("2", "Calzone") }))));

    EXPECT_EQ(ids(awaitTask(menu->getProductsOrCategories("12"))), QStringList { "2" });
    EXPECT_EQ(getsTo("categories/12"), 2);
    EXPECT_TRUE(awaitTask(menu->cacheService()->getCompleteApiResponse("12")).has_value());
    // The refetch stored a document again, so this third open is served from the cache and the
    // count stays at 2.
    EXPECT_EQ(ids(awaitTask(menu->getProductsOrCategories("12"))), QStringList { "2" });
    EXPECT_EQ(getsTo("categories/12"), 2);
}

TEST_F(CachedMenuTest, AFailedFetchIsAnsweredByTheServerAndStoresNothing)
{
    // A queued answer is used up by one request, and the standing answer set with on() serves
    // those after it. So the cache path gets the 500 and the fallback gets the product.
    server.enqueue("GET", "/api/v3/categories/12", FakeResponse::json(R"({"error":"x"})", 500));
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("1", "Margherita") }))));

    EXPECT_EQ(ids(awaitTask(menu->getProductsOrCategories("12"))), QStringList { "1" });
    // One failed request on the cache path plus one direct request to the server.
    EXPECT_EQ(getsTo("categories/12"), 2);
    EXPECT_FALSE(awaitTask(menu->cacheService()->areProductsCached("12")));

    // The failed read was forgotten: the next open tries the cache path again and stores.
    awaitTask(menu->getProductsOrCategories("12"));
    EXPECT_TRUE(awaitTask(menu->cacheService()->areProductsCached("12")));
}

TEST_F(CachedMenuTest, AnAnswerThatIsNotAListIsNotStored)
{
    server.on("GET", "/api/v3/categories/12", FakeResponse::json(R"({"data":{"id":"1"}})"));
    // An object under "data" where a list belongs must fail the read. Passing it off as an empty
    // category would show a menu without products.
    EXPECT_NE(failureOf(menu->getProductsOrCategories("12")), nullptr);
    EXPECT_FALSE(awaitTask(menu->cacheService()->areProductsCached("12")));
}

TEST_F(CachedMenuTest, AReadInFlightDuringABrandSwitchIsNotFiledUnderTheNewBrand)
{
    menu->switchBrand(QStringLiteral("A"));
    auto release = std::make_shared<CompletionSignal>();
    FakeResponse held
        = FakeResponse::json(listBody(Json::array({ productJson("1", "Margherita") })));
    // The server keeps this answer back until release->finish() is called, which lets the test
    // place the brand switch between request and answer.
    held.release = release;
    server.enqueue("GET", "/api/v3/categories/12", held);
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("2", "Calzone") }))));

    auto forA = menu->getProductsOrCategories("12");
    // The switch must come after brand A's request has reached the server. That request has then
    // also taken the held answer, leaving the standing one for brand B.
    ASSERT_TRUE(testing_support::waitUntil([&] { return getsTo("categories/12") == 1; }));
    menu->switchBrand(QStringLiteral("B"));
    // A read after the switch does not wait for the answer meant for brand A.
    EXPECT_EQ(ids(awaitTask(menu->getProductsOrCategories("12"))), QStringList { "2" });
    // Brand A's answer arrives only now, while B is the current brand and already has its own copy
    // stored.
    release->finish();
    // The caller that asked before the switch still gets the answer to its own question; only the
    // storing is dropped.
    EXPECT_EQ(ids(awaitTask(std::move(forA))), QStringList { "1" });

    // Still "2": the late answer did not overwrite what brand B had stored.
    EXPECT_EQ(ids(awaitTask(menu->getProductsOrCategories("12"))), QStringList { "2" });
    menu->switchBrand(QStringLiteral("A"));
    // The late answer was not filed under brand A either, so A has to read the category again.
    EXPECT_FALSE(awaitTask(menu->cacheService()->areProductsCached("12")));
}

TEST_F(CachedMenuTest, AnUnreadableStoredOptionsDocumentIsAnsweredByTheServer)
{
    // An empty list is a valid answer and is stored like any other: the second read below sends no
    // request.
    const QByteArray sides = listBody(Json::array());
    server.on("GET", "/api/v3/product_options/p_7", FakeResponse::json(sides));
    awaitTask(menu->getProductOptions(false, "7"));
    ASSERT_EQ(getsTo("product_options/p_7"), 1);
    EXPECT_EQ(server.lastRequest().query, QStringLiteral("include_snoozed=1"));
    awaitTask(menu->getProductOptions(false, "7"));
    ASSERT_EQ(getsTo("product_options/p_7"), 1);

    MenuCacheStore &store = *menu->cacheService()->store();
    // Makes sure the broken text below replaces the document the service really reads, and does
    // not land under a name it never looks at.
    ASSERT_TRUE(store.hasMeta(QString(), "product_options_api_response", "p_7"));
    store.putMeta(QString(), "product_options_api_response", "p_7", "{not json");
    EXPECT_TRUE(awaitTask(menu->getProductOptions(false, "7")).isEmpty());
    // The empty result alone would prove nothing, since both the stored and the served list are
    // empty. The second request shows that the server answered.
    EXPECT_EQ(getsTo("product_options/p_7"), 2);
    EXPECT_TRUE(awaitTask(menu->cacheService()->areProductOptionsCached("p_7")));
}

TEST_F(CachedMenuTest, RefreshEmptiesTheCacheAndReloadsTheCategories)
{
    server.on("GET", "/api/v3/categories",
        FakeResponse::json(listBody(Json::array({ categoryJson("12", "Pizza") }))));
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("1", "Margherita") }))));
    awaitTask(menu->getCategories());
    awaitTask(menu->getProductsOrCategories("12"));

    // Everything is emptied, but only the category list is read back: its count goes from 1 to 2,
    // while category 12 stays uncached until it is opened again.
    awaitTask(menu->refreshCache());
    EXPECT_EQ(getsTo("categories"), 2);
    EXPECT_TRUE(awaitTask(menu->cacheService()->areCategoriesCached()));
    EXPECT_FALSE(awaitTask(menu->cacheService()->areProductsCached("12")));

    // A failing server leaves an empty cache and no error.
    server.on("GET", "/api/v3/categories", FakeResponse::json(R"({"error":"x"})", 500));
    // awaitTask() would throw here if the refresh passed the failure of the server on.
    awaitTask(menu->refreshCache());
    EXPECT_FALSE(awaitTask(menu->cacheService()->areCategoriesCached()));
}

// --- Deals ---------------------------------------------------------------------------------------

class CachedDealTest : public MenuReadsTest
{
protected:
    // Works on the same cache service as menu, so the tests can look through menu at what the deal
    // reads stored.
    std::unique_ptr<CachedDealService> service;
    void SetUp() override
    {
        MenuReadsTest::SetUp();
        // Needs menu, so the base SetUp() has to run first.
        service = std::make_unique<CachedDealService>(sharedHttp(), menu->cacheService());
    }
};

TEST_F(CachedDealTest, TheDealListIsAskedOnceAndKeptUnderAll)
{
    server.on("GET", "/api/v3/deals", FakeResponse::json(R"({"data":[
        {"id":"d1","type":"deal","attributes":{"name":"Family","description":"Two pizzas"}}]})"));
    // Two reads at once share one request, and the third, started after both have ended, is served
    // from the cache.
    auto a = service->getDeals();
    auto b = service->getDeals();
    EXPECT_EQ(awaitTask(std::move(a)).size(), 1);
    EXPECT_EQ(awaitTask(std::move(b)).size(), 1);
    EXPECT_EQ(awaitTask(service->getDeals()).size(), 1);
    EXPECT_EQ(getsTo("deals"), 1);
    EXPECT_EQ(server.lastRequest().query, QString());
    EXPECT_EQ(awaitTask(menu->cacheService()->cachedDealKeys()), QSet<QString> { "all" });
}

TEST_F(CachedDealTest, DealLinesAreCachedPerDealAndFallBackWithoutSnoozed)
{
    const Json deal = testing_support::fixtureJson(QStringLiteral("menu/deal.json"));
    // The first request, the one with include_snoozed=1, gets the 500; the fallback without a
    // query gets the deal.
    server.enqueue("GET", "/api/v3/deals/d1/products", FakeResponse::json(R"({"error":"x"})", 500));
    server.on("GET", "/api/v3/deals/d1/products", FakeResponse::json(deal.dump()));

    EXPECT_EQ(awaitTask(service->getDealLines("d1")).size(), 2);
    const QList<testing_support::RecordedRequest> asked
        = server.requestsTo("GET", "/api/v3/deals/d1/products");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.at(0).query, QStringLiteral("include_snoozed=1"));
    EXPECT_EQ(asked.at(1).query, QString());
    // The answer of the fallback is handed to the caller but not stored, so the next read tries
    // the cache path again.
    EXPECT_FALSE(awaitTask(menu->cacheService()->areDealLinesCached("d1")));

    EXPECT_EQ(awaitTask(service->getDealLines("d1")).size(), 2);
    EXPECT_TRUE(awaitTask(menu->cacheService()->areDealLinesCached("d1")));
    EXPECT_EQ(awaitTask(service->getDealLines("d1")).size(), 2);
    // Two requests for the first read, one for the second, which stored its answer, and none for
    // the third.
    EXPECT_EQ(getsTo("deals/d1/products"), 3);
}

// One row: the key handed to dealsUrl() and the relative address expected back, with a name to
// label the row.
struct DealsUrlCase
{
    const char *name;
    const char *key;
    const char *path;
};

class DealsUrlTest : public ::testing::TestWithParam<DealsUrlCase>
{
};

TEST_P(DealsUrlTest, NamesTheOrderTypeOnlyForDeliveryAndCollection)
{
    EXPECT_EQ(CachedDealService::dealsUrl(QString::fromLatin1(GetParam().key)).toString(),
        QString::fromLatin1(GetParam().path));
}

// Only the two known order types add a query. Another one, such as "table", gets the same plain
// address as "all".
INSTANTIATE_TEST_SUITE_P(Keys, DealsUrlTest,
    ::testing::Values(DealsUrlCase { "delivery", "delivery", "deals?order_type_code=delivery" },
        DealsUrlCase { "collection", "collection", "deals?order_type_code=collection" },
        DealsUrlCase { "all", "all", "deals" },
        DealsUrlCase { "another order type", "table", "deals" }),
    testing_support::rowName);

} // namespace
