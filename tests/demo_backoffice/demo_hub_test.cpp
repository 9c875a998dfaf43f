// The demo back office's order hub, through the terminal's own readers: tabs whose counts are
// what their pages hold, 20 orders a page with a link to the next, the filters, a seed that
// reaches every flow of the hub, status changes that follow each type's ladder (and are pushed
// on the orders channel), and the hub of the running program showing the demo's orders.
#include "cache/cache_order_service.h"
#include "pages/create_order/state/model/cart_context_patches.h"
#include "pages/order_hub/model/order_hub_page_state.h"
#include "pages/order_hub/model/pos_track_mapper.h"
#include "pages/order_hub/order_hub_page.h"
#include "pages/order_hub/widgets/order_list.h"
#include "pages/order_hub/widgets/pos_track_list_view.h"
#include "pages/payment/refund/model/refund_target.h"
#include "server/app_http_exception.h"
#include "server/cart_service.h"
#include "server/customer_service.h"
#include "server/dto/order_status_filter.h"
#include "server/dto/requests/cart_requests.h"
#include "server/dto/requests/update_order_request.h"
#include "server/order_service.h"
#include "shared/components/design/pos_pressable.h"

#include "demo_terminal_fixture.h"
#include "fake_back_office.h"
#include "fake_push_channel.h"
#include "paired_demo_fixture.h"

#include <QCoroSignal>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace std::chrono_literals;
using demo_test::DemoPrintersTest;
using testing_support::awaitTask;
using testing_support::waitUntil;

class DemoHubTest : public demo_test::PairedDemoTest
{
protected:
    void SetUp() override
    {
        CacheOrderService::resetForTests();
        PairedDemoTest::SetUp();
    }
    void TearDown() override
    {
        CacheOrderService::resetForTests();
        PairedDemoTest::TearDown();
    }

    std::shared_ptr<CacheOrderService> cache() { return container->get<CacheOrderService>(); }

    // Every page of the tab, each page's orders in a list of its own.
    QList<QList<Order>> pagesOf(
        OrderStatusFilterId tab, const OrderFilterCriteria &criteria = OrderFilterCriteria::empty())
    {
        QList<QList<Order>> pages;
        std::optional<QString> link;
        do {
            pages.append(awaitTask(cache()->getOrderPage(criteria, link, tab), 10s));
            link = pages.last().isEmpty() ? std::nullopt : pages.last().last().next;
        } while (link && pages.size() < 10);
        return pages;
    }

    QList<Order> allOf(
        OrderStatusFilterId tab, const OrderFilterCriteria &criteria = OrderFilterCriteria::empty())
    {
        QList<Order> all;
        for (const QList<Order> &page : pagesOf(tab, criteria)) {
            all += page;
        }
        return all;
    }

    QList<Order> everyOrder()
    {
        QList<Order> all;
        for (const OrderStatusFilterId tab :
            { OrderStatusFilterId::scheduled, OrderStatusFilterId::pending,
                OrderStatusFilterId::ready, OrderStatusFilterId::completed }) {
            all += allOf(tab);
        }
        return all;
    }

    Order orderOf(const QString &id)
    {
        return awaitTask(container->get<OrderService>()->getOrder(id), 10s);
    }
};

constexpr std::array kTabs = { OrderStatusFilterId::scheduled, OrderStatusFilterId::pending,
    OrderStatusFilterId::ready, OrderStatusFilterId::completed };

// Each tab holds the orders of its statuses, in due-time order, 20 a page, as many as its count.
TEST_F(DemoHubTest, TabsCountWhatTheirPagesHold)
{
    // Sixteen web orders make the scheduled tab run onto a second page.
    for (int i = 0; i < 16; ++i) {
        office->pushWebOrder();
    }
    const QList<OrderStatusFilter> filters
        = awaitTask(container->get<OrderService>()->getStatusFilters(), 10s);
    ASSERT_EQ(filters.size(), 4);
    QSet<QString> seen;
    for (std::size_t t = 0; t < kTabs.size(); ++t) {
        SCOPED_TRACE(EnumCodec<OrderStatusFilterId>::toCode(kTabs[t]).toStdString());
        EXPECT_EQ(filters[qsizetype(t)].id, kTabs[t]);
        const QList<QList<Order>> pages = pagesOf(kTabs[t]);
        qint64 count = 0;
        std::optional<QDateTime> lastDue;
        for (qsizetype p = 0; p < pages.size(); ++p) {
            EXPECT_LE(pages[p].size(), 20);
            if (p + 1 < pages.size()) {
                EXPECT_EQ(pages[p].size(), 20) << "only the last page is short";
            }
            for (const Order &o : pages[p]) {
                ++count;
                EXPECT_FALSE(seen.contains(o.id)) << o.id.toStdString() << " listed twice";
                seen.insert(o.id);
                EXPECT_EQ(
                    order_filter::orderStatusFilterIdByStatus(knownValue(o.orderStatus)), kTabs[t])
                    << o.id.toStdString();
                ASSERT_TRUE(o.currentStatus.has_value()) << o.id.toStdString();
                EXPECT_EQ(std::optional(o.currentStatus->status), knownValue(o.orderStatus));
                if (o.dueTime) {
                    EXPECT_FALSE(lastDue && *o.dueTime < *lastDue)
                        << o.id.toStdString() << " is out of due-time order";
                    lastDue = o.dueTime;
                }
            }
        }
        EXPECT_EQ(count, filters[qsizetype(t)].count);
        if (kTabs[t] == OrderStatusFilterId::scheduled) {
            EXPECT_EQ(pages.size(), 2);
        }
    }
    EXPECT_GE(seen.size(), 45);
}

// The list's filters: order types and payment statuses together, and the delivery platforms.
TEST_F(DemoHubTest, FiltersNarrowTheListAsTheHubAsks)
{
    const OrderFilterCriteria unpaidDeliveries = OrderFilterCriteria::empty().copyWith(
        OrderFilterCriteria::Changes()
            .withOrderTypes(OrderedSet<OrderType> { OrderType::delivery })
            .withPaymentStatuses(OrderedSet<PaymentStatus> { PaymentStatus::unpaid }));
    const QList<Order> ready = allOf(OrderStatusFilterId::ready, unpaidDeliveries);
    ASSERT_FALSE(ready.isEmpty());
    for (const Order &o : ready) {
        EXPECT_EQ(knownValue(o.orderType), OrderType::delivery) << o.id.toStdString();
        EXPECT_EQ(knownValue(o.paymentStatus), PaymentStatus::unpaid) << o.id.toStdString();
    }
    EXPECT_LT(ready.size(), allOf(OrderStatusFilterId::ready).size());

    const OrderFilterCriteria platforms = OrderFilterCriteria::empty().copyWith(
        OrderFilterCriteria::Changes().withWebOrderSourceCodes(
            OrderedSet<QString> { QStringLiteral("hubrise") }));
    const QList<Order> platformOrders = allOf(OrderStatusFilterId::pending, platforms);
    ASSERT_EQ(platformOrders.size(), 1);
    EXPECT_TRUE(platformOrders.first().remoteSystemId.has_value());
    ASSERT_TRUE(platformOrders.first().orderSource.has_value());
    EXPECT_EQ(platformOrders.first().orderSource->code, QStringLiteral("hubrise"));
}

// The seed reaches every flow of the hub: each type and payment state, priority, amended and
// grouped orders, a delivery out with its driver, orders to assign, and paid orders with a cash
// and a card leg to refund or reprint; every order is due around now, and an address names its
// street.
TEST_F(DemoHubTest, TheSeedReachesEveryFlowOfTheHub)
{
    const QList<Order> all = everyOrder();
    ASSERT_GE(all.size(), 28);
    std::set<OrderType> types;
    std::set<PaymentStatus> payments;
    int boosted = 0;
    int amended = 0;
    int grouped = 0;
    int withDriver = 0;
    int toAssign = 0;
    int cashAndCard = 0;
    int addressed = 0;
    const QDateTime now = QDateTime::currentDateTime();
    for (const Order &o : all) {
        if (const auto type = knownValue(o.orderType)) {
            types.insert(*type);
        }
        if (const auto payment = knownValue(o.paymentStatus)) {
            payments.insert(*payment);
        }
        boosted += o.boostedAt ? 1 : 0;
        amended += o.amendmentCount > 0 ? 1 : 0;
        grouped += o.deliveryGroupId ? 1 : 0;
        const PosTrackRow row = PosTrackMapper::row(o, QStringLiteral("£"), false, false);
        if (row.trailing == PosTrackTrailingKind::driver) {
            ++withDriver;
            EXPECT_EQ(row.trailingLabel.value_or(QString()), QStringLiteral("JB"));
        }
        toAssign += knownValue(o.orderStatus) == OrderStatus::readyToDispatch ? 1 : 0;
        const RefundResolution legs = refund_target::resolveRefundTargets(o.orderPayments);
        bool cash = false;
        bool card = false;
        for (const RefundTarget &leg : legs.targets) {
            cash = cash || !leg.isStripe;
            card = card || leg.isStripe;
        }
        cashAndCard += cash && card ? 1 : 0;
        if (o.dueTime) {
            EXPECT_LT(std::abs(o.dueTime->secsTo(now)), 27 * 3600) << o.id.toStdString();
        }
        // An address says where the order goes, street and postcode, as the till reads one.
        if (o.address) {
            ++addressed;
            EXPECT_FALSE(o.address->line1.value_or(QString()).isEmpty()) << o.id.toStdString();
            EXPECT_FALSE(o.address->postCode.value_or(QString()).isEmpty()) << o.id.toStdString();
        }
    }
    EXPECT_EQ(types.size(), 5u);
    EXPECT_EQ(payments.size(), 4u);
    EXPECT_GE(boosted, 1);
    EXPECT_GE(amended, 1);
    EXPECT_GE(grouped, 4);
    EXPECT_EQ(withDriver, 2);
    EXPECT_GE(toAssign, 2);
    EXPECT_GE(cashAndCard, 3);
    EXPECT_GE(addressed, 4);
    // The drivers demo's groups still hold the orders it seeded.
    EXPECT_EQ(orderOf(QStringLiteral("60")).deliveryGroupId, 31);
}

// One status change: the order, what it asks for, and whether the demo takes it.
struct LadderCase
{
    const char *name;
    const char *orderId;
    OrderStatus to;
    bool taken;
    std::optional<OrderStatus> next; // the step after, when taken
};

void PrintTo(const LadderCase &c, std::ostream *os)
{
    *os << c.name;
}

class DemoHubLadder : public DemoHubTest, public testing::WithParamInterface<LadderCase>
{
};

// A step on the order type's ladder is taken and the order reads its next step; a step off it is
// refused as the back office refuses it (422 with its message) and changes nothing.
TEST_P(DemoHubLadder, StepsFollowTheOrderTypesLadder)
{
    const LadderCase &c = GetParam();
    const QString id = QString::fromLatin1(c.orderId);
    const Order before = orderOf(id);
    UpdateOrderRequest request;
    request.withOrderStatus(c.to);
    if (!c.taken) {
        try {
            awaitTask(cache()->updateOrder(id, request), 10s);
            ADD_FAILURE() << "the step was taken";
        } catch (const ValidationException &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("cannot go from")))
                << e.message().toStdString();
        }
        EXPECT_EQ(orderOf(id).orderStatus, before.orderStatus);
        return;
    }
    const Order after = awaitTask(cache()->updateOrder(id, request), 10s);
    EXPECT_EQ(knownValue(after.orderStatus), c.to);
    ASSERT_TRUE(after.currentStatus.has_value());
    EXPECT_EQ(after.currentStatus->status, c.to);
    EXPECT_EQ(after.nextStatus ? std::optional(after.nextStatus->status) : std::nullopt, c.next);
    EXPECT_EQ(knownValue(orderOf(id).orderStatus), c.to);
}

INSTANTIATE_TEST_SUITE_P(Table, DemoHubLadder,
    testing::Values(LadderCase { "ScheduledDeliveryToKitchen", "106", OrderStatus::inKitchen, true,
                        OrderStatus::readyToDispatch },
        LadderCase { "DeliveryKitchenToDispatch", "101", OrderStatus::readyToDispatch, true,
            OrderStatus::assigned },
        LadderCase { "CollectionKitchenToCollect", "102", OrderStatus::readyToCollect, true,
            OrderStatus::collected },
        LadderCase { "TakeAwayKitchenToCollect", "103", OrderStatus::readyToCollect, true,
            OrderStatus::collected },
        LadderCase {
            "EatInKitchenToServe", "104", OrderStatus::readyToServe, true, OrderStatus::served },
        LadderCase {
            "DispatchToAssigned", "111", OrderStatus::assigned, true, OrderStatus::onTheWay },
        LadderCase { "OnTheWayToDelivered", "116", OrderStatus::delivered, true, std::nullopt },
        LadderCase {
            "ReadyCollectionCollected", "113", OrderStatus::collected, true, std::nullopt },
        LadderCase { "KitchenOrderFailed", "103", OrderStatus::failed, true, std::nullopt },
        LadderCase { "KitchenOrderBackToTheTill", "103", OrderStatus::cart, true, std::nullopt },
        LadderCase {
            "ADeliveredOrderStaysOffTheTill", "117", OrderStatus::cart, false, std::nullopt },
        LadderCase {
            "SkippingToDeliveredIsRefused", "101", OrderStatus::delivered, false, std::nullopt },
        LadderCase {
            "AnotherTypesStepIsRefused", "101", OrderStatus::readyToCollect, false, std::nullopt },
        LadderCase {
            "ADeliveredOrderGoesNoFurther", "117", OrderStatus::onTheWay, false, std::nullopt },
        LadderCase {
            "ADeliveredOrderCannotFail", "117", OrderStatus::failed, false, std::nullopt }),
    testing_support::rowName);

// An order the till places for as soon as possible is due once the store's preparation time (a
// delivery: its delivery time) is up, so the hub shows when it is wanted and lists it among the
// others by that time; an order for a set time keeps it.
TEST_F(DemoHubTest, AnOrderWantedAsSoonAsPossibleIsDueWhenTheStoreHasItReady)
{
    const auto carts = container->get<CartService>();
    const Customer alex = awaitTask(container->get<CustomerService>()->getCustomer("40"), 10s);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime later = QDateTime(now.date(), QTime(now.time().hour(), 0), Qt::UTC).addDays(1);
    const struct
    {
        const char *name;
        OrderType type;
        std::optional<QDateTime> wanted;
        QDateTime due;
    } cases[] = {
        { "take away now", OrderType::takeAway, std::nullopt, now.addSecs(20 * 60) },
        { "collection now", OrderType::collection, std::nullopt, now.addSecs(20 * 60) },
        { "delivery now", OrderType::delivery, std::nullopt, now.addSecs(40 * 60) },
        { "collection later", OrderType::collection, later, later },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AddProductRequest margherita;
        margherita.orderType = c.type;
        margherita.itemId = QStringLiteral("101");
        margherita.quantity = 1;
        const Order cart = awaitTask(carts->add(std::nullopt, margherita), 10s);
        if (c.type == OrderType::takeAway) {
            awaitTask(
                cart_context::setOtherType(*carts, cart.id, c.type, c.wanted, std::nullopt), 10s);
        } else {
            awaitTask(cart_context::setDeliveryOrCollectionTypeAndCustomer(
                          *carts, cart.id, alex, c.type, c.wanted, std::nullopt),
                10s);
        }
        awaitTask(container->get<OrderService>()->confirm(cart.id), 10s);

        const Order placed = orderOf(cart.id);
        ASSERT_TRUE(placed.dueTime.has_value());
        EXPECT_LE(std::abs(placed.dueTime->secsTo(c.due)), 60)
            << placed.dueTime->toString(Qt::ISODate).toStdString();
        // On its tab, listed after the orders due before it and before those due after it.
        int tabs = 0;
        for (const OrderStatusFilterId tab : kTabs) {
            const QList<Order> listed = allOf(tab);
            if (std::none_of(listed.begin(), listed.end(),
                    [&](const Order &o) { return o.id == cart.id; })) {
                continue;
            }
            ++tabs;
            bool seen = false;
            for (const Order &o : listed) {
                if (o.id == cart.id) {
                    seen = true;
                } else if (o.dueTime && *o.dueTime != *placed.dueTime) {
                    EXPECT_EQ(*o.dueTime < *placed.dueTime, !seen) << o.id.toStdString();
                }
            }
        }
        EXPECT_EQ(tabs, 1);
    }
}

// A discount on an order under way takes it to the till as a cart and back to where it was.
TEST_F(DemoHubTest, AnOrderGoesToTheTillAndBackToWhereItWas)
{
    UpdateOrderRequest toTill;
    toTill.withOrderStatus(OrderStatus::cart);
    awaitTask(cache()->updateOrder(QStringLiteral("113"), toTill), 10s);
    UpdateOrderRequest back;
    back.withOrderStatus(OrderStatus::readyToCollect);
    const Order restored = awaitTask(cache()->updateOrder(QStringLiteral("113"), back), 10s);
    EXPECT_EQ(knownValue(restored.orderStatus), OrderStatus::readyToCollect);
    ASSERT_TRUE(restored.nextStatus.has_value());
    EXPECT_EQ(restored.nextStatus->status, OrderStatus::collected);
}

// A status change and a priority are pushed on the orders channel as the order now stands.
TEST_F(DemoHubTest, AChangedOrderIsPushedOnTheOrdersChannel)
{
    bool subscribed = false;
    const auto feed = container->get<OrderService>()->subscribeToOrder([&] { subscribed = true; });
    QList<Order> pushed;
    // The open table orders, told once as the till starts listening, are not changes.
    auto subscription = feed->listen([&pushed](const OrderEvent &event) {
        if (event.kind == OrderEvent::Kind::order && !event.order.table) {
            pushed.append(event.order);
        }
    });
    ASSERT_TRUE(waitUntil([&] { return subscribed; }, 10s));
    // Changes are pushed to the sockets subscribed when they are made.
    ASSERT_TRUE(waitUntil(
        [&] {
            return office->server().cable().subscribedIdentifiers().contains(
                QStringLiteral(R"({"channel":"OrdersChannel"})"));
        },
        10s));

    UpdateOrderRequest advance;
    advance.withOrderStatus(OrderStatus::readyToCollect);
    awaitTask(cache()->updateOrder(QStringLiteral("102"), advance), 10s);
    ASSERT_TRUE(waitUntil([&] { return pushed.size() == 1; }, 10s));
    EXPECT_EQ(pushed[0].id, QStringLiteral("102"));
    EXPECT_EQ(knownValue(pushed[0].orderStatus), OrderStatus::readyToCollect);

    UpdateOrderRequest boost;
    boost.withBoosted(true);
    awaitTask(cache()->updateOrder(QStringLiteral("113"), boost), 10s);
    ASSERT_TRUE(waitUntil([&] { return pushed.size() == 2; }, 10s));
    EXPECT_TRUE(pushed[1].boostedAt.has_value());

    // A refused step pushes nothing.
    UpdateOrderRequest skip;
    skip.withOrderStatus(OrderStatus::delivered);
    EXPECT_THROW(
        awaitTask(cache()->updateOrder(QStringLiteral("101"), skip), 10s), ValidationException);
    // A push of the refused step would have gone before its answer, so ahead of this one on the
    // same socket.
    ASSERT_EQ(office->pushWebOrder(), 1);
    ASSERT_TRUE(waitUntil(
        [&] { return !pushed.isEmpty() && pushed.last().isWeborder == std::optional(true); }, 10s));
    EXPECT_EQ(pushed.size(), 3);
}

// The running program against the demo program: Track opens the hub, which lists the kitchen's
// orders under its tabs, and the ready tab shows the delivery out with Jo.
TEST_F(DemoPrintersTest, TrackShowsTheDemosOrdersInTheHub)
{
    MyAppState::Options options;
    options.pairingDelayMs = 50;
    app = std::make_unique<MyApp>(app_main::container(), options);
    app->resize(1280, 800);
    app->show();
    typeInto(&MyAppState::handlePairingPin, printedValue(QStringLiteral("pairing code: (\\S+)")));
    ASSERT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::signIn; }, 10s));
    typeInto(&MyAppState::handleSignInPin,
        printedValue(QStringLiteral("PIN (\\S+): [^\\n]*\\(manager\\)")));
    ASSERT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::orderTaking; }, 10s));

    const auto track = [&]() -> PosPressable * {
        for (auto *candidate : app->findChildren<PosPressable *>(QStringLiteral("headerPrimary"))) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return track() != nullptr; }, 10s));
    track()->press();
    ASSERT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::orderHub; }, 10s));
    auto *hub = qobject_cast<OrderHubPage *>(app->homeScreen());
    ASSERT_NE(hub, nullptr);
    const PosTrackListModel &model = hub->orderList()->view()->model();
    const auto rowTitled = [&](const QString &start) -> const PosTrackRow * {
        for (const PosTrackRow &row : model.rows) {
            if (row.title.startsWith(start)) {
                return &row;
            }
        }
        return nullptr;
    };
    // The demo pushes web orders meanwhile. A refresh reads the tabs' counts and the list apart,
    // so a push between the two reads leaves them a row apart until the refresh the push
    // scheduled lands: the pending tab's count is the number of its rows once that one has.
    const auto pendingCount = [&]() -> std::optional<qint64> {
        if (model.tabs.size() < 2) {
            return std::nullopt;
        }
        return model.tabs[1].count;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            return !hub->state().isLoading() && rowTitled(QStringLiteral("#2001"))
                && pendingCount() == qint64(model.rows.size());
        },
        15s))
        << model.rows.size() << " rows, pending count " << pendingCount().value_or(-1) << ", "
        << model.errorText.value_or(QString()).toStdString();
    ASSERT_EQ(model.tabs.size(), 4);
    EXPECT_TRUE(model.tabs[1].active);
    EXPECT_EQ(rowTitled(QStringLiteral("#2001"))->title.toStdString(),
        "#2001 \u00b7 Priya S. \u00b7 SW1A 2AA");
    EXPECT_EQ(rowTitled(QStringLiteral("#2001"))->tags.value(0).text, QStringLiteral("Priority"));
    EXPECT_EQ(rowTitled(QStringLiteral("#2002"))->trailingLabel.value_or(QString()),
        QStringLiteral("Take £18.50"));
    const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/demo_backoffice");
    QDir().mkpath(dir);
    testing_support::settledPicture(app.get()).save(dir + QStringLiteral("/hub_pending.png"));

    QCoro::connect(hub->state().onOrderTypeChange(OrderStatusFilterId::ready), hub, [] {});
    ASSERT_TRUE(waitUntil(
        [&] { return !hub->state().isLoading() && rowTitled(QStringLiteral("#2016")); }, 15s));
    EXPECT_EQ(rowTitled(QStringLiteral("#2016"))->trailing, PosTrackTrailingKind::driver);
    EXPECT_EQ(rowTitled(QStringLiteral("#2016"))->trailingLabel.value_or(QString()),
        QStringLiteral("JB"));
    EXPECT_EQ(rowTitled(QStringLiteral("#2011"))->trailing, PosTrackTrailingKind::noDriver);
    testing_support::settledPicture(app.get()).save(dir + QStringLiteral("/hub_ready.png"));
}

} // namespace
