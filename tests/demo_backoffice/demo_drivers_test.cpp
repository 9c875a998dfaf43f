// The demo back office's drivers, through the terminal's own services: three drivers in three
// shift states, shifts started and ended, groups made and changed, and a cash payment that takes
// orders off a driver's unpaid list. And the order hub's own assign flows: a driver given without
// a group shows on the orders' rows.
#include "cache/cache_order_service.h"
#include "pages/order_hub/model/order_hub_page_state.h"
#include "pages/order_hub/model/pos_track_mapper.h"
#include "server/app_http_exception.h"
#include "server/drivers_service.h"
#include "server/dto/requests/create_bulk_payment_request.h"
#include "server/dto/requests/update_order_request.h"
#include "server/order_service.h"

#include "paired_demo_fixture.h"
#include "recording_order_hub_ui.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;

class DemoDriversTest : public demo_test::PairedDemoTest
{
protected:
    std::shared_ptr<DriversService> drivers() { return container->get<DriversService>(); }
    const User &driver(const QList<User> &all, const char *id)
    {
        for (const User &u : all) {
            if (u.id == QLatin1String(id)) {
                return u;
            }
        }
        throw std::logic_error("no such driver");
    }
};

TEST_F(DemoDriversTest, ThreeDriversStartEndAndPayIn)
{
    const QList<User> all = awaitTask(drivers()->getDrivers(), 10s);
    ASSERT_EQ(all.size(), 3);
    EXPECT_TRUE(driver(all, "50").openShifts->isEmpty());
    const User &jo = driver(all, "51");
    ASSERT_EQ(jo.openShifts->size(), 1);
    EXPECT_FALSE(jo.openShifts->first().endTime);
    EXPECT_EQ(jo.openShifts->first().unpaidOrders->size(), 2);
    EXPECT_EQ(jo.totalUnpaidDeliveriesAmount, QStringLiteral("42.00"));
    EXPECT_TRUE(driver(all, "52").openShifts->first().endTime);

    // A cash payment for one of Jo's orders takes it off the list and the total.
    CreateBulkPaymentRequest pay;
    pay.orderIds = { 115 };
    pay.paymentType = QStringLiteral("cash");
    pay.amount = 26.00;
    const QList<Order> paid
        = awaitTask(container->get<OrderService>()->createBulkPayment(pay), 10s);
    ASSERT_EQ(paid.size(), 1);
    EXPECT_EQ(knownValue(paid.first().paymentStatus), PaymentStatus::paid);
    const DriverShift shift = awaitTask(drivers()->getDriverShift(QStringLiteral("900")), 10s);
    EXPECT_EQ(shift.unpaidOrders->size(), 1);
    EXPECT_EQ(driver(awaitTask(drivers()->getDrivers(), 10s), "51").totalUnpaidDeliveriesAmount,
        QStringLiteral("16.00"));

    // Sam starts a shift with 20.00 and ends it.
    const DriverShift started = awaitTask(
        drivers()->createDriverShift({ 50, QDateTime::currentDateTimeUtc(), 20.0 }), 10s);
    EXPECT_DOUBLE_EQ(started.floatAmount, 20.0);
    const User sam = driver(awaitTask(drivers()->getDrivers(), 10s), "50");
    ASSERT_EQ(sam.openShifts->size(), 1);
    EXPECT_FALSE(sam.openShifts->first().endTime);
    const DriverShift ended = awaitTask(
        drivers()->updateDriverShift(started.id, { QDateTime::currentDateTimeUtc(), 20.0 }), 10s);
    EXPECT_TRUE(ended.endTime);
}

TEST_F(DemoDriversTest, GroupsAreMadeAndChanged)
{
    const QList<DeliveryGroup> groups = awaitTask(drivers()->getDeliveryGroups(), 10s);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_TRUE(groups[0].color && groups[1].color);
    CreateUpdateDeliveryGroupRequest create;
    create.orderIds = { 60, 61 };
    const DeliveryGroup made = awaitTask(drivers()->createDeliveryGroup(create), 10s);
    EXPECT_EQ(made.orderIds, (QList<qint64> { 60, 61 }));
    CreateUpdateDeliveryGroupRequest change;
    change.driverId = 51;
    change.orderIds = { 61 };
    awaitTask(drivers()->updateDeliveryGroup(*made.id, change), 10s);
    const DeliveryGroup read = awaitTask(drivers()->getDeliveryGroup(*made.id), 10s);
    EXPECT_EQ(read.orderIds, (QList<qint64> { 61 }));
    EXPECT_EQ(awaitTask(drivers()->getDeliveryGroups(), 10s).size(), 3);
}

// The hub's page state on the ready tab, its assign dialog choosing Jo without a group.
class DemoHubAssign : public DemoDriversTest
{
protected:
    void SetUp() override
    {
        CacheOrderService::resetForTests();
        DemoDriversTest::SetUp();
        OrderHubServices services;
        services.config = config;
        services.orders = container->get<OrderService>();
        services.orderCache = container->get<CacheOrderService>();
        services.drivers = drivers();
        // The assign dialog answers "this driver, no group", every time it opens.
        ui.assignAnswer.kind = AssignDriverChoice::Kind::assign;
        ui.assignAnswer.driver = driver(awaitTask(drivers()->getDrivers(), 10s), "51");
        hub = std::make_unique<OrderHubPageState>(services, ui);
        hub->start();
        awaitTask(hub->onOrderTypeChange(OrderStatusFilterId::ready), 10s);
        ASSERT_TRUE(hubSettled());
    }
    void TearDown() override
    {
        hub.reset();
        CacheOrderService::resetForTests();
        DemoDriversTest::TearDown();
    }

    // Whether the hub's newest refresh has landed. A refresh the hub awaits returns early when a
    // newer one overtook it (the one an order's announcement schedules, late on a slow machine):
    // the list is current only once that newer one lands.
    [[nodiscard]] bool hubSettled()
    {
        return testing_support::waitUntil([&] { return !hub->isLoading(); }, 10s);
    }

    // The order as the hub's list now holds it.
    Order listed(const char *id) const
    {
        for (const Order &o : hub->orders()) {
            if (o.id == QLatin1String(id)) {
                return o;
            }
        }
        throw std::logic_error(std::string("not listed: ") + id);
    }
    PosTrackRow rowOf(const char *id) const
    {
        return PosTrackMapper::row(listed(id), QStringLiteral("\u00a3"), false, false);
    }

    testing_support::RecordingOrderHubUi ui;
    std::unique_ptr<OrderHubPageState> hub;
};

// Two orders ready to dispatch, waiting in a group without a driver, picked together and given to
// Jo without a group: the new group takes them from the old one, and both rows show Jo.
TEST_F(DemoHubAssign, PickedOrdersGivenToADriverShowTheDriver)
{
    for (const char *id : { "111", "112" }) {
        EXPECT_EQ(rowOf(id).trailing, PosTrackTrailingKind::noDriver) << id;
        hub->addToSelection(QString::fromLatin1(id), listed(id));
    }
    awaitTask(hub->openGroupOrAssign(), 10s);
    ASSERT_TRUE(hubSettled());
    for (const char *id : { "111", "112" }) {
        const PosTrackRow row = rowOf(id);
        EXPECT_EQ(row.trailing, PosTrackTrailingKind::driver) << id;
        EXPECT_EQ(row.trailingLabel.value_or(QString()), QStringLiteral("JB")) << id;
        EXPECT_NE(listed(id).deliveryGroupId, 32) << id;
    }
    EXPECT_EQ(listed("111").deliveryGroupId, listed("112").deliveryGroupId);
    const DeliveryGroup old = awaitTask(drivers()->getDeliveryGroup(QStringLiteral("32")), 10s);
    EXPECT_TRUE(old.orderIds.value_or(QList<qint64>()).isEmpty());
}

// A ready order advanced with a driver and no group, once outside any group and once inside one:
// either way its row shows the driver (the group it was in goes with that driver).
TEST_F(DemoHubAssign, AReadyOrderAdvancedWithADriverShowsTheDriver)
{
    UpdateOrderRequest ready;
    ready.withOrderStatus(OrderStatus::readyToDispatch);
    awaitTask(container->get<CacheOrderService>()->updateOrder(QStringLiteral("101"), ready), 10s);
    awaitTask(hub->refreshOrderHubData(true), 10s);
    ASSERT_TRUE(hubSettled());
    ASSERT_FALSE(listed("101").deliveryGroupId.has_value());

    for (const char *id : { "101", "111" }) {
        awaitTask(hub->openAssignForStatus(listed(id)), 10s);
        ASSERT_TRUE(hubSettled()) << id;
        const PosTrackRow row = rowOf(id);
        EXPECT_EQ(knownValue(listed(id).orderStatus), OrderStatus::assigned) << id;
        EXPECT_EQ(row.trailing, PosTrackTrailingKind::driver) << id;
        EXPECT_EQ(row.trailingLabel.value_or(QString()), QStringLiteral("JB")) << id;
    }
    EXPECT_EQ(listed("111").deliveryGroupId, 32);
    EXPECT_EQ(rowOf("112").trailingLabel.value_or(QString()), QStringLiteral("JB"));

    // A driver the shop does not have is refused, and the order stays where it was.
    UpdateOrderRequest unknown;
    unknown.withOrderStatus(OrderStatus::assigned).withDriver(99);
    EXPECT_THROW(
        awaitTask(
            container->get<CacheOrderService>()->updateOrder(QStringLiteral("112"), unknown), 10s),
        ValidationException);
    EXPECT_EQ(
        knownValue(awaitTask(container->get<OrderService>()->getOrder(QStringLiteral("112")), 10s)
                       .orderStatus),
        OrderStatus::readyToDispatch);
}

} // namespace
