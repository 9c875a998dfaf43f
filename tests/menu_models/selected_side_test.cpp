/*
 * Checks SelectedSide, which holds an operator's choices within one option group and turns them
 * into the request for the order. A table row gives a group and a list of steps; apply() performs
 * them in order on one selection, and the test then compares each view of it: explicit quantities,
 * defaults taken off, value touched last, request and chosen items. Untouched defaults count as
 * chosen once but are not sent, while one taken off is sent with quantity -1. The closing tests
 * cover snoozed defaults and ids that are not numbers.
 */
#include "shared/components/menu/models/selected_side.h"

#include "services/menu_snooze_service.h"

#include "manual_clock.h"
#include "menu_records.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace {

using namespace menu_test;

// One operator step on a group; values are named by their id.
struct Step
{
    enum Kind { select, deselect, increase, decrease, selectWithQuantity, markAsRemoved };
    Kind kind;
    // Stays empty for increase and decrease, which take no value and leave it to the selection to
    // decide which one they act on.
    QString id = {};
    int quantity = 0;
};

Step sel(const char *id)
{
    return { Step::select, id };
}
Step desel(const char *id)
{
    return { Step::deselect, id };
}
Step inc()
{
    return { Step::increase };
}
Step dec()
{
    return { Step::decrease };
}
Step prefill(const char *id, int quantity)
{
    return { Step::selectWithQuantity, id, quantity };
}
Step removed(const char *id)
{
    return { Step::markAsRemoved, id };
}

using Requests = QList<std::pair<qint64, qint64>>;

struct SideCase
{
    const char *name;
    Side side;
    QList<Step> steps;
    // Holds explicit choices only. A default kept as it is does not appear here, although
    // selectedItems lists it with quantity 1.
    QList<std::pair<QString, int>> quantities;
    // Despite the name, this can also hold a value that is no default, if it was marked as
    // removed.
    QStringList removedDefaults;
    std::optional<QString> lastTouched;
    // Pairs of value id and quantity, where -1 takes a value off. Kept defaults are absent, so an
    // untouched group can expect an empty request.
    Requests request;
    SelectedSide::SelectedItems selectedItems;
    QStringList selected; // the values isSelected reports, in the group's order
    bool canAdd;
};

void PrintTo(const SideCase &c, std::ostream *os)
{
    *os << c.name;
}

void apply(SelectedSide &selection, const Step &step)
{
    // Looks the value up in the selection's own group. An unknown id fails the test but lets it
    // run on with an empty value, so a typing mistake in a row is reported by its id.
    const auto valueOf = [&selection](const QString &id) {
        for (const ProductOptionCustomValue &v : selection.side().productOptionCustomValues) {
            if (v.id == id) {
                return v;
            }
        }
        ADD_FAILURE() << "no value " << id.toStdString();
        return ProductOptionCustomValue {};
    };
    switch (step.kind) {
    // In a single-choice group this replaces the choice and takes the defaults off. With defaults
    // 1 and 3, choosing 2 and then 1 restores 1 but leaves 3 off, so only 3 is sent, with -1. In a
    // full group the choice is ignored, yet the value is still remembered as touched last.
    case Step::select:
        selection.select(valueOf(step.id));
        break;
    // Clears the value touched last, so a stepper call after it has to find its own target. Unlike
    // decrease, it may take a required group below its minimum.
    case Step::deselect:
        selection.deselect(valueOf(step.id));
        break;
    // With nothing touched it acts on the first default, even one taken off: a kept default goes
    // from its implicit one to an explicit 2, a removed one comes back as an explicit 1. The
    // group's maximum still holds, so three steps up from 1 stop at 3 when the maximum is 3.
    case Step::increase:
        selection.increase();
        break;
    // A default passes through two kinds of one: from 2 it drops to an explicit 1, then to the
    // implicit 1 that is not sent, then it is taken off. With nothing touched, the first explicit
    // choice is the target, or else the first default still kept.
    case Step::decrease:
        selection.decrease();
        break;
    // Does not check the maximum: 5 is kept in a group of up to three. Zero changes nothing, not
    // even the value touched last, and a default set to 1 becomes its implicit one again.
    case Step::selectWithQuantity:
        selection.selectWithQuantity(valueOf(step.id), step.quantity);
        break;
    // Leaves the value touched last alone: after a prefill of 4, marking 1 as removed still leaves
    // 4 there.
    case Step::markAsRemoved:
        selection.markAsRemoved(valueOf(step.id));
        break;
    }
}

Requests sent(const SelectedSide &selection)
{
    Requests out;
    for (const AddProductOptionRequest &r : selection.toRequest()) {
        // A missing quantity would show up as 0, which no row expects, so it cannot pass
        // unnoticed.
        out.append({ r.id, r.quantity.value_or(0) });
    }
    return out;
}

class SelectedSideTest : public ::testing::TestWithParam<SideCase>
{
};

TEST_P(SelectedSideTest, StepsLeaveTheChoiceAndItsRequest)
{
    const SideCase &c = GetParam();
    // No snooze service is passed, so the snoozed flags on the records themselves decide.
    SelectedSide selection(c.side);
    for (const Step &step : c.steps) {
        apply(selection, step);
    }
    EXPECT_EQ(selection.quantities(), c.quantities);
    EXPECT_EQ(selection.removedDefaults().members(), c.removedDefaults);
    EXPECT_EQ(selection.lastTouched(), c.lastTouched);
    EXPECT_EQ(sent(selection), c.request);
    EXPECT_EQ(selection.getSelectedItems(), c.selectedItems);
    // The expected count is the sum of the quantities: 4 chosen five times beside two defaults
    // makes 7, not 3.
    int count = 0;
    for (const auto &item : c.selectedItems) {
        count += item.second;
    }
    EXPECT_EQ(selection.getSelectedCount(), count);
    QStringList selected;
    for (const ProductOptionCustomValue &v : c.side.productOptionCustomValues) {
        if (selection.isSelected(v)) {
            selected.append(v.id);
        }
    }
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(selection.canAdd(), c.canAdd);
}

// Single choice: default 1 (A), 2 (B), default 3 (C).
const Side kSingle = side(
    "s", "Base", { 1, 1 }, { defaultValue("1", "A"), value("2", "B"), defaultValue("3", "C") });
const Side kSingleOneDefault
    = side("s", "Base", { {}, 1 }, { defaultValue("1", "A"), value("2", "B") });
// Up to three of 4, 5, 6, 7.
const Side kUpToThree = side("s", "Toppings", { {}, 3 },
    { value("4", "Ham"), value("5", "Egg"), value("6", "Corn"), value("7", "Olive") });
// No limits; a kept default 1, a second default 3, extras 4 and 5.
const Side kFree = side("s", "Extras", { {}, {} },
    { defaultValue("1", "Cheese"), value("4", "Ham"), defaultValue("3", "Tomato"),
        value("5", "Egg") });
// A minimum and no default, so the group starts out incomplete and canAdd() is false until
// something is chosen.
const Side kRequired = side("s", "Sauce", { 1, {} }, { value("4", "Bbq"), value("5", "Garlic") });
const Side kEmpty = side("s", "Nothing", { {}, {} }, {});
// The values are those of kUpToThree, so the fourth choice and the step to 2 succeed only because
// no limit is known.
const Side kNoOption = sideWithoutOption(
    "s", { value("4", "Ham"), value("5", "Egg"), value("6", "Corn"), value("7", "Olive") });

INSTANTIATE_TEST_SUITE_P(Table, SelectedSideTest,
    ::testing::Values(SideCase { "single choice keeps its default implicitly", kSingleOneDefault,
                          {}, {}, {}, {}, {}, { { 1, 1 } }, { "1" }, true },
        SideCase { "single choice of another value takes the default off", kSingleOneDefault,
            { sel("2") }, { { "2", 1 } }, { "1" }, QStringLiteral("2"), { { 2, 1 }, { 1, -1 } },
            { { 2, 1 } }, { "2" }, true },
        SideCase { "single choice back to a default takes every other default off", kSingle,
            { sel("2"), sel("1") }, {}, { "3" }, QStringLiteral("1"), { { 3, -1 } }, { { 1, 1 } },
            { "1" }, true },
        SideCase { "single choice stops the stepper at one", kSingleOneDefault,
            { sel("2"), inc(), inc() }, { { "2", 1 } }, { "1" }, QStringLiteral("2"),
            { { 2, 1 }, { 1, -1 } }, { { 2, 1 } }, { "2" }, true },
        SideCase { "a full group ignores a fourth choice but remembers it", kUpToThree,
            { sel("4"), sel("5"), sel("6"), sel("7") }, { { "4", 1 }, { "5", 1 }, { "6", 1 } }, {},
            QStringLiteral("7"), { { 4, 1 }, { 5, 1 }, { 6, 1 } }, { { 4, 1 }, { 5, 1 }, { 6, 1 } },
            { "4", "5", "6" }, true },
        SideCase { "a full group ignores the stepper", kUpToThree,
            { sel("4"), inc(), inc(), inc() }, { { "4", 3 } }, {}, QStringLiteral("4"),
            { { 4, 3 } }, { { 4, 3 } }, { "4" }, true },
        SideCase { "the stepper raises a kept default to two", kFree, { inc() }, { { "1", 2 } }, {},
            QStringLiteral("1"), { { 1, 2 } }, { { 1, 2 }, { 3, 1 } }, { "1", "3" }, true },
        SideCase { "one step down is an explicit one", kFree, { inc(), dec() }, { { "1", 1 } }, {},
            QStringLiteral("1"), { { 1, 1 } }, { { 1, 1 }, { 3, 1 } }, { "1", "3" }, true },
        SideCase { "two steps down is the implicit one again", kFree, { inc(), dec(), dec() }, {},
            {}, QStringLiteral("1"), {}, { { 1, 1 }, { 3, 1 } }, { "1", "3" }, true },
        SideCase { "three steps down takes the default off", kFree, { inc(), dec(), dec(), dec() },
            {}, { "1" }, QStringLiteral("1"), { { 1, -1 } }, { { 3, 1 } }, { "3" }, true },
        SideCase { "no maximum keeps raising", kFree, { sel("4"), inc(), inc(), inc(), inc() },
            { { "4", 5 } }, {}, QStringLiteral("4"), { { 4, 5 } }, { { 1, 1 }, { 3, 1 }, { 4, 5 } },
            { "1", "4", "3" }, true },
        SideCase { "a required group does not step below its minimum", kRequired,
            { sel("4"), dec() }, { { "4", 1 } }, {}, QStringLiteral("4"), { { 4, 1 } },
            { { 4, 1 } }, { "4" }, true },
        SideCase { "deselect still empties a required group", kRequired, { sel("4"), desel("4") },
            {}, {}, {}, {}, {}, {}, false },
        SideCase { "an untouched required group cannot be added", kRequired, {}, {}, {}, {}, {}, {},
            {}, false },
        SideCase { "deselecting a default takes it off", kFree, { desel("3") }, {}, { "3" }, {},
            { { 3, -1 } }, { { 1, 1 } }, { "1" }, true },
        SideCase { "the stepper brings back a taken-off first default", kFree,
            { desel("1"), inc() }, { { "1", 1 } }, {}, QStringLiteral("1"), { { 1, 1 } },
            { { 1, 1 }, { 3, 1 } }, { "1", "3" }, true },
        SideCase { "stepping down untouched takes the first kept default off", kFree,
            { desel("1"), dec() }, {}, { "1", "3" }, QStringLiteral("3"), { { 1, -1 }, { 3, -1 } },
            {}, {}, true },
        SideCase { "stepping down untouched acts on the first explicit choice", kFree,
            { sel("5"), sel("4"), desel("4"), sel("4"), desel("1"), dec() }, { { "4", 1 } },
            { "1" }, QStringLiteral("5"), { { 4, 1 }, { 1, -1 } }, { { 3, 1 }, { 4, 1 } },
            { "4", "3" }, true },
        SideCase { "prefill reproduces a line's options", kFree, { prefill("4", 2), removed("1") },
            { { "4", 2 } }, { "1" }, QStringLiteral("4"), { { 4, 2 }, { 1, -1 } },
            { { 3, 1 }, { 4, 2 } }, { "4", "3" }, true },
        SideCase { "prefill of a default once is its implicit one", kFree,
            { desel("1"), prefill("1", 1) }, {}, {}, QStringLiteral("1"), {},
            { { 1, 1 }, { 3, 1 } }, { "1", "3" }, true },
        SideCase { "prefill ignores the maximum and nothing of zero", kUpToThree,
            { prefill("4", 5), prefill("5", 0) }, { { "4", 5 } }, {}, QStringLiteral("4"),
            { { 4, 5 } }, { { 4, 5 } }, { "4" }, true },
        SideCase { "a value that is no default can be sent as removed", kFree, { removed("5") }, {},
            { "5" }, {}, { { 5, -1 } }, { { 1, 1 }, { 3, 1 } }, { "1", "3" }, true },
        SideCase { "an empty group ignores the stepper", kEmpty, { inc(), dec() }, {}, {}, {}, {},
            {}, {}, true },
        SideCase { "a group without its option record has no limits", kNoOption,
            { sel("4"), sel("5"), sel("6"), sel("7"), inc() },
            { { "4", 1 }, { "5", 1 }, { "6", 1 }, { "7", 2 } }, {}, QStringLiteral("7"),
            { { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 2 } }, { { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 2 } },
            { "4", "5", "6", "7" }, true }),
    testing_support::rowName);

TEST(SelectedSideSnooze, ASnoozedDefaultStartsTakenOff)
{
    // Value 3 is both a default and snoozed, next to a default that is available.
    const Side base = side("s", "Base", { {}, {} },
        { defaultValue("1", "Thin"), value("2", "Deep"),
            value("3", "Stuffed", 0, true, /*snoozed*/ true) });
    SelectedSide selection(base);
    // No step has been taken, yet the snoozed default is already sent as removed. The kitchen
    // would otherwise get it implicitly.
    EXPECT_EQ(sent(selection), (Requests { { 3, -1 } }));
    // Choosing it by hand overrides the snooze and returns it to its implicit one, which leaves
    // nothing to send.
    selection.select(base.productOptionCustomValues[2]);
    EXPECT_EQ(sent(selection), Requests {});
}

TEST(SelectedSideSnooze, TheServiceDecidesWhatIsSnoozed)
{
    // The menu says snoozed until 11:00; at noon the service reads it as back on.
    testing_support::ManualClock clock(QDateTime(QDate(2026, 3, 6), QTime(12, 0), Qt::LocalTime));
    const MenuSnoozeService service(nullptr, &clock);
    ProductOptionCustomValue cheese = defaultValue("1", "Cheese");
    cheese.productOptionValue.snoozed = true;
    cheese.productOptionValue.snoozedUntil
        = QDateTime(QDate(2026, 3, 6), QTime(11, 0), Qt::LocalTime);
    const Side extras = side("s", "Extras", { {}, {} }, { cheese });
    // The same record gives two answers. With the service, noon is past the end time, so the
    // default is kept and nothing is sent; without it the bare flag counts and the default goes
    // out as -1.
    EXPECT_EQ(sent(SelectedSide(extras, &service)), Requests {});
    EXPECT_EQ(sent(SelectedSide(extras)), (Requests { { 1, -1 } }));
}

TEST(SelectedSideBadIds, AnIdThatIsNoNumberCannotBeSent)
{
    const Side odd = side("s", "Extras", { {}, {} }, { value("x1", "Ham"), value("4", "Egg") });
    SelectedSide selection(odd);
    // Selecting the bad id is accepted; the error comes only when the request is built.
    selection.select(odd.productOptionCustomValues[0]);
    selection.select(odd.productOptionCustomValues[1]);
    try {
        selection.toRequest();
        FAIL() << "sent an id that is not a number";
    } catch (const OptionValueIdError &e) {
        // The message has to name the offending id in quotes, since the group also holds a good
        // one.
        EXPECT_NE(std::string(e.what()).find("\"x1\""), std::string::npos) << e.what();
    }
    // It still counts as chosen, but has no whole-number id to be listed under.
    EXPECT_EQ(selection.getSelectedCount(), 2);
    EXPECT_EQ(selection.getSelectedItems(), (SelectedSide::SelectedItems { { 4, 1 } }));
}

} // namespace
