/*
 * Exercises the action sheets and the touch picker as real widgets. Lists of actions or options go
 * in, the tests reach the resulting tiles by object name or index and click them, and then check
 * the callback log, the geometry or the awaited result. The picker cases share one shown window
 * and a list of two tabs. Opening a picker hands back a task that ends when a tile is chosen or
 * the sheet is closed, so a case clicks first and awaits afterwards. The last case also saves
 * pictures to the gallery folder.
 */
#include "await.h"
#include "kit_test_env.h"

#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_sheet.h"
#include "shared/components/pos_touch_picker.h"
#include "theme/pos_colors.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The callbacks keep the log pointer and append when they run, so the log must outlive any view
// built from these actions. Each callback copies its own label, because the loop's string is gone
// by the time a tile is clicked. None of the actions is destructive or has a detail; callers add
// those traits to the entries that need them.
QList<PosSheetAction> ordinary(int n, QStringList *log)
{
    QList<PosSheetAction> actions;
    for (int i = 0; i < n; ++i) {
        const QString label = QStringLiteral("Action %1").arg(i);
        actions.push_back(
            { label, PosIcon::print, [log, label] { *log << label; }, false, {}, {} });
    }
    return actions;
}

TEST(PosActionSheetView, SwitchesToCardsWhenAnyActionHasADetail)
{
    QStringList log;
    QList<PosSheetAction> actions = ordinary(3, &log);
    EXPECT_FALSE(PosActionSheetView::usesCards(actions));
    PosActionSheetView list(QStringLiteral("Order"), {}, actions, [] {});
    EXPECT_FALSE(list.isCompact());
    for (PosSheetActionTile *t : list.tiles()) {
        EXPECT_EQ(t->form(), PosSheetActionTile::Form::row);
    }

    // Only the middle action gets a detail, so the check over the tiles proves that its neighbours
    // without one change form too.
    actions[1].detail = QStringLiteral("£4.50");
    PosActionSheetView cards(QStringLiteral("Order"), {}, actions, [] {});
    EXPECT_TRUE(cards.isCompact());
    for (PosSheetActionTile *t : cards.tiles()) {
        EXPECT_EQ(t->form(), PosSheetActionTile::Form::card);
    }
    // The view has to be laid out before the click, since QTest aims at the centre of the tile's
    // current rectangle.
    cards.show();
    auto *second = cards.findChild<PosSheetActionTile *>(QStringLiteral("action_1"));
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(log, QStringList { QStringLiteral("Action 1") });
    // The accessible name is the label alone; the price in the detail does not become part of it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(second)->role(), QAccessible::Button);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(second)->text(QAccessible::Name),
        QStringLiteral("Action 1"));
}

TEST(PosActionGridSheetView, PairsOrdinaryActionsAndGivesDestructiveOnesAFullRow)
{
    QStringList log;
    QList<PosSheetAction> actions = ordinary(3, &log);
    // Inserting at 1 moves the ordinary actions to indexes 0, 2 and 3, so the one labelled "Action
    // 1" is now found as action_2. Object names follow the input list and not the place on screen,
    // which lets the test ask where a given input ended up.
    actions.insert(1,
        { QStringLiteral("Void order"), std::nullopt, [] {}, true, QStringLiteral("cannot undo"),
            {} });
    PosActionGridSheetView grid(QStringLiteral("More"), actions, [] {});
    grid.resize(520, 400);
    grid.show();
    // A short run of the event loop lets pending layout work finish before positions are read.
    QTest::qWait(1);
    const auto at = [&](int i) {
        return grid.findChild<PosSheetActionTile *>(QStringLiteral("action_%1").arg(i));
    };
    // Ordinary 0 and 2 share the first row, 3 is alone on the left of the second; 1 spans below.
    EXPECT_EQ(at(0)->y(), at(2)->y());
    EXPECT_LT(at(0)->x(), at(2)->x());
    EXPECT_EQ(at(3)->x(), at(0)->x());
    EXPECT_EQ(at(3)->width(), at(0)->width());
    EXPECT_GT(at(3)->y(), at(0)->y());
    EXPECT_GT(at(1)->y(), at(3)->y());
    // Comparing with twice the column width avoids knowing the gap: a tile across two columns of
    // width w is at least 2w wide, which is more than 2w - 1.
    EXPECT_GT(at(1)->width(), at(0)->width() * 2 - 1);
    EXPECT_EQ(at(0)->height(), 52);
}

// The index is clamped to the range from 0 to count - 1: with three tabs, 7 becomes 2 and -1
// becomes 0. With no tabs there is no last index, and the answer is 0 instead of -1.
TEST(PosTouchPicker, ClampsTheInitialTab)
{
    EXPECT_EQ(PosTouchPicker::initialTabFor(7, 3), 2);
    EXPECT_EQ(PosTouchPicker::initialTabFor(-1, 3), 0);
    EXPECT_EQ(PosTouchPicker::initialTabFor(5, 0), 0);
}

// An option can be dashed, disabled and selected at the same time. The first two options below set
// two competing traits each, and the look that comes back shows which one wins.
TEST(PosTouchPicker, TileLooksFollowTheFirstRuleThatApplies)
{
    // The two flags before the tone are dashed and disabled, the one after it is selected.
    // Selection beats dashed here: the outline is primary, 2 wide and not dashed.
    PosPickerOption selectedDashed { QStringLiteral("No table"), {}, true, false,
        PosPickerTone::neutral, true };
    EXPECT_FALSE(posPickerTileLook(selectedDashed, true).dashedOutline);
    EXPECT_EQ(posPickerTileLook(selectedDashed, true).outline, PosColors::primary);
    EXPECT_EQ(posPickerTileLook(selectedDashed, true).outlineWidth, 2);
    // Disabled beats selected, so the tile keeps the plain surface fill although the last flag is
    // set.
    PosPickerOption disabledSelected { QStringLiteral("T4"), {}, false, true,
        PosPickerTone::neutral, true };
    EXPECT_EQ(posPickerTileLook(disabledSelected, true).fill, PosColors::surface);
    // With no selection the dashed outline shows, and it stays grey even though the tone is
    // primary.
    PosPickerOption dashed { QStringLiteral("No table"), {}, true, false, PosPickerTone::primary,
        false };
    EXPECT_TRUE(posPickerTileLook(dashed, true).dashedOutline);
    EXPECT_EQ(posPickerTileLook(dashed, true).outline.rgba(), 0xFFC9CFD8u);
    PosPickerOption neutral { QStringLiteral("T1"), {}, false, false, PosPickerTone::neutral,
        false };
    EXPECT_EQ(posPickerTileLook(neutral, true).textSize, 18);
    EXPECT_EQ(posPickerTileLook(neutral, false).weight, 500);
}

// Opens each sheet over a window that is already shown at 1024 by 768, so that the sheet has a
// real area to fit into. The tabs are only data; a case that wants them passes them to the picker
// itself.
class PickerSheetTest : public ::testing::Test
{
protected:
    PickerSheetTest()
    {
        window.resize(1024, 768);
        window.show();
        // "No table" with value 0 is in both tabs. T2 is the one disabled entry, and P1 with value
        // 21 lets a case start with a selection that the first tab does not contain.
        tabs = { { QStringLiteral("Main"),
                     { { 0, QStringLiteral("No table"), {}, true, false, PosPickerTone::neutral },
                         { 1, QStringLiteral("T1"), {}, false, false, PosPickerTone::neutral },
                         { 2, QStringLiteral("T2"), QStringLiteral("open order"), false, true,
                             PosPickerTone::neutral } } },
            { QStringLiteral("Patio"),
                { { 0, QStringLiteral("No table"), {}, true, false, PosPickerTone::neutral },
                    { 21, QStringLiteral("P1"), {}, false, false, PosPickerTone::neutral } } } };
    }

    // Searches the window's children on each call instead of keeping a pointer, so it gives null
    // while no sheet exists and cannot hand out one that has been deleted.
    PosTouchPickerSheet *sheet() const { return window.findChild<PosTouchPickerSheet *>(); }

    QWidget window;
    QList<PosTouchPickerTab<int>> tabs;
};

TEST_F(PickerSheetTest, KeepsTheSelectionAcrossTabsRefusesDisabledTilesAndReturnsTheChoice)
{
    // The plain item list is empty because the choices come from the tabs. The selected value 21
    // is P1 on the second tab, and the final 9 is the tab asked for.
    auto task = PosTouchPicker::show<int>(
        &window, QStringLiteral("Select table"), {}, 21, 5, 64, { QString(), QString(), tabs, 9 });
    // The sheet has to exist as soon as show() returns, before the task is awaited. All later
    // steps go through it, so the case ends here if it is missing.
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->selectedTab(), 1); // 9 clamped to the last tab
    EXPECT_TRUE(sheet()->view()->tile(1)->option().selected);
    EXPECT_LE(sheet()->parentWidget()->height(), 768);
    EXPECT_LE(sheet()->width(), 560);

    QTest::mouseClick(sheet()->view()->tab(0), Qt::LeftButton);
    // The tiles checked next belong to the new tab, so the switch has to be complete before they
    // are read.
    EXPECT_TRUE(testing_support::waitUntil([&] { return sheet()->selectedTab() == 0; }));
    // Selection goes by value and not by position. P1 was selected as tile 1 on Patio, but tile 1
    // on Main is T1 with value 1, which does not match 21 and must stay unselected.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(sheet()->view()->tile(i)->option().selected) << i;
    }
    PosPickerTile *busy = sheet()->view()->tile(2);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(busy)->state().disabled);
    // The click on the disabled tile must neither close the sheet nor finish the task, because the
    // real choice below still needs both.
    QTest::mouseClick(busy, Qt::LeftButton);
    EXPECT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->isVisible());

    // Tile 1 of Main is T1, whose value is 1, so index and result happen to agree. The task is
    // moved into the wait and cannot be awaited again.
    QTest::mouseClick(sheet()->view()->tile(1), Qt::LeftButton);
    const std::optional<int> chosen = testing_support::awaitTask(std::move(task), 2s);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, 1);
}

// Without tabs the plain list fills a single page numbered 0, and values may be strings as well as
// integers. Closing gives an empty optional, which a caller can tell apart from choosing the
// current value "b" again.
TEST_F(PickerSheetTest, CloseReturnsNothing)
{
    PosTouchPickerItem<QString> burgers;
    burgers.value = QStringLiteral("a");
    burgers.label = QStringLiteral("Burgers");
    PosTouchPickerItem<QString> pizza;
    pizza.value = QStringLiteral("b");
    pizza.label = QStringLiteral("Pizza");
    const QList<PosTouchPickerItem<QString>> brands { burgers, pizza };
    auto task = PosTouchPicker::show<QString>(
        &window, QStringLiteral("Select brand"), brands, QStringLiteral("b"), 2, 64);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->selectedTab(), 0);
    EXPECT_TRUE(sheet()->view()->tile(1)->option().selected);
    QTest::mouseClick(sheet()->view()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(testing_support::awaitTask(std::move(task), 2s).has_value());
}

TEST_F(PickerSheetTest, GalleryPictures)
{
    auto task = PosTouchPicker::show<int>(&window, QStringLiteral("Select table"), {}, 1, 5, 64,
        { QString(), QStringLiteral("Tables with an open order cannot be chosen."), tabs, 0 });
    QTest::qWait(1);
    kit_test::render(&window).save(kit_test::galleryDir() + QStringLiteral("/touch_picker.png"));
    // The tile's corner is mapped to window coordinates because the picture is taken of the
    // window. The sample lies 6 pixels inside the left edge at half height, which is past the 2
    // pixel outline of a selected tile.
    const QRect selected(
        sheet()->view()->tile(1)->mapTo(&window, QPoint()), sheet()->view()->tile(1)->size());
    const QImage image = kit_test::render(&window);
    EXPECT_EQ(image.pixelColor(selected.left() + 6, selected.center().y()), PosColors::primaryWash);
    // Ends the picker before the second page is built; its result does not matter here.
    QTest::mouseClick(sheet()->view()->closeButton(), Qt::LeftButton);
    testing_support::awaitTask(std::move(task), 2s);

    QWidget page;
    page.resize(1000, 900);
    QStringList log;
    // The detail on the third action turns a view of this list into cards. The plain list view
    // therefore gets a fresh set from ordinary(), or it would lose its row form.
    QList<PosSheetAction> actions = ordinary(3, &log);
    actions[0].subtitle = QStringLiteral("Send to the kitchen printer");
    actions[2].detail = QStringLiteral("£4.50");
    actions.push_back({ QStringLiteral("Void order"), PosIcon::remove, [] {}, true,
        QStringLiteral("cannot undo"), {} });
    // The page is the parent of the views and deletes them when it goes out of scope.
    auto *list = new PosActionSheetView(
        QStringLiteral("Order #1042"), QStringLiteral("Table 4"), ordinary(3, &log), [] {}, &page);
    list->setGeometry(10, 10, 480, 300);
    auto *cards = new PosActionSheetView(
        QStringLiteral("Order #1042"), {}, actions, [] {}, &page);
    cards->setGeometry(510, 10, 480, 400);
    auto *grid = new PosActionGridSheetView(
        QStringLiteral("More"), actions, [] {}, &page);
    grid->setGeometry(10, 420, 480, 260);
    auto *links = new PosLinkGridSheetView(
        { { QStringLiteral("Kitchen display"), PosIcon::settings, [] {} },
            { QStringLiteral("Collection display"), PosIcon::person, [] {} },
            { QStringLiteral("Delivery map"), PosIcon::search, [] {} },
            { QStringLiteral("Back office"), PosIcon::edit, [] {} } },
        [] {}, 4, &page);
    links->setGeometry(510, 420, 480, 220);
    page.show();
    QTest::qWait(1);
    kit_test::render(&page).save(kit_test::galleryDir() + QStringLiteral("/sheets.png"));
}

} // namespace
