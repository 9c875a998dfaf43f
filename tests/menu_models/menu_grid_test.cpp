/*
 * Checks how the menu panel's inputs are turned into a grid model, and which view the panel shows.
 * The fixture's tests fill the shared inputs and context, build a model, then read its values or
 * call its actions. Those actions end in callbacks installed by the fixture, which note what
 * reached them. Remembered counts live outside the model, so a build can store a count that its
 * own rail already shows. Inputs must be complete before the build, since later changes do not
 * reach a finished model.
 */
#include "shared/components/menu/models/menu_counts.h"
#include "shared/components/menu/models/pos_menu.h"

#include "manual_clock.h"
#include "menu_records.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace {

using namespace menu_test;

// Nine items: the deals entry, then categories "C1" to "C8" with ids "11" to "18". For i = 1 the
// id is 10 + 1 = "11".
QList<MenuItem> eightCategoriesAndDeals()
{
    QList<MenuItem> items { MenuItem::dealsEntry() };
    for (int i = 1; i <= 8; ++i) {
        items.append(MenuItem::fromCategory(
            category(QString::number(10 + i), QStringLiteral("C%1").arg(i))));
    }
    return items;
}

// What the screen's actions received.
struct Heard
{
    // The lists keep the order and repetition of calls, so comparing a whole list also proves that
    // nothing else was reported.
    QStringList itemTaps;
    QStringList railTaps;
    QList<int> crumbTaps;
    QStringList snoozeSheets;
    QStringList bringBackSheets;
    int snoozedLists = 0;
    int repeats = 0;
    int backs = 0;
};

// Connects the inputs and sheets to the record of calls. The callbacks hold a pointer to the
// fixture, so models must not be used after their test ends. The snooze service exists here but is
// not put into the context; tests that want it set context.snooze themselves.
class MenuGridTest : public ::testing::Test
{
protected:
    MenuGridTest()
    {
        in.onItemTap = [this](const MenuItem &item) { heard.itemTaps.append(item.itemId); };
        in.onRailTap = [this](const MenuItem &item) { heard.railTaps.append(item.itemId); };
        in.onBreadcrumbTap = [this](int index) { heard.crumbTaps.append(index); };
        in.onRepeatLastOrder = [this] { ++heard.repeats; };
        in.onBack = [this] { ++heard.backs; };
        // The context points at the fixture's counts, so what one build remembers is there for the
        // next build of the same test.
        context.counts = &counts;
        context.sheets.showSnoozeSheet
            = [this](const MenuItem &item) { heard.snoozeSheets.append(item.itemId); };
        context.sheets.showBringBackSheet
            = [this](const MenuItem &item) { heard.bringBackSheets.append(item.itemId); };
        context.sheets.showSnoozedListSheet = [this] { ++heard.snoozedLists; };
    }

    // Reads the inputs and context as they are at the call, so a test can change them and build
    // again.
    PosMenuGridModel build() { return PosMenu::gridModel(in, context); }

    // Home > Pizzas, the rail entry "12" chosen.
    void insidePizzas(QList<MenuItem> items)
    {
        // The path and the chosen rail entry are separate inputs. The path gives the title and
        // crumbs, while the count is remembered under the rail id "12". The 0 is the segment's
        // index on the path below Home.
        in.breadcrumbSegments = { home(), segment("Pizzas", 0, NavigationType::category) };
        in.selectedRailId = QStringLiteral("12");
        in.items = std::move(items);
    }

    // Declared before the service, which is given its address: members are constructed in this
    // order and destroyed in reverse, so the clock outlives the service.
    testing_support::ManualClock clock { QDateTime(
        QDate(2026, 3, 6), QTime(21, 0), Qt::LocalTime) };
    MenuSnoozeService snooze { nullptr, &clock };
    MenuCounts counts;
    MenuInputs in;
    MenuPanelContext context;
    Heard heard;
};

TEST_F(MenuGridTest, TopLevelCountsCategoriesAndOffersTheRepeat)
{
    in.items = eightCategoriesAndDeals();
    in.railItems = in.items;
    in.repeatDisabledReason = QStringLiteral("No earlier order");
    const PosMenuGridModel model = build();
    EXPECT_EQ(model.title, "Menu");
    EXPECT_EQ(model.countLine, "8 categories");
    EXPECT_TRUE(model.breadcrumbs.isEmpty());
    EXPECT_TRUE(model.isHome);
    EXPECT_EQ(model.repeatDisabledReason, QStringLiteral("No earlier order"));
    // Stops the test here if the action is missing, because calling an empty std::function throws.
    ASSERT_TRUE(model.onRepeatLastOrder);
    model.onRepeatLastOrder();
    EXPECT_EQ(heard.repeats, 1);
    EXPECT_EQ(model.emptyText, "Nothing here yet");
    // The deals entry has a tile of its own but is left out of "8 categories".
    EXPECT_EQ(model.tiles.size(), 9);
    EXPECT_FALSE(model.onBack); // no back without showBack
}

// One of a kind is counted in the singular: "Drinks · 1 item".
TEST_F(MenuGridTest, ACountOfOneIsSingular)
{
    insidePizzas({ MenuItem::fromProduct(product("p1", "Margherita", 8)) });
    EXPECT_EQ(build().countLine, "1 item");
    in = MenuInputs {};
    // The inputs were just replaced, which drops the path, the rail choice and the callbacks
    // together. With nothing but categories on show, the line counts categories and not items.
    in.items = { MenuItem::fromCategory(category("12", "Pizzas")) };
    EXPECT_EQ(build().countLine, "1 category");
}

TEST_F(MenuGridTest, InsideACategoryTheTrailLeadsHomeAndTheRepeatIsGone)
{
    // A product beside a sub-category, which makes the count line fall back to "items".
    insidePizzas({ MenuItem::fromProduct(product("p1", "Margherita", 8)),
        MenuItem::fromCategory(category("c", "Sub")) });
    // Set on purpose: inside a category the reason must be dropped along with the repeat action.
    in.repeatDisabledReason = QStringLiteral("No earlier order");
    in.showBack = true;
    const PosMenuGridModel model = build();
    ASSERT_EQ(model.breadcrumbs.size(), 2);
    EXPECT_EQ(model.breadcrumbs[0].label, "Home");
    EXPECT_EQ(model.breadcrumbs[1].label, "Pizzas");
    ASSERT_TRUE(model.breadcrumbs[0].action);
    // The last crumb is the level already on show, so it has no action.
    EXPECT_FALSE(model.breadcrumbs[1].action);
    model.breadcrumbs[0].action();
    // Home reports -1, since index 0 belongs to the first step below it.
    EXPECT_EQ(heard.crumbTaps, QList<int> { -1 });
    EXPECT_EQ(model.title, "Pizzas");
    EXPECT_EQ(model.countLine, "2 items"); // not every item is a category
    EXPECT_FALSE(model.isHome);
    EXPECT_FALSE(model.onRepeatLastOrder);
    EXPECT_EQ(model.repeatDisabledReason, std::nullopt);
    ASSERT_TRUE(model.onBack);
    model.onBack();
    EXPECT_EQ(heard.backs, 1);
}

TEST_F(MenuGridTest, DeeperCrumbsCarryTheirPathIndex)
{
    in.breadcrumbSegments = { home(), segment("Pizzas", 0, NavigationType::category),
        segment("Margherita", 1, NavigationType::product),
        segment("Large", 2, NavigationType::attribute) };
    const PosMenuGridModel model = build();
    ASSERT_EQ(model.breadcrumbs.size(), 4);
    // Taps the crumbs that have an action. Of the four, Home gives -1, Pizzas 0 and Margherita 1,
    // while Large is the current level and stays silent.
    for (const PosCrumb &crumb : model.breadcrumbs) {
        if (crumb.action) {
            crumb.action();
        }
    }
    EXPECT_EQ(heard.crumbTaps, (QList<int> { -1, 0, 1 }));
    EXPECT_EQ(model.title, "Large");
}

TEST_F(MenuGridTest, HomeAloneShowsNoTrailButAChosenRailEntryIsNotHome)
{
    in.breadcrumbSegments = { home() };
    EXPECT_TRUE(build().breadcrumbs.isEmpty());
    EXPECT_TRUE(build().isHome);
    // The path still holds nothing but Home; the rail choice alone ends the home state.
    in.selectedRailId = QStringLiteral("12");
    EXPECT_FALSE(build().isHome);
}

TEST_F(MenuGridTest, ACategoryRemembersItsProductsNotItsDeals)
{
    // Twelve products and two deals: the count line says 14, but 12 is remembered for the
    // category, as deals are left out.
    QList<MenuItem> items;
    for (int i = 0; i < 12; ++i) {
        items.append(MenuItem::fromProduct(product(QStringLiteral("p%1").arg(i), "P", 1)));
    }
    items.append(MenuItem::fromDeal(deal("d1", "Meal")));
    items.append(MenuItem::fromDeal(deal("d2", "Feast")));
    insidePizzas(items);
    // The rail entry has the same id as the chosen one, "12", which is how it finds the count.
    // Counting has to come before the rail is made, or this build would still show none.
    in.railItems = { MenuItem::fromCategory(category("12", "Pizzas")) };
    const PosMenuGridModel model = build();
    EXPECT_EQ(counts.of("12"), 12);
    ASSERT_EQ(model.rail.size(), 1);
    EXPECT_EQ(model.rail[0].count, 12); // shown in the same build
    EXPECT_EQ(model.countLine, "14 items");
}

// One way to spoil a level that would otherwise be counted.
struct RememberCase
{
    const char *name;
    std::function<void(MenuInputs &)> change;
};

// GoogleTest finds this through the argument's namespace and uses it to print the row's name in
// failure messages.
void PrintTo(const RememberCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture already derives from ::testing::Test, so the parameter is added through
// WithParamInterface and not TestWithParam.
class MenuGridRememberTest : public MenuGridTest, public ::testing::WithParamInterface<RememberCase>
{
};

TEST_P(MenuGridRememberTest, RemembersNothing)
{
    // Two products directly inside the chosen category, the case that is counted as 2 when nothing
    // is changed. The row then breaks one condition.
    insidePizzas({ MenuItem::fromProduct(product("p1", "A", 1)),
        MenuItem::fromProduct(product("p2", "B", 1)) });
    GetParam().change(in);
    build();
    // Nothing remembered is nullopt, which is not the same as a count of 0.
    EXPECT_EQ(counts.of("12"), std::nullopt);
}

// The conditions for remembering, one broken per row. The row names contain spaces, which
// GoogleTest does not allow in test names, so rowName has to turn them into names it accepts.
INSTANTIATE_TEST_SUITE_P(Table, MenuGridRememberTest,
    ::testing::Values(
        RememberCase { "no rail entry chosen", [](MenuInputs &in) { in.selectedRailId.reset(); } },
        RememberCase { "a level below the category",
            [](MenuInputs &in) {
                in.breadcrumbSegments.append(segment("Margherita", 1, NavigationType::product));
            } },
        RememberCase { "the last step is no category",
            [](MenuInputs &in) { in.breadcrumbSegments[1].type = NavigationType::product; } },
        RememberCase { "a sub-category among the products",
            [](MenuInputs &in) { in.items.append(MenuItem::fromCategory(category("c", "Sub"))); } },
        RememberCase { "an empty level", [](MenuInputs &in) { in.items.clear(); } }),
    testing_support::rowName);

TEST_F(MenuGridTest, RailEntriesShowFeaturedDealsAndCounts)
{
    // Put in beforehand, since no build in this test shows a level that would be counted.
    counts.remember(QStringLiteral("deals"), 4);
    counts.remember(QStringLiteral("11"), 7);
    in.railItems = { MenuItem::dealsEntry(),
        MenuItem::fromCategory(category("featured", "Top picks", 0xFF010101u)),
        MenuItem::fromCategory(category("11", "Pizzas", 0xFF020202u)),
        MenuItem::fromCategory(category("12", "Sides", 0xFF030303u)) };
    in.selectedRailId = QStringLiteral("11");
    const PosMenuGridModel model = build();
    ASSERT_EQ(model.rail.size(), 4);
    const PosRailItem &deals = model.rail[0];
    EXPECT_EQ(deals.id, "1");
    EXPECT_EQ(deals.label, "Deals");
    EXPECT_EQ(deals.icon, PosMenuIcon::offerTag);
    EXPECT_EQ(deals.color, std::nullopt);
    EXPECT_EQ(deals.count, 4); // under "deals", not under its id
    // The id "featured" decides how the entry looks: its own name "Top picks" and its colour give
    // way to a fixed label and the star icon.
    const PosRailItem &featured = model.rail[1];
    EXPECT_EQ(featured.label, "Featured");
    EXPECT_EQ(featured.icon, PosMenuIcon::starOutline);
    EXPECT_EQ(featured.color, std::nullopt);
    const PosRailItem &pizzas = model.rail[2];
    EXPECT_EQ(pizzas.label, "Pizzas");
    EXPECT_EQ(pizzas.color, 0xFF020202u);
    EXPECT_EQ(pizzas.icon, PosMenuIcon::none);
    EXPECT_TRUE(pizzas.selected);
    EXPECT_EQ(pizzas.count, 7);
    EXPECT_FALSE(model.rail[3].selected);
    EXPECT_EQ(model.rail[3].count, std::nullopt);
    // The keys follow the rail's order. The deals entry gives "deals" although its id is "1"; the
    // others give their id.
    EXPECT_EQ(PosMenu::countKeys(in.railItems), (QStringList { "deals", "featured", "11", "12" }));

    model.onRailTap(QStringLiteral("12"));
    // An id that is not on the rail is ignored and does not reach the callback.
    model.onRailTap(QStringLiteral("nothing"));
    EXPECT_EQ(heard.railTaps, QStringList { "12" });
}

// Without a brand name or a store label there is no card. The brand name alone is enough for one,
// and a store label takes its place. The card's action is the long-press callback from the inputs.
TEST_F(MenuGridTest, BrandCardPrefersTheStoreLabel)
{
    EXPECT_EQ(build().brand.has_value(), false);
    // Captured by reference, so it has to outlive the models whose action is called.
    int presses = 0;
    in.onBrandLongPress = [&presses] { ++presses; };
    in.brandName = QStringLiteral("Burger Bros");
    ASSERT_TRUE(build().brand);
    EXPECT_EQ(build().brand->label, "Burger Bros");
    in.storeLabel = QStringLiteral("High Street");
    const PosMenuGridModel model = build();
    EXPECT_EQ(model.brand->label, "High Street");
    EXPECT_EQ(model.brand->color, 0xFFC8312Bu);
    model.brand->action();
    EXPECT_EQ(presses, 1);
}

TEST_F(MenuGridTest, NoteLineIsTheSplitCharge)
{
    // The text goes through to the note line unchanged.
    in.splitChargeText = QStringLiteral("Half and half adds £1.00");
    EXPECT_EQ(build().noteLine, in.splitChargeText);
}

TEST_F(MenuGridTest, TapsReachTheScreenOnlyForLiveItems)
{
    // Flagged as snoozed without an end time, for which the tile's label is the bare word
    // "Snoozed".
    Product snoozed = product("p9", "Calzone", 9);
    snoozed.snoozed = true;
    // Two tiles share the id "p1", and one tap on that id must be reported once.
    in.items = { MenuItem::fromProduct(product("p1", "Margherita", 8)),
        MenuItem::fromDealLine(dealLine("l2", "Drink"), std::nullopt, false),
        MenuItem::fromProduct(snoozed), MenuItem::fromProduct(product("p1", "Second p1", 8)) };
    // With the service in the context, tapping a snoozed item opens the bring-back sheet in place
    // of adding it.
    context.snooze = &snooze;
    const PosMenuGridModel model = build();
    model.onTileTap(QStringLiteral("p1"));
    model.onTileTap(QStringLiteral("l2")); // a deal line not next in turn
    model.onTileTap(QStringLiteral("p9"));
    model.onTileTap(QStringLiteral("unknown"));
    EXPECT_EQ(heard.itemTaps, QStringList { "p1" });
    EXPECT_EQ(heard.bringBackSheets, QStringList { "p9" });
    EXPECT_EQ(model.tiles[2].snoozeLabel, QStringLiteral("Snoozed"));
}

TEST_F(MenuGridTest, WithoutTheSnoozeServiceASnoozedItemStillAddsNothing)
{
    Product snoozed = product("p9", "Calzone", 9);
    snoozed.snoozed = true;
    // context.snooze stays unset here. The record's own flag still blocks the tap, but there is no
    // sheet to offer and no label to show.
    in.items = { MenuItem::fromProduct(snoozed) };
    const PosMenuGridModel model = build();
    model.onTileTap(QStringLiteral("p9"));
    model.onTileLongPress(QStringLiteral("p9"));
    EXPECT_TRUE(heard.itemTaps.isEmpty());
    EXPECT_TRUE(heard.bringBackSheets.isEmpty());
    EXPECT_TRUE(heard.snoozeSheets.isEmpty());
    EXPECT_EQ(model.tiles[0].snoozeLabel, std::nullopt);
    EXPECT_EQ(model.snoozedLabel, std::nullopt);
}

TEST_F(MenuGridTest, LongPressSnoozesOnlyWhatCanBeSnoozed)
{
    // One item of each kind. The deal line is next in turn and so can be tapped, which shows that
    // being enabled is not what makes an item fit for snoozing.
    in.items = { MenuItem::fromProduct(product("p1", "Margherita", 8)),
        MenuItem::fromProductAttribute(attribute("a1", "Large", 6)),
        MenuItem::fromCategory(category("c1", "Pizzas")), MenuItem::fromDeal(deal("d1", "Meal")),
        MenuItem::fromDealLine(dealLine("l1", "Drink"), std::nullopt, true) };
    context.snooze = &snooze;
    const PosMenuGridModel model = build();
    // Presses in tile order and adds an unknown id at the end; just the product and the size may
    // open the sheet.
    for (const char *id : { "p1", "a1", "c1", "d1", "l1", "unknown" }) {
        model.onTileLongPress(id);
    }
    EXPECT_EQ(heard.snoozeSheets, (QStringList { "p1", "a1" }));
}

TEST_F(MenuGridTest, ActionsStillRouteAfterTheInputsChange)
{
    in.items = { MenuItem::fromProduct(product("p1", "Margherita", 8)) };
    const PosMenuGridModel model = build();
    // The finished model must keep its own items and callbacks. If it referred back to the inputs,
    // the tap would find no item, or an empty callback.
    in.items.clear();
    in.onItemTap = nullptr;
    model.onTileTap(QStringLiteral("p1"));
    EXPECT_EQ(heard.itemTaps, QStringList { "p1" });
}

TEST(MenuPanelView, OptionsThenDealBuilderThenGrid)
{
    // The inputs build up without being reset, so by the last check the deal and its lines are
    // still present. That proves the options view wins over the deal builder, and does not just
    // appear in its absence.
    MenuInputs in;
    EXPECT_EQ(PosMenu::viewFor(in), MenuPanelView::grid);
    in.deal = deal("d1", "Meal");
    EXPECT_EQ(PosMenu::viewFor(in), MenuPanelView::grid); // a deal without lines
    in.dealLines = { dealLine("l1", "Pizza") };
    EXPECT_EQ(PosMenu::viewFor(in), MenuPanelView::dealBuilder);
    in.showOptions = true;
    EXPECT_EQ(PosMenu::viewFor(in), MenuPanelView::options);
}

} // namespace
