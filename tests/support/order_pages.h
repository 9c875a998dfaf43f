#pragma once

#include <QByteArray>

namespace testing_support {

// The shape of a generated page of orders in the server's document format: each order has its
// lines (a product with a variant and two option values per line), a charge, a discount and a
// payment; customers, addresses, products, categories and the store are shared between orders.
struct OrderPageShape
{
    int orders = 100;
    int lines = 10;
    // Every order belongs to one delivery group whose driver's open shift lists the page's orders
    // as unpaid.
    bool sharedGroup = false;
    // The page's orders are repeated in "included", so the shift's references to them resolve.
    bool ordersInIncluded = false;
};

// The same shape always gives the same bytes.
QByteArray orderPage(const OrderPageShape &shape);

} // namespace testing_support
