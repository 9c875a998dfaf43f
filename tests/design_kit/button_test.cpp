/*
 * Builds real button widgets and compares what they report with values written out here. A
 * parameterised suite crosses the button kinds with three states and presses each button by mouse,
 * keyboard and accessibility action. The plain tests pin the colour, size, weight and scaling
 * rules, so a deliberate change to the kit's look has to be repeated in these expectations.
 */
#include "kit_test_env.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/small_icon_button.h"
#include "theme/pos_colors.h"

#include "row_name.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// In the loading case the test leaves the widget enabled, so the refusal to press has to come from
// the loading flag alone.
enum class State { enabled, disabled, loading };

struct PressCase
{
    std::string name;
    PosButtonKind kind;
    State state;
};

// GoogleTest prints a failing case's parameter with this operator; without it the output would be
// a dump of the struct's bytes.
std::ostream &operator<<(std::ostream &os, const PressCase &c)
{
    return os << c.name;
}

class PosButtonPress : public ::testing::TestWithParam<PressCase>
{
};

// A tap, the keyboard and assistive technology all reach the press action only while the button
// is enabled and not loading; the look follows the same rule.
TEST_P(PosButtonPress, EmitsOnlyWhenEnabledAndNotLoading)
{
    const PressCase c = GetParam();
    PosButton button(QStringLiteral("Send"), c.kind, PosButtonSize::md);
    button.setEnabled(c.state != State::disabled);
    button.setLoading(c.state == State::loading);
    button.show();
    // Connected before the first input, since a spy records only what is emitted after it is
    // created.
    QSignalSpy clicked(&button, &PosPressable::clicked);

    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::keyClick(&button, Qt::Key_Space);
    // Qt owns the returned interface, so the test must not delete it.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(a, nullptr);
    // If the action interface were absent, an enabled button would end with 2 clicks and fail the
    // count below, rather than crash the test here.
    if (a->actionInterface() != nullptr) {
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    const bool live = c.state == State::enabled;
    // One click is expected from each of the three routes, hence 3; a disabled or loading button
    // must stay at 0.
    EXPECT_EQ(clicked.count(), live ? 3 : 0);
    EXPECT_EQ(button.canPress(), live);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Send"));
    // A loading button is announced as disabled too, although setEnabled(true) was called on it.
    EXPECT_EQ(a->state().disabled, !live);

    const ButtonSpec &look = buttonSpec(c.kind, live);
    // Addresses are compared, not contents: buttonSpec has to return the same stored entry for the
    // same arguments, and the button has to use that entry rather than a copy.
    EXPECT_EQ(&button.currentSpec(), &look);
    EXPECT_EQ(button.hasShadow(), live && c.kind == PosButtonKind::primary);
}

std::vector<PressCase> allPressCases()
{
    // In the order of PosButtonKind.
    const char *const kinds[]
        = { "primary", "secondary", "outline", "ghost", "danger", "dangerGhost", "ink", "warning" };
    // Relies on warning being the last enumerator: its value 7 plus 1 matches the 8 names. The
    // loop below casts positions to kinds, so a name out of place would label the wrong kind.
    static_assert(std::size(kinds) == static_cast<std::size_t>(PosButtonKind::warning) + 1);
    const std::pair<State, const char *> states[] = { { State::enabled, "enabled" },
        { State::disabled, "disabled" }, { State::loading, "loading" } };
    std::vector<PressCase> cases;
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        for (const auto &[state, stateName] : states) {
            // Gives 8 x 3 = 24 cases; k = 5 with loading becomes "dangerGhost_loading". The names
            // differ from each other and hold only letters and underscores, as GoogleTest requires
            // of test names.
            cases.push_back(
                { std::string(kinds[k]) + "_" + stateName, static_cast<PosButtonKind>(k), state });
        }
    }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(
    KindsAndStates, PosButtonPress, ::testing::ValuesIn(allPressCases()), testing_support::rowName);

TEST(PosButton, ReleasingOutsideDoesNotPress)
{
    PosButton button(QStringLiteral("Pay"));
    button.show();
    QSignalSpy clicked(&button, &PosPressable::clicked);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // The position is relative to the button, so width + 20 lies beyond its right edge while the
    // press at (5, 5) was inside.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(button.width() + 20, 5));
    EXPECT_EQ(clicked.count(), 0);
}

TEST(PosButton, DisabledLooksMatchTheKindTable)
{
    const ButtonSpec &primaryOff = buttonSpec(PosButtonKind::primary, false);
    EXPECT_EQ(primaryOff.fill.rgba(), 0xFFE6E9EEu);
    EXPECT_EQ(primaryOff.foreground.rgba(), 0xFF9AA1ABu);
    EXPECT_FALSE(primaryOff.shadow.has_value());
    const ButtonSpec &primaryOn = buttonSpec(PosButtonKind::primary, true);
    // An assertion rather than an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(primaryOn.shadow.has_value());
    // rgba() packs alpha first: 0x4D is 77 of 255, a shadow of about 30% opacity.
    EXPECT_EQ(primaryOn.shadow->colour.rgba(), 0x4D0A7F41u);
    const ButtonSpec &secondaryOff = buttonSpec(PosButtonKind::secondary, false);
    EXPECT_EQ(secondaryOff.border->rgba(), 0xFFDFE3E8u);
    EXPECT_EQ(secondaryOff.borderWidth, 1.5);
    EXPECT_FALSE(buttonSpec(PosButtonKind::ink, false).border.has_value());
    EXPECT_EQ(buttonSpec(PosButtonKind::warning, false).fill, PosColors::surfaceAlt);
}

TEST(PosButton, SizesDeriveRadiusIconAndGap)
{
    struct Row
    {
        PosButtonSize size;
        qreal height, font, padding, radius;
    };
    // Each row is a size with its height, font size, horizontal padding and corner radius, in the
    // order Row declares them.
    const Row rows[] = {
        { PosButtonSize::xs, 34, 12, 8, 7 },
        { PosButtonSize::chip, 36, 13, 10, 8 },
        { PosButtonSize::sm, 40, 13, 12, 10 },
        { PosButtonSize::md, 44, 14, 14, 10 },
        { PosButtonSize::lg, 48, 15, 18, 10 },
        { PosButtonSize::xl, 52, 15, 16, 12 },
        { PosButtonSize::xxl, 64, 16, 20, 12 },
    };
    for (const Row &r : rows) {
        PosButton button(QStringLiteral("OK"), PosButtonKind::primary, r.size);
        EXPECT_EQ(button.height(), r.height);
        EXPECT_EQ(button.fontSize(), r.font);
        EXPECT_EQ(posButtonMetrics(r.size).horizontalPadding, r.padding);
        EXPECT_EQ(button.radius(), r.radius);
        // The gap widens once the font reaches 15: md with 14 gets 6, lg with 15 gets 8.
        EXPECT_EQ(button.iconGap(), r.font >= 15 ? 8 : 6);
    }

    PosButton chip(QStringLiteral("Chip"), PosButtonKind::outline, PosButtonSize::chip);
    // Replaces the radius of 8 that the chip size gives in the table above.
    chip.setRadius(20);
    EXPECT_EQ(chip.radius(), 20);
    // Icon size and gap follow the font size that was set, not the chip's own 13: 18 + 3 = 21, and
    // 18 is past the step at 15, so the gap is 8.
    chip.setFontSize(18);
    EXPECT_EQ(chip.iconSize(), 21);
    EXPECT_EQ(chip.iconGap(), 8);

    PosButton md(QStringLiteral("Wait"), PosButtonKind::primary, PosButtonSize::md);
    md.setLoading(true);
    EXPECT_EQ(md.spinnerSize(), 16);
}

TEST(PosButton, LabelWeightFollowsTheKind)
{
    // Covers the kinds one by one; a new kind needs its own row here.
    const std::pair<PosButtonKind, int> rows[] = {
        { PosButtonKind::primary, 600 },
        { PosButtonKind::secondary, 600 },
        { PosButtonKind::outline, 500 },
        { PosButtonKind::ghost, 500 },
        { PosButtonKind::danger, 600 },
        { PosButtonKind::dangerGhost, 500 },
        { PosButtonKind::ink, 600 },
        { PosButtonKind::warning, 500 },
    };
    for (const auto &[kind, weight] : rows) {
        EXPECT_EQ(PosButton(QStringLiteral("x"), kind).labelWeight(), weight);
    }
}

TEST(PosButton, IsAsWideAsItsContentUnlessFullWidth)
{
    // Both buttons carry the same label, so the text width cancels out in the difference and the
    // result does not depend on the font's glyph widths.
    PosButton plain(QStringLiteral("Send"));
    PosButton withIcons(QStringLiteral("Send"));
    withIcons.setLeadingIcon(PosIcon::print);
    withIcons.setTrailingIcon(PosIcon::chevronDown);
    // Icons at font size + 3 (17) each with a gap of 6.
    EXPECT_NEAR(withIcons.sizeHint().width() - plain.sizeHint().width(), 2 * (17 + 6), 1);
    EXPECT_EQ(plain.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // Fixed holds the button at its size hint; Expanding lets a layout stretch it.
    plain.setFullWidth(true);
    EXPECT_EQ(plain.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST(PosIconButton, ResolvesRadiusColoursAndDot)
{
    PosIconButton big(PosIcon::print, QStringLiteral("Print"), 40, 20);
    PosIconButton small(PosIcon::print, QStringLiteral("Print"), 36, 18);
    // The radius follows the button's size: 40 gives 10 and 36 gives 8.
    EXPECT_EQ(big.radius(), 10);
    EXPECT_EQ(small.radius(), 8);

    EXPECT_EQ(big.iconColor(), PosColors::muted);
    EXPECT_EQ(big.fillColor(), PosColors::transparent);
    // The setters build on each other, so their order matters. For the fill, selected wins over
    // bordered. For the icon, a colour set explicitly wins over the selected one, and disabled
    // wins over both.
    big.setBordered(true);
    EXPECT_EQ(big.fillColor(), PosColors::white);
    big.setSelected(true);
    EXPECT_EQ(big.fillColor(), PosColors::surfaceAlt);
    EXPECT_EQ(big.iconColor(), PosColors::ink);
    big.setIconColor(PosColors::danger);
    EXPECT_EQ(big.iconColor(), PosColors::danger);
    big.setEnabled(false);
    EXPECT_EQ(big.iconColor(), PosColors::disabled);

    big.setDotColor(PosColors::primary);
    EXPECT_DOUBLE_EQ(big.dotRect().top(), 6.4);
    // Subtracting the right edge from the button's width of 40 gives the inset on that side, which
    // has to equal the one at the top.
    EXPECT_DOUBLE_EQ(40 - big.dotRect().right(), 6.4);
}

TEST(PosIconButton, AnnouncesItsLabelAndShowsItAsTooltip)
{
    PosIconButton button(PosIcon::settings, QStringLiteral("Settings"), 40, 20);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Settings"));
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&button);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Settings"));
    button.setEnabled(false);
    // Read through the interface obtained while the button was still enabled, so the state must be
    // worked out at each call and not remembered.
    EXPECT_TRUE(a->state().disabled);
    QSignalSpy clicked(&button, &PosPressable::clicked);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
}

TEST(SmallIconButton, ScalesWithTheWindowHeight)
{
    QWidget window;
    // The window owns the button and deletes it, so the test does not.
    auto *button = new SmallIconButton(&window);
    window.resize(1280, 900);
    window.show();
    EXPECT_DOUBLE_EQ(button->scale(), 0.88);
    // 40 is the unscaled width: at a height of 900 this is 35.2, rounded to 35; at 800 it is 29.6,
    // rounded to 30.
    EXPECT_EQ(button->width(), qRound(40 * 0.88));
    window.resize(1280, 800);
    // Runs the event loop briefly, so that events posted by the resize can be handled before the
    // scale is read.
    QTest::qWait(1);
    EXPECT_DOUBLE_EQ(button->scale(), 0.74);
    EXPECT_EQ(button->width(), qRound(40 * 0.74));
    QSignalSpy clicked(button, &PosPressable::clicked);
    // With no position given, QTest clicks the widget's centre, which stays inside the button at
    // its reduced size.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

} // namespace
