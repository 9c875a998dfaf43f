// What a kitchen ticket shows: the whole order by category, options and notes, never prices.
#include "escpos_support.h"
#include "receipt_orders.h"

#include "peripheral/escpos/kitchen_ticket.h"
#include "server/dto/kitchen_printer.h"

#include "manual_clock.h"

#include <gtest/gtest.h>

namespace {

using namespace receipt_orders;

// Builds one paid table order and checks the text of the kitchen ticket generated from it, with no
// printer or service involved. Products get their category here, because the ticket prints a
// category heading above the products it groups. The order deliberately holds details that must
// not appear, such as prices and an attribute's option. The test then looks up line positions to
// check both order and absence.
Product inCategory(const QString &name, const QString &categoryId, const QString &categoryName)
{
    Product p;
    p.name = name;
    Category c;
    c.id = categoryId;
    c.name = categoryName;
    p.category = c;
    return p;
}

// A pizza with its own topping and a size attribute whose note repeats the pizza's note, and a
// drink; notes on the order and the customer.
Order ticketOrder()
{
    Order o = paidByCard();
    o.orderType = OrderType::tableOrder;
    o.notes = QStringLiteral("Birthday");
    OrderProduct pizza = product(QStringLiteral("Margherita"), 1, 9.5);
    pizza.product
        = inCategory(QStringLiteral("Margherita"), QStringLiteral("1"), QStringLiteral("Pizzas"));
    pizza.note = QStringLiteral("Well done");
    pizza.orderProductOptionValues = { option(QStringLiteral("Olives"), 1, 0.5) };
    OrderAttribute size;
    size.note = QStringLiteral("Well done");
    size.orderProductOptionValues = { option(QStringLiteral("Stuffed crust"), 1, 2) };
    pizza.orderAttributes = { size };
    OrderProduct drink = product(QStringLiteral("Cola"), 2, 2.5);
    drink.product
        = inCategory(QStringLiteral("Cola"), QStringLiteral("2"), QStringLiteral("Drinks"));
    o.cartItems = QList<CartItem> { line(QStringLiteral("Margherita"), 1, 9.5, { pizza }),
        line(QStringLiteral("Cola"), 2, 5.0, { drink }) };
    return o;
}

TEST(KitchenTicketLayout, WholeOrderByCategoryWithoutPrices)
{
    testing_support::ManualClock clock;
    escpos::ReceiptSettings settings;
    settings.timeZone = QTimeZone::utc();
    // No product in the order names a station, so the ticket has to list everything whichever
    // station it is made for.
    KitchenPrinter bar;
    bar.id = QStringLiteral("b1");
    bar.name = QStringLiteral("Bar");
    const QStringList lines
        = printedLines(escpos::KitchenTicket(settings).generateBytes(ticketOrder(), bar, 42));
    // Gives the index of the first line containing the text, or -1 if there is none. Comparing two
    // results checks which text is printed first.
    const auto at = [&lines](const QString &text) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).contains(text)) {
                return i;
            }
        }
        return qsizetype(-1);
    };
    EXPECT_EQ(lines.value(1), "Bar");
    EXPECT_GE(at("TABLE"), 0);
    EXPECT_LT(at("Pizzas"), at("Margherita"));
    EXPECT_LT(at("Margherita"), at("Drinks"));
    EXPECT_LT(at("Drinks"), at("Cola"));
    EXPECT_GE(at("Olives"), 0);
    EXPECT_EQ(at("Stuffed crust"), -1) << "a product's own options stand for its attributes'";
    EXPECT_EQ(lines.filter("Well done").size(), 1) << "a repeated note is printed once";
    EXPECT_GE(at("Notes: Birthday"), 0);
    // The order is paid by card and holds a product at 9.5, so a receipt-style layout would have a
    // price and payment to show.
    EXPECT_TRUE(lines.filter("9.50").isEmpty());
    EXPECT_TRUE(lines.filter("Total").isEmpty());
    EXPECT_TRUE(lines.filter("PAID").isEmpty());
}

} // namespace
