/*
 * Draws a square icon button whose fill and icon colours are worked out from its selected,
 * bordered, pressable and custom-colour state. Setters that affect those colours go through
 * refreshLook(), which hands both to the PosColorTransition, and paintEvent() reads the blended
 * values back. A new icon, icon size or dot colour bypasses the transition and just repaints.
 */
#include "shared/components/design/pos_icon_button.h"

#include "shared/components/design/pos_color_transition.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal kDotSize = 8;
constexpr qreal kDotRing = 2;
constexpr qreal kDotInset = 0.16;
} // namespace

PosIconButton::PosIconButton(
    PosIcon icon, const QString &label, qreal side, qreal iconSize, QWidget *parent)
    : PosPressable(parent)
    , m_icon(icon)
    , m_side(side)
    , m_iconSize(iconSize)
    , m_colors(new PosColorTransition(this))
{
    setLabel(label);
    refresh();
}

void PosIconButton::setIcon(PosIcon icon)
{
    m_icon = icon;
    update();
}

void PosIconButton::setLabel(const QString &label)
{
    m_label = label;
    setToolTip(label);
    setAccessibleName(label);
}

void PosIconButton::setSide(qreal side)
{
    m_side = side;
    refresh();
}

void PosIconButton::setIconSize(qreal size)
{
    m_iconSize = size;
    update();
}

void PosIconButton::setIconColor(std::optional<QColor> colour)
{
    m_iconColor = colour;
    refreshLook();
}

void PosIconButton::setBordered(bool bordered)
{
    m_bordered = bordered;
    refreshLook();
}

void PosIconButton::setSelected(bool selected)
{
    m_selected = selected;
    refreshLook();
}

void PosIconButton::setDotColor(std::optional<QColor> colour)
{
    m_dotColor = colour;
    update();
}

QColor PosIconButton::iconColor() const
{
    // A button that cannot be pressed looks disabled even with a custom colour set; that colour in
    // turn wins over the selected state.
    if (!canPress()) {
        return PosColors::disabled;
    }
    if (m_iconColor) {
        return *m_iconColor;
    }
    return m_selected ? PosColors::ink : PosColors::muted;
}

QColor PosIconButton::fillColor() const
{
    if (m_selected) {
        return PosColors::surfaceAlt;
    }
    return m_bordered ? PosColors::white : PosColors::transparent;
}

QRectF PosIconButton::dotRect() const
{
    // The ring's outer size is 8 + 2 * 2 = 12. For a side of 40 the inset is 6.4, so the ring
    // spans 21.6 to 33.6 across and 6.4 to 18.4 down, in the top right corner.
    const qreal outer = kDotSize + 2 * kDotRing;
    const qreal inset = kDotInset * m_side;
    return QRectF(m_side - inset - outer, inset, outer, outer);
}

QSize PosIconButton::sizeHint() const
{
    const int s = static_cast<int>(std::ceil(m_side));
    return QSize(s, s);
}

void PosIconButton::refreshLook()
{
    // The order is a contract with paintEvent(), which reads the fill at 0 and the icon at 1.
    m_colors->setTarget({ fillColor(), iconColor() });
}

void PosIconButton::refresh()
{
    refreshLook();
    const int s = static_cast<int>(std::ceil(m_side));
    setFixedSize(s, s);
    update();
}

void PosIconButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // iconColor() depends on canPress(), so a change of the enabled state needs new target
        // colours.
        refreshLook();
    }
    PosPressable::changeEvent(event);
}

void PosIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_side, m_side);
    QPainterPath shape;
    shape.addRoundedRect(box, radius(), radius());
    p.fillPath(shape, m_colors->at(0));
    if (m_bordered) {
        p.setPen(QPen(PosColors::line, 1));
        p.setBrush(Qt::NoBrush);
        // Moving in by half a pixel keeps the 1 pixel pen wholly inside the box; the corner radius
        // shrinks by as much to stay concentric.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius() - 0.5, radius() - 0.5);
    }
    pos_paint::drawIcon(p, m_icon, box.center(), m_iconSize, m_colors->at(1));
    if (m_dotColor) {
        const QRectF ring = dotRect();
        p.setPen(Qt::NoPen);
        p.setBrush(PosColors::white);
        p.drawEllipse(ring);
        p.setBrush(*m_dotColor);
        p.drawEllipse(ring.adjusted(kDotRing, kDotRing, -kDotRing, -kDotRing));
    }
    paintPressFeedback(p, shape, iconColor());
}
