/*
 * Checks how splitIntoCategories groups cart lines and what the two pseudo-categories contain.
 * Small builders fill in just the fields each case needs, and describe() flattens the groups into
 * one string, so a single comparison covers group order, line order and repeated lines. The
 * grouping tests feed hand-made lists through that path, while the last test reads the
 * pseudo-categories directly.
 */
#include "server/category_data.h"

#include <gtest/gtest.h>

namespace {

Category category(const char *id, const char *name)
{
    Category c;
    c.id = QString::fromUtf8(id);
    c.name = QString::fromUtf8(name);
    return c;
}

// Passing std::nullopt gives a product without a category, which differs from a bare
// OrderProduct() that has no product. The grouping test needs both, since each must end up under
// Other.
OrderProduct productIn(std::optional<Category> c)
{
    OrderProduct p;
    Product product;
    product.category = std::move(c);
    p.product = product;
    return p;
}

CartItem line(const char *id, QList<OrderProduct> products, bool deal = false)
{
    CartItem item;
    item.id = QString::fromUtf8(id);
    item.orderProducts = std::move(products);
    if (deal) {
        // The optional deal has to be created before its id can be set.
        item.deal.emplace();
        item.deal->id = QStringLiteral("d1");
    }
    return item;
}

// "Name: line, line | Name: line"
QString describe(const QList<CategoryData> &groups)
{
    QStringList out;
    for (const CategoryData &group : groups) {
        QStringList ids;
        for (const CartItem &item : group.items) {
            ids.append(item.id);
        }
        out.append(group.category.name + QStringLiteral(": ") + ids.join(QStringLiteral(", ")));
    }
    return out.join(QStringLiteral(" | "));
}

TEST(SplitIntoCategoriesTest, DealsFirstThenCategoriesAsFirstSeenThenOther)
{
    const Category a = category("a", "A");
    const Category b = category("b", "B");
    const QList<CartItem> lines = {
        line("1", { productIn(b) }),
        line("2", { productIn(a) }),
        line("3", { productIn(b) }),
        line("4", { productIn(std::nullopt) }),
        line("5", { productIn(a), productIn(b), productIn(a) }),
        line("6", { OrderProduct() }), // no product at all
        line("7", { productIn(a) }, true),
        line("8", {}, true), // a deal without products is in no group
        line("9", {}),
    };
    EXPECT_EQ(describe(splitIntoCategories(lines)),
        QStringLiteral("Deals: 7 | B: 1, 3, 5 | A: 2, 5 | Other: 4, 6"));
    EXPECT_TRUE(splitIntoCategories(std::nullopt).isEmpty());
    EXPECT_TRUE(splitIntoCategories(QList<CartItem>()).isEmpty());
}

TEST(SplitIntoCategoriesTest, TheFirstCategorySeenUnderAnIdNamesTheGroup)
{
    const QList<CartItem> lines = {
        line("1", { productIn(category("a", "Pizzas")) }),
        line("2", { productIn(category("a", "Renamed")) }),
    };
    const QList<CategoryData> groups = splitIntoCategories(lines);
    // Stops the test before groups[0] is indexed if the split returned nothing.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].category.name, QStringLiteral("Pizzas"));
    EXPECT_EQ(groups[0].items.size(), 2);
}

TEST(SplitIntoCategoriesTest, PseudoCategories)
{
    const Category deals = CategoryData::dealsCategory();
    EXPECT_EQ(deals.id, QStringLiteral("0"));
    EXPECT_EQ(deals.name, QStringLiteral("Deals"));
    EXPECT_EQ(deals.bgBtnColour, 0xFF2196F3u);
    EXPECT_EQ(deals.frBtnColour, 0xFFFFFFFFu);
    EXPECT_EQ(deals.friendlyId, QStringLiteral("deals"));
    EXPECT_FALSE(deals.splitProduct);
    EXPECT_EQ(deals.description, std::nullopt);
    EXPECT_EQ(deals.image.has_value(), false);
    EXPECT_EQ(deals.splitProductsCharge, std::nullopt);
    EXPECT_EQ(deals.displayType, std::nullopt);

    const Category other = CategoryData::otherCategory();
    EXPECT_EQ(other.id, QStringLiteral("-1"));
    EXPECT_EQ(other.name, QStringLiteral("Other"));
    EXPECT_EQ(other.bgBtnColour, 0xFF9E9E9Eu);
    EXPECT_EQ(other.frBtnColour, 0xFFFFFFFFu);
    EXPECT_EQ(other.friendlyId, QStringLiteral("other"));
}

} // namespace
