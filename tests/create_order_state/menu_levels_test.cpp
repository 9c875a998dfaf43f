// Which items each menu level shows, and the state a level sets when it is applied.
#include "menu_state_fixture.h"
#include "row_name.h"

using namespace menu_state_test;
using testing_support::awaitTask;

namespace {

// This deal has a code of its own, unlike the ones from mealIn(). With it the deal's first two
// lines are titled "First half" and "Second half", and the second half keeps the first one's size.
Deal halfAndHalf()
{
    Deal d = menu_test::deal("d2", "Half and half");
    d.code = QStringLiteral("half_half");
    return d;
}

DealLine lineWith(const QString &id, const QString &name, QList<Product> products)
{
    DealLine line = menu_test::dealLine(id, name);
    line.products = std::move(products);
    return line;
}

// Has two sizes, Small at 8 and Large at 12, so it has a size level of its own, while a plain
// product has none.
Product sizedPizza()
{
    return menu_test::product("p3", "Pepperoni", 10, false,
        QList<ProductAttribute> { menu_test::attribute("a1", "Small", 8, true),
            menu_test::attribute("a2", "Large", 12, false) });
}

// One row is a call to getChildItems() with its expected item names. The node is a function, so
// the menu item is built when the test runs; an empty result stands for the root.
struct LevelRow
{
    std::string name;
    std::function<std::optional<MenuItem>()> node;
    DealProgress deal;
    // Used twice: as the fake service's deals and as the list passed to the call.
    QList<Deal> storeDeals;
    QStringList expected;
    QList<bool> enabled; // empty: not checked
};

void PrintTo(const LevelRow &row, std::ostream *os)
{
    *os << row.name;
}

class MenuLevelTable : public ::testing::TestWithParam<LevelRow>
{
protected:
    // The fakes are created by the member initialisers further down, which run before SetUp(), so
    // they can be filled here.
    void SetUp() override
    {
        menu->categories = { pizzas(), drinks() };
        menu->products.insert("c1", { menu_test::product("p1", "Margherita", 9), sizedPizza() });
        // Stored in an order that differs from the one shown. Required groups come first by their
        // minimum: Base with 1, then Toppings with 2. Extras with minimum 0 follows, and the group
        // without an option is last with an empty name.
        menu->options.insert("p2",
            { menu_test::side("s0", "Extras", { 0, 5 }, {}),
                menu_test::side("s2", "Toppings", { 2, 4 }, {}),
                menu_test::side("s1", "Base", { 1, 1 }, {}),
                menu_test::sideWithoutOption("s3", {}) });
    }
    std::shared_ptr<FakeMenuService> menu = std::make_shared<FakeMenuService>();
    std::shared_ptr<FakeDealService> deals = std::make_shared<FakeDealService>();
};

TEST_P(MenuLevelTable, ShowsTheItemsOfTheLevel)
{
    const LevelRow &row = GetParam();
    deals->deals = row.storeDeals;
    const MenuLevels levels(menu, deals);
    // The level is returned as a value; putting it on screen is left to the caller.
    const MenuLevel level = awaitTask(levels.getChildItems(row.node(), row.storeDeals, row.deal));
    EXPECT_EQ(names(level.items), row.expected);
    if (!row.enabled.isEmpty()) {
        QList<bool> enabled;
        for (const MenuItem &item : level.items) {
            enabled.append(item.enabled);
        }
        EXPECT_EQ(enabled, row.enabled);
    }
}

// The category decides where the deal is listed. The id is d1 whatever the category, so two of
// these differ in nothing else.
Deal mealIn(const QString &categoryId)
{
    Deal d = menu_test::deal("d1", "Meal deal");
    d.categoryId = categoryId;
    return d;
}

// The state after the first half was picked: l1 is completed and l2 is active. The size is the
// name of the first half's size, or empty when there was none.
DealProgress halfAndHalfAfterFirst(const std::optional<QString> &size)
{
    DealProgress p;
    p.selectedDeal = halfAndHalf();
    p.dealLines
        = { menu_test::dealLine("l1", "Pizza one"), menu_test::dealLine("l2", "Pizza two") };
    p.activeDealLine = p.dealLines.at(1);
    p.completedDealLines = { p.dealLines.at(0) };
    p.firstHalfAttributeName = size;
    return p;
}

// Carries l2, the active line of the progress above, so the product counts as the second half.
MenuItem dealProduct(const Product &product)
{
    return MenuItem::fromProduct(product, QStringLiteral("l2"), true);
}

// l1 and l2 are completed while l2 is still the active line. The lines shown are then enabled
// false, false, true: finished lines are locked and the next one opens.
DealProgress threeLinesAtSecond()
{
    DealProgress p;
    p.selectedDeal = mealIn("c1");
    p.dealLines = { menu_test::dealLine("l1", "Main"), menu_test::dealLine("l2", "Side"),
        menu_test::dealLine("l3", "Drink") };
    p.activeDealLine = p.dealLines.at(1);
    p.completedDealLines = { p.dealLines.at(0), p.dealLines.at(1) };
    return p;
}

// The deals entry appears at the root even for a deal in c9, a category the menu does not have.
// Inside Pizzas (c1) the list is narrowed: of the deals in c1 and c2 just the first is shown. For
// the second half, a first size of "Large" leaves Large out of Small and Large.
INSTANTIATE_TEST_SUITE_P(Levels, MenuLevelTable,
    ::testing::Values(LevelRow { "root without deals has no deals entry",
                          [] { return std::nullopt; }, {}, {}, { "Pizzas", "Drinks" }, {} },
        LevelRow { "root with deals starts with the deals entry", [] { return std::nullopt; }, {},
            { mealIn("c9") }, { "Deals", "Pizzas", "Drinks" }, {} },
        LevelRow { "root during a deal step shows the deal's lines", [] { return std::nullopt; },
            threeLinesAtSecond(), {}, { "Main", "Side", "Drink" }, { false, false, true } },
        LevelRow { "deals entry lists every deal", [] { return MenuItem::dealsEntry(); }, {},
            { mealIn("c1"), halfAndHalf() }, { "Meal deal", "Half and half" }, {} },
        LevelRow { "category lists its deals before its products",
            [] { return MenuItem::fromCategory(pizzas()); }, {}, { mealIn("c1"), mealIn("c2") },
            { "Meal deal", "Margherita", "Pepperoni" }, {} },
        LevelRow { "product with sizes lists its sizes",
            [] { return MenuItem::fromProduct(sizedPizza()); }, {}, {}, { "Small", "Large" }, {} },
        LevelRow { "second half keeps the first half's size",
            [] { return dealProduct(sizedPizza()); }, halfAndHalfAfterFirst("Large"), {},
            { "Large" }, {} },
        LevelRow { "second half without a first size offers every size",
            [] { return dealProduct(sizedPizza()); }, halfAndHalfAfterFirst(std::nullopt), {},
            { "Small", "Large" }, {} },
        LevelRow { "required option groups first, smaller minimum first",
            [] { return MenuItem::fromProduct(menu_test::product("p2", "Custom", 5, true)); }, {},
            {}, { "Base", "Toppings", "Extras", "" }, {} },
        LevelRow { "product without choices has no level",
            [] { return MenuItem::fromProduct(menu_test::product("p1", "Margherita", 9)); }, {}, {},
            {}, {} }),
    testing_support::rowName);

TEST(MenuLevels, ADealOpensItsLinesWithOnlyTheFirstEnabled)
{
    auto menu = std::make_shared<FakeMenuService>();
    auto deals = std::make_shared<FakeDealService>();
    // Keyed by the deal's id, d2, under which the level looks its lines up. The names here are the
    // lines' own.
    deals->lines.insert("d2",
        { lineWith("l1", "Pizza one", {}), lineWith("l2", "Pizza two", {}),
            lineWith("l3", "Dip", {}) });
    const MenuLevels levels(menu, deals);
    const MenuLevel level = awaitTask(levels.getChildItems(
        MenuItem::fromDeal(halfAndHalf()), { mealIn("c1"), halfAndHalf() }, {}));

    // The first two lines lose their own names to the half titles; the third is not a half and
    // keeps "Dip".
    EXPECT_EQ(names(level.items), QStringList({ "First half", "Second half", "Dip" }));
    EXPECT_TRUE(level.items.at(0).enabled);
    EXPECT_FALSE(level.items.at(1).enabled);
    // The level also carries the chosen deal and its lines, because the progress passed in was
    // empty and the caller needs them for the next step.
    ASSERT_TRUE(level.selectedDeal);
    EXPECT_EQ(level.selectedDeal->id, "d2");
    ASSERT_TRUE(level.dealLines);
    EXPECT_EQ(level.dealLines->size(), 3);
}

TEST(MenuLevels, ADealLineOffersItsProductsForTheDeal)
{
    auto menu = std::make_shared<FakeMenuService>();
    auto deals = std::make_shared<FakeDealService>();
    DealProgress progress;
    progress.selectedDeal = mealIn("c1");
    // The products travel inside the line, so the fakes are left empty: this level needs nothing
    // from the menu.
    progress.dealLines = { lineWith("l1", "Main",
        { menu_test::product("p1", "Margherita", 9), menu_test::product("p4", "Calzone", 10) }) };
    const MenuLevels levels(menu, deals);
    const MenuLevel level = awaitTask(levels.getChildItems(
        MenuItem::fromDealLine(progress.dealLines.first(), std::nullopt, true), {}, progress));

    EXPECT_EQ(names(level.items), QStringList({ "Margherita", "Calzone" }));
    for (const MenuItem &item : level.items) {
        EXPECT_TRUE(item.isDeal);
        // Despite its name, the field holds the id of the deal line (l1) and not that of the deal
        // (d1).
        EXPECT_EQ(item.dealId, "l1");
    }
    ASSERT_TRUE(level.activeDealLine);
    EXPECT_EQ(level.activeDealLine->id, "l1");
}

TEST(MenuLevels, AnAttributeReadsItsOwnOptionGroups)
{
    auto menu = std::make_shared<FakeMenuService>();
    auto deals = std::make_shared<FakeDealService>();
    const MenuLevels levels(menu, deals);
    MenuItem large = MenuItem::fromProductAttribute(menu_test::attribute("a1", "Large", 12, true));
    awaitTask(levels.getChildItems(large, {}, {}));
    // A single read, and the pair is checked next: true goes with an attribute read and a1 is the
    // attribute's own id, not that of a product.
    ASSERT_EQ(menu->optionReads.size(), 1);
    EXPECT_EQ(menu->optionReads.first(), std::make_pair(true, QString("a1")));
}

} // namespace
