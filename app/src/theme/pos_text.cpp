/*
 * Builds the text styles and keeps a ready QFont inside each one. The constructor and the deriving
 * methods that alter a font attribute go through rebuildFont, so font() matches the stored values,
 * and the style a copy came from stays untouched. The shared styles are function-local statics,
 * made on first call and handed out by reference.
 */
#include "theme/pos_text.h"

#include <QLabel>
#include <QPalette>

#include "theme/pos_colors.h"

#include <cmath>

// Inter with its tabular digits as the plain ones (built from Debian's Inter at build time).
const QString PosText::family = QStringLiteral("Inter Tabular");

namespace {
constexpr int kBaseWeight = 400;
} // namespace

PosTextStyle::PosTextStyle(qreal size, int weight, QColor colour, qreal letterSpacing)
    : m_size(size)
    , m_weight(weight)
    , m_color(std::move(colour))
    , m_letterSpacing(letterSpacing)
{
    rebuildFont();
}

void PosTextStyle::rebuildFont()
{
    m_font = QFont(PosText::family);
    // QFont pixel sizes are whole and must be above zero, hence the rounding and the floor of 1.
    // lineHeight() keeps the unrounded size: 13.4 gives a 13 pixel font but a line height of
    // 16.75.
    m_font.setPixelSize(std::max(1, static_cast<int>(std::lround(m_size))));
    m_font.setWeight(static_cast<QFont::Weight>(m_weight));
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, m_letterSpacing);
    m_font.setKerning(true);
}

PosTextStyle PosTextStyle::withSize(qreal size) const
{
    PosTextStyle s = *this;
    s.m_size = size;
    s.rebuildFont();
    return s;
}

PosTextStyle PosTextStyle::withWeight(int weight) const
{
    PosTextStyle s = *this;
    s.m_weight = weight;
    s.rebuildFont();
    return s;
}

PosTextStyle PosTextStyle::withColor(const QColor &colour) const
{
    PosTextStyle s = *this;
    // No rebuild is needed, because a QFont holds no colour. The same goes for the line height
    // factor.
    s.m_color = colour;
    return s;
}

PosTextStyle PosTextStyle::withLetterSpacing(qreal spacing) const
{
    PosTextStyle s = *this;
    // The spacing is in absolute pixels, which withSize does not scale: display() enlarged to 36
    // still has -0.18.
    s.m_letterSpacing = spacing;
    s.rebuildFont();
    return s;
}

PosTextStyle PosTextStyle::withLineHeight(qreal factor) const
{
    PosTextStyle s = *this;
    s.m_lineHeightFactor = factor;
    return s;
}

// clang-format off
const PosTextStyle &PosText::overline() { static const PosTextStyle s(11, 600, PosColors::faint, 0.66); return s; }
const PosTextStyle &PosText::tag()      { static const PosTextStyle s(11, 700, PosColors::ink); return s; }
const PosTextStyle &PosText::caption()  { static const PosTextStyle s(12, kBaseWeight, PosColors::muted); return s; }
const PosTextStyle &PosText::meta()     { static const PosTextStyle s(12, 500, PosColors::muted); return s; }
const PosTextStyle &PosText::body()     { static const PosTextStyle s(13, kBaseWeight, PosColors::ink); return s; }
const PosTextStyle &PosText::label()    { static const PosTextStyle s(14, 500, PosColors::ink); return s; }
const PosTextStyle &PosText::title()    { static const PosTextStyle s(15, 600, PosColors::ink); return s; }
const PosTextStyle &PosText::heading()  { static const PosTextStyle s(16, 600, PosColors::ink); return s; }
const PosTextStyle &PosText::display()  { static const PosTextStyle s(18, 600, PosColors::ink, -0.18); return s; }
const PosTextStyle &PosText::amount()   { static const PosTextStyle s(22, 700, PosColors::ink, -0.22); return s; }
// clang-format on

QLabel *posStyledLabel(const QString &text, const PosTextStyle &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(style.font());
    QPalette palette = label->palette();
    // QLabel draws its text in WindowText. Set without a colour group, the colour also applies
    // while the label is disabled. The style's line height is not carried over.
    palette.setColor(QPalette::WindowText, style.color());
    label->setPalette(palette);
    return label;
}
