/*
 * Checks the deal builder panel: the rail of steps, the grid of choices, and the crumbs and footer
 * around them. mealDeal builds a model with one finished, one active and one pending step, whose
 * callbacks write into a Heard. The tests show that model in a window, sometimes after altering
 * it, then read the named parts back or click them and compare what Heard collected.
 */
#include "shared/components/menu/pos_deal_builder_view.h"

#include "await.h"
#include "menu_window.h"
#include "row_name.h"

#include <QTest>

#include <gtest/gtest.h>

namespace deal_builder_view_test {

using menu_views_test::PanelWindow;
using menu_views_test::tileTitled;
using DealWindow = PanelWindow<PosDealBuilderView>;

// Records what the panel reports. The model's callbacks hold it by reference, so it has to outlive
// the window; the tests declare it first for that reason.
struct Heard
{
    QStringList taps;
    QStringList changes;
    int cancel = 0;
    int back = 0;
    int crumb = 0;
};

PosDealStep step(const char *title, std::optional<QString> detail, PosDealStepState state)
{
    PosDealStep s;
    s.title = QString::fromUtf8(title);
    s.detail = std::move(detail);
    s.state = state;
    return s;
}

// The price goes into the subtitle. Texts are read as UTF-8 because prices such as "+£0.50" hold
// characters outside ASCII.
PosMenuTile choice(const char *id, const char *title, const char *price)
{
    PosMenuTile t;
    t.id = QString::fromUtf8(id);
    t.title = QString::fromUtf8(title);
    t.kind = PosMenuTileKind::dealLine;
    t.subtitle = QString::fromUtf8(price);
    return t;
}

// The returned model still refers to the Heard passed in, also after it has been copied or
// altered.
PosDealBuilderModel mealDeal(Heard &heard)
{
    PosDealBuilderModel m;
    m.dealName = QStringLiteral("Family feast");
    m.dealNote = QStringLiteral("Two pizzas, a side and a drink");
    m.steps = { step("Pizza", QStringLiteral("Margherita, large"), PosDealStepState::done),
        step("Side", QStringLiteral("Choose one"), PosDealStepState::active),
        step("Drink", QStringLiteral("Any 1.5 l bottle"), PosDealStepState::pending) };
    m.steps[0].onChange = [&heard] { heard.changes << QStringLiteral("Pizza"); };
    // A change action on a step that is not finished offers nothing.
    m.steps[1].onChange = [&heard] { heard.changes << QStringLiteral("Side"); };
    m.onCancel = [&heard] { ++heard.cancel; };
    // The last crumb stands for the current place and has no action; only "Deals" reports a tap.
    m.breadcrumbs = { PosCrumb { QStringLiteral("Deals"), [&heard] { ++heard.crumb; } },
        PosCrumb { QStringLiteral("Family feast"), {} } };
    m.title = QStringLiteral("Choose a side");
    m.hint = QStringLiteral("Pick 1");
    m.tiles = { choice("s1", "Garlic bread", "Included"), choice("s2", "Wedges", "+£0.50"),
        choice("s3", "Coleslaw", "Included") };
    // The first choice is both selected and able to open further, so a test can tell which marker
    // wins when both apply.
    m.tiles[0].selected = true;
    m.tiles[0].opensFurther = true;
    m.onTileTap = [&heard](const QString &id) { heard.taps << id; };
    m.onBack = [&heard] { ++heard.back; };
    m.footerText = QStringLiteral("Step 2 of 3");
    m.emptyText = QStringLiteral("Opening the next step…");
    return m;
}

// A window size with the measures expected in it. The name also names the saved picture.
struct ShotCase
{
    const char *name;
    QSizeF window;
    int railWidth;
    int rowHeight;
    int cancelHeight;
};
void PrintTo(const ShotCase &c, std::ostream *os)
{
    *os << c.name;
}

class DealShots : public ::testing::TestWithParam<ShotCase>
{
};

TEST_P(DealShots, DrawsStepsAndChoicesWithinThePanel)
{
    const ShotCase &c = GetParam();
    Heard heard;
    DealWindow w(c.window);
    w.show(mealDeal(heard));
    EXPECT_EQ(w.texts(QStringLiteral("dealStep")),
        QStringList({ "Step 1, Pizza, Margherita, large, done", "Step 2, Side, Choose one, active",
            "Step 3, Drink, Any 1.5 l bottle, pending" }));
    // Two steps carry a change action but just the finished one gets a link, so the list has one
    // entry.
    EXPECT_EQ(w.texts(QStringLiteral("dealStepChange")), QStringList { "Change Pizza" });
    EXPECT_EQ(w.text(QStringLiteral("dealName")), QStringLiteral("Family feast"));
    EXPECT_EQ(w.text(QStringLiteral("dealTitle")), QStringLiteral("Choose a side"));
    EXPECT_EQ(w.text(QStringLiteral("dealHint")), QStringLiteral("Pick 1"));
    EXPECT_EQ(w.text(QStringLiteral("dealProgress")), QStringLiteral("Step 2 of 3"));
    EXPECT_EQ(w.text(QStringLiteral("dealCancel")), QStringLiteral("Cancel deal"));
    EXPECT_EQ(w.part(QStringLiteral("dealRail"))->width(), c.railWidth);
    EXPECT_EQ(w.part(QStringLiteral("dealCancel"))->height(), c.cancelHeight);
    // The grid is null when there are no choices, so it is checked before it is used.
    ASSERT_NE(w.view->grid(), nullptr);
    EXPECT_EQ(w.view->grid()->builtItem(0)->height(), c.rowHeight);
    w.expectNoOverflow();
    w.saveShot("deal_builder", c.name);
}

// The limit lies at a height of 800: exactly 800 keeps rows of 96 and a cancel button of 44, while
// 799 gives 92 and 40. The rail stays 260 wide in both. The 1100 by 760 window narrows the rail to
// 200 and the rows to 78.
INSTANTIATE_TEST_SUITE_P(Table, DealShots,
    ::testing::Values(ShotCase { "steps_regular", { 1280, 900 }, 260, 96, 44 },
        ShotCase { "steps_exactly_800_high", { 1280, 800 }, 260, 96, 44 },
        ShotCase { "steps_799_high", { 1280, 799 }, 260, 92, 40 },
        ShotCase { "steps_compact", { 1100, 760 }, 200, 78, 40 }),
    testing_support::rowName);

TEST(DealBuilderView, ReportsTapsOnChoicesCrumbsChangeCancelAndBack)
{
    Heard heard;
    DealWindow w({ 1280, 900 });
    w.show(mealDeal(heard));
    // Found by title, since the tap must report the id: clicking "Wedges" has to give "s2".
    auto *wedges = tileTitled(w.view, QStringLiteral("Wedges"));
    ASSERT_NE(wedges, nullptr);
    QTest::mouseClick(wedges, Qt::LeftButton);
    QTest::mouseClick(w.part(QStringLiteral("dealStepChange")), Qt::LeftButton);
    QTest::mouseClick(w.part(QStringLiteral("dealCancel")), Qt::LeftButton);
    QTest::mouseClick(w.part(QStringLiteral("dealBack")), Qt::LeftButton);
    // The first crumb is the one with an action.
    QTest::mouseClick(w.parts(QStringLiteral("crumb")).at(0), Qt::LeftButton);
    EXPECT_EQ(heard.taps, QStringList { "s2" });
    EXPECT_EQ(heard.changes, QStringList { "Pizza" });
    EXPECT_EQ(heard.cancel, 1);
    EXPECT_EQ(heard.back, 1);
    EXPECT_EQ(heard.crumb, 1);
    EXPECT_EQ(w.text(QStringLiteral("dealBack")), QStringLiteral("Back"));
    // The chosen choice shows its check and no chevron.
    EXPECT_EQ(tileTitled(w.view, QStringLiteral("Garlic bread"))->marker(),
        PosMenuTileView::Marker::check);
}

TEST(DealBuilderView, ALongPressOrRightClickOnAChoiceReportsNothing)
{
    Heard heard;
    DealWindow w({ 1280, 900 });
    w.show(mealDeal(heard));
    auto *wedges = tileTitled(w.view, QStringLiteral("Wedges"));
    ASSERT_NE(wedges, nullptr);
    // The hold delay is shared by the whole process, so the old value is kept and put back before
    // the checks below can fail.
    const int before = PosHoldable::holdDelayMs();
    PosHoldable::setHoldDelayMs(0);
    // The right click comes first and must leave no trace. The single "s2" expected at the end can
    // then only come from the left button's release.
    QTest::mouseClick(wedges, Qt::RightButton);
    // With the delay at 0, running the event loop once gives a hold the chance to fire while the
    // button is still down.
    QTest::mousePress(wedges, Qt::LeftButton);
    testing_support::spin();
    PosHoldable::setHoldDelayMs(before);
    // With no hold action a long press stays a press: releasing it is a plain tap.
    QTest::mouseRelease(wedges, Qt::LeftButton);
    EXPECT_EQ(heard.taps, QStringList { "s2" });
}

TEST(DealBuilderView, NoChoicesNoBackNoCrumbs)
{
    Heard heard;
    // The model is a plain value, so these edits stay within this test.
    auto m = mealDeal(heard);
    m.tiles.clear();
    m.onBack = {};
    m.breadcrumbs.clear();
    m.backLabel = QStringLiteral("Previous step");
    DealWindow w({ 1280, 900 });
    w.show(m);
    // Without choices no grid is built at all, and the empty text takes its place.
    EXPECT_EQ(w.view->grid(), nullptr);
    EXPECT_EQ(w.text(QStringLiteral("dealEmpty")), QStringLiteral("Opening the next step…"));
    EXPECT_EQ(w.part(QStringLiteral("dealBack")), nullptr);
    EXPECT_EQ(w.text(QStringLiteral("dealProgress")), QStringLiteral("Step 2 of 3"));
    EXPECT_EQ(w.part(QStringLiteral("crumbStrip")), nullptr);
    // The progress line keeps to the right edge of the footer.
    QWidget *progress = w.part(QStringLiteral("dealProgress"));
    QWidget *footer = w.part(QStringLiteral("dealFooter"));
    // QRect::right() is left + width - 1, so a part flush with the edge of a footer 100 wide would
    // give 99.
    EXPECT_EQ(progress->geometry().right(), footer->width() - 1);

    // Showing the model again on the same window updates the panel. The custom label appears only
    // now, because without a back action there is no button to carry it.
    m.onBack = [] {};
    w.show(m);
    EXPECT_EQ(w.text(QStringLiteral("dealBack")), QStringLiteral("Previous step"));
}

TEST(DealBuilderView, AFinishedStepWithoutAChangeActionOffersNoLink)
{
    Heard heard;
    auto m = mealDeal(heard);
    // Each of these steps meets one of the two conditions for a link: the first is finished but
    // has no action, the third has an action but is still pending.
    m.steps[0].onChange = {};
    m.steps[2].onChange = [] {};
    DealWindow w({ 1280, 900 });
    w.show(m);
    EXPECT_TRUE(w.parts(QStringLiteral("dealStepChange")).isEmpty());
}

TEST(DealBuilderView, LongNamesStayInsideThePanel)
{
    Heard heard;
    auto m = mealDeal(heard);
    m.dealName = QString(200, QLatin1Char('F'));
    m.steps[1].title = QString(200, QLatin1Char('S'));
    m.steps[1].detail = QString(500, QLatin1Char('d'));
    m.title = QString(300, QLatin1Char('C'));
    m.footerText = QString(300, QLatin1Char('P'));
    // The compact size has the narrowest rail, 200 wide, which leaves long names the least room.
    DealWindow w({ 1100, 760 });
    w.show(m);
    // Being elided shows that the text was cut to its space instead of widening the panel.
    EXPECT_TRUE(qobject_cast<MenuText *>(w.part(QStringLiteral("dealName")))->isElided());
    EXPECT_TRUE(qobject_cast<MenuText *>(w.part(QStringLiteral("dealTitle")))->isElided());
    w.expectNoOverflow();
}

} // namespace deal_builder_view_test
