/*
 * Checks the item counts kept for the menu rail, which are read from the cache and never from the
 * network. The fixture writes lists into the cache, MenuCounts::load reads them by key, and
 * MenuCountsLoader decides whether a rail needs reading at all and signals when counts changed.
 * Counts can also be set beforehand with remember, which shows what a load leaves untouched.
 */
#include "shared/components/menu/models/menu_counts.h"

#include "menu_fixture_server.h"

#include "cache/menu_cache_service.h"

#include <QSignalSpy>

namespace menu_counts_test {

using menu_reads::listBody;
using menu_reads::productJson;
using testing_support::awaitTask;
using namespace std::chrono_literals;

// Ids start at 100, so products(2) holds "100" and "101"; each item needs its own id to count as a
// separate product.
Json products(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back(productJson(std::to_string(100 + i), "Product"));
    }
    return list;
}

Json deals(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back(Json { { "id", std::to_string(i + 1) }, { "type", "deal" },
            { "attributes", Json { { "name", "Deal" } } } });
    }
    return list;
}

class MenuCountsTest : public menu_reads::CachedMenuTest
{
protected:
    void storeProducts(const char *category, int count)
    {
        awaitTask(menu->cacheService()->cacheProducts(
            listBody(products(count)), QString::fromUtf8(category)));
    }
    // Takes the raw document instead of a number, so a test can also store one that is not a list.
    void storeDeals(const QByteArray &document)
    {
        awaitTask(menu->cacheService()->cacheDeals(document, QStringLiteral("all")));
    }
    // Counts the reads it starts: each one asks for the menu service first.
    MenuCountsLoader::MenuServiceSource source()
    {
        return [this] {
            ++reads;
            return std::static_pointer_cast<MenuService>(menu);
        };
    }

    MenuCounts counts;
    int reads = 0; // through source()
};

// The first load finds 3 deals and 2 products and reports a change. The second finds the same
// numbers and returns false, which is how a caller knows there is nothing to redraw.
TEST_F(MenuCountsTest, CountsWhatTheCacheHoldsAndKeepsTheRest)
{
    storeDeals(listBody(deals(3)));
    storeProducts("12", 2);
    counts.remember(QStringLiteral("15"), 9);
    const QStringList keys { "deals", "12", "15" };
    EXPECT_TRUE(awaitTask(counts.load(keys, menu)));
    EXPECT_EQ(counts.of("deals"), 3);
    EXPECT_EQ(counts.of("12"), 2);
    EXPECT_EQ(counts.of("15"), 9) << "a category the cache does not hold keeps its count";
    EXPECT_FALSE(awaitTask(counts.load(keys, menu))) << "nothing differs from what is stored";
}

// Here "data" is a single object. It must not be counted as one deal, nor reset the count to zero:
// the remembered 4 stays and no change is reported.
TEST_F(MenuCountsTest, ADealListThatIsNotAListKeepsTheEarlierCount)
{
    counts.remember(QStringLiteral("deals"), 4);
    storeDeals(R"({"data":{"id":"1","type":"deal"}})");
    EXPECT_FALSE(awaitTask(counts.load({ "deals" }, menu)));
    EXPECT_EQ(counts.of("deals"), 4);
}

// A plain MenuService has no cache to look into, so the load returns false and the count stays
// unset rather than zero.
TEST_F(MenuCountsTest, TheNetworkMenuServiceGivesNoCounts)
{
    const auto plain = std::make_shared<MenuService>(sharedHttp());
    EXPECT_FALSE(awaitTask(counts.load({ "deals", "12" }, plain)));
    EXPECT_FALSE(counts.of("deals"));
    EXPECT_EQ(server.requestCount(), 0) << "counting never goes to the network";
}

TEST_F(MenuCountsTest, TheLoaderReadsTheCacheOncePerRail)
{
    storeProducts("12", 2);
    MenuCountsLoader loader(source(), &counts);
    QSignalSpy changed(&loader, &MenuCountsLoader::countsChanged);
    loader.show({ "deals", "12" });
    ASSERT_TRUE(testing_support::waitUntil([&] { return changed.size() == 1; }));
    EXPECT_EQ(counts.of("12"), 2);

    // The same rail again reads nothing: a change in the cache is not seen.
    storeProducts("12", 5);
    loader.show({ "deals", "12" });
    EXPECT_EQ(reads, 1) << "no second read started";
    EXPECT_EQ(counts.of("12"), 2);
    EXPECT_EQ(changed.size(), 1);

    // An empty rail reads nothing and leaves the last rail as it was.
    loader.show({});
    // The signature is the keys joined by "|". It identifies the last rail read, and comparing it
    // is what makes a repeated rail cost nothing.
    EXPECT_EQ(loader.signature(), QStringLiteral("deals|12"));

    // Another rail (a brand switch) is read.
    loader.show({ "12" });
    ASSERT_TRUE(testing_support::waitUntil([&] { return changed.size() == 2; }));
    // The 5 stored earlier appears only now, because the new signature forced a fresh read.
    EXPECT_EQ(counts.of("12"), 5);
}

} // namespace menu_counts_test
