/*
 * Shows the options panel in a test window and checks what it draws, announces and reports.
 * pizzaOptions and longOptions build the models, and their callbacks write into a Heard that the
 * test owns. A test edits the model, passes it to show, looks widgets up by name, clicks them and
 * reads Heard. The callbacks keep a reference to Heard, so it is declared before the window and
 * outlives it. Calling show again rebuilds the content, so widgets found earlier should be looked
 * up anew.
 */
#include "shared/components/menu/pos_options_view.h"

#include "shared/components/menu/pos_option_tiles.h"

#include "await.h"
#include "menu_window.h"
#include "row_name.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace options_view_test {

using menu_views_test::PanelWindow;
using OptionsWindow = PanelWindow<PosOptionsView>;

// The two sizes fall on either side of the switch to the dense layout: the table below expects
// tabs 40 high at 1280 by 800, but 36 high at 1100 by 760.
const QSizeF kWide { 1280, 900 };
const QSizeF kSmall { 1100, 760 };

PosOptionValue optionValue(
    const char *id, const char *name, const std::function<void(PosOptionValue &)> &edit = {})
{
    PosOptionValue v;
    v.id = QString::fromUtf8(id);
    v.name = QString::fromUtf8(name);
    // Calling an empty std::function throws, so plain values such as "Tomato" skip this step. The
    // edit runs last and can therefore override anything set above.
    if (edit) {
        edit(v);
    }
    return v;
}

// The selected count is passed in by hand and not added up from the values, so the two have to be
// kept in step. For the toppings it is 4: one Mozzarella, two Olives and one Ham. A max of nullopt
// means no upper limit, which the panel writes as ∞.
PosOptionGroup optionGroup(const char *id, const char *title, qint64 min, std::optional<qint64> max,
    int selected, QList<PosOptionValue> values)
{
    PosOptionGroup g;
    g.id = QString::fromUtf8(id);
    g.title = QString::fromUtf8(title);
    g.minimum = min;
    g.maximum = max;
    g.selectedCount = selected;
    g.values = std::move(values);
    return g;
}

// Collects what the model's callbacks report, with ids in the order they arrive. The lambdas hold
// it by reference, so it must live as long as any model or window that uses them.
struct Heard
{
    QStringList groups;
    QStringList taps;
    QStringList holds;
    int add = 0;
    int increase = 0;
    int decrease = 0;
    int back = 0;
    int changeSize = 0;
};

// Puts four different group states into one model: Base is met, Sauce lacks its one choice,
// Toppings is optional without a limit, and Dips needs two choices but has no values. Several
// tests count on these positions and numbers, so a change here shifts their expected texts.
PosOptionsModel pizzaOptions(Heard &heard)
{
    PosOptionsModel m;
    m.breadcrumbs = { PosCrumb { QStringLiteral("Home"), [] {} },
        PosCrumb { QStringLiteral("Pizzas"), [] {} },
        PosCrumb { QStringLiteral("Margherita"), {} } };
    m.title = QStringLiteral("Margherita");
    m.subtitle = QStringLiteral("Large 14\"");
    m.description = QStringLiteral("Tomato, mozzarella and basil on a hand-stretched base");
    m.note = QStringLiteral("Split charge £1.00");
    m.groups = {
        optionGroup("base", "Base", 1, 1, 1,
            { optionValue("11", "Classic",
                  [](auto &v) {
                      v.selected = true;
                      v.quantity = 1;
                  }),
                optionValue("12", "Thin", [](auto &v) { v.priceText = QStringLiteral("+£1.00"); }),
                optionValue("13", "Stuffed crust",
                    [](auto &v) { v.snoozeLabel = QStringLiteral("Until 18:00"); }) }),
        optionGroup(
            "sauce", "Sauce", 1, 1, 0, { optionValue("21", "Tomato"), optionValue("22", "BBQ") }),
        optionGroup("toppings", "Toppings", 0, std::nullopt, 4,
            { optionValue("31", "Mozzarella",
                  [](auto &v) {
                      // Included together with selected gives a check mark and the status
                      // "Included". Basil below is the opposite case, a default that was taken
                      // off, and is drawn struck out.
                      v.included = true;
                      v.selected = true;
                      v.quantity = 1;
                  }),
                optionValue("32", "Basil", [](auto &v) { v.removed = true; }),
                optionValue("33", "Olives",
                    [](auto &v) {
                        v.selected = true;
                        // A quantity of 2 makes the tile show a number in place of the check mark
                        // that Mozzarella gets with 1.
                        v.quantity = 2;
                        v.priceText = QStringLiteral("+£0.80");
                    }),
                optionValue("34", "Ham",
                    [](auto &v) {
                        v.selected = true;
                        v.quantity = 1;
                        v.priceText = QStringLiteral("+£1.20");
                    }),
                optionValue("35", "Pineapple",
                    [](auto &v) { v.snoozeLabel = QStringLiteral("Until tomorrow"); }) }),
        optionGroup("dips", "Dips", 2, 3, 0, {}),
    };
    // Index 2 is Toppings. Its tab is the one that must be announced as selected, although Sauce
    // before it is still unmet.
    m.groups[2].focused = true;
    m.onGroupTap = [&heard](const QString &id) { heard.groups << id; };
    m.onValueTap = [&heard](const QString &id) { heard.taps << id; };
    m.onValueLongPress = [&heard](const QString &id) { heard.holds << id; };
    m.onChangeSize = [&heard] { ++heard.changeSize; };
    m.onBack = [&heard] { ++heard.back; };
    m.showStepper = true;
    // The stepper texts arrive ready made. "Olives × 2" and "4 of ∞ chosen" have to match the
    // toppings above by hand.
    m.focusedValueLabel = QStringLiteral("Olives × 2");
    m.chosenCount = QStringLiteral("4 of ∞ chosen");
    m.onIncrease = [&heard] { ++heard.increase; };
    m.onDecrease = [&heard] { ++heard.decrease; };
    m.addLabel = QStringLiteral("Add to order");
    m.priceText = QStringLiteral("£12.30");
    // The view takes this flag as given and does not work it out from the groups: the "allowed"
    // row of AddButtonStates enables the button while Sauce and Dips are still unmet.
    m.addEnabled = false;
    m.onAdd = [&heard] { ++heard.add; };
    return m;
}

// Searches all descendants and returns the first tile with this name, or null when none has been
// built. The pointer is good only until the panel is rebuilt, so tests that trigger a rebuild call
// this again before the next click.
PosOptionValueTile *valueTile(QWidget *root, const QString &name)
{
    for (auto *tile : root->findChildren<PosOptionValueTile *>()) {
        if (tile->value().name == name) {
            return tile;
        }
    }
    return nullptr;
}

// ---- pictures and texts ----

struct ShotCase
{
    const char *name;
    QSizeF window;
    int tabHeight;
    int barHeight;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ShotCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const ShotCase &c, std::ostream *os)
{
    *os << c.name;
}

class OptionsShots : public ::testing::TestWithParam<ShotCase>
{
};

TEST_P(OptionsShots, DrawsUnmetGroupsWithinThePanel)
{
    const ShotCase &c = GetParam();
    Heard heard;
    OptionsWindow w(c.window);
    w.show(pizzaOptions(heard));
    EXPECT_EQ(w.text(QStringLiteral("optionsTitle")), QStringLiteral("Margherita"));
    EXPECT_EQ(w.text(QStringLiteral("optionsVariant")), QStringLiteral(" · Large 14\""));
    EXPECT_EQ(w.text(QStringLiteral("optionsNote")), QStringLiteral("Split charge £1.00"));
    // The pill counts groups and not missing choices: Sauce lacks one and Dips lacks two, yet the
    // text says 2 and not 3. Base is met and Toppings has a minimum of 0, so neither counts.
    EXPECT_EQ(
        w.text(QStringLiteral("optionsRequiredPill")), QStringLiteral("2 required steps left"));
    // The prompt names the first unmet group in model order, here Sauce ahead of Dips, even though
    // the focus is on Toppings.
    EXPECT_EQ(w.text(QStringLiteral("optionsPrompt")), QStringLiteral("Choose a sauce to add"));
    // A tab shows "chosen of maximum" once its minimum is reached, as with 1 of 1 for Base, and
    // until then the number required, as with 2 for Dips.
    EXPECT_EQ(w.texts(QStringLiteral("optionsTab")),
        QStringList(
            { "Base, 1 of 1", "Sauce, Required · 1", "Toppings, 4 of ∞", "Dips, Required · 2" }));
    EXPECT_EQ(w.part(QStringLiteral("optionsTabs"))->height(), c.tabHeight);
    EXPECT_EQ(w.part(QStringLiteral("optionsAdd"))->height(), c.barHeight);
    // Unlike the tabs, the hints depend on the limits and not on progress: Base still reads
    // "Required · choose 1" although its choice is made. A minimum of 2 with a maximum of 3
    // becomes a range.
    EXPECT_EQ(w.texts(QStringLiteral("optionsGroupHint")),
        QStringList({ "Required · choose 1", "Required · choose 1",
            "Optional · tap again to add another · defaults are pre-selected",
            "Required · choose 2 to 3" }));
    EXPECT_EQ(
        w.text(QStringLiteral("optionsEmptyGroup")), QStringLiteral("No options in this group"));
    w.expectNoOverflow();
    w.saveShot("options", c.name);
}

// The third row pins the boundary: a window exactly 800 high still gets the regular sizes.
INSTANTIATE_TEST_SUITE_P(Table, OptionsShots,
    ::testing::Values(ShotCase { "unmet_regular", kWide, 40, 48 },
        ShotCase { "unmet_dense", kSmall, 36, 40 },
        ShotCase { "unmet_exactly_800_high", { 1280, 800 }, 40, 48 }),
    testing_support::rowName);

TEST(OptionsView, TabsAnnounceTheActiveGroup)
{
    Heard heard;
    OptionsWindow w(kWide);
    w.show(pizzaOptions(heard));
    const auto tabs = w.parts(QStringLiteral("optionsTab"));
    ASSERT_EQ(tabs.size(), 4);
    for (int i = 0; i < tabs.size(); ++i) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(tabs.at(i));
        EXPECT_EQ(a->role(), QAccessible::Button);
        // The selected flag is a one-bit integer field, so the cast lets it be compared with a
        // bool.
        EXPECT_EQ(bool(a->state().selected), i == 2) << i;
    }
}

TEST(OptionsView, NoGroupsShowsTheEmptyTextAndKeepsTheBar)
{
    Heard heard;
    auto m = pizzaOptions(heard);
    m.groups.clear();
    // The model starts with adding switched off. It is turned on here so that the click at the end
    // can show that the bar still works without groups.
    m.addEnabled = true;
    OptionsWindow w(kWide);
    w.show(m);
    QWidget *none = w.part(QStringLiteral("optionsNoGroups"));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->accessibleName(), QStringLiteral("No options for this item"));
    EXPECT_FALSE(w.view->sections()->isVisible());
    EXPECT_TRUE(w.parts(QStringLiteral("optionsTab")).isEmpty());
    EXPECT_EQ(w.part(QStringLiteral("optionsRequiredPill")), nullptr);
    EXPECT_EQ(w.part(QStringLiteral("optionsPrompt")), nullptr);
    QTest::mouseClick(w.part(QStringLiteral("optionsAdd")), Qt::LeftButton);
    EXPECT_EQ(heard.add, 1);
}

TEST(OptionsView, OneUnmetGroupUsesTheSingularAndAMetPanelHidesThePillAndPrompt)
{
    Heard heard;
    auto m = pizzaOptions(heard);
    // Drops Dips, which leaves Sauce as the single unmet group.
    m.groups.removeLast();
    OptionsWindow w(kWide);
    w.show(m);
    EXPECT_EQ(
        w.text(QStringLiteral("optionsRequiredPill")), QStringLiteral("1 required step left"));
    // Raising the count is enough to meet the group. No sauce value is marked as selected, so the
    // pill and the prompt go by selectedCount alone.
    m.groups[1].selectedCount = 1;
    w.show(m);
    EXPECT_EQ(w.part(QStringLiteral("optionsRequiredPill")), nullptr);
    EXPECT_EQ(w.part(QStringLiteral("optionsPrompt")), nullptr);
}

TEST(OptionsView, ValueTilesShowTheirStateAndReportEveryTapAndHold)
{
    Heard heard;
    OptionsWindow w(kWide);
    w.show(pizzaOptions(heard));
    auto *olives = valueTile(w.view, QStringLiteral("Olives"));
    auto *basil = valueTile(w.view, QStringLiteral("Basil"));
    auto *mozzarella = valueTile(w.view, QStringLiteral("Mozzarella"));
    auto *stuffed = valueTile(w.view, QStringLiteral("Stuffed crust"));
    auto *thin = valueTile(w.view, QStringLiteral("Thin"));
    // All five must exist before they are used below. This also requires the tiles of Base and
    // Toppings to be built at this window size without scrolling.
    ASSERT_TRUE(olives && basil && mozzarella && stuffed && thin);
    EXPECT_EQ(olives->marker(), pos_menu_look::ValueMarker::quantity);
    // The spoken name joins the name, the price and the quantity, leaving out what is absent:
    // "Thin, +£1.00" has no quantity. The snooze text is not part of it, as the check on Stuffed
    // crust shows.
    EXPECT_EQ(olives->accessibleName(), QStringLiteral("Olives, +£0.80, 2"));
    EXPECT_EQ(mozzarella->marker(), pos_menu_look::ValueMarker::check);
    EXPECT_EQ(mozzarella->statusText(), QStringLiteral("Included"));
    EXPECT_TRUE(basil->nameStruckOut());
    EXPECT_EQ(basil->nameColor(), PosColors::muted);
    EXPECT_EQ(basil->statusText(), QStringLiteral("Removed · was included"));
    // Thin is a single choice because its group, Base, allows at most one.
    EXPECT_TRUE(thin->isSingleChoice());
    EXPECT_EQ(thin->accessibleName(), QStringLiteral("Thin, +£1.00"));
    EXPECT_EQ(stuffed->statusText(), QStringLiteral("Until 18:00"));
    EXPECT_EQ(stuffed->accessibleName(), QStringLiteral("Stuffed crust"));
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(mozzarella);
    EXPECT_TRUE(a->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(basil)->state().selected);

    // A snoozed tile still reports its tap, so "13" is expected among the taps. What to do about
    // it is left to the callback.
    QTest::mouseClick(stuffed, Qt::LeftButton);
    QTest::mouseClick(basil, Qt::LeftButton);
    // A right click counts as a hold and not as a tap, which is why "32" turns up once in each
    // list.
    QTest::mouseClick(basil, Qt::RightButton);
    // The hold delay is shared by all holdable widgets, so the old value is saved here and put
    // back after the release. Otherwise later tests would run with a delay of one millisecond.
    const int before = PosHoldable::holdDelayMs();
    PosHoldable::setHoldDelayMs(1);
    QTest::mousePress(olives, Qt::LeftButton);
    // Two holds are awaited: the right click on Basil has given the first, and the press on Olives
    // gives the second once the delay has passed. A plain EXPECT lets the test go on after a
    // timeout, so the delay is still restored.
    EXPECT_TRUE(testing_support::waitUntil([&] { return heard.holds.size() == 2; }));
    // Letting go after a hold must not count as a tap as well: "33" is missing from the expected
    // taps.
    QTest::mouseRelease(olives, Qt::LeftButton);
    PosHoldable::setHoldDelayMs(before);
    EXPECT_EQ(heard.taps, QStringList({ "13", "32" }));
    EXPECT_EQ(heard.holds, QStringList({ "32", "33" }));
}

TEST(OptionsView, ATapThatRebuildsThePanelAtOnceIsSafe)
{
    // The screen rebuilds the panel from inside the tap's callback, replacing the tile being
    // tapped and the tab being pressed.
    Heard heard;
    PosOptionsModel m = pizzaOptions(heard);
    OptionsWindow w(kWide);
    int rebuilds = 0;
    // The callback captures the model it belongs to and the window by reference. Both are locals
    // of this test and stay alive until the last click has been handled.
    m.onValueTap = [&](const QString &) {
        ++rebuilds;
        w.view->setContent(PosLayout(kWide), m);
    };
    // The copy shares the captured references, so taps on tiles and on tabs raise the same
    // counter: two tiles and one tab make 3.
    m.onGroupTap = m.onValueTap;
    w.show(m);
    QTest::mouseClick(valueTile(w.view, QStringLiteral("Olives")), Qt::LeftButton);
    QTest::mouseClick(valueTile(w.view, QStringLiteral("Ham")), Qt::LeftButton);
    QTest::mouseClick(w.parts(QStringLiteral("optionsTab")).at(1), Qt::LeftButton);
    testing_support::settle(&w.window);
    EXPECT_EQ(rebuilds, 3);
    // Three values in Base, two in Sauce, five in Toppings and none in Dips make 10. A higher
    // number would mean that tiles from an earlier build are still attached.
    EXPECT_EQ(w.view->findChildren<PosOptionValueTile *>().size(), 10);
}

// ---- the add button ----

struct AddCase
{
    const char *name;
    const char *label;
    bool canAdd;
    // Busy wins over canAdd: the last row allows adding but expects a disabled button with a
    // spinner.
    bool busy;
    bool enabled;
    bool spinner;
};
void PrintTo(const AddCase &c, std::ostream *os)
{
    *os << c.name;
}

class AddButtonStates : public ::testing::TestWithParam<AddCase>
{
};

TEST_P(AddButtonStates, TakesTapsOnlyWhenAllowedAndIdle)
{
    const AddCase &c = GetParam();
    Heard heard;
    auto m = pizzaOptions(heard);
    m.addLabel = QString::fromUtf8(c.label);
    m.addEnabled = c.canAdd;
    m.busy = c.busy;
    OptionsWindow w(kWide);
    w.show(m);
    QWidget *add = w.part(QStringLiteral("optionsAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->accessibleName(), QString::fromUtf8(c.label));
    EXPECT_EQ(add->isEnabled(), c.enabled);
    EXPECT_GE(add->width(), 240);
    EXPECT_EQ(w.part(QStringLiteral("optionsAddSpinner")) != nullptr, c.spinner);
    // The click is also sent in the rows where the button is disabled, and there nothing may be
    // heard.
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(heard.add, c.enabled ? 1 : 0);
}

// gtest accepts only letters, digits and underscores in test names, so the spaces in these names
// depend on rowName to be replaced.
INSTANTIATE_TEST_SUITE_P(Table, AddButtonStates,
    ::testing::Values(AddCase { "allowed", "Add to order", true, false, true, false },
        AddCase { "not allowed", "Add to order", false, false, false, false },
        AddCase { "busy even when allowed", "Save changes", true, true, false, true }),
    testing_support::rowName);

TEST(OptionsView, StepperKeysFollowTheirCallbacks)
{
    Heard heard;
    auto m = pizzaOptions(heard);
    OptionsWindow w(kWide);
    w.show(m);
    EXPECT_EQ(w.text(QStringLiteral("optionsStepperLabel")), QStringLiteral("Olives × 2"));
    EXPECT_EQ(w.text(QStringLiteral("optionsStepperCaption")), QStringLiteral("4 of ∞ chosen"));
    EXPECT_EQ(
        w.text(QStringLiteral("optionsDecrease")), QStringLiteral("Decrease selected option"));
    EXPECT_EQ(
        w.text(QStringLiteral("optionsIncrease")), QStringLiteral("Increase selected option"));
    QTest::mouseClick(w.part(QStringLiteral("optionsIncrease")), Qt::LeftButton);
    QTest::mouseClick(w.part(QStringLiteral("optionsDecrease")), Qt::LeftButton);
    EXPECT_EQ(heard.increase, 1);
    EXPECT_EQ(heard.decrease, 1);

    // Without a focused value the label falls back to "Pick an option", while a missing count
    // removes the caption altogether.
    m.focusedValueLabel.reset();
    m.chosenCount.reset();
    // An empty decrease callback leaves the key in place but disabled, so the click below must not
    // raise the count above 1.
    m.onDecrease = {};
    w.show(m);
    EXPECT_EQ(w.text(QStringLiteral("optionsStepperLabel")), QStringLiteral("Pick an option"));
    EXPECT_EQ(w.part(QStringLiteral("optionsStepperCaption")), nullptr);
    EXPECT_FALSE(w.part(QStringLiteral("optionsDecrease"))->isEnabled());
    QTest::mouseClick(w.part(QStringLiteral("optionsDecrease")), Qt::LeftButton);
    EXPECT_EQ(heard.decrease, 1);

    m.showStepper = false;
    // Back and change size behave differently from the stepper keys: with an empty callback the
    // button is not there at all.
    m.onBack = {};
    m.onChangeSize = {};
    w.show(m);
    EXPECT_EQ(w.part(QStringLiteral("optionsStepper")), nullptr);
    EXPECT_EQ(w.part(QStringLiteral("optionsBack")), nullptr);
    EXPECT_EQ(w.part(QStringLiteral("optionsChangeSize")), nullptr);
}

TEST(OptionsView, BackAndChangeSizeReport)
{
    Heard heard;
    OptionsWindow w(kWide);
    w.show(pizzaOptions(heard));
    QTest::mouseClick(w.part(QStringLiteral("optionsBack")), Qt::LeftButton);
    QTest::mouseClick(w.part(QStringLiteral("optionsChangeSize")), Qt::LeftButton);
    EXPECT_EQ(heard.back, 1);
    EXPECT_EQ(heard.changeSize, 1);
    // The last crumb has no callback but is still listed with the others.
    EXPECT_EQ(w.texts(QStringLiteral("crumb")), QStringList({ "Home", "Pizzas", "Margherita" }));
}

TEST(OptionsView, VeryLongTextsAreElidedInsideThePanel)
{
    Heard heard;
    auto m = pizzaOptions(heard);
    m.title = QString(300, QLatin1Char('M'));
    m.groups[0].title = QString(200, QLatin1Char('B'));
    // Lengthens Thin, which also carries a price, so the long name has to share its tile with
    // another text.
    m.groups[0].values[1].name = QString(200, QLatin1Char('T'));
    OptionsWindow w(kSmall);
    w.show(m);
    auto *title = qobject_cast<MenuText *>(w.part(QStringLiteral("optionsTitle")));
    // The cast gives null if the title is missing or is some other kind of widget, so this has to
    // stop the test before isElided is called.
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isElided());
    w.expectNoOverflow();
}

// ---- jumping to a group ----

// A first group small enough that the second's header is built, and groups far below whose
// headers are not.
PosOptionsModel longOptions(Heard &heard)
{
    PosOptionsModel m;
    m.title = QStringLiteral("Build your own");
    QList<PosOptionValue> few { optionValue("a", "A"), optionValue("b", "B") };
    m.groups << optionGroup("first", "First", 0, 3, 0, few);
    // Seven groups of 40 values follow the small one, which makes eight tabs and a list far taller
    // than the window.
    for (int g = 1; g < 8; ++g) {
        QList<PosOptionValue> many;
        for (int i = 0; i < 40; ++i) {
            // With fewer than 100 values in a group the ids cannot collide: group 2 runs from 200
            // to 239 and group 3 starts at 300.
            const QByteArray id = QByteArray::number(g * 100 + i);
            many << optionValue(id.constData(), id.constData());
        }
        const QByteArray name = "Group " + QByteArray::number(g);
        // Id and title are the same string, so the tests can use "Group 7" both for headerIndex
        // and for the reported id.
        m.groups << optionGroup(name.constData(), name.constData(), 0, std::nullopt, 0, many);
    }
    m.onGroupTap = [&heard](const QString &id) { heard.groups << id; };
    m.addLabel = QStringLiteral("Add to order");
    return m;
}

TEST(OptionsJump, ATabScrollsToItsHeaderWhenBuiltAndOnlyReportsWhenNot)
{
    Heard heard;
    OptionsWindow w(kWide);
    w.show(longOptions(heard));
    PosLazyList *sections = w.view->sections();
    // These tab pointers are used for both clicks. That works because this model's tap callback
    // just records the id and does not rebuild the panel.
    const auto tabs = w.parts(QStringLiteral("optionsTab"));
    ASSERT_EQ(tabs.size(), 8);

    // The last group's header is far below the built part of the list.
    const int far = w.view->headerIndex(QStringLiteral("Group 7"));
    ASSERT_GT(far, 0);
    EXPECT_EQ(sections->builtItem(far), nullptr);
    QTest::mouseClick(tabs.at(7), Qt::LeftButton);
    testing_support::settle(&w.window);
    EXPECT_EQ(heard.groups, QStringList { "Group 7" });
    // The tap was reported, but the list stays where it is, since there is no built header to
    // scroll to.
    EXPECT_EQ(sections->scrollOffset(), 0);

    // The second group's header is in view: the list brings it to the top.
    const int near = w.view->headerIndex(QStringLiteral("Group 1"));
    ASSERT_NE(sections->builtItem(near), nullptr);
    QTest::mouseClick(tabs.at(1), Qt::LeftButton);
    testing_support::settle(&w.window);
    EXPECT_EQ(heard.groups, QStringList({ "Group 7", "Group 1" }));
    EXPECT_GT(sections->scrollOffset(), 0);
    // Fetched again after the scroll, because the list may have built its items anew while moving.
    QWidget *header = sections->builtItem(near);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->accessibleName(), QStringLiteral("Group 1"));
    EXPECT_NEAR(header->y(), 0, 17) << "the header sits at the top of the view";
}

TEST(OptionsJump, TheScrollPositionSurvivesARebuild)
{
    Heard heard;
    auto m = longOptions(heard);
    OptionsWindow w(kWide);
    w.show(m);
    w.view->sections()->verticalScrollBar()->setValue(700);
    testing_support::settle(&w.window);
    // Changes the content but not the number of groups or values, as a tap on a value would, so
    // offset 700 still points at the same place after the rebuild.
    m.groups[2].selectedCount = 1;
    m.groups[2].values[0].selected = true;
    m.groups[2].values[0].quantity = 1;
    w.show(m);
    EXPECT_EQ(w.view->sections()->scrollOffset(), 700);
}

} // namespace options_view_test
