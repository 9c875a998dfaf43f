// Product search over the offline menu: what a query finds and in which order.
#include "menu_fixture_server.h"
#include "row_name.h"

#include <gtest/gtest.h>

using namespace menu_reads;

namespace {

QStringList resultIds(const QList<nlohmann::ordered_json> &results)
{
    QStringList out;
    for (const auto &r : results) {
        out.append(QString::fromStdString(r["id"].get<std::string>()));
    }
    return out;
}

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
    QStringList found;
};

class SearchQueryTest
    : public SearchTest
    , public ::testing::WithParamInterface<QueryCase>
{ };

TEST_P(SearchQueryTest, FindsAndOrders)
{
    EXPECT_EQ(find(GetParam().query), GetParam().found);
}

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
    const QList<nlohmann::ordered_json> found
        = awaitTask(search().searchProductsOnly(QStringLiteral("pie")));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.at(0)["category"], "Desserts");
    EXPECT_EQ(found.at(0)["categoryId"], "13");
    EXPECT_EQ(found.at(0)["search_type"], "product");
    EXPECT_EQ(found.at(0)["attributes"]["name"], "Apple Pie");
}

TEST_F(SearchTest, ProductsRemovedSinceTheBuildAreLeftOut)
{
    awaitTask(menu->forgetCategory("12"));
    EXPECT_EQ(find("apple"), QStringList { "2" });
    EXPECT_TRUE(menu->isSearchRebuildPending());
}

// A search keeps what it read of the menu for the next keystroke: a write made after it must
// still show in the next search, before the index is built again.
TEST_F(SearchTest, ASearchAfterAMenuWriteShowsTheWrittenMenu)
{
    ASSERT_EQ(find("apple"), (QStringList { "3", "2", "1" }));
    awaitTask(menu->forgetCategory("12"));
    EXPECT_EQ(find("apple"), QStringList { "2" });

    ASSERT_EQ(find("garlic"), QStringList {});
    awaitTask(menu->cacheService()->cacheCategories(listBody(
        Json::array({ categoryJson("12", "Pizzeria"), categoryJson("13", "Desserts") }))));
    awaitTask(menu->cacheService()->cacheProducts(
        listBody(Json::array({ productJson("4", "Garlic bread", "Now with cheese") })), "12"));
    const QList<nlohmann::ordered_json> found
        = awaitTask(search().searchProductsOnly(QStringLiteral("garlic")));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.at(0)["attributes"]["description"], "Now with cheese");
    EXPECT_EQ(found.at(0)["category"], "Pizzeria");
}

TEST_F(SearchTest, TheIndexOutlivesARestartAndABrandSwitchEmptiesIt)
{
    auto again = std::make_shared<CachedMenuService>(sharedHttp());
    again->cacheService()->useStore(menu->cacheService()->store());
    awaitTask(again->initialize());
    EXPECT_EQ(resultIds(awaitTask(again->searchService()->searchProductsOnly("garlic"))),
        QStringList { "4" });

    menu->switchBrand(QStringLiteral("B"));
    testing_support::spin();
    EXPECT_TRUE(find("garlic").isEmpty());
    awaitTask(search().buildSearchIndex());
    EXPECT_TRUE(find("garlic").isEmpty());
}

} // namespace
