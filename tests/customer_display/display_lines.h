/*
 * Builds cart lines from plain literals, with products and options nested inside, so that the
 * payload and screen tests share values whose texts, prices and counts they know in advance.
 */
#pragma once

#include "server/dto/cart_item.h"
#include "server/dto/deal.h"

// Cart lines as the till's screens would hand them to the customer display.
namespace display_test {

// The name doubles as the id, so two values with the same name also share an id.
inline OrderProductOptionValue optionValue(const char *name, qint64 quantity)
{
    OrderProductOptionValue v;
    v.id = QString::fromLatin1(name);
    v.name = QString::fromLatin1(name);
    v.quantity = quantity;
    return v;
}

inline OrderProduct product(const char *description, double price, qint64 quantity = 1)
{
    OrderProduct p;
    p.id = QStringLiteral("op-") + QString::fromLatin1(description);
    p.description = QString::fromLatin1(description);
    p.price = price;
    p.quantity = quantity;
    return p;
}

// Price and quantity go to the line and to its single product alike; a later change to one leaves
// the other as it was.
inline CartItem plainLine(const char *id, const char *name, double price, qint64 quantity = 1)
{
    CartItem line;
    line.id = QString::fromLatin1(id);
    line.name = QString::fromLatin1(name);
    line.quantity = quantity;
    line.price = price;
    line.orderProducts = { product(name, price, quantity) };
    return line;
}

// "Meal deal" at 9.50 with a burger (extra cheese twice, no onion, a note) and fries.
inline CartItem dealLine()
{
    CartItem line;
    line.id = QStringLiteral("deal-1");
    line.name = QStringLiteral("Meal deal");
    line.quantity = 2;
    line.price = 9.5;
    Deal deal;
    deal.id = QStringLiteral("d-1");
    deal.name = QStringLiteral("Meal deal");
    line.deal = deal;
    // The products cost 0 because the line itself carries the deal's 9.50. An option quantity of 0
    // is how a removed ingredient is written.
    OrderProduct burger = product("Burger", 0);
    burger.orderProductOptionValues
        = { optionValue("Cheese", 2), optionValue("Onion", 0), optionValue("Pickles", 1) };
    burger.note = QStringLiteral("well done");
    line.orderProducts = { burger, product("Fries", 0) };
    return line;
}

} // namespace display_test
