/*
 * Checks how PosLayout turns a window size into a tier, a short flag and a set of metrics. A table
 * of window sizes feeds one parameterised test, and each row names the width and height metrics it
 * expects, so a shared set of numbers is written once. Separate tests cover equality and hashing,
 * the text form, finding the size from a widget, and the scale returned by utils::getCoefficient.
 */
#include "theme/pos_layout.h"
#include "utils/utils.h"

#include "row_name.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The metrics that depend on the width class (and, for regular windows, the height).
struct WidthMetrics
{
    qreal gutter, tileGap, panelRadius, rowPaddingV, tabHeight, categoryTileHeight, itemTileHeight,
        railWidth, orderPanelWidth;
};
// The metrics that depend on the height class only.
struct HeightMetrics
{
    qreal headerHeight, headerPadding, headerGap, fieldHeight, controlHeight, statusBarHeight;
};

// Filled by position, so the values must keep the field order of WidthMetrics. One compact set is
// enough because compact windows get the same values whether short or tall.
constexpr WidthMetrics kCompact { 10, 8, 12, 9, 42, 96, 78, 168, 340 };
constexpr WidthMetrics kRegularTall { 16, 12, 14, 12, 48, 116, 104, 200, 420 };
// Differs from the tall set in the last three values: item tile height, rail width and order panel
// width.
constexpr WidthMetrics kRegularShort { 16, 12, 14, 12, 48, 116, 92, 184, 380 };
constexpr HeightMetrics kTall { 64, 16, 10, 44, 40, 32 };
constexpr HeightMetrics kShort { 56, 12, 8, 40, 38, 26 };

struct LayoutCase
{
    // Kept to letters, digits and underscores, the characters gtest accepts in a parameterised
    // test's name.
    const char *name;
    qreal width;
    qreal height;
    PosTier tier;
    bool isShort;
    bool labelled;
    WidthMetrics byWidth;
    HeightMetrics byHeight;
};

// gtest uses this to print the parameter when a row fails, for example "w1280_h720: 1280x720".
std::ostream &operator<<(std::ostream &os, const LayoutCase &c)
{
    return os << c.name << ": " << c.width << "x" << c.height;
}

class PosLayoutMetrics : public ::testing::TestWithParam<LayoutCase>
{
};

// Width and height are checked as separate groups, so a failure shows which of them picked the
// wrong set. For 1199.9 by 800, the compact widths must come with the tall heights.
TEST_P(PosLayoutMetrics, AnswersTheMetricsOfItsWindowClass)
{
    const LayoutCase &c = GetParam();
    const PosLayout layout(QSizeF(c.width, c.height));

    EXPECT_EQ(layout.tier(), c.tier);
    EXPECT_EQ(layout.isShort(), c.isShort);
    EXPECT_EQ(layout.labelledHeaderControls(), c.labelled);

    EXPECT_EQ(layout.gutter(), c.byWidth.gutter);
    EXPECT_EQ(layout.tileGap(), c.byWidth.tileGap);
    EXPECT_EQ(layout.panelRadius(), c.byWidth.panelRadius);
    EXPECT_EQ(layout.rowPaddingV(), c.byWidth.rowPaddingV);
    EXPECT_EQ(layout.tabHeight(), c.byWidth.tabHeight);
    EXPECT_EQ(layout.categoryTileHeight(), c.byWidth.categoryTileHeight);
    EXPECT_EQ(layout.itemTileHeight(), c.byWidth.itemTileHeight);
    EXPECT_EQ(layout.railWidth(), c.byWidth.railWidth);
    EXPECT_EQ(layout.orderPanelWidth(), c.byWidth.orderPanelWidth);

    EXPECT_EQ(layout.headerHeight(), c.byHeight.headerHeight);
    EXPECT_EQ(layout.headerPadding(), c.byHeight.headerPadding);
    EXPECT_EQ(layout.headerGap(), c.byHeight.headerGap);
    EXPECT_EQ(layout.fieldHeight(), c.byHeight.fieldHeight);
    EXPECT_EQ(layout.controlHeight(), c.byHeight.controlHeight);
    EXPECT_EQ(layout.statusBarHeight(), c.byHeight.statusBarHeight);
}

// Each side of the three thresholds: width 1200 (tier), height 800 (short), width 1080 (labels).
INSTANTIATE_TEST_SUITE_P(WindowSizes, PosLayoutMetrics,
    ::testing::Values(
        LayoutCase { "w1280_h720", 1280, 720, PosTier::regular, true, true, kRegularShort, kShort },
        LayoutCase { "w1200_h800", 1200, 800, PosTier::regular, false, true, kRegularTall, kTall },
        LayoutCase {
            "just_under_w1200_h800", 1199.9, 800, PosTier::compact, false, true, kCompact, kTall },
        LayoutCase { "w1200_just_under_h800", 1200, 799.9, PosTier::regular, true, true,
            kRegularShort, kShort },
        LayoutCase { "just_under_w1200_just_under_h800", 1199.9, 799.9, PosTier::compact, true,
            true, kCompact, kShort },
        LayoutCase { "w1024_h768", 1024, 768, PosTier::compact, true, false, kCompact, kShort },
        LayoutCase { "w1100_h900", 1100, 900, PosTier::compact, false, true, kCompact, kTall },
        LayoutCase { "w1080_h700", 1080, 700, PosTier::compact, true, true, kCompact, kShort },
        LayoutCase {
            "just_under_w1080_h700", 1079.9, 700, PosTier::compact, true, false, kCompact, kShort },
        LayoutCase {
            "w1920_h1080", 1920, 1080, PosTier::regular, false, true, kRegularTall, kTall }),
    testing_support::rowName);

TEST(PosLayout, ComparesTierAndExactSize)
{
    const PosLayout a(QSizeF(1280, 720));
    EXPECT_EQ(a, PosLayout(QSizeF(1280, 720)));
    // Equal layouts must hash alike, or lookups in a QHash or QSet would miss.
    EXPECT_EQ(qHash(a), qHash(PosLayout(QSizeF(1280, 720))));
    // Half a pixel makes two layouts unequal even though both are regular and short and so share
    // their metrics.
    EXPECT_NE(a, PosLayout(QSizeF(1280, 720.5)));
    EXPECT_NE(a, PosLayout(QSizeF(1280.5, 720)));
}

TEST(PosLayout, NamesTierAndTruncatedSize)
{
    EXPECT_EQ(
        PosLayout(QSizeF(1180, 760)).toString(), QStringLiteral("PosLayout(compact, 1180×760)"));
    // The fraction is cut off, not rounded: 1280.9 by 720.6 reads 1280×720, where rounding would
    // give 1281×721.
    EXPECT_EQ(PosLayout(QSizeF(1280.9, 720.6)).toString(),
        QStringLiteral("PosLayout(regular, 1280×720)"));
}

TEST(PosLayout, ReadsTheSizeOfTheWindowHoldingTheWidget)
{
    QWidget window;
    window.resize(1024, 768);
    auto *child = new QWidget(&window);
    // The child's own size is far from the window's, so a match with 1024 by 768 can only come
    // from the window.
    child->resize(10, 10);
    EXPECT_EQ(PosLayout::of(child), PosLayout(QSizeF(1024, 768)));
}

TEST(GetCoefficient, IsTheLargerScaleOnlyAboveEightHundred)
{
    EXPECT_DOUBLE_EQ(utils::getCoefficient(801), 0.88);
    // The comparison has to be made on the fractional value; cutting 800.5 down to 800 first would
    // give 0.74. Exactly 800 still takes the smaller scale.
    EXPECT_DOUBLE_EQ(utils::getCoefficient(800.5), 0.88);
    EXPECT_DOUBLE_EQ(utils::getCoefficient(800), 0.74);
    EXPECT_DOUBLE_EQ(utils::getCoefficient(720), 0.74);
}

} // namespace
