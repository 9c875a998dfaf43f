/*
 * Checks the cache's writes, its reconciliation walk and its handling of paging links against
 * prepared server answers. Each test registers the answers first, makes the cache call, then
 * compares the returned orders with the stored lists, dirty marks, details and announcements. The
 * single-order writes share one table and run through the same success and refusal tests, which is
 * why their results are wrapped into lists. The link tests need no server, because the query is
 * worked out by a static function.
 */
#include "order_cache_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace order_writes_test {

using namespace order_cache_test;
using Tab = OrderStatusFilterId;

// One write through the cache: the server route it takes and the call.
struct WriteCase
{
    const char *name;
    QByteArray method;
    QString path;
    // Takes the cache as an argument because the table is built before any fixture, and so any
    // cache, exists.
    std::function<QCoro::Task<QList<Order>>(CacheOrderService &)> call;
    // True where the answer must also stay in the detail cache, which among these writes holds for
    // the update alone.
    bool keptAsDetail = false;
};

// Gives writes that answer with one order the list type that WriteCase expects. The task is taken
// by value, so the coroutine owns it while it is suspended. A failure in it passes through the
// co_await to the caller.
QCoro::Task<QList<Order>> single(QCoro::Task<Order> task)
{
    const Order answer = co_await std::move(task);
    QList<Order> answers;
    answers.append(answer);
    co_return answers;
}

// Entries that leave out the last field get false. Pay asks for order 1 but is answered with w1,
// so the id in the answer, not the one in the request, decides which stored order is replaced.
const WriteCase kWrites[] = {
    { "Confirm", "POST", "/api/v3/orders/w1/confirm",
        [](CacheOrderService &c) { return single(c.confirm(QStringLiteral("w1"))); } },
    { "Update", "PUT", "/api/v3/orders/w1",
        [](CacheOrderService &c) {
            return single(c.updateOrder(QStringLiteral("w1"),
                UpdateOrderRequest().withOrderStatus(OrderStatus::inKitchen)));
        },
        true },
    { "Pay", "POST", "/api/v3/orders/1/payments",
        [](CacheOrderService &c) { return single(c.pay(1, 2, 12.5)); } },
    { "ApplyDiscount", "POST", "/api/v3/orders/w1/manual_discount",
        [](CacheOrderService &c) {
            return single(c.applyDiscount(QStringLiteral("w1"),
                ManualDiscountRequest().withPriceOff().withPricingValue(QStringLiteral("1.00"))));
        } },
    { "RemoveDiscount", "DELETE", "/api/v3/orders/w1/manual_discount",
        [](CacheOrderService &c) { return single(c.removeDiscount(QStringLiteral("w1"))); } },
};

// Uses WithParamInterface rather than TestWithParam because the fixture already brings the gtest
// base class, which must not be inherited twice.
class OrderWriteTest : public OrderCacheFixture, public ::testing::WithParamInterface<WriteCase>
{
protected:
    // w1 starts in the scheduled list, read from the server.
    void SetUp() override
    {
        // w2 is never written to; it shows that a write takes only its own order out of the list.
        server.on("GET", kOrdersPath, firstPageQuery("scheduled"),
            FakeResponse::json(orderPage({ { "w1", "pending" }, { "w2", "pending" } })));
        awaitTask(cache->getOrders(Tab::scheduled));
    }
};

// The answer is stored in its status's tab, then announced once, then returned.
TEST_P(OrderWriteTest, TheAnswerIsStoredThenAnnounced)
{
    // Whatever the write, the answer has w1 in the kitchen, so it must leave the scheduled tab for
    // the pending one.
    server.on(GetParam().method, GetParam().path,
        FakeResponse::json(oneOrder({ "w1", "inkitchen", "2026-01-05T13:00:00Z" })));
    QStringList pendingWhenAnnounced;
    // Reading the tab at the moment of the announcement proves that storing came first.
    auto check = cache->orderUpdated().listen(
        [&](const Order &) { pendingWhenAnnounced = storedIds(Tab::pending); });

    const QList<Order> answer = awaitTask(GetParam().call(*cache));

    EXPECT_EQ(idsOf(answer), QStringList { "w1" });
    EXPECT_EQ(idsOf(announced), QStringList { "w1" });
    EXPECT_EQ(pendingWhenAnnounced, QStringList { "w1" });
    EXPECT_EQ(storedIds(Tab::scheduled), QStringList { "w2" });
    EXPECT_TRUE(cache->isFilterDirty(Tab::pending));
    // The tab the order left is marked as well as the one it entered.
    EXPECT_TRUE(cache->isFilterDirty(Tab::scheduled));
    EXPECT_EQ(idsOf(cache->detailCache()),
        GetParam().keptAsDetail ? QStringList { "w1" } : QStringList());
}

// A write the server refuses passes its failure on and leaves the cache as it was.
TEST_P(OrderWriteTest, AFailedWriteChangesNothing)
{
    server.on(GetParam().method, GetParam().path,
        FakeResponse::json(R"({"errors":[{"detail":"Not allowed"}]})", 422));

    EXPECT_NE(failureOf(GetParam().call(*cache)), nullptr);

    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(storedIds(Tab::scheduled), QStringList({ "w1", "w2" }));
    // The marker stands for a tab with no stored list, which differs from a stored list that is
    // empty.
    EXPECT_EQ(storedIds(Tab::pending), QStringList { "<none>" });
    EXPECT_FALSE(cache->isFilterDirty(Tab::scheduled));
    EXPECT_TRUE(cache->detailCache().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Writes, OrderWriteTest, ::testing::ValuesIn(kWrites),
    [](const auto &info) { return std::string(info.param.name); });

using BulkPaymentTest = OrderCacheFixture;

// Each order of a bulk payment is stored and announced in the answer's order.
TEST_F(BulkPaymentTest, EveryPaidOrderIsStoredInListOrder)
{
    // The answer puts the later b2 first. The result and the announcements keep that order, while
    // the stored list is sorted by due time, which gives b1 at 13:00 and then b2 at 14:00.
    server.on("POST", "/api/v3/orders/bulk_payments",
        FakeResponse::json(orderPage({ { "b2", "delivered", "2026-01-05T14:00:00Z" },
            { "b1", "delivered", "2026-01-05T13:00:00Z" } })));
    CreateBulkPaymentRequest request;
    request.orderIds = { 1, 2 };
    request.paymentType = QStringLiteral("cash");
    request.amount = 20;

    const QList<Order> paid = awaitTask(cache->createBulkPayment(request));
    EXPECT_EQ(idsOf(paid), QStringList({ "b2", "b1" }));
    EXPECT_EQ(idsOf(announced), QStringList({ "b2", "b1" }));
    EXPECT_EQ(storedIds(Tab::completed), QStringList({ "b1", "b2" }));
}

using ReconciliationTest = OrderCacheFixture;

const char *const kPage2 = "http://127.0.0.1/api/v3/orders?page=2&status=scheduled";
const char *const kPage3 = "http://127.0.0.1/api/v3/orders?page=3&status=scheduled";

// The walk follows the next-page links that each page's last order carries, across pages,
// keeping the first-seen order and a later page's copy; nothing is stored.
TEST_F(ReconciliationTest, TheWalkCrossesEveryPage)
{
    server.on("GET", kOrdersPath, firstPageQuery("scheduled"),
        FakeResponse::json(orderPage({ { "a", "pending" }, { "b", "pending" } }, kPage2)));
    // b comes back on page 2 with a new status: it keeps its second place from page 1 but takes
    // the accepted status, so the walk gives a, b, c, d and not a, c, b, d.
    OrderDoc bAgain { "b", "accepted" };
    server.on("GET", kOrdersPath, QStringLiteral("page=2&status=scheduled"),
        FakeResponse::json(orderPage({ { "c", "pending" }, bAgain }, kPage3)));
    // This page carries no link, which ends the walk after three requests.
    server.on("GET", kOrdersPath, QStringLiteral("page=3&status=scheduled"),
        FakeResponse::json(orderPage({ { "d", "sent" } })));

    const QList<Order> all = awaitTask(cache->getOrdersForReconciliation());
    EXPECT_EQ(idsOf(all), QStringList({ "a", "b", "c", "d" }));
    EXPECT_EQ(all.at(1).orderStatus, OrderStatus::accepted);
    EXPECT_EQ(pageRequests(), 3);
    // The first request has the same query as a read of the scheduled tab, yet it leaves no list
    // behind.
    EXPECT_TRUE(cache->storedOrdersByFilter().empty());
    EXPECT_TRUE(announced.isEmpty());
}

// Page 3 links back to page 2, which would make the walk circle without end. It fails on seeing
// the link again, before a fourth request is sent.
TEST_F(ReconciliationTest, ARepeatedPageLinkFailsTheWalk)
{
    server.on("GET", kOrdersPath, firstPageQuery("scheduled"),
        FakeResponse::json(orderPage({ { "a", "pending" } }, kPage2)));
    server.on("GET", kOrdersPath, QStringLiteral("page=2&status=scheduled"),
        FakeResponse::json(orderPage({ { "b", "pending" } }, kPage3)));
    server.on("GET", kOrdersPath, QStringLiteral("page=3&status=scheduled"),
        FakeResponse::json(orderPage({ { "c", "pending" } }, kPage2)));

    const std::exception_ptr failure = failureOf(cache->getOrdersForReconciliation());
    // Must stop the test here, since rethrowing a null exception pointer is undefined.
    ASSERT_NE(failure, nullptr);
    try {
        std::rethrow_exception(failure);
    } catch (const OrderReconciliationException &error) {
        EXPECT_STREQ(error.what(), "Order reconciliation received a repeated page link");
    }
    EXPECT_EQ(pageRequests(), 3);
}

// A page whose last order carries no link, or a link that holds no query, ends the walk.
TEST_F(ReconciliationTest, AnEmptyPageOrLinklessPageEndsTheWalk)
{
    // The link ends at its question mark, so it yields no query and the walk stops after one page.
    server.on("GET", kOrdersPath, firstPageQuery("scheduled"),
        FakeResponse::json(orderPage({ { "a", "pending" } }, "http://127.0.0.1/api/v3/orders?")));
    EXPECT_EQ(idsOf(awaitTask(cache->getOrdersForReconciliation())), QStringList { "a" });
    // Replaces the answer registered above for the same query. An empty page has no last order to
    // carry a link.
    server.on("GET", kOrdersPath, firstPageQuery("scheduled"), FakeResponse::json(orderPage({})));
    EXPECT_TRUE(awaitTask(cache->getOrdersForReconciliation()).isEmpty());
    EXPECT_EQ(pageRequests(), 2);
}

// The query sent for a paging link is taken apart and written again.
struct LinkCase
{
    const char *name;
    const char *link;
    // nullopt is expected where no query can be taken from the link.
    std::optional<QString> query;
};

class PageLinkTest : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(PageLinkTest, RebuildsTheQuery)
{
    EXPECT_EQ(CacheOrderService::pageQueryOf(QString::fromUtf8(GetParam().link)), GetParam().query);
}

// The value a%26b%20c means "a&b c"; with its ampersand written back bare, b would turn into a key
// of its own. Text without a question mark, as in BareQuery, is taken as the query itself, and the
// unclosed bracket in NotAUri makes the host invalid.
INSTANTIATE_TEST_SUITE_P(Links, PageLinkTest,
    ::testing::Values(
        LinkCase { "FullAddress", "https://bo.test/api/v3/orders?page=2&status=scheduled",
            QStringLiteral("page=2&status=scheduled") },
        LinkCase { "ListKeysKeepTheirBrackets", "/orders?order_type[]=delivery&page=2",
            QStringLiteral("order_type[]=delivery&page=2") },
        LinkCase { "EncodedValuesStayEncoded", "?q=a%26b%20c&page=3",
            QStringLiteral("q=a%26b%20c&page=3") },
        LinkCase { "RawSpacesAreEncoded", "orders?q=a b", QStringLiteral("q=a%20b") },
        LinkCase { "FragmentIsDropped", "orders?page=2#top", QStringLiteral("page=2") },
        LinkCase { "BareQuery", "page=4&status=ready", QStringLiteral("page=4&status=ready") },
        LinkCase { "EmptyQuery", "https://bo.test/api/v3/orders?", std::nullopt },
        LinkCase { "NotAUri", "http://[bad/orders?page=2", std::nullopt }),
    [](const auto &info) { return std::string(info.param.name); });

using OrderPageTest = OrderCacheFixture;

// The first page of a dirty tab drops its stored list; the filter sets travel as lists; a next
// page is asked for with the link's rebuilt query and changes nothing stored.
TEST_F(OrderPageTest, PagesPassTheFiltersAndTheRebuiltLink)
{
    // The insert gives the tab both a stored list and a dirty mark, the two things the first page
    // must clear.
    awaitTask(cache->insertOrReplaceOrderInCache(
        order(QStringLiteral("p1"), OrderStatus::readyToCollect)));
    // Registered without a query, so it answers the first page and the next page below alike.
    server.on("GET", kOrdersPath, FakeResponse::json(orderPage({ { "p2", "readytocollect" } })));
    const OrderFilterCriteria criteria = OrderFilterCriteria::empty().copyWith(
        OrderFilterCriteria::Changes()
            .withOrderTypes(OrderedSet<OrderType>({ OrderType::delivery }))
            .withPaymentStatuses(OrderedSet<PaymentStatus>({ PaymentStatus::paid })));

    EXPECT_EQ(idsOf(awaitTask(cache->getOrderPage(criteria, std::nullopt, Tab::ready))),
        QStringList { "p2" });
    EXPECT_EQ(server.lastRequest().query,
        firstPageQuery("ready") + QStringLiteral("&order_type[]=delivery&payment_status[]=paid"));
    // The page goes to the caller only: p2 is not stored, although the dirty mark is gone.
    EXPECT_EQ(storedIds(Tab::ready), QStringList { "<none>" });
    EXPECT_FALSE(cache->isFilterDirty(Tab::ready));

    // Stores p1 and marks the tab again, so that any change made by the next-page call would show.
    awaitTask(cache->insertOrReplaceOrderInCache(
        order(QStringLiteral("p1"), OrderStatus::readyToCollect)));
    awaitTask(cache->getOrderPage(criteria, QStringLiteral("orders?page=2&q=a b"), Tab::ready));
    // The criteria are passed in again, but the query comes from the link alone and no filters are
    // added to it.
    EXPECT_EQ(server.lastRequest().query, QStringLiteral("page=2&q=a%20b"));
    EXPECT_EQ(storedIds(Tab::ready), QStringList { "p1" });
    EXPECT_TRUE(cache->isFilterDirty(Tab::ready));
}

} // namespace order_writes_test
