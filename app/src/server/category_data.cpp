/*
 * Sorts an order's lines into display groups by menu category. One pass over the lines collects
 * positions per group, and a second step copies the lines out in the fixed sequence of Deals, menu
 * categories, Other. Working with positions keeps two equal lines apart while still stopping one
 * line from entering a group twice.
 */
#include "server/category_data.h"

#include <QHash>

namespace {

Category pseudoCategory(
    const char *id, const char *name, ArgbColor background, const char *friendly)
{
    Category c;
    c.id = QLatin1StringView(id);
    c.name = QLatin1StringView(name);
    c.bgBtnColour = background;
    c.frBtnColour = 0xFFFFFFFFu;
    c.friendlyId = QLatin1StringView(friendly);
    c.splitProduct = false;
    return c;
}

// Must equal the id that otherCategory() sets: the output step uses it to hold that group back and
// to find it again.
const QString kOtherId = QStringLiteral("-1");

} // namespace

Category CategoryData::dealsCategory()
{
    return pseudoCategory("0", "Deals", 0xFF2196F3u, "deals");
}

Category CategoryData::otherCategory()
{
    return pseudoCategory("-1", "Other", 0xFF9E9E9Eu, "other");
}

QList<CategoryData> splitIntoCategories(const std::optional<QList<CartItem>> &items)
{
    if (!items) {
        return {};
    }
    // Lines are kept by position, so a line is added to a group at most once.
    QList<qsizetype> deals;
    QList<QString> order; // category ids as first seen
    QHash<QString, Category> categories;
    QHash<QString, QList<qsizetype>> groups;
    const auto addTo = [](QList<qsizetype> &group, qsizetype line) {
        if (!group.contains(line)) {
            group.append(line);
        }
    };

    for (qsizetype line = 0; line < items->size(); ++line) {
        const CartItem &item = items->at(line);
        if (item.deal) {
            if (!item.orderProducts.isEmpty()) {
                deals.append(line);
            }
            // A deal line never reaches the category groups, even when it has no products and so
            // is in no group.
            continue;
        }
        for (const OrderProduct &product : item.orderProducts) {
            const Category category = product.product && product.product->category
                ? *product.product->category
                : CategoryData::otherCategory();
            // The first category seen with an id supplies the group's heading; later ones with the
            // same id only add lines.
            if (!categories.contains(category.id)) {
                categories.insert(category.id, category);
                order.append(category.id);
            }
            addTo(groups[category.id], line);
        }
    }

    const auto linesOf = [&](const QList<qsizetype> &lines) {
        QList<CartItem> out;
        out.reserve(lines.size());
        for (const qsizetype line : lines) {
            out.append(items->at(line));
        }
        return out;
    };
    QList<CategoryData> out;
    if (!deals.isEmpty()) {
        out.append({ CategoryData::dealsCategory(), linesOf(deals) });
    }
    for (const QString &id : order) {
        // Other is recorded in the order like the rest, so it is skipped here and added last:
        // "-1", "5" comes out as "5", then Other.
        if (id != kOtherId) {
            out.append({ categories.value(id), linesOf(groups.value(id)) });
        }
    }
    if (groups.contains(kOtherId)) {
        out.append({ CategoryData::otherCategory(), linesOf(groups.value(kOtherId)) });
    }
    return out;
}
