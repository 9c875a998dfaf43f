// What the menu does for an add: the choices it hands over belong to the product on show only,
// group by group as the groups show, and after the add the menu returns to the category the
// product was picked in.
#include "menu_state_fixture.h"

namespace menu_state_test {
namespace {

// Reduces the requests to their ids for comparing. The ids are numbers here, while the menu's
// values carry them as text: "11" becomes 11.
QList<qint64> ids(const QList<AddProductOptionRequest> &options)
{
    QList<qint64> out;
    for (const AddProductOptionRequest &o : options) {
        out.append(o.id);
    }
    return out;
}

TEST_F(MenuNavigatorTest, ChosenOptionsFollowTheGroupsOnShowAndBelongToTheirProductOnly)
{
    // Stored with the optional Extras (minimum 0) ahead of the required Base (minimum 1). The menu
    // shows Base first, so the expected options are 12, 11 and not the stored order 11, 12.
    menu->options.insert("p2",
        { menu_test::side("s0", "Extras", { 0, 3 }, { menu_test::value("11", "Olives") }),
            menu_test::side("s1", "Base", { 1, 1 }, { menu_test::value("12", "Thin") }) });
    openRoot();
    tap("Pizzas");
    runLoad();
    tap("Build your own");
    runLoad();
    ASSERT_EQ(shown(), QStringList({ "Base", "Extras" }));
    nav->onTileTap(MenuItem::fromProductOptionCustomValue(menu_test::value("12", "Thin")));
    // Extras has to be opened before its value is picked, whereas the Base value above was picked
    // without a tap on its group.
    tap("Extras");
    nav->onTileTap(MenuItem::fromProductOptionCustomValue(menu_test::value("11", "Olives")));

    // Copied, because afterAdd() replaces the current item and the same product is asked about
    // again afterwards.
    const MenuItem product = *nav->state().currentItem;
    EXPECT_EQ(ids(nav->chosenOptions(product)), QList<qint64>({ 12, 11 }))
        << "the groups go in the order they show, not the order the choices were made";
    EXPECT_TRUE(nav->chosenOptions(MenuItem::fromProduct(menu_test::product("p1", "Margherita", 9)))
                    .isEmpty())
        << "a search pick of another product takes none of these choices";

    nav->afterAdd();
    // The level is switched at once, before the load runs; the category's items arrive with
    // runLoad() below.
    EXPECT_EQ(nav->state().currentItem->name, "Pizzas");
    EXPECT_TRUE(nav->state().parentItems.isEmpty());
    EXPECT_FALSE(nav->state().hasSelectedSides);
    EXPECT_TRUE(nav->chosenOptions(product).isEmpty());
    runLoad();
    EXPECT_EQ(shown(), QStringList({ "Meal deal", "Margherita", "Build your own", "Pepperoni" }));
}

// No product level is open here, so there is nothing to step out of, and the menu must not climb
// on to the root.
TEST_F(MenuNavigatorTest, AfterAnAddInsideACategoryTheMenuStaysThere)
{
    openRoot();
    tap("Pizzas");
    runLoad();
    nav->afterAdd();
    EXPECT_EQ(nav->state().currentItem->name, "Pizzas");
    EXPECT_TRUE(nav->state().parentItems.isEmpty());
    runLoad();
    EXPECT_EQ(shown(), QStringList({ "Meal deal", "Margherita", "Build your own", "Pepperoni" }));
}

// The size list sits below Pepperoni, which sits below Pizzas. The add has to leave both and not
// stop at the size list. The parents are empty afterwards because Pizzas hangs directly under the
// root.
TEST_F(MenuNavigatorTest, AfterAnAddOfASizeTheMenuReturnsToTheProductsCategory)
{
    openRoot();
    tap("Pizzas");
    runLoad();
    tap("Pepperoni");
    runLoad();
    ASSERT_EQ(nav->state().currentItem->name, "Pepperoni");
    ASSERT_EQ(shown(), QStringList({ "Small", "Large" }));
    nav->afterAdd();
    EXPECT_EQ(nav->state().currentItem->name, "Pizzas");
    EXPECT_TRUE(nav->state().parentItems.isEmpty());
    runLoad();
    EXPECT_EQ(shown(), QStringList({ "Meal deal", "Margherita", "Build your own", "Pepperoni" }));
}

} // namespace
} // namespace menu_state_test
