// The order hub's rules on its own: its state against the fake back office, what it asks of the
// screen recorded by its port.
#include "pages/order_hub/model/order_hub_page_state.h"

#include "hand_timers.h"
#include "hub_documents.h"
#include "order_cache_fixture.h"
#include "recording_order_hub_ui.h"
#include "row_name.h"
#include "utils/completion_signal.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace order_cache_test;
using hub_documents::HubOrder;
using hub_documents::hubOrderDocument;
using hub_documents::hubPage;
using testing_support::HandTimers;
using testing_support::RecordingOrderHubUi;

const QString kFilters = QStringLiteral("/api/v3/order_statuses_filters");
const QString kFirstPending
    = QStringLiteral("status=pending&sort_attribute=due_time&sort_order=asc");
const QString kLocked = QStringLiteral(R"({"errors": [{"detail": "Order is locked"}]})");

QString orderPath(const char *id)
{
    return kOrdersPath + QLatin1Char('/') + QLatin1String(id);
}

HubOrder paidReadyToCollect(const char *id, qint64 number)
{
    HubOrder o;
    o.id = id;
    o.number = number;
    o.status = "pending";
    o.payment = "paid";
    o.nextStatus = "readytocollect";
    return o;
}

// The hub's state on the pending tab with its port recorded; nothing prints, and its debounced
// refreshes wait for the test's hand.
class OrderHubModel : public OrderCacheFixture
{
protected:
    OrderHubModel()
    {
        server.on("GET", kFilters, FakeResponse::json(hub_documents::hubStatusFilters()));
    }
    // The state uses `ui` and the services until it goes.
    ~OrderHubModel() override { hub.reset(); }

    void open(const std::vector<HubOrder> &pending)
    {
        server.on("GET", kOrdersPath, kFirstPending, FakeResponse::json(hubPage(pending)));
        startHub();
    }

    // The hub on the pending tab the server holds, its first page loaded.
    void startHub()
    {
        OrderHubServices services;
        services.orders = orders;
        services.timers = timers;
        services.statusChangeLimit = statusChangeLimit;
        hub = std::make_unique<OrderHubPageState>(services, ui);
        hub->start();
        ASSERT_TRUE(waitUntil([&] { return !hub->isLoading() && !hub->orders().isEmpty(); }));
    }

    const Order &listed(const char *id) const
    {
        for (const Order &o : hub->orders()) {
            if (o.id == QLatin1String(id)) {
                return o;
            }
        }
        throw std::logic_error(std::string("not listed: ") + id);
    }

    int firstPageReads() const
    {
        int n = 0;
        for (const auto &r : server.requestsTo("GET", kOrdersPath)) {
            n += r.query == kFirstPending ? 1 : 0;
        }
        return n;
    }

    QStringList putBodies(const char *id) const
    {
        QStringList bodies;
        for (const auto &r : server.requestsTo("PUT", orderPath(id))) {
            bodies << QString::fromUtf8(r.body);
        }
        return bodies;
    }

    std::chrono::milliseconds statusChangeLimit { 10000 };
    std::shared_ptr<HandTimers> timers = std::make_shared<HandTimers>();
    RecordingOrderHubUi ui;
    std::unique_ptr<OrderHubPageState> hub;
};

// --- A status action ---------------------------------------------------------------------------

struct StatusAnswer
{
    const char *name;
    std::function<FakeResponse(std::shared_ptr<CompletionSignal>)> answer;
    // What the screen is told: the recorded toasts.
    QStringList toasts;
    std::optional<ScreenNotice::Tone> tone;
};

class OrderHubStatusAction : public OrderHubModel, public testing::WithParamInterface<StatusAnswer>
{
};

// The primary action moves the order to its next status, whatever the server answers the list is
// read again and the action is free again; only a change the server never answered is the
// screen's to tell (a refusal reaches staff through the error log's own toast).
TEST_P(OrderHubStatusAction, AdvancesTheOrderAndTellsOnlyAnUnknownOutcome)
{
    // Only the unanswered change waits for the limit: a short one there; an answered change must
    // never meet it, however slow a busy machine makes the answer.
    const bool unanswered = GetParam().tone.has_value();
    statusChangeLimit
        = unanswered ? std::chrono::milliseconds(50) : std::chrono::milliseconds(60000);
    open({ paidReadyToCollect("7", 812) });
    const auto release = std::make_shared<CompletionSignal>();
    server.on("PUT", orderPath("7"), GetParam().answer(release));
    const int readsBefore = firstPageReads();

    testing_support::awaitTask(hub->primaryAction(listed("7")), 10s);
    EXPECT_EQ(putBodies("7"), QStringList { R"({"order":{"order_status":"readytocollect"}})" });
    EXPECT_FALSE(hub->isSending());
    EXPECT_TRUE(waitUntil([&] { return firstPageReads() > readsBefore; }))
        << "the list is read again";
    EXPECT_EQ(ui.callsStartingWith(QStringLiteral("toast: ")), GetParam().toasts);
    if (GetParam().tone) {
        ASSERT_EQ(ui.notices.size(), 1);
        EXPECT_EQ(ui.notices.first().tone, *GetParam().tone);
        EXPECT_EQ(ui.untimed, QList<int> { 0 }) << "shown for the shell's own time of its tone";
    }
    EXPECT_TRUE(ui.callsStartingWith(QStringLiteral("shift: ")).isEmpty())
        << "a paid order past the kitchen needs no shift check";
    release->finish();
}

INSTANTIATE_TEST_SUITE_P(Table, OrderHubStatusAction,
    testing::Values(StatusAnswer { "accepted",
                        [](std::shared_ptr<CompletionSignal>) {
                            HubOrder done = paidReadyToCollect("7", 812);
                            done.status = "readytocollect";
                            return FakeResponse::json(hubOrderDocument(done));
                        },
                        {}, std::nullopt },
        StatusAnswer { "refused",
            [](std::shared_ptr<CompletionSignal>) {
                return FakeResponse::json(kLocked.toUtf8(), 422);
            },
            {}, std::nullopt },
        StatusAnswer { "unanswered",
            [](std::shared_ptr<CompletionSignal> release) {
                return FakeResponse::json("{}", 500).until(std::move(release));
            },
            { QStringLiteral("toast: Status unknown for order #812 \u2014 the server did not "
                             "answer in time. Check the order before trying again.") },
            ScreenNotice::Tone::warning }),
    testing_support::rowName);

// --- Failing an order --------------------------------------------------------------------------

struct FailCase
{
    const char *name;
    bool managerAllows;
    bool staffConfirm;
    std::function<FakeResponse()> answer;
    QStringList calls;
    bool sent;
};

class OrderHubFail : public OrderHubModel, public testing::WithParamInterface<FailCase>
{
};

// Failing an order takes a manager first, then the screen's question naming the order; only a
// yes sends it, and a refusal of the server is shown in its own words.
TEST_P(OrderHubFail, AsksAManagerThenTheQuestionBeforeFailing)
{
    const FailCase &c = GetParam();
    open({ paidReadyToCollect("3", 812) });
    server.on("PUT", orderPath("3"), c.answer());
    ui.managerAnswer = c.managerAllows;
    ui.failAnswer = c.staffConfirm;

    testing_support::awaitTask(hub->orderFail(QStringLiteral("3")), 10s);
    EXPECT_EQ(ui.calls, c.calls);
    EXPECT_EQ(putBodies("3"),
        c.sent ? QStringList { R"({"order":{"order_status":"failed"}})" } : QStringList {});
}

INSTANTIATE_TEST_SUITE_P(Table, OrderHubFail,
    testing::Values(FailCase { "no_manager", false, true,
                        [] { return FakeResponse::json(hubOrderDocument({})); },
                        { QStringLiteral("manager: Fail an order") }, false },
        FailCase { "staff_say_no", true, false,
            [] { return FakeResponse::json(hubOrderDocument({})); },
            { QStringLiteral("manager: Fail an order"), QStringLiteral("confirm fail: #812") },
            false },
        FailCase { "failed", true, true,
            [] {
                HubOrder done = paidReadyToCollect("3", 812);
                done.status = "failed";
                return FakeResponse::json(hubOrderDocument(done));
            },
            { QStringLiteral("manager: Fail an order"), QStringLiteral("confirm fail: #812") },
            true },
        FailCase { "server_refuses", true, true,
            [] { return FakeResponse::json(kLocked.toUtf8(), 422); },
            { QStringLiteral("manager: Fail an order"), QStringLiteral("confirm fail: #812"),
                QStringLiteral("toast: Order is locked") },
            true }),
    testing_support::rowName);

// --- Complete all ------------------------------------------------------------------------------

// "Complete all paid" offers the paid orders that have a next status, advances each once even
// when one is refused, tells the first refusal and reads the tab afresh.
TEST_F(OrderHubModel, CompleteAllAdvancesThePaidOrdersAndTellsTheFirstRefusal)
{
    HubOrder unpaid = paidReadyToCollect("4", 804);
    unpaid.payment = "unpaid";
    open({ paidReadyToCollect("1", 801), paidReadyToCollect("2", 802), paidReadyToCollect("3", 803),
        unpaid });
    for (const char *id : { "1", "3" }) {
        HubOrder done = paidReadyToCollect(id, 800);
        done.status = "readytocollect";
        server.on("PUT", orderPath(id), FakeResponse::json(hubOrderDocument(done)));
    }
    server.on("PUT", orderPath("2"), FakeResponse::json(kLocked.toUtf8(), 422));
    const int readsBefore = firstPageReads();

    testing_support::awaitTask(hub->completeAllOrders(), 10s);
    EXPECT_EQ(ui.calls,
        (QStringList { QStringLiteral("confirm complete all: Pending [1,2,3]"),
            QStringLiteral("toast: Order is locked") }));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices.first().tone, ScreenNotice::Tone::error);
    EXPECT_EQ(ui.untimed, QList<int> { 0 });
    for (const char *id : { "1", "2", "3" }) {
        EXPECT_EQ(putBodies(id), QStringList { R"({"order":{"order_status":"readytocollect"}})" })
            << id;
    }
    EXPECT_TRUE(putBodies("4").isEmpty()) << "an unpaid order is not completed";
    EXPECT_TRUE(waitUntil([&] { return firstPageReads() > readsBefore; }));
    EXPECT_FALSE(hub->isCompletingAll());
}

// Staff confirm "Complete all" and go back to the till while the first change is on its way: the
// hub's state goes, and the run still advances every order without it.
TEST_F(OrderHubModel, CompleteAllGoesOnWhenTheHubClosesDuringIt)
{
    open({ paidReadyToCollect("1", 801), paidReadyToCollect("2", 802),
        paidReadyToCollect("3", 803) });
    const auto release = std::make_shared<CompletionSignal>();
    HubOrder first = paidReadyToCollect("1", 801);
    first.status = "readytocollect";
    server.on("PUT", orderPath("1"), FakeResponse::json(hubOrderDocument(first)).until(release));
    for (const char *id : { "2", "3" }) {
        HubOrder done = paidReadyToCollect(id, 800);
        done.status = "readytocollect";
        server.on("PUT", orderPath(id), FakeResponse::json(hubOrderDocument(done)));
    }
    QCoro::Task<void> run = hub->completeAllOrders();
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo("PUT", orderPath("1")).isEmpty(); }));
    hub.reset();
    release->finish();

    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo("PUT", orderPath("3")).isEmpty(); }));
    for (const char *id : { "1", "2", "3" }) {
        EXPECT_EQ(putBodies(id), QStringList { R"({"order":{"order_status":"readytocollect"}})" })
            << id;
    }
    testing_support::awaitTask(std::move(run), 10s);
}

TEST_F(OrderHubModel, CompleteAllDeclinedSendsNothing)
{
    open({ paidReadyToCollect("1", 801), paidReadyToCollect("2", 802) });
    ui.completeAllAnswer = false;
    testing_support::awaitTask(hub->completeAllOrders(), 10s);
    EXPECT_EQ(ui.calls, QStringList { QStringLiteral("confirm complete all: Pending [1,2]") });
    EXPECT_TRUE(server.requestsTo("PUT", orderPath("1")).isEmpty());
    EXPECT_TRUE(server.requestsTo("PUT", orderPath("2")).isEmpty());
    EXPECT_FALSE(hub->isCompletingAll());
}

// --- Refunds -----------------------------------------------------------------------------------

struct RefundStop
{
    const char *name;
    std::optional<QString> managerPin;
    std::optional<MinorUnits> pickedTotal; // none: the picker is cancelled
    QStringList calls;
    bool orderRead;
};

class OrderHubRefundStop : public OrderHubModel, public testing::WithParamInterface<RefundStop>
{
};

// A refund goes no further than a refused PIN, a cancelled picker or an amount above what the
// order's payments hold: no refund is sent, and the refund is free again.
TEST_P(OrderHubRefundStop, SendsNoRefund)
{
    const RefundStop &c = GetParam();
    HubOrder paid = paidReadyToCollect("5", 815);
    paid.total = 12.5;
    paid.payments = { { "11", 12.5 } };
    open({ paid });
    server.on("GET", orderPath("5"), FakeResponse::json(hubOrderDocument(paid)));
    ui.managerPin = c.managerPin;
    if (c.pickedTotal) {
        HubRefundChoice choice;
        choice.total = *c.pickedTotal;
        choice.paymentMethodId = 1;
        ui.refundChoice = choice;
    }

    testing_support::awaitTask(hub->refundOrder(listed("5")), 10s);
    EXPECT_EQ(ui.calls, c.calls);
    EXPECT_EQ(server.requestsTo("GET", orderPath("5")).size(), c.orderRead ? 1 : 0);
    for (const auto &r : server.requests()) {
        EXPECT_NE(r.method, "POST") << r.path.toStdString();
    }
    EXPECT_FALSE(hub->isRefunding());
}

INSTANTIATE_TEST_SUITE_P(Table, OrderHubRefundStop,
    testing::Values(
        RefundStop { "pin_refused", std::nullopt, 500, { QStringLiteral("manager pin") }, false },
        RefundStop { "picker_cancelled", QStringLiteral("1234"), std::nullopt,
            { QStringLiteral("manager pin"), QStringLiteral("pick refund: 5") }, true },
        RefundStop { "above_what_was_paid", QStringLiteral("1234"), 1251,
            { QStringLiteral("manager pin"), QStringLiteral("pick refund: 5"),
                QStringLiteral("toast: Refund failed: Refund amount is more than was paid on "
                               "this order.") },
            true }),
    testing_support::rowName);

// --- Paging ------------------------------------------------------------------------------------

constexpr int kPageSize = 3;

QString pageQuery(int page)
{
    return QStringLiteral("status=pending&page=%1&sort_attribute=due_time&sort_order=asc")
        .arg(page);
}

class OrderHubPaging : public OrderHubModel
{
protected:
    // Three pages of the pending tab, each linking to the next; orders "o<i>".
    void serveThreePages()
    {
        for (int page = 1; page <= 3; ++page) {
            std::vector<HubOrder> slice;
            for (int i = 0; i < kPageSize; ++i) {
                const int n = (page - 1) * kPageSize + i;
                slice.push_back(paidReadyToCollect(("o" + std::to_string(n)).c_str(), 900 + n));
            }
            std::optional<std::string> next;
            if (page < 3) {
                next = server.baseUrl().toString().toStdString() + "api/v3/orders?"
                    + pageQuery(page + 1).toStdString();
            }
            server.on("GET", kOrdersPath, page == 1 ? kFirstPending : pageQuery(page),
                FakeResponse::json(hubPage(slice, next)));
        }
    }

    QStringList pageReads() const
    {
        QStringList out;
        for (const auto &r : server.requestsTo("GET", kOrdersPath)) {
            out << (r.query == kFirstPending ? QStringLiteral("1") : r.queryItem("page"));
        }
        return out;
    }

    QStringList listedIds() const { return idsOf(hub->orders()); }
};

// Loading more appends the next page; only the list's current cursor loads. A soft refresh reads
// again every page loaded so the list keeps its length; a hard one starts from the first page.
TEST_F(OrderHubPaging, ASoftRefreshReadsEveryLoadedPageAndAHardOneOnlyTheFirst)
{
    serveThreePages();
    startHub();
    ASSERT_EQ(hub->orders().size(), kPageSize);
    server.clearRequests();

    hub->requestMore(QStringLiteral("status=pending&page=9"));
    EXPECT_TRUE(pageReads().isEmpty()) << "a stale cursor loads nothing";
    testing_support::awaitTask(hub->loadMoreOrders(), 10s);
    EXPECT_EQ(pageReads(), QStringList { QStringLiteral("2") });
    ASSERT_EQ(hub->orders().size(), 2 * kPageSize);
    ASSERT_TRUE(hub->nextPageQuery());

    server.clearRequests();
    testing_support::awaitTask(hub->refreshOrderHubData(false), 10s);
    EXPECT_EQ(pageReads(), (QStringList { QStringLiteral("1"), QStringLiteral("2") }));
    EXPECT_EQ(listedIds(),
        (QStringList { QStringLiteral("o0"), QStringLiteral("o1"), QStringLiteral("o2"),
            QStringLiteral("o3"), QStringLiteral("o4"), QStringLiteral("o5") }));
    EXPECT_TRUE(hub->nextPageQuery()) << "the third page is still to load";

    server.clearRequests();
    testing_support::awaitTask(hub->refreshOrderHubData(true), 10s);
    EXPECT_EQ(pageReads(), QStringList { QStringLiteral("1") });
    EXPECT_EQ(hub->orders().size(), kPageSize);
    EXPECT_TRUE(ui.calls.isEmpty()) << ui.calls.join(u'\n').toStdString();
}

} // namespace
