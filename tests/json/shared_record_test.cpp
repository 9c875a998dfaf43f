// Records that many others refer to (a page's store, the menu product behind its lines) are read
// once and shared; a change made through one holder must never show through another.
#include "order_pages.h"

#include "server/dto/order.h"
#include "server/dto/shared_record.h"
#include "server/json/server_document.h"

#include "row_name.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

Product productNamed(const char *name)
{
    Product p;
    p.name = QString::fromUtf8(name);
    return p;
}

struct HolderCase
{
    const char *name;
    // Makes the holder the change goes through; `original` must read as before afterwards.
    std::function<SharedRecord<Product>(const SharedRecord<Product> &original)> changed;
};

void PrintTo(const HolderCase &row, std::ostream *os)
{
    *os << row.name;
}

class SharedRecordWrites : public ::testing::TestWithParam<HolderCase>
{
};

TEST_P(SharedRecordWrites, ChangeOnlyTheHolderWrittenThrough)
{
    const auto shared = std::make_shared<const Product>(productNamed("Margherita"));
    const SharedRecord<Product> original = shared;
    SharedRecord<Product> holder = GetParam().changed(original);
    holder->name = QStringLiteral("Changed");

    EXPECT_EQ(holder->name, QStringLiteral("Changed"));
    EXPECT_EQ(original->name, QStringLiteral("Margherita"));
    EXPECT_EQ(shared->name, QStringLiteral("Margherita"));
}

INSTANTIATE_TEST_SUITE_P(Table, SharedRecordWrites,
    ::testing::Values(
        HolderCase { "CopyOfASharedRecord", [](const SharedRecord<Product> &o) { return o; } },
        HolderCase { "GivenTheSharedValue",
            [](const SharedRecord<Product> &o) {
                return SharedRecord<Product>(std::shared_ptr<const Product>(o));
            } },
        HolderCase { "CopyOfAValueHolderWrittenBefore",
            [](const SharedRecord<Product> &o) {
                SharedRecord<Product> own = *o;
                own->name = QStringLiteral("Own");
                SharedRecord<Product> copy = own;
                copy->name = QStringLiteral("Copy");
                EXPECT_EQ(own->name, QStringLiteral("Own"));
                return copy;
            } }),
    testing_support::rowName);

TEST(SharedRecordWrites, ReadsAsAnOptional)
{
    SharedRecord<Product> none = std::nullopt;
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(none.value_or(productNamed("Fallback")).name, QStringLiteral("Fallback"));
    const SharedRecord<Product> some = std::optional<Product>(productNamed("Cola"));
    ASSERT_TRUE(some.has_value());
    EXPECT_EQ(some.value_or(productNamed("Fallback")).name, QStringLiteral("Cola"));
    EXPECT_EQ(some.value().name, QStringLiteral("Cola"));
    EXPECT_THROW((void)none.value(), std::bad_optional_access);
    EXPECT_TRUE(none == std::nullopt);
    EXPECT_FALSE(some == std::nullopt);
    EXPECT_EQ(none.toOptional(), std::nullopt);

    // A plain copy taken out, or a value put in place, is the holder's own.
    std::optional<Product> copy = some.toOptional();
    ASSERT_TRUE(copy);
    copy->name = QStringLiteral("Copy");
    SharedRecord<Product> replaced = some;
    replaced.emplace(productNamed("Water")).name = QStringLiteral("Still water");
    EXPECT_EQ(replaced->name, QStringLiteral("Still water"));
    EXPECT_EQ(some->name, QStringLiteral("Cola"));
}

QList<Order> readWholePage(const QByteArray &body)
{
    const ServerDocument doc = ServerDocument::parse(body);
    return readResourceList(
        doc, [&](const Resource &r, const Included &inc) { return Order::fromJson(r, inc); },
        [](const Resource &, std::exception_ptr e) { std::rethrow_exception(e); });
}

// The page's orders hold one store between them, and a line's product changed through one order
// stays as read in every other order that sells it.
TEST(SharedRecordsOfAPage, AreSharedAndStayAsRead)
{
    testing_support::OrderPageShape shape;
    shape.orders = 4;
    shape.lines = 3;
    const QList<Order> orders = readWholePage(testing_support::orderPage(shape));
    ASSERT_EQ(orders.size(), 4);
    ASSERT_TRUE(orders[2].store && orders[3].store);
    EXPECT_EQ(orders[2].store.get(), orders[3].store.get());

    // A customer read again for later orders is handed out as the one record kept from its
    // second reading on; a change through one order stays in that order.
    testing_support::OrderPageShape longer;
    longer.orders = 41;
    longer.lines = 1;
    const QList<Order> many = readWholePage(testing_support::orderPage(longer));
    QList<const Order *> ofOne;
    for (const Order &o : many) {
        if (o.customer && many[0].customer && o.customer->id == many[0].customer->id) {
            ofOne.append(&o);
        }
    }
    ASSERT_EQ(ofOne.size(), 3);
    EXPECT_EQ(ofOne[1]->customer.get(), ofOne[2]->customer.get());
    Order renamed = *ofOne[1];
    renamed.customer->firstName = QStringLiteral("Changed");
    EXPECT_EQ(renamed.customer->firstName, QStringLiteral("Changed"));
    EXPECT_NE(ofOne[2]->customer->firstName, QStringLiteral("Changed"));
    EXPECT_NE(ofOne[1]->customer->firstName, QStringLiteral("Changed"));

    const QString name = orders[3].cartItems->at(0).orderProducts[0].product->name;
    Order changed = orders[3];
    OrderProduct &line = (*changed.cartItems)[0].orderProducts[0];
    line.product->name = QStringLiteral("Changed");

    EXPECT_EQ(changed.cartItems->at(0).orderProducts[0].product->name, QStringLiteral("Changed"));
    EXPECT_EQ(orders[3].cartItems->at(0).orderProducts[0].product->name, name);
    for (const Order &o : orders) {
        for (const CartItem &item : *o.cartItems) {
            for (const OrderProduct &p : item.orderProducts) {
                ASSERT_TRUE(p.product);
                EXPECT_NE(p.product->name, QStringLiteral("Changed"));
            }
        }
    }
}

} // namespace
