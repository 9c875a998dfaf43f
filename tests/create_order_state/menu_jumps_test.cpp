// The brand switch and the header's search pick.
#include "menu_state_fixture.h"
#include "row_name.h"

using namespace menu_state_test;
using testing_support::awaitTask;

namespace {

// The display name and the store name are set to the same text, so these tests cannot tell which
// of them is shown.
VirtualBrand brand(const QString &id, const QString &name)
{
    VirtualBrand b;
    b.id = id;
    b.name = name;
    b.posStoreName = name;
    return b;
}

// Three picks that must do nothing: one on a store with a single brand, one of the brand already
// chosen and one of an unknown id. None may store a brand, announce a change or arm a reload.
TEST_F(MenuNavigatorTest, PickingTheCurrentBrandOrOnAOneBrandStoreChangesNothing)
{
    nav->setBrands({ brand("b1", "Pizza Place") }, brand("b1", "Pizza Place"));
    openRoot();
    awaitTask(nav->pickBrand("b2"));
    EXPECT_FALSE(nav->hasMultipleBrands());

    nav->setBrands(
        { brand("b1", "Pizza Place"), brand("b2", "Burger Bar") }, brand("b1", "Pizza Place"));
    awaitTask(nav->pickBrand("b1"));
    awaitTask(nav->pickBrand("b7")); // not one of the store's brands
    EXPECT_TRUE(storedBrands.isEmpty());
    EXPECT_EQ(announcements, 0);
    EXPECT_TRUE(timers->armed().empty()) << "no reload";
}

TEST_F(MenuNavigatorTest, PickingAnotherBrandDropsEveryLevelAndReloads)
{
    nav->setBrands(
        { brand("b1", "Pizza Place"), brand("b2", "Burger Bar") }, brand("b1", "Pizza Place"));
    openRoot();
    // Goes down a level first, so that the switch has a current item to drop.
    tap("Pizzas");
    runLoad();
    awaitTask(nav->pickBrand("b2"));
    EXPECT_EQ(storedBrands, QStringList({ "b2" }));
    EXPECT_EQ(nav->state().selectedBrandId, "b2");
    EXPECT_EQ(nav->state().selectedBrand->id, "b2");
    // No current item means the root. This is checked before the load runs, so the old brand's
    // level and deals are gone at once and not just when new items arrive.
    EXPECT_FALSE(nav->state().currentItem);
    EXPECT_TRUE(nav->state().deals.isEmpty());
    EXPECT_EQ(announcements, 1);
    runLoad();
    EXPECT_EQ(shown(), QStringList({ "Deals", "Pizzas", "Drinks" }));
}

// Outcome is what the faked add answers. An empty notice means that none may be shown, and an
// empty current level means that the menu stays at the root.
struct PickRow
{
    std::string name;
    QString categoryId;
    QString productId;
    AddOutcome outcome;
    QStringList added;
    std::optional<MenuNotice> notice;
    std::optional<QString> current; // the current level afterwards
};
void PrintTo(const PickRow &row, std::ostream *os)
{
    *os << row.name;
}

class SearchPicks : public MenuNavigatorTest, public ::testing::WithParamInterface<PickRow>
{
};

TEST_P(SearchPicks, PickGoesToTheProductOrAddsIt)
{
    const PickRow &row = GetParam();
    // Set before the pick, because the navigator may call the add while it handles it.
    addOutcome = row.outcome;
    openRoot();
    awaitTask(nav->navigateToProduct(row.categoryId, row.productId));
    // Lists the products handed to the add, not those that went in: the snoozed and failed rows
    // expect Margherita here as well.
    EXPECT_EQ(added, row.added);
    if (row.notice) {
        // An ASSERT, since first() on an empty list is not allowed.
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.first().text, row.notice->text);
        EXPECT_EQ(notices.first().tone, row.notice->tone);
        EXPECT_EQ(notices.first().duration, row.notice->duration);
        EXPECT_TRUE(notices.first().floating);
    } else {
        EXPECT_TRUE(notices.isEmpty());
    }
    if (row.current) {
        ASSERT_TRUE(nav->state().currentItem);
        EXPECT_EQ(nav->state().currentItem->name, *row.current);
    } else {
        EXPECT_FALSE(nav->state().currentItem);
    }
}

using Tone = MenuNotice::Tone;
// The path depends on what the lookup finds. p1 has no options and is added from the root without
// moving; p2 has options, so it opens and nothing is added; p77 is not in c1, so the menu falls
// back to the category with a warning. A confirmation follows just when the add answers added.
INSTANTIATE_TEST_SUITE_P(Picks, SearchPicks,
    ::testing::Values(
        PickRow { "plain product is added", "c1", "p1", AddOutcome::added, { "Margherita" },
            MenuNotice { Tone::success, "Added Margherita to cart", 2000ms, true }, {} },
        PickRow { "snoozed product confirms nothing", "c1", "p1", AddOutcome::snoozed,
            { "Margherita" }, {}, {} },
        PickRow { "failed add confirms nothing", "c1", "p1", AddOutcome::failed, { "Margherita" },
            {}, {} },
        PickRow { "product with options opens", "c1", "p2", AddOutcome::added, {},
            MenuNotice { Tone::information, "Navigated to Build your own", 2000ms, true },
            "Build your own" },
        PickRow { "vanished product falls back to its category", "c1", "p77", AddOutcome::added, {},
            MenuNotice { Tone::warning, "Navigated to Pizzas category", 2000ms, true }, "Pizzas" }),
    testing_support::rowName);

// Without the category there is no level to fall back to, so the menu stays where it was and an
// error is shown.
TEST_F(MenuNavigatorTest, APickWhoseCategoryVanishedSaysSo)
{
    openRoot();
    awaitTask(nav->navigateToProduct("c404", "p1"));
    ASSERT_EQ(notices.size(), 1);
    // Only the start of the text is pinned; what follows the colon is left open.
    EXPECT_TRUE(notices.first().text.startsWith("Could not navigate to product: "));
    EXPECT_EQ(notices.first().tone, MenuNotice::Tone::error);
    EXPECT_FALSE(nav->state().currentItem);
}

TEST_F(MenuNavigatorTest, APickWithOptionsOpensUnderItsCategoryWithFreshChoices)
{
    // A required group without values still makes a level, so the test can look at the group
    // without having any choices in it.
    menu->options.insert("p2", { menu_test::side("s1", "Base", { 1, 1 }, {}) });
    openRoot();
    awaitTask(nav->navigateToProduct("c1", "p2"));
    // The category becomes the parent although nobody tapped it, so the levels match those reached
    // by tapping Pizzas and then the product.
    ASSERT_EQ(nav->state().parentItems.size(), 1);
    EXPECT_EQ(nav->state().parentItems.first().name, "Pizzas");
    runLoad();
    EXPECT_EQ(shown(), QStringList({ "Base" }));
    // The group is open right after the load, with no tap on it.
    EXPECT_EQ(nav->state().openSideId, "s1");
}

} // namespace
