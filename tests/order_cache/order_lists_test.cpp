#include "order_cache_fixture.h"
#include "utils/completion_signal.h"

#include <gtest/gtest.h>

namespace order_lists_test {

using namespace order_cache_test;
using Tab = OrderStatusFilterId;

using OrderListsTest = OrderCacheFixture;

// A clean tab is served from the cache as a copy; a dirty one, or one stored empty, is read again.
TEST_F(OrderListsTest, GetOrdersServesCopiesAndRefetchesDirtyOrEmptyTabs)
{
    server.on("GET", kOrdersPath, firstPageQuery("ready"),
        FakeResponse::json(orderPage({ { "r1", "readytocollect", "2026-01-05T13:00:00Z" } })));
    server.on("GET", kOrdersPath, firstPageQuery("completed"), FakeResponse::json(orderPage({})));

    QList<Order> first = awaitTask(cache->getOrders(Tab::ready));
    EXPECT_EQ(idsOf(first), QStringList { "r1" });
    first.clear(); // a copy: the stored list stays
    EXPECT_EQ(idsOf(awaitTask(cache->getOrders(Tab::ready))), QStringList { "r1" });
    EXPECT_EQ(pageRequests(), 1);

    // An insert makes the tab dirty: the next read goes to the server and cleans it.
    awaitTask(cache->insertOrReplaceOrderInCache(
        order(QStringLiteral("r2"), OrderStatus::arrived, at(15))));
    EXPECT_TRUE(cache->isFilterDirty(Tab::ready));
    EXPECT_EQ(idsOf(awaitTask(cache->getOrders(Tab::ready))), QStringList { "r1" });
    EXPECT_FALSE(cache->isFilterDirty(Tab::ready));
    EXPECT_EQ(pageRequests(), 2);

    // An empty stored list counts as nothing.
    EXPECT_TRUE(awaitTask(cache->getOrders(Tab::completed)).isEmpty());
    EXPECT_EQ(storedIds(Tab::completed), QStringList());
    EXPECT_TRUE(awaitTask(cache->getOrders(Tab::completed)).isEmpty());
    EXPECT_EQ(pageRequests(), 4);
}

// An order stored while the first page was on its way is merged with it: stored orders first,
// the page's copy replacing a stored one of the same id, then sorted by due time.
TEST_F(OrderListsTest, AnInsertThatRacedTheFetchIsMerged)
{
    OrderDoc fromPage { "s1", "pending", "2026-01-05T13:00:00Z" };
    fromPage.notes = "from the page";
    FakeResponse slowPage
        = FakeResponse::json(orderPage({ fromPage, { "s2", "pending", "2026-01-05T16:00:00Z" } }));
    // The page is held until the inserts are stored, however slowly the machine runs them.
    auto release = std::make_shared<CompletionSignal>();
    slowPage.release = release;
    server.on("GET", kOrdersPath, firstPageQuery("scheduled"), slowPage);
    auto reading = cache->getOrders(Tab::scheduled);
    ASSERT_TRUE(waitUntil([&] { return pageRequests() == 1; }));

    Order pushedCopy = order(QStringLiteral("s1"), OrderStatus::pending, at(13));
    pushedCopy.notes = QStringLiteral("pushed");
    awaitTask(cache->insertOrReplaceOrderInCache(pushedCopy));
    awaitTask(cache->insertOrReplaceOrderInCache(
        order(QStringLiteral("s3"), OrderStatus::accepted, at(14))));
    awaitTask(
        cache->insertOrReplaceOrderInCache(order(QStringLiteral("s4"), OrderStatus::accepted)));
    release->finish();

    const QList<Order> merged = awaitTask(std::move(reading));
    EXPECT_EQ(idsOf(merged), QStringList({ "s1", "s3", "s2", "s4" }));
    EXPECT_EQ(merged.at(0).notes, QStringLiteral("from the page"));
    EXPECT_EQ(storedIds(Tab::scheduled), idsOf(merged));
}

// The cache's own inserts keep a list sorted by due time, undated orders last, even when the
// list came from the server in another order.
TEST_F(OrderListsTest, InsertsKeepTheListSortedByDueTime)
{
    server.on("GET", kOrdersPath, firstPageQuery("scheduled"),
        FakeResponse::json(orderPage({ { "late", "pending", "2026-01-05T18:00:00Z" },
            { "undated", "pending" }, { "early", "pending", "2026-01-05T11:00:00Z" } })));
    EXPECT_EQ(idsOf(awaitTask(cache->getOrders(Tab::scheduled))),
        QStringList({ "late", "undated", "early" })); // as it came

    awaitTask(cache->insertOrReplaceOrderInCache(
        order(QStringLiteral("noon"), OrderStatus::sent, at(12))));
    EXPECT_EQ(storedIds(Tab::scheduled), QStringList({ "early", "noon", "late", "undated" }));
    awaitTask(cache->insertOrReplaceOrderInCache(
        order(QStringLiteral("first"), OrderStatus::cart, at(9))));
    awaitTask(cache->insertOrReplaceOrderInCache(order(QStringLiteral("none"), OrderStatus::paid)));
    EXPECT_EQ(storedIds(Tab::scheduled),
        QStringList({ "first", "early", "noon", "late", "undated", "none" }));
}

// Past fifty orders the completed list keeps its undated orders in preference to dated ones, and
// of the dated ones the latest.
struct TrimCase
{
    const char *name;
    int dated; // inserted first, due one minute apart
    int undated; // inserted after them
    QStringList firstKept;
    QStringList lastKept;
    int keptDated;
};

class CompletedTrimTest : public ::testing::TestWithParam<TrimCase>
{
protected:
    std::shared_ptr<CacheOrderService> cache = std::make_shared<CacheOrderService>(nullptr);
};

TEST_P(CompletedTrimTest, KeepsFiftyOrders)
{
    const TrimCase &c = GetParam();
    for (int i = 1; i <= c.dated; ++i) {
        awaitTask(cache->insertOrReplaceOrderInCache(
            order(QStringLiteral("d%1").arg(i), OrderStatus::delivered, at(8).addSecs(60 * i))));
    }
    for (int i = 1; i <= c.undated; ++i) {
        awaitTask(cache->insertOrReplaceOrderInCache(
            order(QStringLiteral("u%1").arg(i), OrderStatus::collected)));
    }
    const QList<Order> &kept = *cache->storedOrders(Tab::completed);
    ASSERT_EQ(kept.size(), std::min(50, c.dated + c.undated));
    EXPECT_EQ(idsOf(kept.first(c.firstKept.size())), c.firstKept);
    EXPECT_EQ(idsOf(kept.last(c.lastKept.size())), c.lastKept);
    EXPECT_EQ(std::count_if(kept.cbegin(), kept.cend(), [](const Order &o) { return o.dueTime; }),
        c.keptDated);
}

INSTANTIATE_TEST_SUITE_P(Lists, CompletedTrimTest,
    ::testing::Values(TrimCase { "FiftyStayWhole", 48, 2, { "d1" }, { "d48", "u1", "u2" }, 48 },
        TrimCase { "ThreeUndatedAfterTheLatestDated", 48, 3, { "d2", "d3" },
            { "d48", "u1", "u2", "u3" }, 47 },
        TrimCase { "SixtyUndatedPushOutEveryDated", 5, 60, { "u1", "u2" }, { "u49", "u50" }, 0 }),
    [](const auto &info) { return std::string(info.param.name); });

// Orders read by id: a listed copy with its cart items wins, then the detail cache, then the
// server; the detail cache keeps the fifty most recently used.
TEST_F(OrderListsTest, GetOrderReadsListThenDetailsThenServer)
{
    server.on("GET", kOrdersPath, firstPageQuery("scheduled"),
        FakeResponse::json(orderPage({ { "bare", "pending" }, { "full", "pending", {}, true } })));
    awaitTask(cache->getOrders(Tab::scheduled));
    server.on("GET", kOrdersPath + QStringLiteral("/bare"),
        FakeResponse::json(oneOrder({ "bare", "pending", {}, true })));

    EXPECT_TRUE(awaitTask(cache->getOrder(QStringLiteral("full"))).cartItems);
    EXPECT_EQ(server.requestsTo("GET", kOrdersPath + QStringLiteral("/full")).size(), 0);
    // The listed copy lacks its cart items: fetched once, then served from the details.
    EXPECT_TRUE(awaitTask(cache->getOrder(QStringLiteral("bare"))).cartItems);
    EXPECT_TRUE(awaitTask(cache->getOrder(QStringLiteral("bare"))).cartItems);
    EXPECT_EQ(server.requestsTo("GET", kOrdersPath + QStringLiteral("/bare")).size(), 1);
    EXPECT_EQ(idsOf(cache->detailCache()), QStringList { "bare" });
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(storedIds(Tab::scheduled), QStringList({ "bare", "full" }));

    // A screen lists it as paid: the unpaid detail disagrees and is fetched again.
    Order listed = cache->detailCache().at(0);
    listed.paymentStatus = PaymentStatus::paid;
    awaitTask(cache->getOrder(QStringLiteral("bare"), listed));
    EXPECT_EQ(server.requestsTo("GET", kOrdersPath + QStringLiteral("/bare")).size(), 2);
}

TEST_F(OrderListsTest, TheFiftyFirstDetailDropsTheLeastRecentlyUsed)
{
    for (int i = 1; i <= 51; ++i) {
        const std::string id = "x" + std::to_string(i);
        server.on("GET", kOrdersPath + QStringLiteral("/") + QString::fromStdString(id),
            FakeResponse::json(oneOrder({ id, "delivered" })));
    }
    for (int i = 1; i <= 50; ++i) {
        awaitTask(cache->getOrder(QStringLiteral("x%1").arg(i)));
    }
    awaitTask(cache->getOrder(QStringLiteral("x1"))); // x1 is used again: x2 is now the oldest
    awaitTask(cache->getOrder(QStringLiteral("x51")));

    const QList<Order> &details = cache->detailCache();
    ASSERT_EQ(details.size(), 50);
    EXPECT_EQ(details.first().id, QStringLiteral("x3"));
    EXPECT_EQ(details.last().id, QStringLiteral("x51"));
    const int before = server.requestCount();
    awaitTask(cache->getOrder(QStringLiteral("x1")));
    EXPECT_EQ(server.requestCount(), before);
    awaitTask(cache->getOrder(QStringLiteral("x2")));
    EXPECT_EQ(server.requestCount(), before + 1);
}

// Taking orders away: eviction from every list and the details, and a tab's list dropped while
// its mark stays; neither announces anything.
TEST_F(OrderListsTest, EvictAndClearTakeOrdersAway)
{
    server.on("GET", kOrdersPath + QStringLiteral("/e1"),
        FakeResponse::json(oneOrder({ "e1", "inkitchen" })));
    awaitTask(cache->getOrder(QStringLiteral("e1")));
    awaitTask(
        cache->insertOrReplaceOrderInCache(order(QStringLiteral("e1"), OrderStatus::inKitchen)));
    awaitTask(
        cache->insertOrReplaceOrderInCache(order(QStringLiteral("e2"), OrderStatus::inKitchen)));
    EXPECT_TRUE(cache->detailCache().isEmpty()); // an order entering the lists
    announced.clear();

    awaitTask(
        cache->getOrder(QStringLiteral("e1"), order(QStringLiteral("e1"), OrderStatus::sent)));
    cache->evictOrder(QStringLiteral("e1"));
    EXPECT_EQ(storedIds(Tab::pending), QStringList { "e2" });
    EXPECT_TRUE(cache->detailCache().isEmpty());

    cache->clearStoredOrders(Tab::pending);
    EXPECT_EQ(storedIds(Tab::pending), QStringList { "<none>" });
    EXPECT_TRUE(cache->isFilterDirty(Tab::pending));
    EXPECT_TRUE(announced.isEmpty());
}

// Two caches share nothing: an order written through one is stored, marked and announced there
// only, and what one evicts stays in the other.
TEST_F(OrderListsTest, TwoCachesKeepTheirOwnOrders)
{
    const auto other = std::make_shared<CacheOrderService>(orders);
    QStringList heardByOther;
    const auto otherListening
        = other->orderUpdated().listen([&](const Order &o) { heardByOther << o.id; });
    server.on("POST", kOrdersPath + QStringLiteral("/w1/confirm"),
        FakeResponse::json(oneOrder({ "w1", "pending" })));

    awaitTask(other->confirm(QStringLiteral("w1")));
    EXPECT_EQ(heardByOther, QStringList { "w1" });
    EXPECT_TRUE(announced.isEmpty()) << "announced by the other cache";
    EXPECT_EQ(storedIds(Tab::scheduled), QStringList { "<none>" });
    EXPECT_FALSE(cache->isFilterDirty(Tab::scheduled));

    awaitTask(
        cache->insertOrReplaceOrderInCache(order(QStringLiteral("w1"), OrderStatus::pending)));
    other->evictOrder(QStringLiteral("w1"));
    EXPECT_EQ(storedIds(Tab::scheduled), QStringList { "w1" });
    EXPECT_EQ(heardByOther, QStringList { "w1" });
}

} // namespace order_lists_test
