/*
 * Pins the look of the design kit to exact numbers: tints, tone and text tables, digit widths,
 * icon glyphs, and the palette and fonts of the theme. Most cases compare returned values, while
 * the later ones polish or render real widgets and so need the kit's style and fonts to be
 * installed in the application first. Text styles are shared and read through functions, and
 * variants are derived from them without changing the shared one.
 */
#include "kit_test_env.h"

#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"
#include "theme/pos_theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRawFont>

#include <gtest/gtest.h>

namespace {

TEST(PosColors, TintMixesFromWhiteByTenAndTwentyEightPercent)
{
    // 255 + 0.10 × (10 − 255) = 230.5 → 231; 255 + 0.10 × (127 − 255) = 242.2; (65) → 236
    EXPECT_EQ(PosColors::tint(PosColors::primary), QColor(231, 242, 236, 255));
    // 28 %: 255 − 0.28 × 245 = 186.4; 255 − 0.28 × 128 = 219.2; 255 − 0.28 × 190 = 201.8
    EXPECT_EQ(PosColors::tintBorder(PosColors::primary), QColor(186, 219, 202, 255));
    // White is the fixed point of the formula: 255 + 0.10 × (255 − 255) = 255.
    EXPECT_EQ(PosColors::tint(PosColors::white), PosColors::white);
    // Alpha mixes like the other channels: transparent black tinted is nearly opaque white.
    EXPECT_EQ(PosColors::tint(QColor(0, 0, 0, 0)), QColor(230, 230, 230, 230));
}

TEST(PosStatusTone, GivesEachToneItsFillTextAndDot)
{
    // Text and dot are separate columns because they can differ: positive writes in 0A5A2F but has
    // a dot in 0A7F41, whereas info uses one colour for both.
    struct Row
    {
        PosStatusTone tone;
        QRgb soft, text, dot;
    };
    const Row rows[] = {
        { PosStatusTone::neutral, 0xFFEEF0F3, 0xFF5B6470, 0xFF8A919C },
        { PosStatusTone::positive, 0xFFE6F4EC, 0xFF0A5A2F, 0xFF0A7F41 },
        { PosStatusTone::attention, 0xFFFFF4D6, 0xFF8A5A00, 0xFF8A5A00 },
        { PosStatusTone::negative, 0xFFFDF1F0, 0xFFA3261E, 0xFFC8312B },
        { PosStatusTone::info, 0xFFEDF3FC, 0xFF1D4ED8, 0xFF1D4ED8 },
        { PosStatusTone::deal, 0xFFF0E8FA, 0xFF6B21A8, 0xFF6B21A8 },
    };
    // The rows share the same three checks, so the number of the tone is printed to tell which row
    // failed.
    for (const Row &r : rows) {
        const PosToneColors c = posToneColors(r.tone);
        EXPECT_EQ(c.soft.rgba(), r.soft) << static_cast<int>(r.tone);
        EXPECT_EQ(c.text.rgba(), r.text) << static_cast<int>(r.tone);
        EXPECT_EQ(c.dot.rgba(), r.dot) << static_cast<int>(r.tone);
    }
}

TEST(PosText, StylesCarryTheirSizeWeightColourAndSpacing)
{
    struct Row
    {
        const PosTextStyle &style;
        qreal size;
        int weight;
        QRgb colour;
        // In pixels, in proportion to the size: 0.66 is 6 % of 11, −0.18 is −1 % of 18 and −0.22
        // is −1 % of 22.
        qreal spacing;
    };
    const Row rows[] = {
        { PosText::overline(), 11, 600, 0xFF8A919C, 0.66 },
        { PosText::tag(), 11, 700, 0xFF14171A, 0 },
        { PosText::caption(), 12, 400, 0xFF5B6470, 0 },
        { PosText::meta(), 12, 500, 0xFF5B6470, 0 },
        { PosText::body(), 13, 400, 0xFF14171A, 0 },
        { PosText::label(), 14, 500, 0xFF14171A, 0 },
        { PosText::title(), 15, 600, 0xFF14171A, 0 },
        { PosText::heading(), 16, 600, 0xFF14171A, 0 },
        { PosText::display(), 18, 600, 0xFF14171A, -0.18 },
        { PosText::amount(), 22, 700, 0xFF14171A, -0.22 },
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.style.font().pixelSize(), r.size);
        EXPECT_EQ(r.style.font().weight(), r.weight);
        EXPECT_EQ(r.style.color().rgba(), r.colour);
        // Stored in steps of 1/64, a spacing of 0.66 would be 42.24 steps. Cut to 42 steps it is
        // 0.65625, so an exact comparison would fail while this one passes.
        EXPECT_NEAR(r.style.font().letterSpacing(), r.spacing, 1.0 / 64); // 26.6 fixed point
        // The line height is not rounded to whole pixels: a size of 22 gives 27.5.
        EXPECT_DOUBLE_EQ(r.style.lineHeight(), r.size * 1.25);
        // QFontInfo names the font that was really matched, while QFont only repeats the name
        // asked for. A font that failed to load is noticed here.
        EXPECT_EQ(QFontInfo(r.style.font()).family(), QStringLiteral("Inter Tabular"));
    }
}

// Amounts set below each other line up only if all digits advance by the same width. Changing the
// size or weight makes another font, which has to keep that property.
TEST(PosText, DigitsAreTabularAlsoInDerivedStyles)
{
    // The list holds its own copies, so styles made on the spot by withSize() and withWeight()
    // live until the loop ends.
    for (const PosTextStyle &style :
        { PosText::amount(), PosText::amount().withSize(30).withWeight(400), PosText::body(),
            PosText::label().withWeight(600) }) {
        const QFontMetricsF m(style.font());
        // In a proportional font a 1 is usually much narrower than an 8, so these two strings
        // would differ in width.
        EXPECT_DOUBLE_EQ(m.horizontalAdvance(QStringLiteral("11.11")),
            m.horizontalAdvance(QStringLiteral("88.88")));
        EXPECT_DOUBLE_EQ(
            m.horizontalAdvance(QStringLiteral("1")), m.horizontalAdvance(QStringLiteral("0")));
    }
}

TEST(PosText, DerivingLeavesTheSharedStyleAlone)
{
    // The with calls return a changed copy. If they altered the shared style, one faint hint would
    // turn labels elsewhere faint and thin as well.
    const PosTextStyle hint = PosText::label().withWeight(400).withColor(PosColors::faint);
    EXPECT_EQ(hint.font().weight(), 400);
    EXPECT_EQ(PosText::label().font().weight(), 500);
    EXPECT_EQ(PosText::label().color(), PosColors::ink);
}

TEST(PosIcons, EveryIconNameHasAGlyphInTheIconFont)
{
    // A raw font answers for a single font alone. Normal text drawing may borrow a missing glyph
    // from a fallback font, which would hide the gap this case looks for.
    const QRawFont raw = QRawFont::fromFont(PosIcons::font(24));
    ASSERT_TRUE(raw.isValid());
    // Walks the enum by number, from 0 up to backspace. A new icon has to be placed before
    // backspace, or this bound has to move, for its glyph to be checked.
    for (int i = 0; i <= static_cast<int>(PosIcon::backspace); ++i) {
        EXPECT_TRUE(raw.supportsCharacter(PosIcons::glyph(static_cast<PosIcon>(i)))) << i;
    }
}

TEST(PosTheme, PaletteAndFontsFollowTheKit)
{
    const PosTheme theme = buildPosTheme();
    EXPECT_EQ(theme.palette.color(QPalette::Window), PosColors::surface);
    EXPECT_EQ(theme.palette.color(QPalette::Base), PosColors::white);
    EXPECT_EQ(theme.palette.color(QPalette::Highlight), PosColors::primary);
    EXPECT_EQ(theme.palette.color(QPalette::ToolTipBase), PosColors::ink);
    EXPECT_EQ(theme.palette.color(QPalette::ToolTipText), PosColors::white);
    EXPECT_EQ(theme.palette.color(QPalette::PlaceholderText), PosColors::faint);
    EXPECT_EQ(theme.font.family(), PosText::family);
    // Field text and dialog content use label at the regular weight, not label's 500.
    EXPECT_EQ(theme.fieldFont.pixelSize(), 14);
    EXPECT_EQ(theme.fieldFont.weight(), 400);
    EXPECT_EQ(theme.tooltipFont.pixelSize(), 12);
    // This delay, in milliseconds, is read from the running application's style and not from the
    // theme built above.
    EXPECT_EQ(qApp->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 600);
}

TEST(PosTheme, TextFieldsDrawTheKitBorders)
{
    QLineEdit field;
    field.setPlaceholderText(QStringLiteral("Search here"));
    field.resize(240, 44);
    // Qt normally polishes a widget when it is first shown. Asking for it here puts the style's
    // font in place before it is read.
    field.ensurePolished();
    EXPECT_EQ(field.font().weight(), 400);
    // The field is 44 high, so row 22 is its middle and stays clear of the corners. The tolerance
    // of 12 leaves room for an edge that is blended with its surroundings.
    const QImage normal = kit_test::render(&field);
    // The border sits on the left edge, halfway down; the inside is white.
    EXPECT_TRUE(kit_test::near(normal.pixelColor(0, 22), PosColors::lineStrong, 12))
        << normal.pixelColor(0, 22).name().toStdString();
    // Row 4 is inside the top border and above the text, which sits around the middle of the
    // field.
    EXPECT_EQ(normal.pixelColor(120, 4), PosColors::white);

    // The error state is a dynamic property on an ordinary QLineEdit, so no subclass is needed.
    // The next picture has to show the red border with no other call on the field.
    field.setProperty(PosStyle::errorProperty, true);
    const QImage error = kit_test::render(&field);
    EXPECT_TRUE(kit_test::near(error.pixelColor(0, 22), PosColors::danger, 12))
        << error.pixelColor(0, 22).name().toStdString();
}

TEST(PosTheme, MessageBoxesUseTheDialogType)
{
    QMessageBox box;
    box.setText(QStringLiteral("Print failed"));
    box.setInformativeText(QStringLiteral("Check the printer and try again."));
    box.ensurePolished();
    // The labels are picked out by the object names that Qt itself gives to the parts of a message
    // box; labels with other names are passed over.
    const auto labels = box.findChildren<QLabel *>();
    for (QLabel *label : labels) {
        label->ensurePolished();
        if (label->objectName() == QLatin1String("qt_msgbox_label")) {
            EXPECT_EQ(label->font().pixelSize(), 18);
            EXPECT_EQ(label->font().weight(), 600);
        }
        if (label->objectName() == QLatin1String("qt_msgbox_informativelabel")) {
            EXPECT_EQ(label->font().weight(), 400);
            EXPECT_EQ(label->palette().color(QPalette::WindowText), PosColors::muted);
        }
    }
    EXPECT_EQ(box.palette().color(QPalette::Window), PosColors::white);
}

} // namespace
