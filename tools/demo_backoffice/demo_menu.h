#pragma once

#include "demo_seed.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace demo {

// One line of an order made of the menu: so many of one product.
struct MenuLine
{
    qint64 productId = 0;
    qint64 quantity = 1;
};

// Every resource of the seed's documents (their data and included) by "type/id", the first seen
// of each.
std::map<QString, nlohmann::json> seedResources(const DemoSeed &seed);
// The terminal's first kitchen printer, where the shop prepares everything; none without one.
std::optional<nlohmann::json> seedKitchenPrinter(const DemoSeed &seed);

// The seeded menu as the shop's orders are made of it: each product with its price, its category
// and the kitchen printer that prepares it, so that an order's lines read as the till's own do
// (grouped by category on the hub and on kitchen tickets, sent to the terminal's kitchen).
class DemoMenu
{
public:
    explicit DemoMenu(const DemoSeed &seed);

    // The product's price in pence; none for a product not on the menu.
    std::optional<qint64> pricePence(qint64 productId) const;
    // The product's name; "" for a product not on the menu.
    std::string nameOf(qint64 productId) const;

    // Replaces the lines of the order's document with `lines` (a product not on the menu is left
    // out): each a cart item with its order product, the product with its category and the
    // kitchen printer among the related records, and the order's "sub_total" what they make.
    // Returns that sub-total in pence.
    qint64 putLines(nlohmann::json &order, const std::vector<MenuLine> &lines) const;
    // The lines the order's document holds, read from its order products.
    static std::vector<MenuLine> linesOf(const nlohmann::json &order);

private:
    std::optional<nlohmann::json> resource(const char *type, const QString &id) const;

    std::map<QString, nlohmann::json> m_resources;
    std::optional<nlohmann::json> m_kitchenPrinter;
};

} // namespace demo
