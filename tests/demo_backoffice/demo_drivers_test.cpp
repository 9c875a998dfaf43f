// The demo back office's drivers, through the terminal's own services: three drivers in three
// shift states, shifts started and ended, groups made and changed, and a cash payment that takes
// orders off a driver's unpaid list.
#include "server/drivers_service.h"
#include "server/dto/requests/create_bulk_payment_request.h"
#include "server/order_service.h"

#include "paired_demo_fixture.h"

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
    EXPECT_EQ(jo.totalUnpaidDeliveriesAmount, QStringLiteral("17.34"));
    EXPECT_TRUE(driver(all, "52").openShifts->first().endTime);

    // A cash payment for one of Jo's orders takes it off the list and the total.
    CreateBulkPaymentRequest pay;
    pay.orderIds = { 7001 };
    pay.paymentType = QStringLiteral("cash");
    pay.amount = 12.34;
    const QList<Order> paid
        = awaitTask(container->get<OrderService>()->createBulkPayment(pay), 10s);
    ASSERT_EQ(paid.size(), 1);
    EXPECT_EQ(knownValue(paid.first().paymentStatus), PaymentStatus::paid);
    const DriverShift shift = awaitTask(drivers()->getDriverShift(QStringLiteral("900")), 10s);
    EXPECT_EQ(shift.unpaidOrders->size(), 1);
    EXPECT_EQ(driver(awaitTask(drivers()->getDrivers(), 10s), "51").totalUnpaidDeliveriesAmount,
        QStringLiteral("5.00"));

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

} // namespace
