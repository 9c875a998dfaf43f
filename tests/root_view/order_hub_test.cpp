/*
 * Runs the order hub page inside the application against a scripted HTTP server and checks
 * loading, paging, refreshes, status changes, payment, filters, manager approval and layout. A
 * test scripts the answers first, opens the hub, waits for its rows to settle, then acts through
 * the hub's state or its widgets and compares the list model, the dialogs and the requests the
 * server saw. Search and refresh delays do not run out by themselves: the test fires the timer by
 * its delay. Actions are coroutines, either awaited to their end or started with QCoro::connect
 * and followed by polling. Counts are taken before an action, and a check that nothing happened
 * first waits for the network to go quiet.
 */
#include "order_hub_fixture.h"

#include "fake_push_channel.h"
#include "row_name.h"

#include "shared/components/order_panel/pos_order_panel_view.h"

#include "pages/order_hub/widgets/pos_track_row_view.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"

#include <QCoroSignal>

#include <QLabel>
#include <QTest>
#include <QTimeZone>

namespace {

using namespace hub_root_test;

TEST_F(OrderHubInRoot, TrackOpensTheHubWithTabsRowsAndPaging)
{
    // Two rows on the first page and one on the second: three rows can only mean that both pages
    // were loaded and joined.
    std::vector<HubOrder> first { hubTakeAway("1", 812), hubDelivery("2", 813) };
    // The next link is a full address on the test server. Its query is repeated below for the
    // second page's answer, and the two must agree or the append finds no scripted page.
    const std::string next = server.baseUrl().toString().toStdString()
        + "api/v3/orders?status=pending&page=2&sort_attribute=due_time&sort_order=asc";
    serveFirstPage(hubPage(first, next));
    server.on("GET", kOrders,
        QStringLiteral("status=pending&page=2&sort_attribute=due_time&sort_order=asc"),
        FakeResponse::json(hubPage({ hubTakeAway("3", 814) })));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 3; }, 5s))
        << "the rows all fit, so the second page is asked for at once";

    const auto tabs = listModel().tabs;
    ASSERT_EQ(tabs.size(), 4);
    EXPECT_EQ(tabs[1].label.toStdString(), "Pending");
    // The tab shows 40 while three orders are loaded, so the number is the server's and not a
    // count of the rows.
    EXPECT_EQ(tabs[1].count, 40);
    EXPECT_TRUE(tabs[1].active);
    const auto rows = listModel().rows;
    EXPECT_EQ(rows[0].title.toStdString(), "#812 \u00b7 Ann L.");
    // The unpaid take-away offers to take its 12.5 as money, while the delivery beside it shows
    // that it has no driver; the trailing part depends on the kind of order.
    EXPECT_EQ(rows[0].trailingLabel.value_or(QString()).toStdString(), "Take \u20ac12.50");
    EXPECT_EQ(rows[1].trailing, PosTrackTrailingKind::noDriver);
    EXPECT_FALSE(hubState().nextPageQuery()) << "the second page had no next link";
    EXPECT_EQ(listModel().footerStatus.toStdString(), "Live \u00b7 3 loaded");
    EXPECT_EQ(server.requestsTo("GET", kFilters).size(), 1) << "an append keeps the tabs";
    // Row widgets carry a key made from the order id as their object name, so a row can be found
    // wherever it sits in the list.
    auto *row = hub()->findChild<PosTrackRowView *>(PosTrackListView::rowKey(QStringLiteral("2")));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName().toStdString(),
        "#813 \u00b7 Ann L. \u00b7 AB1 2CD, In kitchen, due \u2014");
    screenshot(QStringLiteral("order_hub_rows"));

    // The search narrows the loaded orders without a request.
    const int before = server.requestCount();
    hubState().onSearch(QStringLiteral("814"));
    // The search text takes effect when this timer fires. Firing is asserted, so a search that
    // never armed its delay fails here and not at the row count.
    ASSERT_TRUE(timers->fire(OrderHubPageState::kSearchDelay));
    EXPECT_EQ(listModel().rows.size(), 1);
    hubState().onSearch(QString());
    EXPECT_EQ(listModel().rows.size(), 3) << "clearing applies at once";
    EXPECT_EQ(server.requestCount(), before);

    // Filters travel as query values.
    const OrderFilterCriteria criteria = OrderFilterCriteria::empty().copyWith(
        OrderFilterCriteria::Changes()
            .withOrderTypes(OrderedSet<OrderType> { OrderType::delivery })
            .withPaymentStatuses(OrderedSet<PaymentStatus> { PaymentStatus::unpaid }));
    hubState().setFilters(criteria);
    ASSERT_TRUE(waitUntil([&] {
        // The path is checked as well as the query, since the hub also reads its tab counts from
        // another address.
        return server.lastRequest().path == kOrders
            && server.lastRequest().query.contains(QStringLiteral("payment_status"));
    }));
    EXPECT_TRUE(server.lastRequest().query.contains(
        QStringLiteral("order_type[]=delivery&payment_status[]=unpaid")))
        << server.lastRequest().query.toStdString();
    EXPECT_TRUE(waitUntil([&] { return settled(); }));
    // One order type and one payment status chosen make two active filters.
    EXPECT_EQ(listModel().activeFilterCount, 2);
}

TEST_F(OrderHubInRoot, AnnouncementsDirtyingTheTabReloadOnceAfterTheLast)
{
    serveFirstPage(hubPage({ hubTakeAway("1", 812) }));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));
    const int loads = pageRequests();

    Order pending;
    pending.id = QStringLiteral("9");
    // Despite the variable's name the order is in the kitchen, a status the Pending tab covers, so
    // announcing it dirties the tab on screen.
    pending.orderStatus = EnumValue<OrderStatus>(OrderStatus::inKitchen);
    pending.createdAt = QDateTime::currentDateTimeUtc();
    // The same order is announced three times in a row. Had each announcement armed a timer of its
    // own, three would be waiting instead of one.
    for (int i = 0; i < 3; ++i) {
        testing_support::awaitTask(
            services().get<CacheOrderService>()->insertOrReplaceOrderInCache(pending));
    }
    EXPECT_EQ(timers->armed().size(), 1u) << "one debounced refresh for the burst";
    ASSERT_TRUE(timers->fire(OrderHubPageState::kRefreshDelay));
    // Exactly one more load than before: the burst of three ends in a single request.
    ASSERT_TRUE(waitUntil([&] { return pageRequests() == loads + 1 && settled(); }));

    // A clean tab: an order of another tab changes nothing here.
    Order scheduled = pending;
    scheduled.id = QStringLiteral("10");
    // This status belongs to a different tab from the one on screen, so the announcement must not
    // arm the refresh.
    scheduled.orderStatus = EnumValue<OrderStatus>(OrderStatus::pending);
    testing_support::awaitTask(
        services().get<CacheOrderService>()->insertOrReplaceOrderInCache(scheduled));
    EXPECT_FALSE(timers->isArmed(OrderHubPageState::kRefreshDelay));

    // A reconnect reloads; connecting and disconnected do not.
    CacheOrderService::emitConnectivity(ConnectivityStatus::disconnected);
    // The timer was fired above and is no longer armed, so a refresh armed by either of these two
    // states would be seen.
    CacheOrderService::emitConnectivity(ConnectivityStatus::connecting);
    EXPECT_FALSE(timers->isArmed(OrderHubPageState::kRefreshDelay));
    CacheOrderService::emitConnectivity(ConnectivityStatus::connected);
    ASSERT_TRUE(timers->fire(OrderHubPageState::kRefreshDelay));
    // Counted from the start of the test: one reload for the burst and one for the reconnect make
    // loads + 2.
    ASSERT_TRUE(waitUntil([&] { return pageRequests() == loads + 2 && settled(); }));
}

TEST_F(OrderHubInRoot, ALoadAnsweredAfterANewerOneIsDropped)
{
    serveFirstPage(hubPage({ hubTakeAway("1", 812) }));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));

    // Holds the first answer back until finish() is called, which lets the test decide the order
    // in which the two answers arrive.
    const auto release = std::make_shared<CompletionSignal>();
    FakeResponse slow = FakeResponse::json(hubPage({ hubTakeAway("old", 1) }));
    slow.release = release;
    // Queued answers go out in the order they were queued: the first refresh gets the slow page,
    // the second the quick one.
    server.enqueue("GET", kOrders, kFirstPending, slow);
    server.enqueue("GET", kOrders, kFirstPending,
        FakeResponse::json(hubPage({ hubTakeAway("new", 2), hubTakeAway("new2", 3) })));
    const int loads = pageRequests();
    QCoro::connect(hubState().refreshOrderHubData(false), hub(), [] {});
    // The slow request has to reach the server before the second refresh starts, or the second one
    // could take the slow answer and the test would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return pageRequests() == loads + 1; }));
    QCoro::connect(hubState().refreshOrderHubData(false), hub(), [] {});
    // Only the newer page has two rows; the page at opening and the held one have one each, so the
    // count tells which answer is shown.
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 2 && settled(); }, 5s));
    release->finish();
    // The older answer has arrived and been handled.
    ASSERT_TRUE(waitForQuietNetwork());
    // Lets the application work off what the late answer set in motion, so that a wrong update
    // would have reached the list before it is checked.
    settleApp();
    ASSERT_EQ(listModel().rows.size(), 2);
    EXPECT_EQ(listModel().rows[0].id.toStdString(), "new") << "the older answer was dropped";
}

struct HubFailure
{
    const char *name;
    // A function and not a finished response, so each use builds a fresh one; the first-page test
    // queues two from the same row.
    std::function<FakeResponse()> response;
};

void PrintTo(const HubFailure &c, std::ostream *os)
{
    *os << c.name;
}

class OrderHubFailures : public OrderHubInRoot, public testing::WithParamInterface<HubFailure>
{
};

// Two failures are queued ahead of the good page. Opening uses up at least one, so Retry may still
// meet the other, which is why it is pressed in a loop.
TEST_P(OrderHubFailures, AFirstPageShowsTheErrorViewAndRetryRecovers)
{
    server.enqueue("GET", kOrders, kFirstPending, GetParam().response());
    server.enqueue("GET", kOrders, kFirstPending, GetParam().response());
    serveFirstPage(hubPage({ hubTakeAway("1", 812) }));
    openHub();
    ASSERT_TRUE(waitUntil(
        [&] { return std::holds_alternative<std::exception_ptr>(hubState().published()); }, 5s));
    auto *title = hub()->findChild<QLabel *>(QStringLiteral("orderHubErrorTitle"));
    ASSERT_TRUE(waitUntil([&] { return title->isVisible(); }));
    EXPECT_EQ(title->text(), QStringLiteral("Unable to load orders"));
    screenshot(QStringLiteral("order_hub_error"));
    // Whatever the first failure left, Retry loads again until it works.
    for (int attempt = 0; attempt < 3 && listModel().rows.isEmpty(); ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return settled(); }, 5s));
        hub()->findChild<PosButton *>(QStringLiteral("orderHubRetry"))->press();
        // The result is left unchecked on purpose: an attempt that meets the second failure waits
        // out its three seconds and the loop presses again.
        waitUntil([&] { return listModel().rows.size() == 1; }, 3s);
    }
    EXPECT_EQ(listModel().rows.size(), 1);
    EXPECT_FALSE(title->isVisible());
}

// A failure while appending must not replace the rows already shown. It is reported in the list's
// footer, which has its own Retry, apart from the one in the full error view.
TEST_P(OrderHubFailures, AnAppendKeepsTheListAndWaitsForRetry)
{
    const std::string next
        = server.baseUrl().toString().toStdString() + "api/v3/orders?status=pending&page=2";
    serveFirstPage(hubPage({ hubTakeAway("1", 812) }, next));
    // A standing answer, so the page keeps failing however often it is asked for, until the good
    // one replaces it below.
    server.on("GET", kOrders, QStringLiteral("status=pending&page=2"), GetParam().response());
    openHub();
    ASSERT_TRUE(waitUntil([&] { return hubState().loadFailed() && settled(); }, 8s));
    EXPECT_EQ(listModel().rows.size(), 1);
    EXPECT_EQ(listModel().errorText.value_or(QString()).toStdString(), "Could not load orders.");
    // The list is too short to fill the view, which is the state in which a further page is
    // fetched unasked. After a failure that must stop, or the hub would ask the server in an
    // endless loop.
    const int loads = pageRequests();
    ASSERT_TRUE(waitForQuietNetwork());
    EXPECT_EQ(pageRequests(), loads) << "no automatic request after a failed page";
    // Replaced only after the quiet wait, so the second row can come from the Retry press and from
    // nothing earlier.
    server.on("GET", kOrders, QStringLiteral("status=pending&page=2"),
        FakeResponse::json(hubPage({ hubTakeAway("2", 813) })));
    hub()->findChild<PosButton *>(QStringLiteral("trackRetry"))->press();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 2; }, 5s));
}

// Three ways to fail: an error status, a connection that breaks, and a good status with a body
// that cannot be read as an order page.
INSTANTIATE_TEST_SUITE_P(Table, OrderHubFailures,
    testing::Values(HubFailure { "server error", [] { return FakeResponse::json("{}", 500); } },
        HubFailure { "connection reset", [] { return FakeResponse::reset(); } },
        HubFailure { "not a document", [] { return FakeResponse::text("<html>oops</html>"); } }),
    testing_support::rowName);

TEST_F(OrderHubInRoot, CompleteAllAdvancesTheRestWhenOneIsRefused)
{
    std::vector<HubOrder> orders;
    for (const char *id : { "1", "2", "3" }) {
        // Ids 1, 2 and 3 become order numbers 801, 802 and 803.
        HubOrder o = hubTakeAway(id, 800 + QByteArray(id).toInt());
        // Both fields matter here: the run covers paid orders, and the next status is what is sent
        // for each of them.
        o.payment = "paid";
        o.nextStatus = "readytocollect";
        orders.push_back(o);
    }
    serveFirstPage(hubPage(orders));
    for (const char *id : { "1", "3" }) {
        HubOrder done = hubTakeAway(id, 800);
        done.status = "readytocollect";
        server.on("PUT", kOrders + QLatin1Char('/') + QLatin1String(id),
            FakeResponse::json(hub_documents::hubOrderDocument(done)));
    }
    // The refusal sits in the middle on purpose: order 3 comes after it and shows whether the run
    // goes on.
    server.on("PUT", kOrders + QStringLiteral("/2"),
        FakeResponse::json(R"({"errors": [{"detail": "Order is locked"}]})", 422));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 3 && settled(); }, 5s));
    // Awaited to the end of the whole run, so the requests can be counted at once without polling.
    testing_support::awaitTask(hubState().completeAllOrders());
    EXPECT_EQ(dialogs->completeAllOpened, 1);
    // All three were offered as eligible; that one is refused is known only once the server
    // answers.
    EXPECT_EQ(dialogs->lastEligible.size(), 3);
    EXPECT_EQ(server.requestsTo("PUT", kOrders + QStringLiteral("/1")).size(), 1);
    EXPECT_EQ(server.requestsTo("PUT", kOrders + QStringLiteral("/2")).size(), 1);
    EXPECT_EQ(server.requestsTo("PUT", kOrders + QStringLiteral("/3")).size(), 1);
    // The body carries the status the order itself names as its next one, and nothing else.
    EXPECT_EQ(server.requestsTo("PUT", kOrders + QStringLiteral("/3")).first().body.toStdString(),
        R"({"order":{"order_status":"readytocollect"}})");
}

// A status change the server never answers holds the screen only for the hub's named limit: then
// staff are told its outcome is unknown, the primary action is free again and the order is read
// anew (a bulk run stops at the first change it hears nothing back about).
TEST_F(OrderHubInRoot, AnUnansweredStatusChangeSaysItsOutcomeIsUnknown)
{
    // Shortens the wait for an answer so that the test does not have to sit through the real
    // limit. It is set before the hub opens.
    limitStatusChanges(300ms);
    HubOrder order = hubTakeAway("7", 812);
    order.status = "pending";
    order.nextStatus = "readytocollect";
    order.payment = "paid";
    serveFirstPage(hubPage({ order }));
    // The request is accepted and never answered, so only the limit set above can end it.
    server.on("PUT", kOrders + QStringLiteral("/7"), FakeResponse::stall());
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));
    const qsizetype pagesBefore = server.requestsTo("GET", kOrders).size();

    // Five seconds against a limit of 300 ms: if the hub did not give up by itself, the await
    // would run out and not hang the test.
    testing_support::awaitTask(hubState().primaryAction(hubState().orders().first()), 5s);
    EXPECT_FALSE(hubState().isSending());
    const PosToastHost *host = PosToastHost::of(hub());
    ASSERT_TRUE(host && host->current());
    // Only the start is compared, because the outcome being unknown is the point here and not the
    // wording after it.
    EXPECT_TRUE(host->current()->message().startsWith(QStringLiteral("Status unknown")))
        << host->current()->message().toStdString();
    // The list is read again for what the server now holds.
    EXPECT_TRUE(waitUntil([&] { return server.requestsTo("GET", kOrders).size() > pagesBefore; }));
}

// A second tap on "Complete all paid" while a run is under way starts nothing: one dialog, one
// status change per order.
TEST_F(OrderHubInRoot, CompleteAllRunsOnceAtATime)
{
    std::vector<HubOrder> orders;
    for (const char *id : { "1", "2", "3" }) {
        HubOrder o = hubTakeAway(id, 800 + QByteArray(id).toInt());
        o.payment = "paid";
        o.nextStatus = "readytocollect";
        orders.push_back(o);
        HubOrder done = o;
        done.status = "readytocollect";
        // Every order's change is answered well, so a count other than one per order can come only
        // from the second run.
        server.on("PUT", kOrders + QLatin1Char('/') + QLatin1String(id),
            FakeResponse::json(hub_documents::hubOrderDocument(done)));
    }
    serveFirstPage(hubPage(orders));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 3 && settled(); }, 5s));
    // Both callbacks write to this local, so the test waits for both runs to end before it
    // finishes.
    int finished = 0;
    QCoro::connect(hubState().completeAllOrders(), hub(), [&] { ++finished; });
    // Read straight after the call, before any event is processed: the flag must be set ahead of
    // the first wait for the second tap below to be turned away.
    EXPECT_TRUE(hubState().isCompletingAll());
    QCoro::connect(hubState().completeAllOrders(), hub(), [&] { ++finished; });
    // Two and not one: the ignored run also completes, at once and without doing anything.
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }, 10s));
    EXPECT_FALSE(hubState().isCompletingAll());
    EXPECT_EQ(dialogs->completeAllOpened, 1);
    for (const char *id : { "1", "2", "3" }) {
        EXPECT_EQ(
            server.requestsTo("PUT", kOrders + QLatin1Char('/') + QLatin1String(id)).size(), 1)
            << id;
    }
}

TEST_F(OrderHubInRoot, TheGateIsBusyWhileAnOrderIsSelected)
{
    serveFirstPage(hubPage({ hubTakeAway("1", 812) }));
    // Selecting a row opens the panel, which reads the single order; without this answer that read
    // would have nothing scripted.
    server.on("GET", kOrders + QStringLiteral("/1"),
        FakeResponse::json(hub_documents::hubOrderDocument(hubTakeAway("1", 812))));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));
    EXPECT_FALSE(hubState().isBusyForSettings());
    auto *row = hub()->findChild<PosTrackRowView *>(PosTrackListView::rowKey(QStringLiteral("1")));
    ASSERT_NE(row, nullptr);
    row->posAccessiblePress();
    // Busy from the press itself, before the panel's read is answered, so settings cannot change
    // under an order being opened.
    EXPECT_TRUE(hubState().isBusyForSettings());
    EXPECT_FALSE(config->settingsSafety().isSafe());
    // The model is read with value(0), which yields an empty row instead of failing if the list is
    // being replaced at that moment.
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.value(0).open; }));
    screenshot(QStringLiteral("order_hub_selected"));
    hubState().clearSelection();
    // Clearing the selection frees the gate again at once, without waiting for a request.
    EXPECT_FALSE(hubState().isBusyForSettings());
}

// A payment dialog that stays open until the test closes it, counting its openings.
class HeldPaymentDialog : public PaymentDialog
{
public:
    int shown = 0;
    // One signal for each opening: close() puts a new one in its place, so the next show() waits
    // again instead of returning at once.
    std::shared_ptr<CompletionSignal> closed = std::make_shared<CompletionSignal>();
    QCoro::Task<bool> show(Order, PaymentInfoData, Callbacks) override
    {
        ++shown;
        // A copy of the pointer keeps this opening's signal alive while it is awaited, because
        // close() replaces the member in the meantime.
        const auto signal = closed;
        // A signal that has already finished will not be emitted again, so waiting for it would
        // never end.
        if (!signal->finished()) {
            co_await qCoro(signal.get(), &CompletionSignal::done);
        }
        co_return false;
    }
    void close() override
    {
        // The new signal is put in place before the old one finishes. Finishing can resume show()
        // and whatever follows it at once, and an opening made from there must already find the
        // new signal.
        const auto current = closed;
        closed = std::make_shared<CompletionSignal>();
        current->finish();
    }
};

TEST_F(OrderHubInRoot, PayWhileAPaymentIsOpenOpensNoSecondDialog)
{
    auto payment = std::make_shared<HeldPaymentDialog>();
    // The override has to come before openHub here, as the test needs the held dialog from the
    // first Pay on.
    app_main::overrideOrderHub({ timers, dialogs, payment, nullptr, nullptr, std::nullopt });
    // Both lists are answered empty, since the test needs the dialog to open and not what it would
    // offer.
    server.on(
        "GET", QStringLiteral("/api/v3/payment_methods"), FakeResponse::json(R"({"data": []})"));
    server.on("GET", QStringLiteral("/api/v3/note_values"), FakeResponse::json(R"({"data": []})"));
    serveFirstPage(hubPage({ hubTakeAway("1", 812) }));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));
    // A copy, so the three Pay calls concern the same order even if the list is reloaded between
    // them.
    const Order order = hubState().orders().first();
    QCoro::connect(hubState().payAction(order), hub(), [] {});
    ASSERT_TRUE(waitUntil([&] { return payment->shown == 1; }, 5s));
    QCoro::connect(hubState().payAction(order), hub(), [] {});
    // A second dialog would open only after the reads before it were answered, so the count is
    // checked once the network and the application are quiet.
    ASSERT_TRUE(waitForQuietNetwork());
    settleApp();
    EXPECT_EQ(payment->shown, 1) << "a second Pay is ignored while one is open";
    payment->close();
    // Closing only wakes the waiting coroutine. The next Pay is accepted once the hub has cleared
    // its flag, so that is awaited first.
    ASSERT_TRUE(waitUntil([&] { return !hubState().isPaying(); }));
    QCoro::connect(hubState().payAction(order), hub(), [] {});
    ASSERT_TRUE(waitUntil([&] { return payment->shown == 2; }, 5s)) << "open again once closed";
    // Ends the second opening too, so no coroutine is left waiting on the dialog when the test
    // finishes.
    payment->close();
}

TEST_F(OrderHubInRoot, TheFilterPopoverAppliesOnlyFromItsButton)
{
    serveFirstPage(hubPage({ hubTakeAway("1", 812) }));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));
    QWidget *tool = hub()->orderList()->view()->filtersTool();
    EXPECT_EQ(tool->accessibleName().toStdString(), "Filters, 0 active");

    // Dismissed: nothing reaches the hub.
    static_cast<PosPressable *>(tool)->press();
    ASSERT_NE(hub()->filterPopover(), nullptr);
    auto *chip
        = hub()->filterPopover()->findChild<PosPressable *>(QStringLiteral("filterChip_delivery"));
    ASSERT_NE(chip, nullptr);
    // A chip is chosen before the popover is dismissed, so there is a pending choice that could
    // wrongly reach the hub.
    chip->press();
    // A point close to the popover's corner, away from the filter panel, so the click counts as
    // one outside the panel.
    QTest::mouseClick(hub()->filterPopover(), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(waitUntil([&] { return hub()->filterPopover() == nullptr; }));
    EXPECT_FALSE(hubState().filterCriteria().hasActiveFilters());

    // The tool is asked for again and not taken from the pointer above, so the test does not
    // depend on the same widget still being there.
    static_cast<PosPressable *>(hub()->orderList()->view()->filtersTool())->press();
    QWidget *popover = hub()->filterPopover();
    ASSERT_NE(popover, nullptr);
    auto *panel = popover->findChild<QWidget *>(QStringLiteral("orderFilterPanel"));
    ASSERT_NE(panel, nullptr);
    // The tool's position is mapped to the application window, while the panel's geometry is
    // relative to its parent. The comparison below holds as long as the popover starts at the
    // window's origin.
    const QRect anchor(hub()->orderList()->view()->filtersTool()->mapTo(app.get(), QPoint(0, 0)),
        hub()->orderList()->view()->filtersTool()->size());
    EXPECT_EQ(panel->geometry().right(), anchor.right()) << "right edges line up";
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get just below it,
    // and then a gap of 6 pixels. A tool at top 100 with height 40 has bottom 139, which puts the
    // panel at 146.
    EXPECT_EQ(panel->geometry().top(), anchor.bottom() + 1 + 6);
    popover->findChild<PosPressable *>(QStringLiteral("filterChip_delivery"))->press();
    popover->findChild<PosPressable *>(QStringLiteral("filterChip_unpaid"))->press();
    screenshot(QStringLiteral("order_hub_filter_popover"));
    popover->findChild<PosButton *>(QStringLiteral("filterApply"))->press();
    ASSERT_TRUE(waitUntil([&] { return hub()->filterPopover() == nullptr; }));
    // The choices travel to the server only now, after the button; closing the popover alone sent
    // none.
    ASSERT_TRUE(waitUntil([&] {
        return server.lastRequest().query.contains(
            QStringLiteral("order_type[]=delivery&payment_status[]=unpaid"));
    }));
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(hub()->orderList()->view()->filtersTool()->accessibleName().toStdString(),
        "Filters, 2 active");
}

} // namespace

namespace {

// Prioritising and failing an order need a manager: the staff member signed in is not one, so the
// manager PIN dialog opens; cancelled, nothing is sent; a manager's PIN lets the change through.
TEST_F(OrderHubInRoot, PrioritiseAndFailAskForAManager)
{
    HubOrder order = hubTakeAway("1", 812);
    serveFirstPage(hubPage({ order }));
    HubOrder boosted = order;
    // A fixed moment in UTC, so the answer does not depend on the clock or the time zone of the
    // machine.
    boosted.boostedAt = QDateTime(QDate(2026, 1, 5), QTime(11, 40), QTimeZone::utc());
    server.on("PUT", kOrders + QStringLiteral("/1"),
        FakeResponse::json(hub_documents::hubOrderDocument(boosted)));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));
    // Looked up anew at each call, since every request for a manager is checked by a dialog
    // appearing and going away; null means none is open.
    const auto pinDialog = [&] { return app->findChild<ManagerPinDialog *>(); };

    QCoro::connect(hubState().prioritiseAction(hubState().orders().first()), hub(), [] {});
    ASSERT_TRUE(waitUntil([&] { return pinDialog() != nullptr; }, 5s));
    QTest::keyClick(pinDialog(), Qt::Key_Escape);
    // The old dialog must be gone before the next action starts, or the following wait would find
    // it and take it for the new one.
    ASSERT_TRUE(waitUntil([&] { return pinDialog() == nullptr; }, 5s));
    QCoro::connect(hubState().failAction(hubState().orders().first()), hub(), [] {});
    ASSERT_TRUE(waitUntil([&] { return pinDialog() != nullptr; }, 5s));
    QTest::keyClick(pinDialog(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return pinDialog() == nullptr; }, 5s));
    ASSERT_TRUE(waitForQuietNetwork());
    // The change has a good answer ready, so a request sent in spite of the cancelled PIN would go
    // through and be counted here.
    EXPECT_TRUE(server.requestsTo("PUT", kOrders + QStringLiteral("/1")).isEmpty());
    EXPECT_EQ(dialogs->failOpened, 0) << "no confirmation before the manager";

    // Installed only now, because the sign-in uses the same path and had to be answered with a
    // staff member who is no manager.
    server.on("POST", "/api/v3/users/sign_in_with_pin",
        FakeResponse::json(R"({"data": {"id": "4", "type": "user",
            "attributes": {"name": "Mo", "is_manager": true}, "relationships": {}}})"));
    QCoro::connect(hubState().prioritiseAction(hubState().orders().first()), hub(), [] {});
    ASSERT_TRUE(waitUntil([&] { return pinDialog() != nullptr; }, 5s));
    // The digits go straight to the dialog's state. No confirming press follows: the fourth digit
    // is enough to have the PIN checked.
    for (const char *digit : { "4", "8", "2", "6" }) {
        pinDialog()->state().onDigit(QString::fromUtf8(digit));
    }
    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo("PUT", kOrders + QStringLiteral("/1")).isEmpty(); }, 5s));
    EXPECT_EQ(server.requestsTo("PUT", kOrders + QStringLiteral("/1")).first().body.toStdString(),
        R"({"order":{"boosted":true}})");

    // The manager approved the priority a moment ago, yet failing the order asks again: an
    // approval covers one action.
    QCoro::connect(hubState().failAction(hubState().orders().first()), hub(), [] {});
    ASSERT_TRUE(waitUntil([&] { return pinDialog() != nullptr; }, 5s));
    for (const char *digit : { "4", "8", "2", "6" }) {
        pinDialog()->state().onDigit(QString::fromUtf8(digit));
    }
    // The order of the steps matters: first the manager, then the confirmation, and only then the
    // request.
    ASSERT_TRUE(waitUntil([&] { return dialogs->failOpened == 1; }, 5s));
    ASSERT_TRUE(waitUntil(
        [&] { return server.requestsTo("PUT", kOrders + QStringLiteral("/1")).size() == 2; }, 5s));
    // The second request on this path is the failure; the first was the priority checked above.
    EXPECT_EQ(server.requestsTo("PUT", kOrders + QStringLiteral("/1")).last().body.toStdString(),
        R"({"order":{"order_status":"failed"}})");
}

} // namespace

namespace {

// A first page that never answers leaves the list loading ("Loading orders…" where more would
// be), and a tab change supersedes it: the late answer of the old tab is dropped.
TEST_F(OrderHubInRoot, AStalledLoadShowsLoadingAndATabChangeSupersedesIt)
{
    // Keeps the first page unanswered until the test lets it go, long after the tab has changed.
    const auto release = std::make_shared<CompletionSignal>();
    FakeResponse stalled = FakeResponse::json(hubPage({ hubTakeAway("old", 1) }));
    stalled.release = release;
    // Queued once for the Pending tab's query; the Ready tab has a query of its own, so the two
    // loads cannot take each other's answers.
    server.enqueue("GET", kOrders, kFirstPending, stalled);
    server.on("GET", kOrders, QStringLiteral("status=ready&sort_attribute=due_time&sort_order=asc"),
        FakeResponse::json(hubPage({ hubTakeAway("r1", 901) })));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return pageRequests() == 1 && hubState().isLoading(); }, 5s));
    // All but the stalled page has run, and the list shows what it has.
    ASSERT_TRUE(waitForQuietNetwork(kOrders));
    settleApp();
    EXPECT_TRUE(listModel().rows.isEmpty());
    EXPECT_EQ(listModel().loadMoreLabel.value_or(QString()).toStdString(), "Loading orders\u2026");

    // The new tab must load although the old tab's request is still open, so a load under way may
    // not block a change of tab.
    QCoro::connect(hubState().onOrderTypeChange(OrderStatusFilterId::ready), hub(), [] {});
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));
    EXPECT_EQ(listModel().rows[0].id.toStdString(), "r1");
    release->finish();
    // The stalled answer has arrived and been handled.
    ASSERT_TRUE(waitForQuietNetwork());
    settleApp();
    // Both pages have one row, so the count alone would not show a mix-up; the id checked next
    // does.
    ASSERT_EQ(listModel().rows.size(), 1);
    EXPECT_EQ(listModel().rows[0].id.toStdString(), "r1") << "the stalled answer was dropped";
    EXPECT_EQ(hubState().currentTab(), OrderStatusFilterId::ready);
}

} // namespace

namespace {

class OrderHubWithPushes : public OrderHubInRoot
{
protected:
    // Set in the constructor because googletest runs SetUp after it, which is when the base
    // fixture starts the application.
    OrderHubWithPushes() { pushChannel = true; }
};

// An order pushed on "cable" reaches the hub through the order cache's announcement: the tab it
// dirties reloads once, 500 ms after the push; the hub opens no socket of its own.
TEST_F(OrderHubWithPushes, APushedOrderReloadsItsTabOnce)
{
    // The server compares this text with what the application subscribed to, so it has to match
    // character for character.
    const QString channel = QStringLiteral(R"({"channel":"OrdersChannel"})");
    serveFirstPage(hubPage({ hubTakeAway("1", 812) }));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));
    ASSERT_TRUE(
        waitUntil([&] { return server.cable().subscribedIdentifiers().contains(channel); }, 10s));
    // The number before the push. It is what the broadcast has to reach, and it must be the same
    // at the end.
    const int sockets = server.cable().subscribedIdentifiers().count(channel);
    // The baseline is taken with no refresh pending, so the timer that is armed later can only be
    // due to the push.
    ASSERT_TRUE(waitUntil(
        [&] { return settled() && !timers->isArmed(OrderHubPageState::kRefreshDelay); }, 5s));
    const int loads = pageRequests();

    HubOrder pushed = hubTakeAway("2", 813);
    // The pushed message wraps the same document a read would return in a "body" field.
    const QByteArray message
        = QByteArray("{\"body\": ") + hub_documents::hubOrderDocument(pushed) + QByteArray("}");
    ASSERT_EQ(server.cable().broadcast(channel, message), sockets);
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(OrderHubPageState::kRefreshDelay); }, 5s));
    EXPECT_EQ(pageRequests(), loads) << "nothing before the debounce";
    // Stands in for the delay after the push: the reload must come from this timer and not from
    // the push directly.
    ASSERT_TRUE(timers->fire(OrderHubPageState::kRefreshDelay));
    ASSERT_TRUE(waitUntil([&] { return pageRequests() == loads + 1 && settled(); }, 5s));
    EXPECT_EQ(server.cable().subscribedIdentifiers().count(channel), sockets)
        << "the hub subscribes nothing of its own";
}

} // namespace

namespace {

// The hub on a 1100 px wide screen: rows, a selection beside its panel, a search without matches
// and the filter popover, each kept as a picture; the list and the panel share the width.
TEST_F(OrderHubInRoot, PicturesAtElevenHundredPixels)
{
    serveFirstPage(hubPage({ hubTakeAway("1", 812), hubDelivery("2", 813) }));
    server.on("GET", kOrders + QStringLiteral("/1"),
        FakeResponse::json(hub_documents::hubOrderDocument(hubTakeAway("1", 812))));
    openHub();
    // Resized after opening, so the page has to lay itself out again at the narrower width as a
    // real window would.
    app->resize(1100, 800);
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 2 && settled(); }, 5s));
    EXPECT_EQ(screenshot(QStringLiteral("order_hub_1100_rows")).width(), 1100);

    auto *row = hub()->findChild<PosTrackRowView *>(PosTrackListView::rowKey(QStringLiteral("1")));
    ASSERT_NE(row, nullptr);
    row->posAccessiblePress();
    // The panel becomes visible after the press and not with it, and its rectangle means nothing
    // before that.
    ASSERT_TRUE(waitUntil([&] { return hub()->detailPanel()->isVisible(); }, 5s));
    // Both rectangles are mapped to the application window, since positions relative to different
    // parents could not be compared.
    const QRect list(
        hub()->orderList()->mapTo(app.get(), QPoint(0, 0)), hub()->orderList()->size());
    const QRect panel(
        hub()->detailPanel()->mapTo(app.get(), QPoint(0, 0)), hub()->detailPanel()->size());
    EXPECT_FALSE(list.intersects(panel));
    EXPECT_LE(panel.right(), 1100);
    // Not overlapping is not enough: a list squeezed to a sliver beside the panel would pass that,
    // so it must also keep a usable width.
    EXPECT_GT(list.width(), 300);
    screenshot(QStringLiteral("order_hub_1100_selected"));
    hubState().clearSelection();

    hubState().onSearch(QStringLiteral("zzz"));
    // The search applies when its timer is fired, and then at once to the loaded rows, so the
    // empty list can be checked without waiting.
    ASSERT_TRUE(timers->fire(OrderHubPageState::kSearchDelay));
    EXPECT_TRUE(listModel().rows.isEmpty());
    screenshot(QStringLiteral("order_hub_1100_search"));
    // Clearing the search needs no timer, so the rows are back before the popover's picture is
    // taken.
    hubState().onSearch(QString());

    static_cast<PosPressable *>(hub()->orderList()->view()->filtersTool())->press();
    ASSERT_NE(hub()->filterPopover(), nullptr);
    auto *popover
        = hub()->filterPopover()->findChild<QWidget *>(QStringLiteral("orderFilterPanel"));
    ASSERT_NE(popover, nullptr);
    EXPECT_LE(popover->geometry().right(), 1100);
    screenshot(QStringLiteral("order_hub_1100_filter_popover"));
}

// A page that failed to append at 1100 px: the loaded rows stay, and the footer under them shows
// the failure and Retry inside the list, clear of the detail panel.
TEST_F(OrderHubInRoot, ErrorFooterPictureAtElevenHundredPixels)
{
    const std::string next
        = server.baseUrl().toString().toStdString() + "api/v3/orders?status=pending&page=2";
    serveFirstPage(hubPage({ hubTakeAway("1", 812), hubDelivery("2", 813) }, next));
    // The second page fails each time it is asked for, which keeps the footer in its error state
    // while it is measured.
    server.on(
        "GET", kOrders, QStringLiteral("status=pending&page=2"), FakeResponse::json("{}", 500));
    openHub();
    app->resize(1100, 800);
    ASSERT_TRUE(waitUntil([&] { return hubState().loadFailed() && settled(); }, 8s));
    auto *retry = hub()->findChild<PosButton *>(QStringLiteral("trackRetry"));
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(waitUntil([&] { return retry->isVisible(); }));
    EXPECT_EQ(listModel().rows.size(), 2);
    EXPECT_EQ(screenshot(QStringLiteral("order_hub_1100_error_footer")).width(), 1100);

    // One frame of reference for all the widgets below, whatever their parents: the application
    // window.
    const auto rectOf
        = [&](const QWidget *w) { return QRect(w->mapTo(app.get(), QPoint(0, 0)), w->size()); };
    auto *footer = hub()->findChild<QWidget *>(QStringLiteral("trackFooter"));
    ASSERT_NE(footer, nullptr);
    const QLabel *error = nullptr;
    // The message is searched for by its visible text inside the footer, so a hidden label or one
    // elsewhere in the hub does not count.
    for (const QLabel *label : footer->findChildren<QLabel *>()) {
        if (label->isVisible() && label->text() == QStringLiteral("Could not load orders.")) {
            error = label;
        }
    }
    ASSERT_NE(error, nullptr) << "the failure is written in the footer";
    const QRect list = rectOf(hub()->orderList());
    EXPECT_TRUE(list.contains(rectOf(footer))) << "the footer belongs to the list";
    EXPECT_TRUE(rectOf(footer).contains(rectOf(error)));
    EXPECT_TRUE(rectOf(footer).contains(rectOf(retry)));
    EXPECT_FALSE(rectOf(error).intersects(rectOf(retry)));
    EXPECT_LE(rectOf(retry).right(), 1100);
    // All widgets with this name are looked at, since a hidden leftover is allowed but a visible
    // one beside Retry is not.
    for (const QWidget *more : hub()->findChildren<QWidget *>(QStringLiteral("trackLoadMore"))) {
        EXPECT_FALSE(more->isVisible()) << "Retry takes the place of Load more";
    }
    auto *last = hub()->findChild<PosTrackRowView *>(PosTrackListView::rowKey(QStringLiteral("2")));
    ASSERT_NE(last, nullptr);
    // The row's last pixel line against the footer's first: the two may meet but the footer must
    // not cover the row.
    EXPECT_LE(rectOf(last).bottom(), rectOf(footer).top()) << "the rows stay above the footer";
    // Nothing is selected here, so the panel may well be hidden, and a hidden widget's rectangle
    // would say nothing about the layout.
    if (hub()->detailPanel()->isVisible()) {
        EXPECT_FALSE(list.intersects(rectOf(hub()->detailPanel())));
    }
}

} // namespace

namespace {

// A soft refresh in which one order changed rebuilds only that row: the others keep their
// widgets.
TEST_F(OrderHubInRoot, UnchangedRowsKeepTheirWidgetsAcrossARefresh)
{
    std::vector<HubOrder> orders { hubTakeAway("1", 812), hubTakeAway("2", 813),
        hubTakeAway("3", 814) };
    serveFirstPage(hubPage(orders));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 3 && settled(); }, 5s));
    const auto rowOf = [&](const char *id) {
        return hub()->findChild<PosTrackRowView *>(PosTrackListView::rowKey(QString::fromUtf8(id)));
    };
    // QPointer turns null when its widget is destroyed. A plain pointer could pass by accident if
    // a rebuilt row were given the address of the old one.
    const QPointer<PosTrackRowView> first = rowOf("1");
    const QPointer<PosTrackRowView> third = rowOf("3");
    ASSERT_TRUE(first && third);

    // Only the middle order changes, so there is an unchanged row above it and one below it to
    // compare.
    orders[1].status = "readytocollect";
    orders[1].currentName = "Ready";
    // Replaces the standing first page, so the refresh below brings two orders as they were and
    // one changed.
    serveFirstPage(hubPage(orders));
    const int loads = pageRequests();
    QCoro::connect(hubState().refreshOrderHubData(false), hub(), [] {});
    ASSERT_TRUE(waitUntil([&] { return pageRequests() == loads + 1 && settled(); }, 5s));
    // Lets the list finish its rebuilding, so that a row still to be replaced is not compared too
    // soon.
    settleApp();
    EXPECT_EQ(rowOf("1"), first.data());
    EXPECT_EQ(rowOf("3"), third.data());
    // The changed row may keep its widget or get a new one; what counts is that it exists and
    // shows the new status name.
    ASSERT_NE(rowOf("2"), nullptr);
    EXPECT_TRUE(rowOf("2")->accessibleName().contains(QStringLiteral("Ready")))
        << rowOf("2")->accessibleName().toStdString();
}

} // namespace
