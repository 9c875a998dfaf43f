/*
 * Checks the sizes, colours, click behaviour and accessibility answers of the small controls:
 * chips, status pills, quantity and count badges, and the segmented switch. Most tests build a
 * control on the stack, change one setting and read the derived values back through getters,
 * without drawing anything. Expected numbers sit on both sides of a size limit, which pins where a
 * control changes its look. The segmented tests share a fixture that holds three segments and
 * records each reported value, because there the caller, not the control, moves the selection.
 */
#include "kit_test_env.h"

#include "shared/components/design/pos_badges.h"
#include "shared/components/design/pos_chip.h"
#include "shared/components/design/pos_segmented.h"
#include "shared/components/design/pos_status_pill.h"
#include "theme/pos_colors.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(PosChip, SizesFromItsHeightAndAnnouncesPrefixAndLabel)
{
    // Height picks the look: 38 gives radius 9 and padding 10, 40 gives 10 and 12, so the change
    // lies above 38 and no higher than 40.
    PosChip chip(QStringLiteral("Table 4"), PosChipTone::neutral, 38);
    chip.setPrefix(QStringLiteral("Dine in"));
    EXPECT_EQ(chip.radius(), 9);
    EXPECT_EQ(chip.horizontalPadding(), 10);
    // Qt owns and caches this interface, so the test must not delete it. The same pointer is read
    // again after the setters below, which means name and role have to come from the chip's
    // current state.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&chip);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Dine in Table 4"));
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    // Prefix and label form one announcement; a screen reader finds no separate children to step
    // into.
    EXPECT_EQ(a->childCount(), 0);

    chip.setChipHeight(40);
    EXPECT_EQ(chip.radius(), 10);
    EXPECT_EQ(chip.horizontalPadding(), 12);
    // An explicit announcement replaces the joined "Dine in Table 4" text, and setPressable alone
    // turns the role from text into button.
    chip.setAnnouncement(QStringLiteral("Change table"));
    chip.setPressable(true);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Change table"));
    EXPECT_EQ(a->role(), QAccessible::Button);
}

TEST(PosChip, PressesOnlyWithATapAction)
{
    PosChip chip(QStringLiteral("Brand"), PosChipTone::neutral, 40);
    chip.show();
    QSignalSpy clicked(&chip, &PosPressable::clicked);
    QTest::mouseClick(&chip, Qt::LeftButton);
    // The spy counts across the whole test, so the 1 expected below also proves that this first
    // click added nothing.
    EXPECT_EQ(clicked.count(), 0);
    chip.setPressable(true);
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(PosChip, ContentDecidesTheWidth)
{
    // Both chips share label, tone and height, so text width and side padding cancel out in the
    // difference: 8 + 8 + 6 + 16 = 38 px comes from the dot, its gap and the chevron alone.
    PosChip plain(QStringLiteral("Brand"), PosChipTone::neutral, 40);
    PosChip full(QStringLiteral("Brand"), PosChipTone::neutral, 40);
    full.setLeading(PosChip::dot(PosColors::primary));
    full.setLeadingGap(8);
    full.setDropDown(true);
    // Dot 8 + gap 8, and 6 + a 16 px chevron.
    EXPECT_EQ(full.sizeHint().width() - plain.sizeHint().width(), 8 + 8 + 6 + 16);
    EXPECT_EQ(posChipLook(PosChipTone::dangerOutline).borderWidth, 1.5);
    EXPECT_EQ(posChipLook(PosChipTone::danger).fill, PosColors::dangerSoft);
}

TEST(PosStatusPill, VariantsSizeTheirTextPaddingAndRadius)
{
    struct Row
    {
        PillVariant variant;
        // An empty height leaves the pill at the default of its variant.
        std::optional<qreal> height;
        bool upper;
        qreal textSize;
        int weight;
        qreal spacing;
        qreal padding;
        qreal radius;
    };
    // A tag at 20 gets 10 px text, padding 6 and radius 5; at 22 it gets 11, 8 and 6, the same as
    // with no height set. The 0.3 letter spacing belongs to the one row that is both 20 high and
    // upper case.
    const Row rows[] = {
        { PillVariant::pill, std::nullopt, false, 12, 500, 0, 10, 7 },
        { PillVariant::tag, 20, true, 10, 700, 0.3, 6, 5 },
        { PillVariant::tag, 22, false, 11, 700, 0, 8, 6 },
        { PillVariant::tag, std::nullopt, false, 11, 700, 0, 8, 6 },
        { PillVariant::inline_, std::nullopt, false, 11, 500, 0, 6, 5 },
    };
    for (const Row &r : rows) {
        PosStatusPill pill(QStringLiteral("Ready"), PosStatusTone::positive, r.variant);
        pill.setPillHeight(r.height);
        pill.setUpperCase(r.upper);
        EXPECT_EQ(pill.textStyle().size(), r.textSize);
        EXPECT_EQ(pill.textStyle().weight(), r.weight);
        EXPECT_NEAR(pill.textStyle().letterSpacing(), r.spacing, 1e-9);
        EXPECT_EQ(pill.horizontalPadding(), r.padding);
        EXPECT_EQ(pill.radius(), r.radius);
        // Only rows that set a height can check it; dereferencing an empty optional is undefined.
        if (r.height) {
            EXPECT_EQ(pill.height(), *r.height);
        }
        // Upper case applies to the shown text, while the pill was built with "Ready" in every
        // row.
        EXPECT_EQ(pill.shownText(), r.upper ? QStringLiteral("READY") : QStringLiteral("Ready"));
    }
}

TEST(PosStatusPill, IsAnnouncedAsText)
{
    PosStatusPill pill(QStringLiteral("Paid"), PosStatusTone::positive);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&pill);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Paid"));
}

TEST(PosBadges, TextSizeAndPaddingChangeAtTheirThresholds)
{
    // The larger look includes its limit: exactly 28 gives 13 px text, 27.9 already drops to 12.
    EXPECT_EQ(PosQtyBadge(3, false, 28).textStyle().size(), 13);
    EXPECT_EQ(PosQtyBadge(3, false, 27.9).textStyle().size(), 12);
    EXPECT_EQ(PosQtyBadge(3, false, 28).horizontalPadding(), 8);
    EXPECT_EQ(PosQtyBadge(3, false, 27.9).radius(), 7);
    EXPECT_EQ(PosQtyBadge(3, true, 28).fillColor(), PosColors::ink);
    EXPECT_EQ(PosQtyBadge(3, true, 28).textStyle().color(), PosColors::white);
    EXPECT_EQ(PosQtyBadge(3, true, 28).textStyle().weight(), 700);

    // Here the limit belongs to the smaller look: 18 still has 11 px text and padding 5, and 18.5
    // moves to 12 and 6.
    EXPECT_EQ(PosCountBadge(5, PosColors::danger, PosColors::white, 18).textStyle().size(), 11);
    EXPECT_EQ(PosCountBadge(5, PosColors::danger, PosColors::white, 18).horizontalPadding(), 5);
    EXPECT_EQ(PosCountBadge(5, PosColors::danger, PosColors::white, 18.5).textStyle().size(), 12);
    EXPECT_EQ(PosCountBadge(5, PosColors::danger, PosColors::white, 18.5).horizontalPadding(), 6);
}

TEST(PosBadges, GrowWithTheCountButNeverBelowTheirSize)
{
    // The given size is a minimum width and a fixed height. One digit stays a 28 by 28 square,
    // while 12345 widens the badge and leaves it 28 high. The badge is never shown, so its size
    // must be set on construction.
    PosQtyBadge one(1, false, 28);
    PosQtyBadge many(12345, false, 28);
    EXPECT_EQ(one.width(), 28);
    EXPECT_EQ(one.height(), 28);
    EXPECT_GT(many.width(), 28);
    EXPECT_EQ(many.height(), 28);
    PosCountBadge count(7, PosColors::danger, PosColors::white, 20);
    // Half of the size 20, which rounds the ends fully.
    EXPECT_EQ(count.radius(), 10);
}

// Segments are selected and reported by these values but looked up by index, so takeaway is chosen
// by value and found at index 1.
enum class Mode { dineIn, takeaway, delivery };

class PosSegmentedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order here fixes the indices 0 to 2 that the tests pass to segment() and use in the
        // object names "segment_1" and "segment_2".
        control.setSegments({ { Mode::dineIn, QStringLiteral("Dine in"), std::nullopt },
            { Mode::takeaway, QStringLiteral("Takeaway"), std::nullopt },
            { Mode::delivery, QStringLiteral("Delivery"), PosIcon::person } });
        // Selecting before the callback is attached keeps this first choice out of the recorded
        // changes.
        control.setSelected(Mode::takeaway);
        control.setOnChanged([this](Mode m) { changes.push_back(m); });
        control.show();
    }

    PosSegmented<Mode> control { 44 };
    std::vector<Mode> changes;
};

TEST_F(PosSegmentedTest, TappingReportsTheValueAndTheCallerDecidesTheSelection)
{
    EXPECT_EQ(control.selectedIndex(), 1);
    // Buttons are found by object name, "segment_" plus the index, so renaming them in the control
    // makes findChild return null here.
    QTest::mouseClick(
        control.findChild<PosSegmentButton *>(QStringLiteral("segment_2")), Qt::LeftButton);
    // Tapping the selected one reports it too.
    QTest::mouseClick(
        control.findChild<PosSegmentButton *>(QStringLiteral("segment_1")), Qt::LeftButton);
    EXPECT_EQ(changes, (std::vector<Mode> { Mode::delivery, Mode::takeaway }));
    EXPECT_EQ(control.selectedIndex(), 1); // nothing changes until the caller says so

    control.setSelected(Mode::delivery);
    EXPECT_TRUE(control.segment(2)->isSelected());
    EXPECT_FALSE(control.segment(1)->isSelected());
}

TEST_F(PosSegmentedTest, AnnouncesEachSegmentWithItsSelectedState)
{
    QAccessibleInterface *selected = QAccessible::queryAccessibleInterface(control.segment(1));
    QAccessibleInterface *other = QAccessible::queryAccessibleInterface(control.segment(0));
    EXPECT_EQ(selected->role(), QAccessible::Button);
    EXPECT_EQ(selected->text(QAccessible::Name), QStringLiteral("Takeaway"));
    // The selected segment is exposed through the checked state, since its role is a plain button.
    EXPECT_TRUE(selected->state().checked);
    EXPECT_FALSE(other->state().checked);
}

TEST_F(PosSegmentedTest, CompactBelowFortyFour)
{
    // The fixture's height of 44 still counts as regular, so the compact look starts below it.
    EXPECT_FALSE(control.isCompact());
    EXPECT_EQ(control.trackPadding(), 4);
    EXPECT_EQ(control.trackRadius(), 10);
    EXPECT_EQ(control.segment(0)->textStyle().size(), 14);
    // Segment 1 is the selected one and has the heavier text; segment 0 shows the normal weight.
    EXPECT_EQ(control.segment(1)->textStyle().weight(), 600);
    EXPECT_EQ(control.segment(0)->textStyle().weight(), 500);
    EXPECT_EQ(control.segment(0)->horizontalPadding(), 12);
    EXPECT_EQ(control.segment(2)->iconSize(), 16);
    EXPECT_EQ(control.segment(2)->iconGap(), 7);

    // The new height must restyle the segments that already exist, as setSegments is not called
    // again.
    control.setTrackHeight(40);
    EXPECT_TRUE(control.isCompact());
    EXPECT_EQ(control.trackPadding(), 3);
    EXPECT_EQ(control.trackRadius(), 9);
    EXPECT_EQ(control.segment(0)->textStyle().size(), 13);
    EXPECT_EQ(control.segment(0)->horizontalPadding(), 10);
    EXPECT_EQ(control.segment(2)->iconGap(), 6);
    // The segments fill the track's height inside its padding.
    control.adjustSize();
    // Lets the event loop run so that pending layout work is done before heights are read.
    QTest::qWait(1);
    EXPECT_EQ(control.height(), 40);
    // 40 less 3 px of padding above and below leaves 34.
    EXPECT_EQ(control.segment(0)->height(), 40 - 2 * 3);
}

} // namespace
