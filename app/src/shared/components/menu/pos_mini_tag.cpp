/*
 * Paints a short label on a rounded fill coloured by its tone, either as a widget or straight onto
 * another painter. The static measuring functions and the static paint share one text style and
 * one side padding, so a caller that sizes a box with widthFor and heightFor gets a tag that fits.
 * The widget's own size hint and paint event go through the same functions.
 */
#include "shared/components/menu/pos_mini_tag.h"

#include "shared/components/menu/pos_menu_look.h"
#include "theme/pos_painting.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal kTagSide = 6;
constexpr qreal kTagRadius = 6;

} // namespace

PosMiniTag::PosMiniTag(const QString &text, PosStatusTone tone, qreal verticalPadding,
    std::optional<QColor> textColor, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_tone(tone)
    , m_verticalPadding(verticalPadding)
    , m_textColor(std::move(textColor))
{
    posEnsureAccessibility();
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

PosTextStyle PosMiniTag::textStyle()
{
    return PosText::tag().withWeight(600);
}

qreal PosMiniTag::heightFor(qreal verticalPadding)
{
    return textStyle().lineHeight() + 2 * verticalPadding;
}

qreal PosMiniTag::widthFor(const QString &text)
{
    return pos_paint::textWidth(textStyle(), text) + 2 * kTagSide;
}

// The painter belongs to the caller, so its pen, brush and hints are put back at the end.
void PosMiniTag::paint(QPainter &p, const QRectF &box, const QString &text, PosStatusTone tone,
    std::optional<QColor> textColor)
{
    const auto colours = pos_menu_look::miniTagColors(tone);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colours.fill);
    p.drawRoundedRect(box, kTagRadius, kTagRadius);
    pos_paint::drawText(p, textStyle(), box.adjusted(kTagSide, 0, -kTagSide, 0), text,
        Qt::AlignLeft | Qt::AlignVCenter, 1, textColor.value_or(colours.text));
    p.restore();
}

// Fractions round up, so 42.3 gives 43 and the text keeps its full width.
QSize PosMiniTag::sizeHint() const
{
    return QSize(int(std::ceil(widthFor(m_text))), int(std::ceil(heightFor(m_verticalPadding))));
}

void PosMiniTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_text, m_tone, m_textColor);
}
