#include "order_fixtures.h"
#include "server/dto/delivery_group.h"
#include "server/dto/driver_shift.h"
#include "server/dto/order.h"
#include "server/dto/user.h"

#include <gtest/gtest.h>

using namespace order_fixtures;

namespace {

// A document whose included resources point at each other: orders 201 and 202 through their
// customers' last orders, and the delivery group, its driver, the driver's open shift (whose user
// is the driver again) and the shift's unpaid orders (which name the delivery group again).
Json cyclic()
{
    return fixtureJson("cyclic.json");
}

Json withData(const char *type, const char *id)
{
    Json document = cyclic();
    document["data"] = included(document, type, id);
    return document;
}

TEST(CyclicDocumentTest, AnOrderReadsEveryReferenceOnceAlongEachPath)
{
    const Order o = readData<Order>(cyclic());
    EXPECT_EQ(o.id, QStringLiteral("201"));

    // 201 -> customer Ann -> last order 202 -> customer Bob -> last order 201: already being read.
    ASSERT_TRUE(o.customer);
    ASSERT_TRUE(o.customer->lastOrder);
    const Order &last = *o.customer->lastOrder;
    EXPECT_EQ(last.id, QStringLiteral("202"));
    ASSERT_TRUE(last.customer);
    EXPECT_EQ(last.customer->firstName, QStringLiteral("Bob"));
    EXPECT_FALSE(last.customer->lastOrder);
    // Order 202's own delivery group is read in full: only the resources above it are on the path.
    ASSERT_TRUE(last.deliveryGroup);
    ASSERT_TRUE(last.deliveryGroup->driver);

    // 201 -> group -> driver -> open shift -> (user: the driver again, not read) -> unpaid orders:
    // 201 is being read and is left out; 202 is read, without the group that is being read.
    ASSERT_TRUE(o.deliveryGroup);
    ASSERT_TRUE(o.deliveryGroup->driver);
    const User &driver = *o.deliveryGroup->driver;
    EXPECT_EQ(driver.name, QStringLiteral("Val"));
    ASSERT_TRUE(driver.openShifts);
    ASSERT_EQ(driver.openShifts->size(), 1);
    const DriverShift &shift = driver.openShifts->at(0);
    EXPECT_DOUBLE_EQ(shift.floatAmount, 20.0);
    ASSERT_TRUE(shift.unpaidOrders);
    ASSERT_EQ(shift.unpaidOrders->size(), 1);
    EXPECT_EQ(shift.unpaidOrders->at(0).id, QStringLiteral("202"));
    EXPECT_FALSE(shift.unpaidOrders->at(0).deliveryGroup);
}

TEST(CyclicDocumentTest, EveryRecordOfTheCycleReadsAsTheTopRecord)
{
    const User driver = readData<User>(withData("user", "u-9"));
    ASSERT_TRUE(driver.openShifts);
    ASSERT_EQ(driver.openShifts->size(), 1);
    EXPECT_EQ(driver.openShifts->at(0).unpaidOrders->size(), 2);

    const DriverShift shift = readData<DriverShift>(withData("driver_shift", "ds-9"));
    ASSERT_EQ(shift.unpaidOrders->size(), 2);
    // The orders' group is read; its driver's open shifts leave out this shift, being read.
    const Order &first = shift.unpaidOrders->at(0);
    ASSERT_TRUE(first.deliveryGroup);
    ASSERT_TRUE(first.deliveryGroup->driver);
    ASSERT_TRUE(first.deliveryGroup->driver->openShifts);
    EXPECT_TRUE(first.deliveryGroup->driver->openShifts->isEmpty());

    const DeliveryGroup group = readData<DeliveryGroup>(withData("delivery_group", "dg-9"));
    ASSERT_TRUE(group.driver);
    EXPECT_EQ(group.orders, QList<QString>({ QStringLiteral("201"), QStringLiteral("202") }));

    const Customer ann = readData<Customer>(withData("customer", "c-a"));
    ASSERT_TRUE(ann.lastOrder);
    ASSERT_TRUE(ann.lastOrder->customer);
    ASSERT_TRUE(ann.lastOrder->customer->lastOrder); // Bob's last order, 201
    EXPECT_EQ(ann.lastOrder->customer->lastOrder->id, QStringLiteral("201"));
    // ... whose customer is Ann again, being read.
    EXPECT_FALSE(ann.lastOrder->customer->lastOrder->customer);
}

// A ring of many orders, each customer's last order being the next order: reading stays bounded
// by the ring's length and nothing recurses for ever.
TEST(CyclicDocumentTest, LongRingsTerminate)
{
    constexpr int kOrders = 60;
    Json document = { { "included", Json::array() } };
    for (int i = 0; i < kOrders; ++i) {
        const std::string id = std::to_string(i);
        const std::string next = std::to_string((i + 1) % kOrders);
        const Json order = {
            { "id", id }, { "type", "order" },
            { "attributes", { { "created_at", "2024-05-02T18:00:00Z" } } },
            { "relationships",
                { { "customer", { { "data", { { "type", "customer" }, { "id", "c" + id } } } } } } }
        };
        document["included"].push_back(order);
        document["included"].push_back({ { "id", "c" + id }, { "type", "customer" },
            { "attributes", Json::object() },
            { "relationships",
                { { "last_order", { { "data", { { "type", "order" }, { "id", next } } } } } } } });
        if (i == 0) {
            document["data"] = order;
        }
    }
    const Order o = readData<Order>(document);
    int depth = 0;
    for (const Order *at = &o; at->customer && at->customer->lastOrder;
         at = at->customer->lastOrder.get()) {
        ++depth;
    }
    EXPECT_EQ(depth, kOrders - 1);
}

} // namespace
