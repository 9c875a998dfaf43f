// A document's related records are read once and handed out again wherever they are referenced,
// but only where the reading path would not have changed them: a record read where a reference
// of its own was cut (its target being read further up) must not reach a place where that target
// is not on the path, and a list shared between places must leave out exactly what each place's
// path leaves out.
#include "server/dto/driver_shift.h"
#include "server/dto/order.h"
#include "server/dto/user.h"
#include "server/json/json_write.h"
#include "server/json/record_list.h"
#include "server/json/server_document.h"

#include "row_name.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

Json ref(const char *type, const std::string &id)
{
    return { { "type", type }, { "id", id } };
}

Json has(const char *type, const std::string &id)
{
    return { { "data", ref(type, id) } };
}

Json order(const std::string &id, const std::string &customer, bool inGroup = false)
{
    Json relationships = { { "customer", has("customer", customer) } };
    if (inGroup) {
        relationships["delivery_group"] = has("delivery_group", "g1");
    }
    return { { "type", "order" }, { "id", id },
        { "attributes",
            { { "order_id", std::stoi(id) }, { "created_at", "2024-05-01T10:00:00Z" } } },
        { "relationships", relationships } };
}

Json customer(const std::string &id, const std::optional<std::string> &lastOrder)
{
    return { { "type", "customer" }, { "id", id }, { "attributes", { { "first_name", "C" + id } } },
        { "relationships",
            { { "last_order",
                lastOrder ? has("order", *lastOrder) : Json { { "data", nullptr } } } } } };
}

// Every order of the document's "data", read as a service reads a page.
std::map<QString, Order> readOrders(const Json &document)
{
    const ServerDocument doc = ServerDocument::parse(dumpJson(document));
    std::map<QString, Order> out;
    for (const Resource &r : doc.resources()) {
        Order o = Order::fromJson(r, doc.included());
        const QString id = o.id;
        out.emplace(id, std::move(o));
    }
    return out;
}

struct PageOrder
{
    const char *name;
    std::vector<std::string> data; // the order of "data"
};

void PrintTo(const PageOrder &row, std::ostream *os)
{
    *os << row.name;
}

class SharedCustomer : public ::testing::TestWithParam<PageOrder>
{
};

// Orders 1, 2 and 3 share customer 9, whose last order is order 1. Within order 1 the customer's
// last order is cut (order 1 is being read); within orders 2 and 3 it is order 1, whole, whose own
// customer is then cut. Whichever order is read first, the others get what their own path gives.
TEST_P(SharedCustomer, GetsWhatEachPathGives)
{
    Json included = Json::array({ customer("9", "1") });
    Json data = Json::array();
    for (const std::string &id : GetParam().data) {
        data.push_back(order(id, "9"));
        included.push_back(order(id, "9"));
    }
    const auto orders = readOrders({ { "data", data }, { "included", included } });
    ASSERT_EQ(orders.size(), 3u);

    const Order &first = orders.at(QStringLiteral("1"));
    ASSERT_TRUE(first.customer);
    EXPECT_EQ(first.customer->firstName, QStringLiteral("C9"));
    EXPECT_FALSE(first.customer->lastOrder);

    for (const char *other : { "2", "3" }) {
        SCOPED_TRACE(other);
        const Order &o = orders.at(QString::fromLatin1(other));
        ASSERT_TRUE(o.customer);
        ASSERT_TRUE(o.customer->lastOrder);
        EXPECT_EQ(o.customer->lastOrder->id, QStringLiteral("1"));
        EXPECT_FALSE(o.customer->lastOrder->customer);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SharedCustomer,
    ::testing::Values(PageOrder { "cut_place_first", { "1", "2", "3" } },
        PageOrder { "cut_place_between", { "2", "1", "3" } },
        PageOrder { "cut_place_last", { "2", "3", "1" } }),
    testing_support::rowName);

Json groupResources(const std::vector<std::string> &orders)
{
    Json refs = Json::array();
    for (const std::string &id : orders) {
        refs.push_back(ref("order", id));
    }
    return Json::array({
        { { "type", "delivery_group" }, { "id", "g1" },
            { "attributes", { { "pay_per_delivery", "2.50" } } },
            { "relationships", { { "driver", has("user", "u1") } } } },
        { { "type", "user" }, { "id", "u1" }, { "attributes", { { "name", "Dan" } } },
            { "relationships",
                { { "open_shifts",
                    { { "data", Json::array({ ref("driver_shift", "s1") }) } } } } } },
        { { "type", "driver_shift" }, { "id", "s1" },
            { "attributes", { { "start_time", "2024-05-01T09:00:00Z" }, { "float", "25.00" } } },
            { "relationships", { { "unpaid_orders", { { "data", refs } } } } } },
    });
}

const RecordList<Order> &unpaidOf(const Order &o)
{
    const User &driver = *o.deliveryGroup->driver;
    return *driver.openShifts->at(0).unpaidOrders;
}

// Orders 1, 2 and 3 are in one group whose driver's shift lists all three; the customer of order 2
// has order 1 as last order. Each order's shift lists the other two. Within order 1, the listed
// order 2's customer's last order is cut (order 1 is on the path), although the same order 2 read
// from order 3's place has it.
TEST(SharedUnpaidOrders, LeaveOutWhatEachPathLeavesOut)
{
    Json included = groupResources({ "1", "2", "3" });
    included.push_back(customer("8", std::nullopt));
    included.push_back(customer("9", "1"));
    Json data = Json::array();
    for (const auto &[id, who] : { std::pair { "1", "8" }, { "2", "9" }, { "3", "8" } }) {
        data.push_back(order(id, who, true));
        included.push_back(order(id, who, true));
    }
    const auto orders = readOrders({ { "data", data }, { "included", included } });

    const std::map<std::string, std::vector<QString>> listed
        = { { "1", { "2", "3" } }, { "2", { "1", "3" } }, { "3", { "1", "2" } } };
    for (const auto &[id, expected] : listed) {
        SCOPED_TRACE(id);
        const Order &o = orders.at(QString::fromStdString(id));
        ASSERT_TRUE(o.deliveryGroup && o.deliveryGroup->driver);
        const RecordList<Order> &unpaid = unpaidOf(o);
        ASSERT_EQ(unpaid.size(), qsizetype(expected.size()));
        std::vector<QString> ids;
        for (const Order &listedOrder : unpaid) {
            ids.push_back(listedOrder.id);
            EXPECT_FALSE(listedOrder.deliveryGroup) << "the group is being read further up";
        }
        EXPECT_EQ(ids, expected);
    }

    // Order 2 as listed from order 1: its customer's last order (order 1) is on the path.
    const Order &twoFromOne = unpaidOf(orders.at(QStringLiteral("1"))).at(0);
    ASSERT_TRUE(twoFromOne.customer);
    EXPECT_FALSE(twoFromOne.customer->lastOrder);
    // The same order 2 listed from order 3: order 1 is not on the path, so it is read whole.
    const Order &twoFromThree = unpaidOf(orders.at(QStringLiteral("3"))).at(1);
    ASSERT_TRUE(twoFromThree.customer);
    ASSERT_TRUE(twoFromThree.customer->lastOrder);
    EXPECT_EQ(twoFromThree.customer->lastOrder->id, QStringLiteral("1"));
}

struct LeftOutCase
{
    const char *name;
    QList<int> items;
    QList<qsizetype> leftOut;
    QList<int> expected;
};

void PrintTo(const LeftOutCase &row, std::ostream *os)
{
    *os << row.name;
}

class RecordListLeftOut : public ::testing::TestWithParam<LeftOutCase>
{
};

TEST_P(RecordListLeftOut, ShowsTheItemsLeftIn)
{
    const LeftOutCase &c = GetParam();
    const RecordList<int> list(c.items, c.leftOut);
    ASSERT_EQ(list.size(), c.expected.size());
    EXPECT_EQ(list.isEmpty(), c.expected.isEmpty());
    QList<int> byIndex;
    for (qsizetype i = 0; i < list.size(); ++i) {
        byIndex.append(list.at(i));
    }
    QList<int> byIteration;
    for (const int item : list) {
        byIteration.append(item);
    }
    EXPECT_EQ(byIndex, c.expected);
    EXPECT_EQ(byIteration, c.expected);
    EXPECT_EQ(list.toList(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RecordListLeftOut,
    ::testing::Values(LeftOutCase { "none_left_out", { 1, 2, 3 }, {}, { 1, 2, 3 } },
        LeftOutCase { "first", { 1, 2, 3 }, { 0 }, { 2, 3 } },
        LeftOutCase { "middle", { 1, 2, 3 }, { 1 }, { 1, 3 } },
        LeftOutCase { "last", { 1, 2, 3 }, { 2 }, { 1, 2 } },
        LeftOutCase { "neighbours", { 1, 2, 3, 4, 5 }, { 1, 2 }, { 1, 4, 5 } },
        LeftOutCase { "apart", { 1, 2, 3, 4, 5 }, { 0, 2, 4 }, { 2, 4 } },
        LeftOutCase { "all", { 1, 2 }, { 0, 1 }, {} }, LeftOutCase { "empty", {}, {}, {} }),
    testing_support::rowName);

} // namespace
