#pragma once

// Orders as the back office answers them for the printing benchmarks: order n is one pizza, paid
// by card, for the kitchen stations given.
#include "receipt_orders.h"

#include "server/dto/order.h"
#include "server/order_service.h"

#include <QList>

#include <utility>

namespace bench_support {

class PizzaReceipts final : public OrderService
{
public:
    explicit PizzaReceipts(QList<KitchenPrinter> stations)
        : OrderService(nullptr, nullptr)
        , m_stations(std::move(stations))
    { }

    QCoro::Task<Order> getReceipt(QString orderId) override
    {
        using namespace receipt_orders;
        Order o = paidByCard();
        o.id = orderId;
        o.orderId = orderId.toLongLong();
        OrderProduct pizza = product(QStringLiteral("Margherita"), 1, 9.5);
        pizza.kitchenPrinters = m_stations;
        o.cartItems = QList<CartItem> { line(QStringLiteral("Margherita"), 1, 9.5, { pizza }) };
        co_return o;
    }

private:
    QList<KitchenPrinter> m_stations;
};

} // namespace bench_support
