/*
 * Checks the rules of pos_menu_look that turn menu model values into colours, heights, texts and
 * states, without building a widget. The table tests work alike: a case struct holds an input and
 * its expected results, a parameterised fixture hands one row to the TEST_P body, and the
 * instantiation lists the rows. Small builders such as tileOf, group and value fill in the models,
 * so a row spells out little beyond what its rule depends on. Many rows sit right at a threshold
 * or set two rules against each other, so a changed limit or precedence fails under a readable row
 * name.
 */
#include "shared/components/menu/pos_menu_look.h"

#include "row_name.h"

#include <gtest/gtest.h>

namespace look_rules_test {

using namespace pos_menu_look;

// ---- usable colours ----

struct ColourCase
{
    // PrintTo and the suite's name generator both use the row name, and googletest wants generated
    // names to be unique within a suite, so keep the names in one table distinct.
    const char *name;
    std::optional<ArgbColor> colour;
    bool usable;
};
// googletest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of its
// case type. Without it a failure would dump the row as raw bytes.
void PrintTo(const ColourCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture adds nothing of its own. TEST_P needs a class of this name that carries the row
// type, and GetParam() reads the current row through it.
class UsableColour : public ::testing::TestWithParam<ColourCase>
{
};

// A colour has to pass two limits. Alpha 0x80 (128) passes and 0x7F (127) fails, while white is
// fully opaque and still fails because it is too light.
TEST_P(UsableColour, TintsOnlyWithOpaqueEnoughAndDarkEnoughColours)
{
    const ColourCase &c = GetParam();
    const auto result = usableColor(c.colour);
    // ASSERT leaves the test on a mismatch, so the result is not dereferenced below when it is
    // empty.
    ASSERT_EQ(result.has_value(), c.usable);
    // A row marked usable must carry a colour, because c.colour is dereferenced here. The "none"
    // row stops before that.
    if (c.usable) {
        // The colour comes back unchanged, alpha included: 0x80C8312B keeps its alpha of 0x80 and
        // is not made opaque.
        EXPECT_EQ(result->rgba(), *c.colour);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UsableColour,
    ::testing::Values(ColourCase { "none", std::nullopt, false },
        ColourCase { "fully transparent", 0x00C8312Bu, false },
        ColourCase { "alpha 127 is under half", 0x7FC8312Bu, false },
        ColourCase { "alpha 128 is half", 0x80C8312Bu, true },
        ColourCase { "opaque red", 0xFFC8312Bu, true }, ColourCase { "white", 0xFFFFFFFFu, false },
        ColourCase { "pale yellow", 0xFFFFFDE0u, false },
        // Luminance just under and over 0.85: grey 239 is 0.863, grey 236 is 0.839.
        ColourCase { "grey 239 reads as white", 0xFFEFEFEFu, false },
        ColourCase { "grey 236 still tints", 0xFFECECECu, true },
        ColourCase { "black", 0xFF000000u, true }),
    testing_support::rowName);

// A default QColor is invalid but has the RGB value 0, 0, 0, the same as the black that the table
// accepts. Channel values alone can't reject it, so validity is a rule of its own.
TEST(UsableColour, AnInvalidColourNeverTints)
{
    EXPECT_FALSE(usableColor(std::optional<QColor>(QColor())).has_value());
}

// ---- dense ----

struct DenseCase
{
    const char *name;
    QSizeF window;
    bool dense;
    // Compact and dense are separate answers: 1280 by 799 is dense without being compact.
    bool compact;
};
void PrintTo(const DenseCase &c, std::ostream *os)
{
    *os << c.name;
}

class DenseLayout : public ::testing::TestWithParam<DenseCase>
{
};

TEST_P(DenseLayout, FollowsTheTierAndTheHeight)
{
    const DenseCase &c = GetParam();
    EXPECT_EQ(dense(PosLayout(c.window)), c.dense);
    EXPECT_EQ(compact(PosLayout(c.window)), c.compact);
}

// At a width of 1280 the height decides: 800 is not dense, 799 is. At a width of 1199 the tier
// decides, so the layout is dense even with a height of 1000.
INSTANTIATE_TEST_SUITE_P(Table, DenseLayout,
    ::testing::Values(DenseCase { "regular and exactly 800 high", { 1280, 800 }, false, false },
        DenseCase { "regular and 799 high", { 1280, 799 }, true, false },
        DenseCase { "compact and tall", { 1199, 1000 }, true, true },
        DenseCase { "wide and tall", { 1920, 1080 }, false, false }),
    testing_support::rowName);

// ---- tile height ----

PosMenuTile tileOf(PosMenuTileKind kind, std::optional<QString> subtitle = {})
{
    // Tiles built here share one id and title; the kind and the subtitle are what the height rows
    // vary.
    PosMenuTile t;
    t.id = QStringLiteral("t");
    t.title = QStringLiteral("Tile");
    t.kind = kind;
    t.subtitle = std::move(subtitle);
    return t;
}

struct HeightCase
{
    const char *name;
    QSizeF window;
    QList<PosMenuTile> tiles;
    // One height holds for the whole list, so that the tiles of a grid line up.
    qreal height;
};
void PrintTo(const HeightCase &c, std::ostream *os)
{
    *os << c.name;
}

class TileHeight : public ::testing::TestWithParam<HeightCase>
{
};

TEST_P(TileHeight, UsesTheCategoryHeightOnlyWhenEveryTileIsCategoryLike)
{
    const HeightCase &c = GetParam();
    EXPECT_EQ(tileHeight(PosLayout(c.window), c.tiles), c.height);
}

// These windows pick the branches of the height rule: 900 is above the dense limit of 800, 760 is
// below it, and a width of 1100 falls in the compact tier.
const QSizeF kRegular { 1280, 900 };
const QSizeF kRegularShort { 1280, 760 };
const QSizeF kCompact { 1100, 900 };

// Category-like lists get 116, or 96 when compact; item lists get 104, 92 on the short regular
// window, or 78 when compact. A deal is category-like only without a subtitle, and one item among
// categories is enough to bring the whole list from 116 down to 104.
INSTANTIATE_TEST_SUITE_P(Table, TileHeight,
    ::testing::Values(
        HeightCase { "categories regular", kRegular,
            { tileOf(PosMenuTileKind::category), tileOf(PosMenuTileKind::category) }, 116 },
        HeightCase { "categories compact", kCompact, { tileOf(PosMenuTileKind::category) }, 96 },
        HeightCase { "categories and a deal without subtitle", kRegular,
            { tileOf(PosMenuTileKind::category), tileOf(PosMenuTileKind::deal) }, 116 },
        HeightCase { "a deal with a subtitle is an item", kRegular,
            { tileOf(PosMenuTileKind::category),
                tileOf(PosMenuTileKind::deal, QStringLiteral("£9.99")) },
            104 },
        HeightCase { "one product among categories", kRegular,
            { tileOf(PosMenuTileKind::category), tileOf(PosMenuTileKind::item),
                tileOf(PosMenuTileKind::category) },
            104 },
        HeightCase {
            "items on a short window", kRegularShort, { tileOf(PosMenuTileKind::item) }, 92 },
        HeightCase { "items compact", kCompact, { tileOf(PosMenuTileKind::dealLine) }, 78 }),
    testing_support::rowName);

// ---- badge tones ----

struct BadgeCase
{
    const char *name;
    const char *badge;
    PosStatusTone tone;
};
void PrintTo(const BadgeCase &c, std::ostream *os)
{
    *os << c.name;
}

class BadgeTone : public ::testing::TestWithParam<BadgeCase>
{
};

// The match ignores case and looks anywhere in the text, so "Unpopular opinion" counts as popular.
// Popular is decided before trending, wherever the two words stand in the badge.
TEST_P(BadgeTone, PopularBeatsTrendingBeatsTheRest)
{
    EXPECT_EQ(toneForBadge(QString::fromUtf8(GetParam().badge)), GetParam().tone);
}

INSTANTIATE_TEST_SUITE_P(Table, BadgeTone,
    ::testing::Values(BadgeCase { "popular in capitals", "MOST POPULAR", PosStatusTone::deal },
        BadgeCase { "popular inside a word", "Unpopular opinion", PosStatusTone::deal },
        BadgeCase { "popular and trending", "Trending and popular", PosStatusTone::deal },
        BadgeCase { "trending", "Trending now", PosStatusTone::positive },
        BadgeCase { "anything else", "New", PosStatusTone::attention },
        BadgeCase { "empty", "", PosStatusTone::attention }),
    testing_support::rowName);

// ---- brand initial ----

TEST(BrandInitial, IsTheFirstCharacterInUpperCaseOrAQuestionMark)
{
    // Upper-casing has to work on Unicode letters, not just ASCII, and an empty name needs a
    // fallback because it has no first character.
    EXPECT_EQ(brandInitial(QStringLiteral("pizza Place")), QStringLiteral("P"));
    EXPECT_EQ(brandInitial(QStringLiteral("ébène")), QStringLiteral("É"));
    EXPECT_EQ(brandInitial(QString()), QStringLiteral("?"));
    // A character beyond the basic plane stays whole.
    EXPECT_EQ(brandInitial(QStringLiteral("🍕 Slice")), QStringLiteral("🍕"));
}

// ---- tile looks ----

struct LookCase
{
    const char *name;
    PosMenuTile tile;
    QColor fill;
    QColor border;
};
void PrintTo(const LookCase &c, std::ostream *os)
{
    *os << c.name;
}

PosMenuTile styled(
    PosMenuTileKind kind, std::optional<ArgbColor> colour, std::optional<QString> snoozed = {})
{
    // The subtitle stays empty, since these rows test the look and not the height. An empty
    // snoozed argument means the tile is not snoozed.
    PosMenuTile t = tileOf(kind);
    t.color = colour;
    t.snoozeLabel = std::move(snoozed);
    return t;
}

class TileLookRules : public ::testing::TestWithParam<LookCase>
{
};

// The look is settled by the first rule that applies, so several rows carry a perfectly usable red
// that an earlier rule must override.
TEST_P(TileLookRules, TakesTheFirstMatchingLook)
{
    const LookCase &c = GetParam();
    const TileLook look = tileLook(c.tile);
    // Comparing rgba() looks at the 8-bit channels only; comparing QColor objects would also
    // involve their colour spec and 16-bit precision.
    EXPECT_EQ(look.fill.rgba(), c.fill.rgba());
    EXPECT_EQ(look.border.rgba(), c.border.rgba());
}

// The same red as in the tinted row, so the expected fill and border come from the very colour
// given to the tile.
const QColor kRed = QColor::fromRgba(0xFFC8312Bu);

// Snoozed comes before deal, and deal and deal line ignore the tile's colour. Then a usable colour
// tints, while no colour, alpha 0x40 and white all end in the same surface fill with the grey
// border. That border differs from the line colour of a snoozed tile.
INSTANTIATE_TEST_SUITE_P(Table, TileLookRules,
    ::testing::Values(
        LookCase { "snoozed beats a deal",
            styled(PosMenuTileKind::deal, 0xFFC8312Bu, QStringLiteral("Back at 18:00")),
            PosColors::surface, PosColors::line },
        LookCase { "deal", styled(PosMenuTileKind::deal, 0xFFC8312Bu), PosColors::dealSoft,
            QColor::fromRgba(0xFFDDC6F0u) },
        LookCase { "deal line is white", styled(PosMenuTileKind::dealLine, 0xFFC8312Bu),
            PosColors::white, PosColors::line },
        LookCase { "no colour", styled(PosMenuTileKind::item, std::nullopt), PosColors::surface,
            QColor::fromRgba(0xFFD5D9E0u) },
        LookCase { "translucent colour", styled(PosMenuTileKind::category, 0x40C8312Bu),
            PosColors::surface, QColor::fromRgba(0xFFD5D9E0u) },
        LookCase { "white colour", styled(PosMenuTileKind::category, 0xFFFFFFFFu),
            PosColors::surface, QColor::fromRgba(0xFFD5D9E0u) },
        LookCase { "usable colour tints", styled(PosMenuTileKind::item, 0xFFC8312Bu),
            PosColors::tint(kRed), PosColors::tintBorder(kRed) }),
    testing_support::rowName);

// ---- subtitles and labels ----

TEST(TileTexts, TheCompactTierShowsOnlyThePartBeforeTheFirstDot)
{
    // The cut drops the blank before the dot too, giving "£4.50" and not "£4.50 ". Later dots
    // don't matter.
    PosMenuTile t = tileOf(PosMenuTileKind::item, QStringLiteral("£4.50 · Spicy · Hot"));
    EXPECT_EQ(shownSubtitle(t, true), QStringLiteral("£4.50"));
    EXPECT_EQ(shownSubtitle(t, false), QStringLiteral("£4.50 · Spicy · Hot"));
    // Without a dot the compact text is the whole subtitle, not an empty one.
    t.subtitle = QStringLiteral("£4.50");
    EXPECT_EQ(shownSubtitle(t, true), QStringLiteral("£4.50"));
    // A missing subtitle stays missing, so a caller can tell it from an empty text.
    t.subtitle.reset();
    EXPECT_FALSE(shownSubtitle(t, true).has_value());
}

TEST(TileTexts, TheAccessibleLabelPrefersTheSnoozedLabelToTheSubtitle)
{
    PosMenuTile t = tileOf(PosMenuTileKind::item, QStringLiteral("£4.50"));
    t.title = QStringLiteral("Margherita");
    EXPECT_EQ(tileAccessibleLabel(t), QStringLiteral("Margherita, £4.50"));
    // The snooze label replaces the subtitle in the label instead of joining it, so the price is
    // no longer read out.
    t.snoozeLabel = QStringLiteral("Snoozed until 18:00");
    EXPECT_EQ(tileAccessibleLabel(t), QStringLiteral("Margherita, Snoozed until 18:00"));
    t.snoozeLabel.reset();
    // With neither text the label is the bare title, without a trailing comma.
    t.subtitle.reset();
    EXPECT_EQ(tileAccessibleLabel(t), QStringLiteral("Margherita"));
}

// ---- option groups: counter, hint, required steps ----

PosOptionGroup group(const char *title, qint64 min, std::optional<qint64> max, int selected,
    QList<PosOptionValue> values = {})
{
    PosOptionGroup g;
    g.id = QString::fromUtf8(title);
    g.title = QString::fromUtf8(title);
    g.minimum = min;
    g.maximum = max;
    // The count is set by hand and not derived from the values: the "Toppings" row says 1 although
    // none of its values is marked selected.
    g.selectedCount = selected;
    g.values = std::move(values);
    return g;
}

// Included and removed are separate flags; a removed default is built with included false and
// removed true.
PosOptionValue value(const char *name, bool included = false, bool removed = false)
{
    PosOptionValue v;
    v.id = QString::fromUtf8(name);
    v.name = QString::fromUtf8(name);
    v.included = included;
    v.removed = removed;
    return v;
}

struct GroupTextCase
{
    const char *name;
    PosOptionGroup group;
    const char *counter;
    const char *hint;
    HintTone tone;
};
void PrintTo(const GroupTextCase &c, std::ostream *os)
{
    *os << c.name;
}

class GroupTexts : public ::testing::TestWithParam<GroupTextCase>
{
};

TEST_P(GroupTexts, CounterHintAndHintTone)
{
    const GroupTextCase &c = GetParam();
    // The expected texts hold "·" and "∞", so they are decoded explicitly as UTF-8.
    EXPECT_EQ(counter(c.group), QString::fromUtf8(c.counter));
    EXPECT_EQ(hint(c.group), QString::fromUtf8(c.hint));
    EXPECT_EQ(hintTone(c.group), c.tone);
}

// The counter says "Required · 2" only while nothing is chosen; one choice turns it into "1 of 3",
// counting against the maximum although the minimum of 2 is still unmet. The hint gives a range
// only when the maximum exceeds the minimum, so 3 and 2 yield "choose 3". Optional groups mention
// tapping again unless the maximum is 1.
INSTANTIATE_TEST_SUITE_P(Table, GroupTexts,
    ::testing::Values(GroupTextCase { "required of 2 with nothing chosen", group("Sauce", 2, 3, 0),
                          "Required · 2", "Required · choose 2 to 3", HintTone::unmet },
        GroupTextCase { "required after one choice counts against the maximum",
            group("Sauce", 2, 3, 1), "1 of 3", "Required · choose 2 to 3", HintTone::unmet },
        GroupTextCase { "required without a maximum", group("Sauce", 2, std::nullopt, 1), "1 of ∞",
            "Required · choose 2", HintTone::unmet },
        GroupTextCase { "required single choice, met", group("Base", 1, 1, 1), "1 of 1",
            "Required · choose 1", HintTone::met },
        GroupTextCase { "minimum above the maximum takes the short form", group("Odd", 3, 2, 0),
            "Required · 3", "Required · choose 3", HintTone::unmet },
        GroupTextCase { "optional with nothing chosen", group("Extras", 0, 4, 0), "0 of 4",
            "Optional · tap again to add another", HintTone::optional },
        GroupTextCase { "optional single choice without defaults", group("Dip", 0, 1, 0), "0 of 1",
            "Optional", HintTone::optional },
        GroupTextCase { "optional unlimited with a default",
            group("Toppings", 0, std::nullopt, 1, { value("Cheese", true), value("Ham") }),
            "1 of ∞", "Optional · tap again to add another · defaults are pre-selected",
            HintTone::optional },
        GroupTextCase { "a removed default still counts as a default",
            group("Salad", 0, 1, 0, { value("Onion", false, true) }), "0 of 1",
            "Optional · defaults are pre-selected", HintTone::optional }),
    testing_support::rowName);

struct PillCase
{
    const char *name;
    QList<PosOptionGroup> groups;
    int left;
    const char *pill;
    const char *prompt;
};
void PrintTo(const PillCase &c, std::ostream *os)
{
    *os << c.name;
}

class RequiredSteps : public ::testing::TestWithParam<PillCase>
{
};

// A group is unmet while its selected count is below its minimum, so an optional group with
// minimum 0 can't hold up the order.
TEST_P(RequiredSteps, CountsUnmetGroupsAndNamesTheFirst)
{
    const PillCase &c = GetParam();
    EXPECT_EQ(requiredLeft(c.groups), c.left);
    EXPECT_EQ(requiredStepsText(requiredLeft(c.groups)), QString::fromUtf8(c.pill));
    EXPECT_EQ(choosePrompt(c.groups), QString::fromUtf8(c.prompt));
}

// In the last row "Extras" is skipped, "Crust Type" has 0 of 1 and "Sauce" 1 of 2, which makes
// two. The prompt takes the first of them and lower-cases its title. With nothing left, both texts
// are empty.
INSTANTIATE_TEST_SUITE_P(Table, RequiredSteps,
    ::testing::Values(PillCase { "no groups", {}, 0, "", "" },
        PillCase { "all met", { group("Base", 1, 1, 1), group("Extras", 0, 3, 0) }, 0, "", "" },
        PillCase { "one unmet", { group("Base", 1, 1, 1), group("Sauce", 1, 1, 0) }, 1,
            "1 required step left", "Choose a sauce to add" },
        PillCase { "two unmet names the first in list order",
            { group("Extras", 0, 3, 0), group("Crust Type", 1, 1, 0), group("Sauce", 2, 3, 1) }, 2,
            "2 required steps left", "Choose a crust type to add" }),
    testing_support::rowName);

// ---- option value tiles ----

struct ValueCase
{
    const char *name;
    PosOptionValue value;
    // An empty optional means the tile has no status line at all.
    std::optional<QString> status;
    ValueMarker marker;
    QColor fill;
    qreal borderWidth;
    const char *label;
};
void PrintTo(const ValueCase &c, std::ostream *os)
{
    *os << c.name;
}

// Starts from a plain "Cheese" and lets the row change it, which is why the expected labels begin
// with that name. The generic lambdas in the table receive a PosOptionValue reference.
PosOptionValue valueWith(const std::function<void(PosOptionValue &)> &edit)
{
    PosOptionValue v = value("Cheese");
    edit(v);
    return v;
}

class ValueTiles : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(ValueTiles, StatusMarkerLookAndLabel)
{
    const ValueCase &c = GetParam();
    EXPECT_EQ(multiStatusLine(c.value), c.status);
    EXPECT_EQ(multiMarker(c.value), c.marker);
    EXPECT_EQ(valueLook(c.value).fill.rgba(), c.fill.rgba());
    EXPECT_EQ(valueLook(c.value).borderWidth, c.borderWidth);
    EXPECT_EQ(multiAccessibleLabel(c.value), QString::fromUtf8(c.label));
}

// The status line takes the snooze label first, then "Removed · was included", then a price, then
// "Included". The accessible label is the name followed by that line, and by the number when the
// marker shows a quantity.
INSTANTIATE_TEST_SUITE_P(Table, ValueTiles,
    ::testing::Values(ValueCase { "plain", value("Cheese"), std::nullopt, ValueMarker::none,
                          PosColors::white, 1, "Cheese" },
        ValueCase { "priced", valueWith([](auto &v) { v.priceText = QStringLiteral("+£0.50"); }),
            QStringLiteral("+£0.50"), ValueMarker::none, PosColors::white, 1, "Cheese, +£0.50" },
        ValueCase { "kept default at no price", valueWith([](auto &v) {
                       // The row does not set selected, yet the tile gets the wash and the 2-pixel
                       // border: a kept default looks chosen.
                       v.included = true;
                       v.quantity = 1;
                   }),
            QStringLiteral("Included"), ValueMarker::check, PosColors::primaryWash, 2,
            "Cheese, Included" },
        ValueCase { "default chosen twice", valueWith([](auto &v) {
                       v.selected = true;
                       // From two on, the marker shows the number instead of a check, and the
                       // label ends in "2".
                       v.quantity = 2;
                       v.priceText = QStringLiteral("+£0.50");
                   }),
            QStringLiteral("+£0.50"), ValueMarker::quantity, PosColors::primaryWash, 2,
            "Cheese, +£0.50, 2" },
        ValueCase { "non-default chosen once", valueWith([](auto &v) {
                       v.selected = true;
                       // A single choice gets the wash and wide border but no marker, so its label
                       // carries no number.
                       v.quantity = 1;
                   }),
            std::nullopt, ValueMarker::none, PosColors::primaryWash, 2, "Cheese" },
        ValueCase { "removed default", valueWith([](auto &v) { v.removed = true; }),
            QStringLiteral("Removed · was included"), ValueMarker::none, PosColors::dangerSoft, 1,
            "Cheese, Removed · was included" },
        ValueCase { "snoozed beats everything", valueWith([](auto &v) {
                       // Removed and selected are set as well, to show that neither the danger
                       // fill nor the wide border gets through.
                       v.snoozeLabel = QStringLiteral("Until 18:00");
                       v.removed = true;
                       v.selected = true;
                   }),
            QStringLiteral("Until 18:00"), ValueMarker::none, PosColors::surface, 1,
            "Cheese, Until 18:00" }),
    testing_support::rowName);

TEST(AddButton, ShowsACheckOnlyForSaveLabelsAndTakesTapsOnlyWhenIdle)
{
    EXPECT_TRUE(addShowsCheck(QStringLiteral("Save changes")));
    EXPECT_TRUE(addShowsCheck(QStringLiteral("SAVE")));
    EXPECT_FALSE(addShowsCheck(QStringLiteral("Add to order")));
    // "Unsaved" contains the word but does not begin with it, so a plain substring search would be
    // wrong here.
    EXPECT_FALSE(addShowsCheck(QStringLiteral("Unsaved")));
    PosOptionsModel m;
    m.addEnabled = true;
    EXPECT_TRUE(addEnabled(m));
    // Busy overrides an enabled button, and the last check shows that not being busy is not enough
    // either.
    m.busy = true;
    EXPECT_FALSE(addEnabled(m));
    m.busy = false;
    m.addEnabled = false;
    EXPECT_FALSE(addEnabled(m));
}

// ---- deal steps ----

TEST(DealSteps, LabelsAndChangeLinks)
{
    PosDealStep step;
    step.title = QStringLiteral("Drink");
    step.state = PosDealStepState::pending;
    // Without a detail the label leaves that part out, with no empty slot between the commas.
    EXPECT_EQ(stepAccessibleLabel(3, step), QStringLiteral("Step 3, Drink, pending"));
    step.detail = QStringLiteral("Cola");
    step.state = PosDealStepState::done;
    EXPECT_EQ(stepAccessibleLabel(1, step), QStringLiteral("Step 1, Drink, Cola, done"));
    // A done step offers a change only if it also has a callback; the same callback on an active
    // or pending step offers nothing.
    EXPECT_FALSE(stepOffersChange(step));
    step.onChange = [] {};
    EXPECT_TRUE(stepOffersChange(step));
    step.state = PosDealStepState::active;
    EXPECT_EQ(stepAccessibleLabel(2, step), QStringLiteral("Step 2, Drink, Cola, active"));
    EXPECT_FALSE(stepOffersChange(step));
    step.state = PosDealStepState::pending;
    EXPECT_FALSE(stepOffersChange(step));
    // The looks are picked by index, so the order is part of the contract.
    EXPECT_EQ(int(PosDealStepState::done), 0);
    EXPECT_EQ(int(PosDealStepState::active), 1);
    EXPECT_EQ(int(PosDealStepState::pending), 2);
}

} // namespace look_rules_test
