// Mapping an order of 50, 300 and 1,000 lines for the order panel, as every rebuild of the panel
// does: the category blocks with the key map, the totals and the pay button's state. Lines mix
// eight categories, half-and-half deals, items split across two categories and options.
#include "server/dto/order.h"
#include "shared/components/order_panel/model/pos_order_mapper.h"

#include <benchmark/benchmark.h>

namespace {

Category category(int index)
{
    Category c;
    c.id = QStringLiteral("cat-%1").arg(index);
    c.name = QStringLiteral("Category %1").arg(index);
    return c;
}

OrderProduct product(int line, int part, std::optional<Category> in)
{
    OrderProduct p;
    p.id = QStringLiteral("op-%1-%2").arg(line).arg(part);
    p.quantity = 1 + line % 2;
    p.price = 4.5 + part;
    p.attributeName = QStringLiteral("Large");
    p.note = line % 7 == 0 ? std::optional<QString>(QStringLiteral("no onions")) : std::nullopt;
    Product menu;
    menu.name = QStringLiteral("Product %1").arg(line);
    menu.category = std::move(in);
    p.product = menu;
    for (int v = 0; v < 3; ++v) {
        OrderProductOptionValue value;
        value.name = QStringLiteral("Option %1").arg(v);
        value.quantity = v;
        // The three options cover the sign and zero cases: quantities 0, 1 and 2 at prices -0.5, 0
        // and 0.5.
        value.price = 0.5 * (v - 1);
        p.orderProductOptionValues.append(value);
    }
    return p;
}

// The money fields are set by formula from the line count, not summed from the items: 300 lines
// give a subtotal of 3000, a total of 3002.5 and 1500 still due.
Order orderOf(int lines)
{
    Order order;
    order.id = QStringLiteral("201");
    order.orderId = 7001;
    order.orderType = OrderType::delivery;
    order.paymentStatus = PaymentStatus::unpaid;
    order.subTotal = 10.0 * lines;
    order.total = 10.0 * lines + 2.5;
    order.discountTotal = 1;
    order.paymentDue = 5.0 * lines;
    order.orderTax = 1.5;
    Charge delivery;
    delivery.amount = 2.5;
    delivery.chargeType = ChargeType::delivery;
    order.charges = QList<Charge> { delivery };
    QList<CartItem> items;
    items.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        CartItem item;
        item.id = QStringLiteral("ci-%1").arg(i);
        item.name = QStringLiteral("Line %1").arg(i);
        item.quantity = 1 + i % 3;
        item.price = 9.5;
        // The remainder by 5 picks the shape of the line, so out of every five lines one is a
        // deal, one is split and three hold a single product.
        if (i % 5 == 0) {
            Deal deal;
            deal.code = QStringLiteral("half_half");
            deal.splitProductsCharge = 1.5;
            item.deal = deal;
            // Both halves share a category and differ in the primary flag.
            OrderProduct a = product(i, 0, category(i % 8));
            a.primary = true;
            OrderProduct b = product(i, 1, category(i % 8));
            b.primary = false;
            item.orderProducts = { a, b };
        } else if (i % 5 == 1) {
            item.orderProducts
                = { product(i, 0, category(i % 8)), product(i, 1, category((i + 3) % 8)) };
        } else {
            item.orderProducts
                = { product(i, 0, i % 11 == 0 ? std::nullopt : std::optional(category(i % 8))) };
        }
        items.append(item);
    }
    order.cartItems = items;
    return order;
}

void mapOrder(benchmark::State &state)
{
    const Order order = orderOf(int(state.range(0)));
    const QString symbol = QStringLiteral("£");
    for (auto _ : state) {
        // A new map each round, so no keys carry over from the round before.
        PosLineKeyMap keys;
        const QList<PosOrderGroup> groups = PosOrderMapper::groups(&order, symbol, true, keys);
        const PosOrderTotals totals = PosOrderMapper::totals(&order, symbol);
        const auto pay = PosOrderMapper::pay(&order, symbol, !groups.isEmpty());
        // Marks the results as used, so the compiler can't drop the work being timed.
        benchmark::DoNotOptimize(groups.constData());
        benchmark::DoNotOptimize(totals.total.constData());
        benchmark::DoNotOptimize(pay.first.constData());
    }
}

} // namespace

// Goal: under 2 ms at 300 lines.
BENCHMARK(mapOrder)->ArgName("lines")->Arg(50)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
