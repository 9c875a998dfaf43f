/*
 * Checks the model behind the options screen, where an operator picks values from the option
 * groups of a product or size. A test adjusts the shared MenuInputs and MenuPanelContext, calls
 * PosOptions::optionsModel through build(), and reads the result or calls its callbacks. Those
 * callbacks lead back to the fixture, which records taps and opened sheets in lists. A model is
 * built from the inputs as they stand, so the tests set them first and build again after a change.
 * Table tests cover the heading and the add button, and the last test covers PosOptions::countOf
 * alone.
 */
#include "pages/create_order/controllers/page_menu_controller.h"
#include "shared/components/menu/models/options_model.h"

#include "manual_clock.h"
#include "menu_records.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace {

using namespace menu_test;

const QString kTimes = QString(QChar(0x00D7));

// A pizza at 8.00: a single-choice base with a free default, and toppings with no maximum.
class OptionsModelTest : public ::testing::Test
{
protected:
    // The callbacks capture this and write to the fixture's lists, so a model built here may be
    // used only while the fixture is alive.
    OptionsModelTest()
    {
        in.items = { MenuItem::fromSide(base), MenuItem::fromSide(toppings) };
        in.basePrice = 8.0;
        in.breadcrumbSegments = { home(), segment("Pizzas", 0, NavigationType::category),
            segment("Margherita", 1, NavigationType::product) };
        in.onItemTap = [this](const MenuItem &item) {
            // Type and id go into one string, so a single list comparison checks which items were
            // tapped and in what order.
            taps.append(menuItemTypeText(item.type) + QLatin1Char(':') + item.itemId);
            tapped.append(item);
        };
        context.sheets.showSnoozeSheet
            = [this](const MenuItem &item) { snoozeSheets.append(item.itemId); };
        context.sheets.showBringBackSheet
            = [this](const MenuItem &item) { bringBackSheets.append(item.itemId); };
    }

    // The screen's state after choosing ham once and olives twice, olives focused.
    void chooseHamAndTwoOlives()
    {
        // Nothing is selected in this group, yet it still reports its default, Classic, once. That
        // is how id 10 gets into chosenQuantities.
        SelectedSide baseChoice(base);
        SelectedSide toppingChoice(toppings);
        // The order matters: increase() works on the value touched last, so olives must be
        // selected after ham. The result is ham 1 and olives 2.
        toppingChoice.select(toppings.productOptionCustomValues[0]);
        toppingChoice.select(toppings.productOptionCustomValues[2]);
        toppingChoice.increase();
        QHash<qint64, int> chosen;
        // Both groups are merged into one map, here 10 to 1, 20 to 1 and 22 to 2. Value ids must
        // differ between the groups, or a later insert would overwrite an earlier quantity.
        for (const SelectedSide *s : { &baseChoice, &toppingChoice }) {
            for (const auto &[id, quantity] : s->getSelectedItems()) {
                chosen.insert(id, quantity);
            }
        }
        in.chosenQuantities = chosen;
        // The selected side decides which group is focused, while chosenQuantities covers all
        // groups.
        in.selectedSide = toppingChoice;
        in.focusedValueId = QStringLiteral("22");
    }

    PosOptionsModel build() { return PosOptions::optionsModel(in, context); }

    // The default stands second in the record on purpose, so that the model has to move it to the
    // front for the ordering test to pass.
    const Side base = side("1", "Base", { 1, 1 },
        { value("11", "Deep", 1.5), defaultValue("10", "Classic"), value("12", "Thin") });
    const Side toppings = side("2", "Toppings", { {}, {} },
        { value("20", "Ham", 1.2), value("21", "Egg", 1.0), value("22", "Olives", 1.2) });
    MenuInputs in;
    MenuPanelContext context;
    QStringList taps;
    QList<MenuItem> tapped;
    QStringList snoozeSheets;
    QStringList bringBackSheets;
};

TEST_F(OptionsModelTest, RunningPriceFocusedLabelAndChosenCount)
{
    // The price is 8.00 for the pizza, 1.20 for ham and 2 times 1.20 for olives, which makes
    // 11.60; the free default adds nothing. The chosen count adds quantities, 1 and 2, not
    // distinct values, and shows an infinity sign where the group has no maximum.
    chooseHamAndTwoOlives();
    const PosOptionsModel model = build();
    EXPECT_EQ(model.priceText, QStringLiteral("£11.60"));
    EXPECT_EQ(model.focusedValueLabel, QStringLiteral("Olives ") + kTimes + QStringLiteral("2"));
    EXPECT_EQ(
        model.chosenCount, QStringLiteral("3 of ") + QChar(0x221E) + QStringLiteral(" chosen"));
    EXPECT_EQ(model.title, "Margherita");
    EXPECT_EQ(model.subtitle, std::nullopt);
    EXPECT_FALSE(model.onChangeSize);
    EXPECT_EQ(model.addLabel, "Add to order");
}

TEST_F(OptionsModelTest, GroupsListDefaultsFirstWithTheirState)
{
    chooseHamAndTwoOlives();
    const PosOptionsModel model = build();
    ASSERT_EQ(model.groups.size(), 2);
    const PosOptionGroup &baseGroup = model.groups[0];
    EXPECT_EQ(baseGroup.id, "1");
    EXPECT_EQ(baseGroup.title, "Base");
    EXPECT_EQ(baseGroup.minimum, 1);
    EXPECT_EQ(baseGroup.maximum, 1);
    // The base group is not focused, so its count has to come from chosenQuantities and not from
    // the selected side.
    EXPECT_EQ(baseGroup.selectedCount, 1);
    EXPECT_FALSE(baseGroup.focused);
    ASSERT_EQ(baseGroup.values.size(), 3);
    EXPECT_EQ(baseGroup.values[0].id, "10"); // the default first
    EXPECT_EQ(baseGroup.values[1].id, "11");
    EXPECT_EQ(baseGroup.values[2].id, "12");
    const PosOptionValue &classic = baseGroup.values[0];
    EXPECT_TRUE(classic.included);
    EXPECT_FALSE(classic.removed);
    EXPECT_TRUE(classic.selected);
    EXPECT_EQ(classic.quantity, 1);
    EXPECT_EQ(classic.priceText, std::nullopt); // free
    EXPECT_EQ(baseGroup.values[1].priceText, QStringLiteral("+£1.50"));
    EXPECT_FALSE(baseGroup.values[1].selected);

    const PosOptionGroup &toppingGroup = model.groups[1];
    EXPECT_TRUE(toppingGroup.focused);
    // A missing minimum becomes 0, but a missing maximum stays absent, because 0 would read as a
    // limit.
    EXPECT_EQ(toppingGroup.minimum, 0);
    EXPECT_EQ(toppingGroup.maximum, std::nullopt);
    EXPECT_EQ(toppingGroup.selectedCount, 3);
    const PosOptionValue &olives = toppingGroup.values[2];
    EXPECT_TRUE(olives.selected);
    EXPECT_FALSE(olives.included); // not a default
    EXPECT_EQ(olives.quantity, 2);
}

TEST_F(OptionsModelTest, ATakenOffDefaultShowsRemoved)
{
    // Only Deep is chosen. The default, id 10, is missing from a map that is present, which marks
    // it as removed, and the price is 8.00 plus 1.50.
    in.chosenQuantities = QHash<qint64, int> { { 11, 1 } };
    const PosOptionsModel model = build();
    const PosOptionValue &classic = model.groups[0].values[0];
    EXPECT_TRUE(classic.removed);
    EXPECT_FALSE(classic.included);
    EXPECT_FALSE(classic.selected);
    EXPECT_EQ(model.priceText, QStringLiteral("£9.50"));
}

TEST_F(OptionsModelTest, ADefaultTakenTwiceIsNeitherIncludedNorRemoved)
{
    // A default is included at exactly one and removed at zero. Two is neither of these, but it is
    // still selected.
    in.chosenQuantities = QHash<qint64, int> { { 10, 2 } };
    const PosOptionsModel model = build();
    const PosOptionValue &classic = model.groups[0].values[0];
    EXPECT_FALSE(classic.included);
    EXPECT_FALSE(classic.removed);
    EXPECT_TRUE(classic.selected);
}

TEST_F(OptionsModelTest, NoPriceWithoutABasePrice)
{
    // The extras alone would come to 3.60, which must not be shown as if it were the whole price.
    in.basePrice.reset();
    chooseHamAndTwoOlives();
    EXPECT_EQ(build().priceText, std::nullopt);
}

TEST_F(OptionsModelTest, FocusedLabelOnlyForAValueOfTheFocusedGroup)
{
    chooseHamAndTwoOlives();
    // A quantity of one is left out of the label, so it reads "Ham" with no times sign.
    in.focusedValueId = QStringLiteral("20"); // ham, chosen once
    EXPECT_EQ(build().focusedValueLabel, QStringLiteral("Ham"));
    in.focusedValueId = QStringLiteral("10"); // a value of the other group
    EXPECT_EQ(build().focusedValueLabel, std::nullopt);
    // The chosen quantities are still set. Without a focused group, neither the label nor the
    // count may fall back on them.
    in.selectedSide.reset();
    in.focusedValueId = QStringLiteral("20");
    const PosOptionsModel model = build();
    EXPECT_EQ(model.focusedValueLabel, std::nullopt);
    EXPECT_EQ(model.chosenCount, std::nullopt);
}

TEST_F(OptionsModelTest, ChosenCountNamesTheMaximum)
{
    // The untouched group already counts its default, which is why the count starts at 1 and not
    // 0.
    SelectedSide baseChoice(base);
    in.selectedSide = baseChoice;
    EXPECT_EQ(build().chosenCount, QStringLiteral("1 of 1 chosen"));
}

struct HeadingCase
{
    const char *name;
    QList<BreadcrumbSegment> segments;
    QString title;
    std::optional<QString> subtitle;
};

void PrintTo(const HeadingCase &c, std::ostream *os)
{
    *os << c.name;
}

// OptionsModelTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class OptionsHeadingTest : public OptionsModelTest,
                           public ::testing::WithParamInterface<HeadingCase>
{
};

TEST_P(OptionsHeadingTest, TitleAndSubtitleComeFromThePath)
{
    const HeadingCase &c = GetParam();
    int backs = 0;
    // showBack keeps its default, so onChangeSize has to reach this callback even when the model
    // offers no back button of its own.
    in.onBack = [&backs] { ++backs; };
    in.breadcrumbSegments = c.segments;
    const PosOptionsModel model = build();
    EXPECT_EQ(model.title, c.title);
    EXPECT_EQ(model.subtitle, c.subtitle);
    // A size's options offer to change the size, which goes back to the sizes.
    ASSERT_EQ(bool(model.onChangeSize), c.subtitle.has_value());
    if (model.onChangeSize) {
        model.onChangeSize();
        EXPECT_EQ(backs, 1);
    }
}

// When the path ends in a size, the step before it gives the title and the size gives the
// subtitle; otherwise the last step is the title. An empty path and an empty label both fall back
// to "Options".
INSTANTIATE_TEST_SUITE_P(Table, OptionsHeadingTest,
    ::testing::Values(HeadingCase { "a size of a pizza",
                          { home(), segment("Pizzas", 0, NavigationType::category),
                              segment("Margherita", 1, NavigationType::product),
                              segment("Large", 2, NavigationType::attribute) },
                          "Margherita", QStringLiteral("Large") },
        HeadingCase { "a product",
            { home(), segment("Pizzas", 0, NavigationType::category),
                segment("Margherita", 1, NavigationType::product) },
            "Margherita", std::nullopt },
        HeadingCase { "a size straight under home",
            { home(), segment("Large", 0, NavigationType::attribute) }, "Home",
            QStringLiteral("Large") },
        HeadingCase { "no path", {}, "Options", std::nullopt },
        HeadingCase { "a step without a label", { home(), segment("", 0, NavigationType::product) },
            "Options", std::nullopt }),
    testing_support::rowName);

struct AddCase
{
    const char *name;
    bool sidesComplete;
    std::optional<bool> busy; // none: no menu controller registered
    bool addEnabled;
};

void PrintTo(const AddCase &c, std::ostream *os)
{
    *os << c.name;
}

class OptionsAddTest : public OptionsModelTest, public ::testing::WithParamInterface<AddCase>
{
};

TEST_P(OptionsAddTest, AddWaitsForCompleteGroupsAndTheCart)
{
    const AddCase &c = GetParam();
    PageMenuController controller(false);
    // Without a value the context gets no controller at all, which must read as not busy and must
    // not block adding.
    if (c.busy) {
        controller.setFlag(*c.busy);
        context.menuController = &controller;
    }
    in.sidesComplete = c.sidesComplete;
    const PosOptionsModel model = build();
    EXPECT_EQ(model.addEnabled, c.addEnabled);
    EXPECT_EQ(model.busy, c.busy.value_or(false));
}

// Adding needs complete groups and an idle cart. Each of the two conditions fails alone in one
// row, so neither can hide the other.
INSTANTIATE_TEST_SUITE_P(Table, OptionsAddTest,
    ::testing::Values(AddCase { "complete and idle", true, false, true },
        AddCase { "complete while the cart is busy", true, true, false },
        AddCase { "incomplete", false, false, false },
        AddCase { "complete without a menu controller", true, std::nullopt, true }),
    testing_support::rowName);

TEST_F(OptionsModelTest, EditingSavesChangesAndBackNeedsShowBack)
{
    in.isEditing = true;
    EXPECT_EQ(build().addLabel, "Save changes");
    // A callback alone is not enough: the model passes onBack on only once showBack is set as
    // well.
    in.onBack = [] {};
    EXPECT_FALSE(build().onBack);
    in.showBack = true;
    EXPECT_TRUE(build().onBack);
}

TEST_F(OptionsModelTest, AValueOfAnotherGroupFocusesItThenToggles)
{
    chooseHamAndTwoOlives(); // toppings focused
    in.isDeal = true;
    in.dealId = QStringLiteral("d1");
    in.dealLineId = QStringLiteral("l1");
    const PosOptionsModel model = build();
    // Value 12 belongs to the base group while toppings are focused, so one tap sends two items:
    // first the group, to focus it, then the value. The other order would toggle the value while
    // the wrong group was focused.
    model.onValueTap(QStringLiteral("12"));
    EXPECT_EQ(taps,
        (QStringList { "MenuItemType.productOption:1", "MenuItemType.productOptionValue:12" }));
    ASSERT_EQ(tapped.size(), 2);
    // The value item is made by the model, so it has to take over the deal, deal id and line id
    // from the inputs.
    EXPECT_TRUE(tapped[1].isDeal);
    EXPECT_EQ(tapped[1].dealId, QStringLiteral("d1"));
    EXPECT_EQ(tapped[1].dealLineId, QStringLiteral("l1"));
    taps.clear();
    // The recording callback does not change the inputs, so toppings are still focused and this
    // tap sends the value alone. The unknown id after it sends nothing.
    model.onValueTap(QStringLiteral("21")); // in the focused group
    model.onValueTap(QStringLiteral("999"));
    EXPECT_EQ(taps, QStringList { "MenuItemType.productOptionValue:21" });
}

TEST_F(OptionsModelTest, GroupTapFocusesTheGroup)
{
    const PosOptionsModel model = build();
    model.onGroupTap(QStringLiteral("2"));
    model.onGroupTap(QStringLiteral("nothing"));
    EXPECT_EQ(taps, QStringList { "MenuItemType.productOption:2" });
}

TEST_F(OptionsModelTest, ASnoozedValueComesBackUnlessItIsChosen)
{
    testing_support::ManualClock clock(QDateTime(QDate(2026, 3, 6), QTime(21, 0), Qt::LocalTime));
    const MenuSnoozeService snooze(nullptr, &clock);
    context.snooze = &snooze;
    // The snoozed copy has to go into both the items and the selected side, or the two would
    // disagree about the focused group.
    Side snoozedToppings = toppings;
    snoozedToppings.productOptionCustomValues[0].productOptionValue.snoozed = true;
    snoozedToppings.productOptionCustomValues[1].productOptionValue.snoozed = true;
    in.items = { MenuItem::fromSide(base), MenuItem::fromSide(snoozedToppings) };
    in.selectedSide = SelectedSide(snoozedToppings);
    in.chosenQuantities = QHash<qint64, int> { { 10, 1 }, { 20, 1 } }; // ham chosen, egg not
    const PosOptionsModel model = build();
    EXPECT_EQ(model.groups[1].values[1].snoozeLabel, QStringLiteral("Snoozed"));
    EXPECT_EQ(model.groups[1].values[2].snoozeLabel, std::nullopt);
    // Egg is snoozed and not chosen, so a tap offers to bring it back and must not also select it.
    // Ham is snoozed too, but it is chosen, so its tap goes through as usual.
    model.onValueTap(QStringLiteral("21"));
    EXPECT_EQ(bringBackSheets, QStringList { "21" });
    EXPECT_TRUE(taps.isEmpty());
    model.onValueTap(QStringLiteral("20")); // chosen: a tap takes it off
    EXPECT_EQ(taps, QStringList { "MenuItemType.productOptionValue:20" });
    model.onValueLongPress(QStringLiteral("22"));
    model.onValueLongPress(QStringLiteral("999"));
    EXPECT_EQ(snoozeSheets, QStringList { "22" });
}

TEST_F(OptionsModelTest, AGroupWithoutItsOptionRecordStillShows)
{
    const Side bare = sideWithoutOption(QStringLiteral("3"), { value("30", "Salt") });
    in.items.append(MenuItem::fromSide(bare));
    // An item that is not an option group is skipped, so four items give three groups.
    in.items.append(MenuItem::fromCategory(category("c", "Not a group")));
    const PosOptionsModel model = build();
    ASSERT_EQ(model.groups.size(), 3);
    EXPECT_EQ(model.groups[2].id, "3");
    EXPECT_EQ(model.groups[2].title, "");
    EXPECT_EQ(model.groups[2].minimum, 0);
    EXPECT_EQ(model.groups[2].maximum, std::nullopt);
    in.selectedSide = SelectedSide(bare);
    EXPECT_EQ(
        build().chosenCount, QStringLiteral("0 of ") + QChar(0x221E) + QStringLiteral(" chosen"));
}

TEST(OptionsCountOf, ReadsTheIdAsAWholeNumber)
{
    // A missing id, an id that is not a number and a missing map all count as zero, so callers
    // need no check of their own.
    const std::optional<QHash<qint64, int>> chosen = QHash<qint64, int> { { 5, 2 }, { 7, 1 } };
    EXPECT_EQ(PosOptions::countOf(chosen, QStringLiteral("5")), 2);
    EXPECT_EQ(PosOptions::countOf(chosen, QStringLiteral("6")), 0);
    EXPECT_EQ(PosOptions::countOf(chosen, QStringLiteral("five")), 0);
    EXPECT_EQ(PosOptions::countOf(std::nullopt, QStringLiteral("5")), 0);
}

} // namespace
