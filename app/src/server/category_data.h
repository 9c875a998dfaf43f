#pragma once

#include "server/dto/cart_item.h"
#include "server/dto/category.h"

#include <QList>

// One group of an order's lines under a menu category, for the order panel and kitchen tickets.
class CategoryData
{
public:
    Category category; // a menu category, or the Deals or Other group
    QList<CartItem> items; // first-seen order, each line at most once

    // The pseudo categories of the two groups that are no menu category: "0" "Deals" and
    // "-1" "Other".
    static Category dealsCategory();
    static Category otherCategory();
};

// Groups cart lines by menu category: the Deals group first (deal lines with products), then one
// group per category in the order first seen, then Other (products without a category). A product
// line whose products sit in two categories is in both groups; a deal line without products is
// in none. None gives an empty list.
QList<CategoryData> splitIntoCategories(const std::optional<QList<CartItem>> &items);
