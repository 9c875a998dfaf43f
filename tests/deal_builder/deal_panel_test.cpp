/*
 * Compares the deal panel's model with expected texts and states, using hand-filled MenuInputs and
 * neither widgets nor a server. Small builders make the inputs for a three-line deal, for the
 * second half of a half-and-half deal and for a size choice. One parametrised test turns each row
 * of the table into a model and checks its steps, crumbs, title, hint, back label and footer. A
 * last test calls the model's actions and writes down which input callback each one reaches.
 */
#include "shared/components/menu/models/deal_panel.h"

#include "menu_records.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace deal_panel_test {

namespace {

// Makes as many products as asked, with ids such as "F1p0" and "F1p1". The number is what counts:
// it comes back in the step detail as "Choose one of 2" for the active step and "2 choices" for a
// pending one.
DealLine line(const char *id, const char *name, int choices)
{
    DealLine l = menu_test::dealLine(QString::fromUtf8(id), QString::fromUtf8(name));
    for (int i = 0; i < choices; ++i) {
        l.products.append(menu_test::product(
            QStringLiteral("%1p%2").arg(id).arg(i), QStringLiteral("Choice %1").arg(i), 5));
    }
    return l;
}

// The middle line has one choice and its neighbours have two, so a detail taken from the wrong
// line would show up.
const QList<DealLine> kFeast
    = { line("F1", "Pizza", 2), line("F2", "Side", 1), line("F3", "Drink", 2) };
const QList<DealLine> kHalves = { line("H1", "Left", 2), line("H2", "Right", 2) };

// The number of filled lines and the current line are set separately, so a test can make them
// disagree, as feast(1, 0) does. The current index must be 0 to 2, while completed may be 3 for a
// finished deal.
MenuInputs feast(int completed, int current)
{
    MenuInputs in;
    // The spaces around the description are deliberate: the expected note is "Feed four", so the
    // model has to trim it.
    in.deal = menu_test::deal("d3", "Feast", "  Feed four  ");
    in.dealLines = kFeast;
    in.completedDealLines = kFeast.mid(0, completed);
    in.currentDealLine = kFeast.at(current);
    // Summaries match the filled lines by position: feast(2, 2) gives "Pick 1" for Pizza and "Pick
    // 2" for Side.
    for (int i = 0; i < completed; ++i) {
        in.dealStepSummaries.append(QStringLiteral("Pick %1").arg(i + 1));
    }
    in.onReopenDealLine = [](int) {};
    in.onBack = [] {};
    return in;
}

// The lines are named Left and Right, yet the expected titles are "First half" and "Second half".
// No onBack is set either, and a back label is still expected, because a filled line exists to go
// back to.
MenuInputs secondHalfInLarge()
{
    MenuInputs in;
    Deal deal = menu_test::deal("d4", "Half and half");
    deal.code = QStringLiteral("half_half");
    in.deal = deal;
    in.dealLines = kHalves;
    in.completedDealLines = kHalves.mid(0, 1);
    in.currentDealLine = kHalves.at(1);
    in.dealStepSummaries = QStringList({ "Pepperoni · Large" });
    in.halfSizeLabel = QStringLiteral("Large");
    in.splitChargeText = QStringLiteral("+ £1.50 split charge");
    in.onReopenDealLine = [](int) {};
    return in;
}

// The item type says that a product is open, so the tiles are its sizes. With a trail, the last
// segment supplies the title "Pepperoni"; without one, the title becomes "Choose a size" and the
// last crumb repeats the line name.
MenuInputs choosingSize(bool withTrail)
{
    MenuInputs in = feast(0, 0);
    in.currentItemType = MenuItemType::product;
    if (withTrail) {
        in.breadcrumbSegments
            = { menu_test::home(), menu_test::segment("Pepperoni", 0, NavigationType::product) };
    }
    return in;
}

using State = PosDealStepState;

} // namespace

// For the optional fields, nullopt means the model must leave the value unset, which is not the
// same as an empty text.
struct PanelCase
{
    const char *name;
    MenuInputs inputs;
    QList<State> states;
    QList<std::optional<QString>> details;
    QStringList stepTitles;
    std::optional<QString> note;
    QStringList crumbs;
    QString title;
    std::optional<QString> hint;
    std::optional<QString> back;
    QString footer;
};

class DealPanel : public ::testing::TestWithParam<PanelCase>
{
};

TEST_P(DealPanel, SaysWhereTheOperatorIsInTheDeal)
{
    const PanelCase &c = GetParam();
    const PosDealBuilderModel model = PosDealPanel::dealBuilderModel(c.inputs, {});
    QList<State> states;
    QList<std::optional<QString>> details;
    QStringList titles;
    for (const PosDealStep &step : model.steps) {
        states.append(step.state);
        details.append(step.detail);
        titles.append(step.title);
        // A step can be changed exactly when it is done; active and pending steps must carry no
        // action.
        EXPECT_EQ(bool(step.onChange), step.state == State::done) << step.title.toStdString();
    }
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(details, c.details);
    EXPECT_EQ(titles, c.stepTitles);
    EXPECT_EQ(model.dealNote, c.note);
    QStringList crumbs;
    for (const PosCrumb &crumb : model.breadcrumbs) {
        crumbs.append(crumb.label);
    }
    EXPECT_EQ(crumbs, c.crumbs);
    EXPECT_EQ(model.title, c.title);
    EXPECT_EQ(model.hint, c.hint);
    EXPECT_EQ(model.backLabel, c.back);
    EXPECT_EQ(model.footerText, c.footer);
    // This text is the same whatever the inputs, so it is checked here and has no column in the
    // table.
    EXPECT_EQ(model.emptyText, QStringLiteral("Opening the next step…"));
}

const QString kEnd = QStringLiteral(" · the deal is added when the last step is done");

// The last two rows are the edge cases. feast(1, 0) names a line that is already filled, and the
// panel moves on to the first unfilled one, giving the same result as feast(1, 1). feast(3, 2) has
// no unfilled line left, so no step is active, the title stays with Drink, the footer stops at
// "Step 3 of 3", and back leads to the last filled line.
INSTANTIATE_TEST_SUITE_P(Steps, DealPanel,
    ::testing::Values(PanelCase { "three lines nothing filled", feast(0, 0),
                          { State::active, State::pending, State::pending },
                          { QStringLiteral("Choose one of 2"), QStringLiteral("1 choices"),
                              QStringLiteral("2 choices") },
                          { "Pizza", "Side", "Drink" }, QStringLiteral("Feed four"),
                          { "Deals", "Feast", "Pizza" }, "Choose the pizza", std::nullopt,
                          std::nullopt, "Step 1 of 3" + kEnd },
        PanelCase { "first step filled", feast(1, 1),
            { State::done, State::active, State::pending },
            { QStringLiteral("Pick 1"), QStringLiteral("Choose one of 1"),
                QStringLiteral("2 choices") },
            { "Pizza", "Side", "Drink" }, QStringLiteral("Feed four"), { "Deals", "Feast", "Side" },
            "Choose the side", std::nullopt, QStringLiteral("Back to pizza"),
            "Step 2 of 3" + kEnd },
        PanelCase { "second half in large", secondHalfInLarge(), { State::done, State::active },
            { QStringLiteral("Pepperoni · Large"), QStringLiteral("Choose one of 2 · Large") },
            { "First half", "Second half" }, QStringLiteral("+ £1.50 split charge"),
            { "Deals", "Half and half", "Second half" }, "Choose the second half",
            QStringLiteral("Only Large, to match the first half"),
            QStringLiteral("Back to first half"), "Step 2 of 2" + kEnd },
        PanelCase { "choosing a size", choosingSize(true),
            { State::active, State::pending, State::pending },
            { QStringLiteral("Choose one of 2"), QStringLiteral("1 choices"),
                QStringLiteral("2 choices") },
            { "Pizza", "Side", "Drink" }, QStringLiteral("Feed four"),
            { "Deals", "Feast", "Pizza", "Pepperoni" }, "Pepperoni",
            QStringLiteral("Choose a size"), QStringLiteral("Back"), "Step 1 of 3" + kEnd },
        PanelCase { "choosing a size without a trail", choosingSize(false),
            { State::active, State::pending, State::pending },
            { QStringLiteral("Choose one of 2"), QStringLiteral("1 choices"),
                QStringLiteral("2 choices") },
            { "Pizza", "Side", "Drink" }, QStringLiteral("Feed four"),
            { "Deals", "Feast", "Pizza", "Pizza" }, "Choose a size",
            QStringLiteral("Choose a size"), QStringLiteral("Back"), "Step 1 of 3" + kEnd },
        PanelCase { "current line already filled", feast(1, 0),
            { State::done, State::active, State::pending },
            { QStringLiteral("Pick 1"), QStringLiteral("Choose one of 1"),
                QStringLiteral("2 choices") },
            { "Pizza", "Side", "Drink" }, QStringLiteral("Feed four"), { "Deals", "Feast", "Side" },
            "Choose the side", std::nullopt, QStringLiteral("Back to pizza"),
            "Step 2 of 3" + kEnd },
        PanelCase { "every line filled", feast(3, 2), { State::done, State::done, State::done },
            { QStringLiteral("Pick 1"), QStringLiteral("Pick 2"), QStringLiteral("Pick 3") },
            { "Pizza", "Side", "Drink" }, QStringLiteral("Feed four"),
            { "Deals", "Feast", "Drink" }, "Choose the drink", std::nullopt,
            QStringLiteral("Back to drink"), "Step 3 of 3" + kEnd }),
    testing_support::rowName);

TEST(DealPanelActions, RouteTapsBackAndCancelToTheScreen)
{
    // Pizza and Side are filled and Drink is current, so going back should reopen index 1.
    MenuInputs in = feast(2, 2);
    QStringList heard;
    in.onReopenDealLine = [&heard](int i) { heard.append(QStringLiteral("reopen %1").arg(i)); };
    in.onCancelDeal = [&heard] { heard.append(QStringLiteral("cancel")); };
    in.onItemTap = [&heard](const MenuItem &item) { heard.append(item.name); };
    Product cola = menu_test::product("p9", "Cola", 2);
    Product gone = menu_test::product("p8", "Lemonade", 2);
    gone.snoozed = true;
    // The final false marks the line as one that cannot be opened. It is also a deal line rather
    // than a product, so three items must give only two tiles.
    MenuItem closed = MenuItem::fromDealLine(kFeast.at(0), std::nullopt, false);
    in.items = { MenuItem::fromProduct(cola, QStringLiteral("F3"), true),
        MenuItem::fromProduct(gone, QStringLiteral("F3"), true), closed };

    const PosDealBuilderModel model = PosDealPanel::dealBuilderModel(in, {});
    ASSERT_EQ(model.tiles.size(), 2) << "deal lines are not choices";
    model.onTileTap(QStringLiteral("p9"));
    model.onTileTap(QStringLiteral("p8")); // snoozed: not chosen
    model.onTileTap(closed.itemId); // a line that cannot be opened
    model.onTileTap(QStringLiteral("unknown"));
    // Back reopens the last filled line instead of calling the onBack that feast set.
    model.onBack();
    model.steps.at(0).onChange();
    // The first crumb is "Deals"; leaving for it means giving up the deal, so it is heard as a
    // cancel.
    model.breadcrumbs.first().action();
    model.onCancel();
    // Of the four tile taps only Cola is heard: the snoozed product, the closed line and the
    // unknown id stay silent. The rest follows in call order: back, the first step's change, the
    // crumb and the cancel button.
    EXPECT_EQ(heard, QStringList({ "Cola", "reopen 1", "reopen 0", "cancel", "cancel" }));
}

} // namespace deal_panel_test
