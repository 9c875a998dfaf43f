/*
 * Opens action sheets over a shown window and checks what taps run and how the grid and the list
 * lay out their items. Each test starts a sheet with PosActionSheet::show, finds the visible route
 * among the window's children, acts on it, and then waits for the task that show returned. The
 * items' actions write their label to a shared log, which tells which of them ran, how often, and
 * whether a sheet was still visible at that moment.
 */
#include "await.h"
#include "settled_picture.h"

#include "shared/components/design/pos_action_sheet.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_sheet.h"
#include "shared/components/pos_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class ActionSheet : public ::testing::Test
{
protected:
    QWidget window;
    QStringList log;

    void SetUp() override
    {
        window.resize(1024, 768);
        // Children of a hidden window are not visible, so without this sheet() would find nothing.
        window.show();
    }

    PosActionSheetItem item(const QString &label, bool destructive = false)
    {
        return { label, PosIcon::print,
            [this, label] {
                // The sheet is gone by the time the action runs.
                log << label + (sheet() ? QStringLiteral(" (sheet open)") : QString());
            },
            destructive, {}, {} };
    }

    // Goes by visibility and not by mere presence, as a closed route may stay a child of the
    // window until it is deleted.
    PosDialogRoute *sheet() const
    {
        for (auto *route : window.findChildren<PosDialogRoute *>()) {
            if (route->isVisible()) {
                return route;
            }
        }
        return nullptr;
    }

    // The index is the item's place in the list given to show, not its place on screen: in the
    // grid test tile(0) lies below the others. Null when no sheet is visible.
    PosSheetActionTile *tile(int index) const
    {
        return sheet()
            ? sheet()->findChild<PosSheetActionTile *>(QStringLiteral("action_%1").arg(index))
            : nullptr;
    }
};

TEST_F(ActionSheet, ATapClosesTheSheetThenRunsTheActionOnce)
{
    auto shown = PosActionSheet::show(&window,
        { item(QStringLiteral("Edit order")), item(QStringLiteral("Prioritise")) },
        QStringLiteral("Order #7"));
    ASSERT_NE(sheet(), nullptr);
    // Turns null if the click destroys the tile, so the second press below cannot reach a dangling
    // pointer.
    QPointer<PosSheetActionTile> second = tile(1);
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second, Qt::LeftButton);
    // A second tap landing before the sheet is gone runs nothing more.
    if (second) {
        second->press();
    }
    testing_support::awaitTask(std::move(shown), 2s);
    EXPECT_EQ(log, QStringList({ "Prioritise" }));
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(ActionSheet, ATapOutsideOrTheCloseButtonRunsNothing)
{
    auto outside = PosActionSheet::show(
        &window, { item(QStringLiteral("Print customer")) }, QStringLiteral("Order #7"));
    ASSERT_NE(sheet(), nullptr);
    // A point in the route's top left corner, away from the sheet's own panel.
    QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(5, 5));
    testing_support::awaitTask(std::move(outside), 2s);

    auto closed = PosActionSheet::show(&window, { item(QStringLiteral("Print customer")) },
        QStringLiteral("Order #7"), { true, {} });
    ASSERT_NE(sheet(), nullptr);
    QTest::mouseClick(
        sheet()->findChild<PosIconButton *>(QStringLiteral("sheetClose")), Qt::LeftButton);
    testing_support::awaitTask(std::move(closed), 2s);
    // Checked once for both ways of closing, since the two sheets share the log.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(ActionSheet, TheGridPutsDestructiveItemsLastAndShowsNoSubtitle)
{
    auto shown = PosActionSheet::show(&window,
        { item(QStringLiteral("Refund…"), true), item(QStringLiteral("Print customer")),
            item(QStringLiteral("Edit order")) },
        QStringLiteral("Order #7"), { true, QStringLiteral("not in the grid") });
    ASSERT_NE(sheet(), nullptr);
    EXPECT_NE(sheet()->findChild<PosActionGridSheetView *>(), nullptr);
    // Positions are compared next, so the layout has to be final first.
    testing_support::settle(sheet());
    // The destructive item was passed first, yet it must lie lower than both of the others.
    EXPECT_GT(tile(0)->y(), tile(1)->y());
    EXPECT_GT(tile(0)->y(), tile(2)->y());
    for (QLabel *label : sheet()->findChildren<QLabel *>()) {
        EXPECT_NE(label->text(), "not in the grid");
    }
    // Moving the tile must not change its action: index 0 still runs the refund.
    QTest::mouseClick(tile(0), Qt::LeftButton);
    testing_support::awaitTask(std::move(shown), 2s);
    EXPECT_EQ(log, QStringList({ "Refund…" }));
}

TEST_F(ActionSheet, TheListShowsItsSubtitleAndCardsOnceAnyItemHasADetail)
{
    // Just the second item gets a detail, yet both tiles are expected as cards below.
    PosActionSheetItem withDetail = item(QStringLiteral("Kitchen tickets"));
    withDetail.detail = QStringLiteral("Reprint");
    auto shown = PosActionSheet::show(&window,
        { item(QStringLiteral("Customer receipt")), withDetail }, QStringLiteral("Print order #7"),
        { false, QStringLiteral("printers come from Back Office") });
    ASSERT_NE(sheet(), nullptr);
    EXPECT_NE(sheet()->findChild<PosActionSheetView *>(), nullptr);
    EXPECT_EQ(tile(0)->form(), PosSheetActionTile::Form::card);
    EXPECT_EQ(tile(1)->form(), PosSheetActionTile::Form::card);
    bool subtitleShown = false;
    for (QLabel *label : sheet()->findChildren<QLabel *>()) {
        subtitleShown = subtitleShown || label->text() == "printers come from Back Office";
    }
    EXPECT_TRUE(subtitleShown);
    // The window is 1024 wide, so the sheet has room to break this limit if it were not held.
    EXPECT_LE(sheet()->view()->width(), 560);
    // No tile is tapped here, so the sheet is closed by hand to let the task end.
    sheet()->close();
    testing_support::awaitTask(std::move(shown), 2s);
}

} // namespace
