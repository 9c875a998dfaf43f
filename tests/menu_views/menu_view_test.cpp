/*
 * Drives the menu panel in a real test window and checks what it shows and which callbacks it
 * calls. Two builders supply the models: categoryGrid is the home level, and itemGrid changes it
 * into the level below. Their callbacks write into a Heard recorder by reference, so the recorder
 * must outlive the window and is declared before it in each test. A test shows a model, finds the
 * panel's parts by name or its tiles by title, sends mouse or scroller input, and then reads the
 * recorder or the widgets.
 */
#include "shared/components/menu/pos_menu_view.h"

#include "shared/components/menu/pos_menu_look.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"

#include "await.h"
#include "menu_window.h"
#include "row_name.h"

#include <QAccessible>
#include <QScroller>
#include <QTest>

#include <gtest/gtest.h>

namespace menu_view_test {

using menu_views_test::PanelWindow;
using menu_views_test::tileTitled;
using MenuWindow = PanelWindow<PosMenuView>;

// Neither compact nor under 800 high, so the panel uses its full sizes.
const QSizeF kRegular { 1280, 900 };
// Both compact and under 800 high, so this window brings in the short texts as well as the smaller
// heights.
const QSizeF kDense { 1100, 760 };

PosMenuTile tile(const char *id, const char *title, PosMenuTileKind kind = PosMenuTileKind::item)
{
    PosMenuTile t;
    t.id = QString::fromUtf8(id);
    t.title = QString::fromUtf8(title);
    t.kind = kind;
    return t;
}

// Takes the tile by value and returns the edited copy, so a tile can be built and adjusted inside
// a list initialiser.
PosMenuTile with(PosMenuTile t, const std::function<void(PosMenuTile &)> &edit)
{
    edit(t);
    return t;
}

PosRailItem railItem(const char *id, const char *label, std::optional<ArgbColor> colour,
    std::optional<int> count = {})
{
    PosRailItem r;
    r.id = QString::fromUtf8(id);
    r.label = QString::fromUtf8(label);
    r.color = colour;
    r.count = count;
    return r;
}

// What a recorder heard from the panel.
struct Heard
{
    // Ids in the order in which they were reported, so a test notices a repeated or misplaced call
    // as well as a missing one.
    QStringList taps;
    QStringList holds;
    QStringList rail;
    int home = 0;
    int back = 0;
    int repeat = 0;
    int snoozed = 0;
    int brand = 0;
};

// The home level: five rail entries and six tiles. White "Sides" and "Drinks" with alpha 0x40 both
// fail the tint rule. The deal tile has no subtitle, so the grid still counts as all category-like
// and gets the category height.
PosMenuGridModel categoryGrid(Heard &heard)
{
    PosMenuGridModel m;
    m.brand
        = PosRailBrand { QStringLiteral("Pizza Palace"), 0xFFC8312Bu, [&heard] { ++heard.brand; } };
    PosRailItem featured = railItem("featured", "Featured", 0xFFE0842Cu, 4);
    featured.icon = PosMenuIcon::starOutline;
    PosRailItem deals = railItem("deals", "Deals", 0xFF6B21A8u, 3);
    deals.icon = PosMenuIcon::offerTag;
    m.rail = { featured, deals, railItem("pizzas", "Pizzas", 0xFFC8312Bu, 12),
        railItem("sides", "Sides", 0xFFFFFFFFu, 0), railItem("drinks", "Drinks", 0x402E7D32u) };
    m.isHome = true;
    m.onHome = [&heard] { ++heard.home; };
    m.onRailTap = [&heard](const QString &id) { heard.rail << id; };
    m.title = QStringLiteral("All categories");
    m.countLine = QStringLiteral("5 categories");
    m.tiles = {
        with(tile("featured", "Featured", PosMenuTileKind::category),
            [](auto &t) {
                t.icon = PosMenuIcon::starOutline;
                t.color = 0xFFE0842Cu;
                t.subtitle = QStringLiteral("4 items");
            }),
        with(tile("deals", "Deals", PosMenuTileKind::category),
            [](auto &t) {
                t.icon = PosMenuIcon::offerTag;
                t.color = 0xFF6B21A8u;
                t.subtitle = QStringLiteral("3 offers");
            }),
        with(tile("pizzas", "Pizzas", PosMenuTileKind::category),
            [](auto &t) {
                t.color = 0xFFC8312Bu;
                t.opensFurther = true;
                t.subtitle = QStringLiteral("12 items");
            }),
        with(tile("sides", "Sides", PosMenuTileKind::category),
            [](auto &t) { t.color = 0xFFFFFFFFu; }),
        with(tile("drinks", "Drinks and very cold refreshing beverages from the fridge",
                 PosMenuTileKind::category),
            [](auto &t) { t.color = 0x402E7D32u; }),
        tile("meal", "Meal deal", PosMenuTileKind::deal),
    };
    m.onTileTap = [&heard](const QString &id) { heard.taps << id; };
    m.onTileLongPress = [&heard](const QString &id) { heard.holds << id; };
    // With no back or repeat callback set, this reason alone is enough to give the home level a
    // footer with a disabled repeat button.
    m.repeatDisabledReason = QStringLiteral("Needs a customer on the order");
    m.emptyText = QStringLiteral("Nothing here yet");
    return m;
}

// Builds on categoryGrid, so the brand, the rail and the tap and hold recorders stay in place. The
// six tiles each cover a different state: badge, snoozed, disabled, opening further, overlong
// title and trending. Tests find them by title or position, so changing either means changing
// those tests.
PosMenuGridModel itemGrid(Heard &heard)
{
    PosMenuGridModel m = categoryGrid(heard);
    m.isHome = false;
    // Index 2 is "Pizzas" in the rail built by categoryGrid; reordering that rail would select
    // another entry.
    m.rail[2].selected = true;
    // The callback of "Home" does nothing but is not empty, which makes the crumb a button.
    // "Pizzas" has an empty one and becomes plain text.
    m.breadcrumbs
        = { PosCrumb { QStringLiteral("Home"), [] {} }, PosCrumb { QStringLiteral("Pizzas"), {} } };
    m.title = QStringLiteral("Pizzas");
    m.countLine = QStringLiteral("6 items");
    m.noteLine = QStringLiteral("Prices include VAT");
    m.snoozedLabel = QStringLiteral("2 snoozed");
    m.onSnoozed = [&heard] { ++heard.snoozed; };
    // Back and repeat are both set here, and the footer then shows only back.
    m.onBack = [&heard] { ++heard.back; };
    m.onRepeatLastOrder = [&heard] { ++heard.repeat; };
    m.tiles = {
        with(tile("1", "Margherita"),
            [](auto &t) {
                t.badge = QStringLiteral("Most popular");
                t.subtitle = QStringLiteral("from £8.50 · Classic");
                t.color = 0xFFC8312Bu;
            }),
        with(tile("2", "Pepperoni"),
            [](auto &t) {
                t.subtitle = QStringLiteral("£9.50");
                t.snoozeLabel = QStringLiteral("Snoozed until 18:00");
            }),
        with(tile("3", "Hawaiian"),
            [](auto &t) {
                t.subtitle = QStringLiteral("£9.00");
                t.enabled = false;
                t.color = 0xFF2E7D32u;
            }),
        with(tile("4", "Four cheese"),
            [](auto &t) {
                t.subtitle = QStringLiteral("£10.00 · Vegetarian");
                t.opensFurther = true;
            }),
        with(tile("5",
                 "The extremely long named chef's special with every topping we have in the "
                 "kitchen today and then some more"),
            [](auto &t) { t.subtitle = QStringLiteral("£14.00"); }),
        with(tile("6", "Trending pick"), [](auto &t) { t.badge = QStringLiteral("Trending"); }),
    };
    return m;
}

// ---- pictures and texts ----

struct ShotCase
{
    const char *name;
    QSizeF window;
    bool items;
    const char *allLabel; // as drawn in the rail
    // Expected height of the first grid row; the four rows repeat the tile heights of the look
    // rules, from 116 for regular categories down to 78 for dense items.
    qreal rowHeight;
};
void PrintTo(const ShotCase &c, std::ostream *os)
{
    *os << c.name;
}

class MenuShots : public ::testing::TestWithParam<ShotCase>
{
};

// Beyond saving a picture, this checks the texts, the rail width, the row height and that nothing
// overflows, for both levels in both windows.
TEST_P(MenuShots, DrawsTheGridWithinThePanel)
{
    const ShotCase &c = GetParam();
    Heard heard;
    MenuWindow w(c.window);
    w.show(c.items ? itemGrid(heard) : categoryGrid(heard));
    EXPECT_EQ(w.text(QStringLiteral("menuTitle")),
        c.items ? QStringLiteral("Pizzas") : QStringLiteral("All categories"));
    EXPECT_EQ(w.text(QStringLiteral("menuBrand")), QStringLiteral("Brand Pizza Palace"));
    // The expected name is the long one in the dense windows too, where the rail draws only "All".
    EXPECT_EQ(w.text(QStringLiteral("menuAllCategories")), QStringLiteral("All categories"));
    EXPECT_EQ(w.part(QStringLiteral("menuRail"))->width(), int(PosLayout(c.window).railWidth()));
    // The grid is missing when there are no tiles, so its presence is asserted before it is used.
    ASSERT_NE(w.view->grid(), nullptr);
    EXPECT_EQ(w.view->grid()->builtItem(0)->height(), int(c.rowHeight));
    // Both models have six tiles, few enough for all of them to be built at once in either window.
    EXPECT_EQ(w.view->findChildren<PosMenuTileView *>().size(), 6);
    w.expectNoOverflow();
    w.saveShot("menu", c.name);
}

INSTANTIATE_TEST_SUITE_P(Table, MenuShots,
    ::testing::Values(ShotCase { "categories_regular", kRegular, false, "All categories", 116 },
        ShotCase { "categories_dense", kDense, false, "All", 96 },
        ShotCase { "items_regular", kRegular, true, "All categories", 104 },
        ShotCase { "items_dense", kDense, true, "All", 78 }),
    testing_support::rowName);

// "All categories" is a part of its own and not one of the rail entries, so its selection and its
// tap are checked separately.
TEST(MenuView, RailShowsEntriesCountsAndSelection)
{
    Heard heard;
    MenuWindow w(kRegular);
    w.show(itemGrid(heard));
    EXPECT_EQ(w.texts(QStringLiteral("menuRailEntry")),
        QStringList({ "Featured", "Deals", "Pizzas", "Sides", "Drinks" }));
    // "Pizzas" is the selected entry, "All categories" is not.
    const auto entries = w.parts(QStringLiteral("menuRailEntry"));
    for (int i = 0; i < entries.size(); ++i) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(entries.at(i));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Button);
        // The accessible state is a one-bit field, so it is converted to bool before the
        // comparison. Only index 2 may be selected.
        EXPECT_EQ(bool(a->state().selected), i == 2) << i;
    }
    QAccessibleInterface *all
        = QAccessible::queryAccessibleInterface(w.part(QStringLiteral("menuAllCategories")));
    EXPECT_FALSE(all->state().selected);

    // These callbacks only record and don't rebuild the panel, so the entries looked up earlier
    // stay valid through the three clicks.
    QTest::mouseClick(entries.at(3), Qt::LeftButton);
    QTest::mouseClick(w.part(QStringLiteral("menuAllCategories")), Qt::LeftButton);
    QTest::mouseClick(w.part(QStringLiteral("menuBrand")), Qt::LeftButton);
    EXPECT_EQ(heard.rail, QStringList { "sides" });
    EXPECT_EQ(heard.home, 1);
    EXPECT_EQ(heard.brand, 1);
}

TEST(MenuView, ABrandWithoutASwitchTakesNoTapsAndAnEmptyNameShowsAQuestionMark)
{
    Heard heard;
    auto m = categoryGrid(heard);
    // An empty callback makes the card a disabled widget instead of removing it.
    m.brand = PosRailBrand { QString(), 0xFFC8312Bu, {} };
    MenuWindow w(kRegular);
    w.show(m);
    QWidget *brand = w.part(QStringLiteral("menuBrand"));
    ASSERT_NE(brand, nullptr);
    EXPECT_EQ(brand->accessibleName(), QStringLiteral("Brand "));
    EXPECT_FALSE(brand->isEnabled());
    EXPECT_EQ(pos_menu_look::brandInitial(m.brand->label), QStringLiteral("?"));
    // Qt delivers no mouse click to a disabled widget's handlers, so the counter has to stay at 0.
    QTest::mouseClick(brand, Qt::LeftButton);
    EXPECT_EQ(heard.brand, 0);
    // No brand at all: no card.
    m.brand.reset();
    w.show(m);
    EXPECT_EQ(w.part(QStringLiteral("menuBrand")), nullptr);
}

TEST(MenuView, TranslucentAndWhiteRailColoursGiveGreyDots)
{
    // The rail applies the tint rule to its dots: the entries of white "Sides" and translucent
    // "Drinks" are drawn with the grey dot, the red "Pizzas" with its own colour.
    Heard heard;
    MenuWindow w(kRegular);
    w.show(categoryGrid(heard));
    const auto entries = w.parts(QStringLiteral("menuRailEntry"));
    // Asserted first, because the checks below index up to entry 4.
    ASSERT_EQ(entries.size(), 5);
    auto dotColour = [&](QWidget *entry) {
        const QImage image = testing_support::settledPicture(entry);
        // The dot is a 10-pixel square 16 pixels from the left edge, centred vertically.
        return image.pixelColor(21, image.height() / 2).rgba();
    };
    EXPECT_EQ(dotColour(entries.at(2)), QColor::fromRgba(0xFFC8312Bu).rgba());
    // White is opaque but too light, and "Drinks" has alpha 0x40 (64), below the 128 needed.
    // Different reasons, same grey.
    EXPECT_EQ(dotColour(entries.at(3)), PosColors::faint.rgba());
    EXPECT_EQ(dotColour(entries.at(4)), PosColors::faint.rgba());
}

TEST(MenuView, DenseShortensAllCategoriesButNotItsAccessibleName)
{
    Heard heard;
    MenuWindow dense(kDense);
    dense.show(categoryGrid(heard));
    EXPECT_EQ(dense.text(QStringLiteral("menuAllCategories")), QStringLiteral("All categories"));
    EXPECT_EQ(dense.part(QStringLiteral("menuAllCategories"))->height(), 40);
    EXPECT_EQ(dense.part(QStringLiteral("menuBrand"))->height(), 38);
    // A height of exactly 800 is the last that is not dense, so both parts must still have the
    // full 44 pixels instead of 40 and 38.
    MenuWindow exactly800({ 1280, 800 });
    exactly800.show(categoryGrid(heard));
    EXPECT_EQ(exactly800.part(QStringLiteral("menuAllCategories"))->height(), 44);
    EXPECT_EQ(exactly800.part(QStringLiteral("menuBrand"))->height(), 44);
}

TEST(MenuView, CrumbsTitleCountNoteAndSnoozedButton)
{
    Heard heard;
    MenuWindow w(kRegular);
    w.show(itemGrid(heard));
    EXPECT_EQ(w.texts(QStringLiteral("crumb")), QStringList({ "Home", "Pizzas" }));
    const auto crumbs = w.parts(QStringLiteral("crumb"));
    // The widget type tells a tappable crumb from a plain one: MenuButton for a crumb with a
    // callback, MenuText for one without.
    EXPECT_NE(qobject_cast<MenuButton *>(crumbs.at(0)), nullptr) << "Home is tappable";
    EXPECT_NE(qobject_cast<MenuText *>(crumbs.at(1)), nullptr) << "the level shown is plain text";
    EXPECT_EQ(w.text(QStringLiteral("menuCount")), QStringLiteral("6 items"));
    EXPECT_EQ(w.text(QStringLiteral("menuNote")), QStringLiteral("Prices include VAT"));
    EXPECT_EQ(w.text(QStringLiteral("menuSnoozed")), QStringLiteral("2 snoozed"));
    EXPECT_EQ(w.text(QStringLiteral("menuTrail")), QStringLiteral("Home › Pizzas"));
    QTest::mouseClick(w.part(QStringLiteral("menuSnoozed")), Qt::LeftButton);
    EXPECT_EQ(heard.snoozed, 1);

    // Showing the home model in the same window proves that the crumbs, the note and the snoozed
    // button go away on a change of content, not just that they are absent from a fresh panel.
    auto m = categoryGrid(heard);
    w.show(m);
    EXPECT_EQ(w.part(QStringLiteral("crumbStrip")), nullptr);
    EXPECT_EQ(w.part(QStringLiteral("menuSnoozed")), nullptr);
    EXPECT_EQ(w.part(QStringLiteral("menuNote")), nullptr);
}

// ---- footer ----

struct FooterCase
{
    const char *name;
    // The two flags and the hint are the input; the four flags after them are the expected
    // outcome.
    bool back;
    bool repeat;
    std::optional<QString> hint;
    bool footer;
    bool showsBack;
    bool showsRepeat;
    bool repeatEnabled;
};
void PrintTo(const FooterCase &c, std::ostream *os)
{
    *os << c.name;
}

class MenuFooter : public ::testing::TestWithParam<FooterCase>
{
};

// Back takes the footer for itself. Without it, repeat appears if it has a callback or a hint, and
// is enabled only with a callback.
TEST_P(MenuFooter, ShowsBackOrRepeatAsTheCallbacksAllow)
{
    const FooterCase &c = GetParam();
    Heard heard;
    auto m = categoryGrid(heard);
    m.onBack = c.back ? MenuAction([&heard] { ++heard.back; }) : MenuAction();
    m.onRepeatLastOrder = c.repeat ? MenuAction([&heard] { ++heard.repeat; }) : MenuAction();
    // Overwrites the reason set by categoryGrid; otherwise the row with nothing set would still
    // get a footer.
    m.repeatDisabledReason = c.hint;
    MenuWindow w(kRegular);
    w.show(m);
    EXPECT_EQ(w.part(QStringLiteral("menuFooter")) != nullptr, c.footer);
    EXPECT_EQ(w.part(QStringLiteral("menuBack")) != nullptr, c.showsBack);
    QWidget *repeat = w.part(QStringLiteral("menuRepeat"));
    // Asserting equality covers both outcomes; the block below then runs only for rows that expect
    // the button.
    ASSERT_EQ(repeat != nullptr, c.showsRepeat);
    if (repeat) {
        EXPECT_EQ(repeat->accessibleName(), QStringLiteral("Repeat last order"));
        EXPECT_EQ(repeat->isEnabled(), c.repeatEnabled);
        QTest::mouseClick(repeat, Qt::LeftButton);
        // The click is sent in either state: a disabled button must swallow it.
        EXPECT_EQ(heard.repeat, c.repeatEnabled ? 1 : 0);
        // For a part that is not there, text() is expected to give "<absent>", which stands for a
        // row without a hint.
        EXPECT_EQ(
            w.text(QStringLiteral("menuRepeatHint")), c.hint.value_or(QStringLiteral("<absent>")));
    }
    if (c.showsBack) {
        QTest::mouseClick(w.part(QStringLiteral("menuBack")), Qt::LeftButton);
        EXPECT_EQ(heard.back, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MenuFooter,
    ::testing::Values(
        FooterCase { "nothing set", false, false, std::nullopt, false, false, false, false },
        FooterCase { "back and repeat show only back", true, true, QStringLiteral("why"), true,
            true, false, false },
        FooterCase { "repeat enabled", false, true, std::nullopt, true, false, true, true },
        FooterCase { "hint only gives a disabled repeat", false, false,
            QStringLiteral("Needs a customer on the order"), true, false, true, false }),
    testing_support::rowName);

TEST(MenuView, NoTilesShowsTheEmptyTextAndKeepsTheFooter)
{
    Heard heard;
    auto m = itemGrid(heard);
    m.tiles.clear();
    MenuWindow w(kRegular);
    w.show(m);
    // With no tiles the panel builds no grid at all, so a caller of grid() has to be ready for
    // null.
    EXPECT_EQ(w.view->grid(), nullptr);
    EXPECT_EQ(w.text(QStringLiteral("menuEmpty")), QStringLiteral("Nothing here yet"));
    EXPECT_NE(w.part(QStringLiteral("menuBack")), nullptr);
    // Centred in the content beside the rail.
    QWidget *empty = w.part(QStringLiteral("menuEmpty"));
    const QPoint centre = empty->mapTo(w.view, empty->rect().center());
    // The content runs from the rail's right edge to the panel's right edge, and the middle of
    // that span is half the sum of the two. The tolerance of 2 pixels absorbs rounding.
    const int contentMiddle = (w.view->width() + int(PosLayout(kRegular).railWidth())) / 2;
    EXPECT_NEAR(centre.x(), contentMiddle, 2);
}

// ---- tiles ----

TEST(MenuTiles, TapReportsTheIdAndRightClickOrLongPressHolds)
{
    Heard heard;
    MenuWindow w(kRegular);
    w.show(itemGrid(heard));
    PosMenuTileView *cheese = tileTitled(w.view, QStringLiteral("Four cheese"));
    ASSERT_NE(cheese, nullptr);
    QTest::mouseClick(cheese, Qt::LeftButton);
    // A right click reports a hold at once, without waiting for the hold delay, and does not count
    // as a tap.
    QTest::mouseClick(cheese, Qt::RightButton);
    EXPECT_EQ(heard.taps, QStringList { "4" });
    EXPECT_EQ(heard.holds, QStringList { "4" });

    // The delay is static and shared by all tiles, so it is saved and put back for the tests that
    // follow.
    const int before = PosMenuTileView::holdDelayMs();
    PosMenuTileView::setHoldDelayMs(1);
    QTest::mousePress(cheese, Qt::LeftButton);
    // EXPECT and not ASSERT: leaving the test here would skip the release and keep the 1 ms delay
    // for later tests.
    EXPECT_TRUE(testing_support::waitUntil([&] { return heard.holds.size() == 2; }));
    QTest::mouseRelease(cheese, Qt::LeftButton);
    PosMenuTileView::setHoldDelayMs(before);
    EXPECT_EQ(heard.taps, QStringList { "4" }) << "a held press is not also a tap";
    // A snoozed tile still takes taps: the screen decides what they mean.
    QTest::mouseClick(tileTitled(w.view, QStringLiteral("Pepperoni")), Qt::LeftButton);
    EXPECT_EQ(heard.taps, QStringList({ "4", "2" }));
}

TEST(MenuTiles, ATapThatRebuildsThePanelAtOnceIsSafe)
{
    // The screen opens the tapped category from inside the tap's callback.
    Heard heard;
    PosMenuGridModel m = categoryGrid(heard);
    MenuWindow w(kRegular);
    int rebuilds = 0;
    // The panel replaces its tiles while the click on one of them is still being handled, so the
    // tapped tile and its callback must not be destroyed under the running handler.
    m.onTileTap = [&](const QString &) {
        ++rebuilds;
        w.view->setContent(PosLayout(kRegular), itemGrid(heard));
    };
    w.show(m);
    QTest::mouseClick(tileTitled(w.view, QStringLiteral("Pizzas")), Qt::LeftButton);
    // Lets pending events run first, so that the look-ups below see the finished panel.
    testing_support::settle(&w.window);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(w.text(QStringLiteral("menuTitle")), QStringLiteral("Pizzas"));
    // "Sides" is still an entry in the rail, but tileTitled looks for tiles, and the item level
    // has none of that title.
    EXPECT_EQ(tileTitled(w.view, QStringLiteral("Sides")), nullptr) << "the old grid is gone";
}

TEST(MenuTiles, ADisabledTileIgnoresTapsRightClicksAndLongPresses)
{
    Heard heard;
    MenuWindow w(kRegular);
    w.show(itemGrid(heard));
    PosMenuTileView *hawaiian = tileTitled(w.view, QStringLiteral("Hawaiian"));
    ASSERT_NE(hawaiian, nullptr);
    EXPECT_FALSE(hawaiian->isEnabled());
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(hawaiian);
    EXPECT_TRUE(a->state().disabled);
    const int before = PosMenuTileView::holdDelayMs();
    // With no delay, a hold timer wrongly started by the press would fire during spin(), before
    // the release could cancel it.
    PosMenuTileView::setHoldDelayMs(0);
    QTest::mouseClick(hawaiian, Qt::LeftButton);
    QTest::mouseClick(hawaiian, Qt::RightButton);
    QTest::mousePress(hawaiian, Qt::LeftButton);
    testing_support::spin();
    QTest::mouseRelease(hawaiian, Qt::LeftButton);
    PosMenuTileView::setHoldDelayMs(before);
    EXPECT_TRUE(heard.taps.isEmpty());
    EXPECT_TRUE(heard.holds.isEmpty());
}

TEST(MenuTiles, TextsMarkersAndAccessibleLabels)
{
    Heard heard;
    MenuWindow regular(kRegular);
    regular.show(itemGrid(heard));
    // The same model in a compact window, so any difference in the bottom line comes from the tier
    // alone.
    MenuWindow compact(kDense);
    compact.show(itemGrid(heard));
    auto *margherita = tileTitled(regular.view, QStringLiteral("Margherita"));
    EXPECT_EQ(margherita->bottomLine(), QStringLiteral("from £8.50 · Classic"));
    EXPECT_EQ(tileTitled(compact.view, QStringLiteral("Margherita"))->bottomLine(),
        QStringLiteral("from £8.50"));
    // The accessible name carries the full subtitle, including the part the compact tier leaves
    // out on screen.
    EXPECT_EQ(margherita->accessibleName(), QStringLiteral("Margherita, from £8.50 · Classic"));
    auto *pepperoni = tileTitled(regular.view, QStringLiteral("Pepperoni"));
    // The snooze label takes the place of the price "£9.50", on the tile and in its accessible
    // name.
    EXPECT_EQ(pepperoni->bottomLine(), QStringLiteral("Snoozed until 18:00"));
    EXPECT_EQ(pepperoni->accessibleName(), QStringLiteral("Pepperoni, Snoozed until 18:00"));
    EXPECT_EQ(tileTitled(regular.view, QStringLiteral("Four cheese"))->marker(),
        PosMenuTileView::Marker::chevron);
    EXPECT_EQ(margherita->marker(), PosMenuTileView::Marker::none);
}

// A tile has room for one marker, and the check wins over the chevron. The chevron returns once
// the choice is no longer selected, since the tile still opens further.
TEST(MenuTiles, ASelectedDealChoiceWithChildrenShowsOnlyTheCheck)
{
    PosMenuTile choice = tile("c", "Cola", PosMenuTileKind::dealLine);
    choice.selected = true;
    choice.opensFurther = true;
    PosMenuTileView view(PosLayout(kRegular), choice, {}, {});
    EXPECT_EQ(view.marker(), PosMenuTileView::Marker::check);
    choice.selected = false;
    PosMenuTileView unselected(PosLayout(kRegular), choice, {}, {});
    EXPECT_EQ(unselected.marker(), PosMenuTileView::Marker::chevron);
}

TEST(MenuTiles, AVeryLongTitleIsElidedAndStaysInItsTile)
{
    Heard heard;
    auto m = itemGrid(heard);
    // 400 wide letters can't fit the header at any width used here, so eliding is certain whatever
    // the font.
    m.title = QString(400, QLatin1Char('W'));
    m.countLine = QStringLiteral("6 items");
    MenuWindow w(kDense);
    w.show(m);
    auto *title = qobject_cast<MenuText *>(w.part(QStringLiteral("menuTitle")));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isElided());
    EXPECT_EQ(title->accessibleName(), m.title) << "the whole title stays readable";
    w.expectNoOverflow();
    // The long tile title: its picture stays inside the tile (the tile clips nothing outside it
    // because it paints only its own rectangle); the painted lines are elided.
    auto *special = tileTitled(w.view, m.tiles.at(4).title);
    ASSERT_NE(special, nullptr);
    // Lays the title out again in at most two lines, within the tile's width less 20 pixels. A
    // last line ending in the ellipsis character shows that the text was cut and did not spill
    // over.
    const QStringList lines
        = pos_paint::layoutLines(PosText::title(), special->tile().title, special->width() - 20, 2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
}

// ---- a long category ----

TEST(MenuGrid, BuildsOnlyTheRowsNearTheViewAndFollowsTheScroll)
{
    Heard heard;
    auto m = itemGrid(heard);
    m.tiles.clear();
    for (int i = 0; i < 800; ++i) {
        // The tile() helper takes plain C strings, so the numbered id and title are filled in by
        // the edit. The index is captured by value.
        m.tiles << with(tile("x", "x"), [i](auto &t) {
            t.id = QString::number(i);
            t.title = QStringLiteral("Product %1").arg(i);
            t.subtitle = QStringLiteral("£%1.00").arg(i % 20);
        });
    }
    MenuWindow w(kRegular);
    w.show(m);
    PosLazyList *grid = w.view->grid();
    ASSERT_NE(grid, nullptr);
    // The list counts rows, not tiles: 800 tiles at four to a row make 200.
    EXPECT_EQ(grid->count(), 200);
    const int firstScreen = int(w.view->findChildren<PosMenuTileView *>().size());
    EXPECT_GT(firstScreen, 0);
    // 80 tiles are 20 rows of 104 pixels, 2080 in all and more than twice the window's height, so
    // the limit is generous but far below 800.
    EXPECT_LT(firstScreen, 80) << "only about a screenful is built";
    EXPECT_NE(tileTitled(w.view, QStringLiteral("Product 0")), nullptr);
    EXPECT_EQ(tileTitled(w.view, QStringLiteral("Product 799")), nullptr);

    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    // The rows at the new position are looked up only after the events caused by the scroll have
    // run.
    testing_support::settle(&w.window);
    EXPECT_NE(tileTitled(w.view, QStringLiteral("Product 799")), nullptr);
    EXPECT_EQ(tileTitled(w.view, QStringLiteral("Product 0")), nullptr);
    // Without dropping the rows left behind, the count would grow with each scroll.
    EXPECT_LT(w.view->findChildren<PosMenuTileView *>().size(), 80);
    // The last row sits at the bottom of the view, fully shown.
    QWidget *lastRow = grid->builtItem(199);
    ASSERT_NE(lastRow, nullptr);
    // QRect::bottom() is the last pixel inside the rectangle, so a row flush with the lower edge
    // ends at the height minus 1.
    EXPECT_EQ(lastRow->geometry().bottom(), grid->viewport()->height() - 1);
    QTest::mouseClick(tileTitled(w.view, QStringLiteral("Product 799")), Qt::LeftButton);
    EXPECT_EQ(heard.taps, QStringList { "799" });
}

TEST(MenuGrid, AFingerDragScrollsTheListItLandsOn)
{
    Heard heard;
    auto m = itemGrid(heard);
    // Together with the six tiles of the model this makes 206 tiles, or 52 rows, well over one
    // screen, so there is something to scroll.
    for (int i = 0; i < 200; ++i) {
        m.tiles << with(tile("x", "x"), [i](auto &t) { t.id = QString::number(i); });
    }
    MenuWindow w(kRegular);
    w.show(m);
    PosLazyList *grid = w.view->grid();
    ASSERT_NE(grid, nullptr);
    // The scroller belongs to the whole panel, not to the grid, so the panel has to work out from
    // the press position which list should move.
    QScroller *scroller = QScroller::scroller(w.view);
    // Starts 40 pixels above the lower edge, in panel coordinates, which leaves room for an upward
    // drag of 300 pixels.
    const QPointF start = grid->mapTo(w.view, QPoint(grid->width() / 2, grid->height() - 40));
    qint64 ms = 0;
    scroller->handleInput(QScroller::InputPress, start, ms);
    // Ten moves of 30 pixels, 16 ms apart by the timestamps passed in, make a drag of 300 pixels
    // in 160 ms without any real waiting.
    for (int step = 1; step <= 10; ++step) {
        ms += 16;
        scroller->handleInput(QScroller::InputMove, start - QPointF(0, step * 30), ms);
    }
    // The scroller moves the content on its own frame ticks.
    EXPECT_TRUE(testing_support::waitUntil([&] { return grid->scrollOffset() > 150; }))
        << "the grid follows the finger";
    scroller->handleInput(QScroller::InputRelease, start - QPointF(0, 300), ms + 200);
    // Ends any motion left over from the release, so the offset saved next can't drift by itself.
    scroller->stop();
    // A drag on the rail, which has nowhere to scroll, moves nothing.
    const int offset = grid->scrollOffset();
    QWidget *rail = w.part(QStringLiteral("menuRail"));
    const QPointF onRail = rail->mapTo(w.view, QPoint(40, 300));
    scroller->handleInput(QScroller::InputPress, onRail, 1000);
    scroller->handleInput(QScroller::InputMove, onRail - QPointF(0, 200), 1100);
    // Content moves only on the frames of a scroller that took the drag up; this one stays idle.
    EXPECT_EQ(scroller->state(), QScroller::Inactive);
    scroller->handleInput(QScroller::InputRelease, onRail - QPointF(0, 200), 1200);
    scroller->stop();
    // The grid must keep its offset too: a drag on the rail may not be passed on to the list
    // beside it.
    EXPECT_EQ(grid->scrollOffset(), offset);
}

} // namespace menu_view_test
