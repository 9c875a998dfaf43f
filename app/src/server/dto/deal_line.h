#pragma once

#include "server/dto/product.h"

#include <QList>
#include <QString>

class Included;

// One line of a deal, with the products that may fill it.
class DealLine
{
public:
    QString id;
    QString name;
    // Each product once, in the order first met.
    QList<Product> products;

    // Reads the included deal line that `reference` ({"type", "id"}) points at. The line, its
    // "deal_lines_products" and each of those entries must be included; an entry whose product is
    // not included is left out, and a product that fails to read fails the line.
    static DealLine fromJson(JsonValue reference, const Included &included);
};
