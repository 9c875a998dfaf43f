// Product search over the offline menu: what a query finds and in which order.
#include "menu_fixture_server.h"
#include "row_name.h"

#include <ostream>
#include <vector>

#include <gtest/gtest.h>

using namespace menu_reads;
using namespace std::chrono_literals;

namespace {

// Fills the menu through the service from canned server answers and then builds the index
// directly. The rebuild timer that those writes started is not fired, so it is still armed when a
// test begins; the burst test at the end counts on that.
class SearchTest : public MenuReadsTest
{
protected:
    void SetUp() override
    {
        MenuReadsTest::SetUp();
        server.on("GET", "/api/v3/categories",
            FakeResponse::json(listBody(
                Json::array({ categoryJson("12", "Pizza"), categoryJson("13", "Desserts") }))));
        server.on("GET", "/api/v3/categories/12",
            FakeResponse::json(listBody(Json::array({ productJson("1", "apple crumble"),
                productJson("2", "Apple Pie"), productJson("3", "Apple"),
                productJson("4", "Garlic bread", "Baked with fresh garlic") }))));
        // Apple Pie is listed in both categories.
        server.on("GET", "/api/v3/categories/13",
            FakeResponse::json(listBody(
                Json::array({ productJson("5", "Brownie"), productJson("2", "Apple Pie") }))));
        awaitTask(menu->getCategories());
        // Category 12 has to be read before 13: both list Apple Pie, and the later one decides the
        // category under which product 2 is kept.
        awaitTask(menu->getProductsOrCategories("12"));
        awaitTask(menu->getProductsOrCategories("13"));
        awaitTask(search().buildSearchIndex());
    }
    SearchService &search() { return *menu->searchService(); }
    QStringList find(const char *query)
    {
        return resultIds(awaitTask(search().searchProductsOnly(QString::fromUtf8(query))));
    }
};

struct QueryCase
{
    const char *name;
    const char *query;
    // Product ids in the exact order expected, since the order of the results is part of the
    // check.
    QStringList found;
};

class SearchQueryTest : public SearchTest, public ::testing::WithParamInterface<QueryCase>
{
};

TEST_P(SearchQueryTest, FindsAndOrders)
{
    EXPECT_EQ(find(GetParam().query), GetParam().found);
}

// For "apple", product 3 is the exact name although the case differs; then "Apple Pie" comes
// before "apple crumble" because 'A' sorts before 'a'. For "single" no name is exact, so the order
// is by name alone and product 1 comes last. A lone space is a real query, unlike the empty one:
// it finds the names that contain a space and leaves out "Apple" and "Brownie".
INSTANTIATE_TEST_SUITE_P(Queries, SearchQueryTest,
    ::testing::Values(
        // Exact name first, then by name in character-code order (upper case first).
        QueryCase { "exact name first", "apple", { "3", "2", "1" } },
        QueryCase { "query in upper case", "GARLIC", { "4" } },
        QueryCase { "category name", "dessert", { "2", "5" } },
        QueryCase { "word of a description", "fresh", { "4" } },
        QueryCase { "product type", "single", { "3", "2", "5", "4", "1" } },
        QueryCase { "empty query", "", {} }, QueryCase { "nothing matches", "zzz", {} },
        QueryCase { "a space", " ", { "2", "4", "1" } }),
    testing_support::rowName);

TEST_F(SearchTest, AProductInTwoCategoriesIsFoundOnceUnderTheLastOne)
{
    const QList<ProductSearchResult> found
        = awaitTask(search().searchProductsOnly(QStringLiteral("pie")));
    // Both categories listed product 2, yet it gives one result, filed under 13, the category read
    // last.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.at(0)->at("category"), "Desserts");
    EXPECT_EQ(found.at(0)->at("categoryId"), "13");
    EXPECT_EQ(found.at(0)->at("search_type"), "product");
    EXPECT_EQ(found.at(0)->at("attributes").at("name"), "Apple Pie");
}

TEST_F(SearchTest, ProductsRemovedSinceTheBuildAreLeftOut)
{
    // Takes away products 1, 3 and 4; Apple Pie stays because it now belongs to 13. The index has
    // not been rebuilt and still lists the removed ones, so it is the search that has to drop
    // entries without a product behind them.
    awaitTask(menu->forgetCategory("12"));
    EXPECT_EQ(find("apple"), QStringList { "2" });
    EXPECT_TRUE(menu->isSearchRebuildPending());
}

// A search keeps what it read of the menu for the next keystroke: a write made after it must
// still show in the next search, before the index is built again.
TEST_F(SearchTest, ASearchAfterAMenuWriteShowsTheWrittenMenu)
{
    // This first search matters: it gives the service something to keep, which the write that
    // follows must make stale.
    ASSERT_EQ(find("apple"), (QStringList { "3", "2", "1" }));
    awaitTask(menu->forgetCategory("12"));
    EXPECT_EQ(find("apple"), QStringList { "2" });

    // Product 4 left with category 12, but its index entry is still there. Once the product is
    // written back, the same entry finds it again, and the result shows the new description and
    // category name without a build.
    ASSERT_EQ(find("garlic"), QStringList {});
    awaitTask(menu->cacheService()->cacheCategories(
        listBody(Json::array({ categoryJson("12", "Pizzeria"), categoryJson("13", "Desserts") }))));
    awaitTask(menu->cacheService()->cacheProducts(
        listBody(Json::array({ productJson("4", "Garlic bread", "Now with cheese") })), "12"));
    const QList<ProductSearchResult> found
        = awaitTask(search().searchProductsOnly(QStringLiteral("garlic")));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.at(0)->at("attributes").at("description"), "Now with cheese");
    EXPECT_EQ(found.at(0)->at("category"), "Pizzeria");
}

TEST_F(SearchTest, TheIndexOutlivesARestartAndABrandSwitchEmptiesIt)
{
    // Stands for the app after a restart: a new service over the same store. The store has to be
    // set before initialize(), and no build is asked for, so the hit on "garlic" can only come
    // from the stored index.
    auto again = std::make_shared<CachedMenuService>(sharedHttp());
    again->cacheService()->useStore(menu->cacheService()->store());
    awaitTask(again->initialize());
    EXPECT_EQ(resultIds(awaitTask(again->searchService()->searchProductsOnly("garlic"))),
        QStringList { "4" });

    menu->switchBrand(QStringLiteral("B"));
    testing_support::spin();
    EXPECT_TRUE(find("garlic").isEmpty());
    // Building again under the new brand still finds nothing, so the products of the former brand
    // are out of reach too, not just its index.
    awaitTask(search().buildSearchIndex());
    EXPECT_TRUE(find("garlic").isEmpty());
}

// Each keystroke is answered as a search of its own would be, whether the text grew (only the
// previous matches are looked at again), shrank or changed.
TEST_F(SearchTest, TypingOnFindsWhatAFreshSearchFinds)
{
    // The service to compare with shares the store, so both sides search the same menu and the
    // same stored index.
    auto fresh = std::make_shared<CachedMenuService>(sharedHttp(), timers);
    fresh->cacheService()->useStore(menu->cacheService()->store());
    awaitTask(fresh->initialize());
    const auto freshFind = [&fresh](const QString &query) {
        // A new SearchService for each query has no earlier query to build on, so its answer is
        // that of a full search.
        auto again = std::make_shared<SearchService>(fresh->cacheService());
        return resultIds(awaitTask(again->searchProductsOnly(query)));
    };
    // The order of the texts is the point, as each one is judged against the one before. "a" to
    // "apple c" only grows, going back to "apple" shrinks, and "ppl" is part of the previous text
    // without continuing it. "garlic bread" holds the previous text at its end rather than its
    // start, and "zz" continues a query that matched nothing.
    for (const char *typed : { "a", "ap", "app", "apple", "apple ", "apple c", "apple", "ppl",
             "apple\npie", "apple\n", "e", "bread", "garlic bread", "i", "pi", "z", "zz", "p" }) {
        SCOPED_TRACE(typed);
        const QString query = QString::fromUtf8(typed);
        EXPECT_EQ(find(typed), freshFind(query));
    }
    // A new index forgets what the last query matched.
    ASSERT_EQ(find("brownie"), QStringList { "5" });
    awaitTask(menu->storeCategoryResponse("13",
        listBody(Json::array({ productJson("5", "Brownie"), productJson("6", "Brownies") }))));
    awaitTask(search().buildSearchIndex());
    EXPECT_EQ(find("brownies"), QStringList { "6" });
    // Product 5 comes first because its name is exactly the query; "Brownies" merely contains it.
    EXPECT_EQ(find("brownie"), (QStringList { "5", "6" }));
}

// What a search made for a product is kept across keystrokes only while the product's record and
// its category's name stay as they were.
struct MenuWriteCase
{
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they work on
    // the service passed in and on pizzaProducts.
    void (*write)(CachedMenuService &menu);
    QStringList found; // for "garlic"
    // This and the description are compared only when something is found, so the row that finds
    // nothing leaves them empty.
    const char *category;
    const char *description;
};

// GoogleTest finds this by argument lookup and prints the row's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const MenuWriteCase &row, std::ostream *out)
{
    *out << row.name;
}

// Every row runs as a test of its own with a new fixture, so the write of one row cannot affect
// the next.
class SearchAfterWriteTest : public SearchTest, public ::testing::WithParamInterface<MenuWriteCase>
{
};

TEST_P(SearchAfterWriteTest, ShowsTheMenuAsWritten)
{
    // Searching before the write makes the service keep a result for product 4; without it the
    // search below would have nothing out of date to show.
    ASSERT_EQ(find("garlic"), QStringList { "4" });
    GetParam().write(*menu);
    const QList<ProductSearchResult> found
        = awaitTask(search().searchProductsOnly(QStringLiteral("garlic")));
    ASSERT_EQ(resultIds(found), GetParam().found);
    if (!found.isEmpty()) {
        EXPECT_EQ(found.at(0)->at("category"), GetParam().category);
        EXPECT_EQ(found.at(0)->at("attributes").at("description"), GetParam().description);
    }
}

// The same products that SetUp serves for category 12. The rows below reach Garlic bread by its
// position, 3, both to replace it and to erase it, so the order here must not change.
const Json pizzaProducts
    = Json::array({ productJson("1", "apple crumble"), productJson("2", "Apple Pie"),
        productJson("3", "Apple"), productJson("4", "Garlic bread", "Baked with fresh garlic") });

INSTANTIATE_TEST_SUITE_P(Writes, SearchAfterWriteTest,
    ::testing::Values(MenuWriteCase { "product changed",
                          [](CachedMenuService &menu) {
                              Json products = pizzaProducts;
                              products[3] = productJson("4", "Garlic bread", "Now with cheese");
                              awaitTask(menu.storeCategoryResponse("12", listBody(products)));
                          },
                          { "4" }, "Pizza", "Now with cheese" },
        MenuWriteCase { "its category renamed",
            [](CachedMenuService &menu) {
                awaitTask(menu.cacheService()->cacheCategories(listBody(Json::array(
                    { categoryJson("12", "Pizzeria"), categoryJson("13", "Desserts") }))));
            },
            { "4" }, "Pizzeria", "Baked with fresh garlic" },
        MenuWriteCase { "another category written",
            [](CachedMenuService &menu) {
                // Rewrites category 13 only; the result kept for product 4, in category 12, must
                // come through unchanged.
                awaitTask(menu.storeCategoryResponse(
                    "13", listBody(Json::array({ productJson("5", "Brownie", "Warm") }))));
            },
            { "4" }, "Pizza", "Baked with fresh garlic" },
        MenuWriteCase { "removed",
            [](CachedMenuService &menu) { awaitTask(menu.forgetCategory("12")); }, {}, "", "" },
        // The index still files it under its former category until the next build.
        MenuWriteCase { "moved to another category, then the former one written",
            [](CachedMenuService &menu) {
                // Storing product 4 under 13 moves its record there. The later write of 12 without
                // it must not remove it, since the record no longer belongs to 12. The result thus
                // has the new description, but still the category name "Pizza" from the index.
                awaitTask(menu.storeCategoryResponse("13",
                    listBody(Json::array({ productJson("5", "Brownie"),
                        productJson("4", "Garlic bread", "Now in desserts") }))));
                // Searches between the two writes, so that a result made from the moved record is
                // already kept when the former category is written.
                awaitTask(menu.searchService()->searchProductsOnly(QStringLiteral("garlic")));
                Json products = pizzaProducts;
                products.erase(3);
                awaitTask(menu.storeCategoryResponse("12", listBody(products)));
            },
            { "4" }, "Pizza", "Now in desserts" },
        MenuWriteCase { "a write rolled back",
            [](CachedMenuService &menu) {
                // Never committed: it goes out of scope at the end of the lambda and undoes the
                // removal, so the search must show product 4 as before.
                MenuCacheStore::Transaction abandoned(*menu.cacheService()->store());
                awaitTask(menu.forgetCategory("12"));
            },
            { "4" }, "Pizza", "Baked with fresh garlic" },
        MenuWriteCase { "removed and written back",
            [](CachedMenuService &menu) {
                awaitTask(menu.forgetCategory("12"));
                // Searches while the product is gone, so that its absence is what was last seen;
                // writing it back must bring it up again.
                awaitTask(menu.searchService()->searchProductsOnly(QStringLiteral("garlic")));
                awaitTask(menu.storeCategoryResponse("12", listBody(pizzaProducts)));
            },
            { "4" }, "Pizza", "Baked with fresh garlic" }),
    testing_support::rowName);

// A burst of menu writes (a sync storing many categories) leads to one build of the index, half
// a second after the last write; until then searches answer from the index built before.
TEST_F(SearchTest, MenuWritesWithinTheDelayLeadToOneBuildAfterTheLast)
{
    using Waits = std::vector<std::chrono::milliseconds>;
    // The literal 500ms values below, including the one that fires the timer, hold only while the
    // delay has this value.
    ASSERT_EQ(CachedMenuService::searchRebuildDelay, 500ms);
    // The set-up's writes are waiting as one.
    EXPECT_EQ(timers->armed(), Waits { 500ms });

    // After these two writes only product 6 is left: the new body for 13 replaces Brownie and
    // Apple Pie, and forgetting 12 takes the rest. The index knows nothing of it yet, so product_4
    // is still an entry and "tiramisu" finds nothing.
    awaitTask(menu->storeCategoryResponse(
        "13", listBody(Json::array({ productJson("6", "Tiramisu", "Coffee") }))));
    awaitTask(menu->forgetCategory("12"));
    // Still a single wait, though more writes came in: a write restarts the pending delay instead
    // of adding another.
    EXPECT_EQ(timers->armed(), Waits { 500ms });
    EXPECT_TRUE(menu->isSearchRebuildPending());
    EXPECT_TRUE(search().entries().contains("product_4"));
    EXPECT_TRUE(find("tiramisu").isEmpty());

    ASSERT_TRUE(timers->fire(500ms));
    // Firing the timer only starts the build, so the new entry has to be waited for before the
    // index is examined.
    ASSERT_TRUE(
        testing_support::waitUntil([this] { return search().entries().contains("product_6"); }));
    EXPECT_EQ(search().entries().keys(), QStringList { "product_6" });
    EXPECT_EQ(find("coffee"), QStringList { "6" });
    EXPECT_FALSE(menu->isSearchRebuildPending());
    EXPECT_TRUE(timers->armed().empty());

    // Reading the menu schedules nothing.
    awaitTask(menu->getProductsOrCategories("13"));
    EXPECT_TRUE(timers->armed().empty());
}

} // namespace
