#include "order_hub_fixture.h"

#include "shared/components/pos_lazy_list.h"

#include <QScrollBar>

namespace {

using namespace hub_root_test;

constexpr int kPageSize = 20;

QString pageQuery(int page)
{
    return QStringLiteral("status=pending&page=%1&sort_attribute=due_time&sort_order=asc")
        .arg(page);
}

// A pending tab of several full pages, each linking to the next; the orders are "o<i>" numbered
// 1000 + i.
class OrderHubPages : public OrderHubInRoot
{
protected:
    void servePages(int count)
    {
        pages = count;
        orders.clear();
        for (int i = 0; i < count * kPageSize; ++i) {
            const std::string id = "o" + std::to_string(i);
            HubOrder o = hubTakeAway(id.c_str(), 1000 + i);
            orders.push_back(o);
        }
        for (int page = 1; page <= count; ++page) {
            servePage(page);
        }
    }

    QByteArray pageDocument(int page) const
    {
        const auto from = orders.begin() + (page - 1) * kPageSize;
        const std::vector<HubOrder> slice(from, from + kPageSize);
        std::optional<std::string> next;
        if (page < pages) {
            next = server.baseUrl().toString().toStdString() + "api/v3/orders?"
                + pageQuery(page + 1).toStdString();
        }
        return hubPage(slice, next);
    }

    void servePage(int page)
    {
        const QString query = page == 1 ? kFirstPending : pageQuery(page);
        server.on("GET", kOrders, query, FakeResponse::json(pageDocument(page)));
    }

    QScrollBar *scrollBar() const
    {
        return hub()->orderList()->view()->list()->verticalScrollBar();
    }

    // Scrolls to the end until every page is loaded, as staff do.
    void scrollThroughEveryPage()
    {
        const qsizetype all = qsizetype(pages) * kPageSize;
        while (listModel().rows.size() < all) {
            const qsizetype before = listModel().rows.size();
            scrollBar()->setValue(scrollBar()->maximum());
            ASSERT_TRUE(
                waitUntil([&] { return listModel().rows.size() > before && settled(); }, 5s))
                << "stuck at " << before << " rows";
        }
        ASSERT_FALSE(hubState().nextPageQuery());
    }

    // The order of the tab changes on the server and its push dirties the tab; the debounced
    // soft refresh runs to its end.
    void pushChange(int index, const char *status, const char *name)
    {
        const int loads = pageRequests();
        announceChange(index, status, name);
        ASSERT_TRUE(waitUntil([&] { return pageRequests() == loads + 1 && settled(); }, 5s));
        settleApp();
    }

    // The same, up to the debounced refresh's start.
    void announceChange(int index, const char *status, const char *name)
    {
        orders[size_t(index)].status = status;
        orders[size_t(index)].currentName = name;
        servePage(index / kPageSize + 1);
        Order pushed;
        pushed.id = QString::fromStdString(orders[size_t(index)].id);
        pushed.orderStatus = EnumValue<OrderStatus>(OrderStatus::inKitchen);
        pushed.createdAt = QDateTime::currentDateTimeUtc();
        testing_support::awaitTask(
            services().get<CacheOrderService>()->insertOrReplaceOrderInCache(pushed));
        ASSERT_TRUE(timers->fire(OrderHubPageState::kRefreshDelay));
    }

    qsizetype requestsFor(int page) const
    {
        qsizetype n = 0;
        for (const auto &r : server.requestsTo("GET", kOrders)) {
            n += r.query == pageQuery(page) ? 1 : 0;
        }
        return n;
    }

    QString statusOf(const QString &id) const
    {
        const PosTrackRow *row = rowOf(id);
        return row ? row->statusLabel : QString();
    }

    const PosTrackRow *rowOf(const QString &id) const
    {
        for (const PosTrackRow &row : listModel().rows) {
            if (row.id == id) {
                return &row;
            }
        }
        return nullptr;
    }

    int pages = 0;
    std::vector<HubOrder> orders;
};

// Every page staff scrolled through stays loaded across a push's soft refresh, with the pushed
// change in its place, and the list stays where staff left it.
TEST_F(OrderHubPages, ASoftRefreshKeepsEveryLoadedPageAndTheScrollPosition)
{
    servePages(5);
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == kPageSize && settled(); }, 5s));
    ASSERT_GT(scrollBar()->maximum(), 0) << "a page fills more than the list";
    scrollThroughEveryPage();
    scrollBar()->setValue(scrollBar()->maximum() / 2);
    settleApp();
    const int position = scrollBar()->value();
    ASSERT_GT(position, 0);

    pushChange(45, "readytocollect", "Ready");
    ASSERT_EQ(listModel().rows.size(), 5 * kPageSize) << "the loaded pages stay loaded";
    for (int i = 0; i < 5 * kPageSize; ++i) {
        ASSERT_EQ(listModel().rows[i].id.toStdString(), orders[size_t(i)].id) << "row " << i;
    }
    const PosTrackRow *changed = rowOf(QStringLiteral("o45"));
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->statusLabel.toStdString(), "Ready") << "the pushed change is merged";
    EXPECT_EQ(scrollBar()->value(), position) << "the list stays where it was";
    EXPECT_FALSE(hubState().nextPageQuery()) << "the last page has no next link";
    EXPECT_EQ(listModel().footerStatus.toStdString(), "Live \u00b7 100 loaded");
}

// A refresh under way shows the first page's change as soon as that page comes, with the rest of
// the list as it was loaded; pushes while it reads the later pages make one more refresh after
// it instead of starting it again each time (steady pushes would never let a refresh end).
TEST_F(OrderHubPages, AFirstPageChangeShowsWhileLaterPagesLoadAndPushesCoalesce)
{
    servePages(5);
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == kPageSize && settled(); }, 5s));
    scrollThroughEveryPage();
    auto secondPage = std::make_shared<CompletionSignal>();
    server.on("GET", kOrders, pageQuery(2), FakeResponse::json(pageDocument(2)).until(secondPage));
    const int loads = pageRequests();
    const qsizetype secondReads = requestsFor(2);

    announceChange(0, "readytocollect", "Ready");
    ASSERT_TRUE(waitUntil([&] { return requestsFor(2) == secondReads + 1; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return statusOf(QStringLiteral("o0")) == u"Ready"; }, 5s))
        << "the first page's change shows while the later pages are read";
    EXPECT_EQ(listModel().rows.size(), 5 * kPageSize);

    announceChange(45, "readytocollect", "Ready");
    announceChange(65, "readytocollect", "Ready");
    ASSERT_TRUE(waitForQuietNetwork(kOrders));
    EXPECT_EQ(pageRequests(), loads + 1) << "the refresh under way goes on";

    secondPage->finish();
    ASSERT_TRUE(waitUntil(
        [&] {
            return pageRequests() == loads + 2 && settled()
                && statusOf(QStringLiteral("o65")) == u"Ready";
        },
        10s));
    ASSERT_TRUE(waitForQuietNetwork());
    EXPECT_EQ(pageRequests(), loads + 2) << "one more refresh for both later pushes";
    EXPECT_EQ(statusOf(QStringLiteral("o45")).toStdString(), "Ready");
    ASSERT_EQ(listModel().rows.size(), 5 * kPageSize);
    for (int i = 0; i < 5 * kPageSize; ++i) {
        ASSERT_EQ(listModel().rows[i].id.toStdString(), orders[size_t(i)].id) << "row " << i;
    }
}

// A later page that fails while the loaded pages are read again loses nothing: the rows stay,
// the footer offers Retry, and Retry goes on from the page that failed.
TEST_F(OrderHubPages, AReloadWhoseLaterPageFailsKeepsTheRowsAndRetriesFromThere)
{
    servePages(3);
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == kPageSize && settled(); }, 5s));
    scrollThroughEveryPage();
    scrollBar()->setValue(scrollBar()->maximum() / 2);
    settleApp();
    const int position = scrollBar()->value();

    server.on("GET", kOrders, pageQuery(3), FakeResponse::json("{}", 500));
    pushChange(5, "readytocollect", "Ready");
    ASSERT_TRUE(hubState().loadFailed());
    ASSERT_EQ(listModel().rows.size(), 3 * kPageSize) << "nothing loaded is dropped";
    EXPECT_EQ(rowOf(QStringLiteral("o5"))->statusLabel.toStdString(), "Ready");
    EXPECT_EQ(scrollBar()->value(), position);
    EXPECT_EQ(hubState().nextPageQuery().value_or(QString()), pageQuery(3))
        << "Retry asks for the page that failed";
    EXPECT_EQ(listModel().errorText.value_or(QString()).toStdString(), "Could not load orders.");

    orders[50].status = "readytocollect";
    orders[50].currentName = "Ready";
    servePage(3);
    auto *retry = hub()->findChild<PosButton *>(QStringLiteral("trackRetry"));
    ASSERT_NE(retry, nullptr);
    retry->press();
    ASSERT_TRUE(waitUntil([&] { return !hubState().loadFailed() && settled(); }, 5s));
    ASSERT_EQ(listModel().rows.size(), 3 * kPageSize);
    EXPECT_EQ(rowOf(QStringLiteral("o50"))->statusLabel.toStdString(), "Ready");
    EXPECT_FALSE(hubState().nextPageQuery());
}

} // namespace
