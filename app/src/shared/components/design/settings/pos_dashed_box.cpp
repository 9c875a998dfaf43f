/*
 * Draws a rounded outline as separate short dashes and uses it for a filled box around one child
 * widget. The box lays out the child inside its margins, and at each paint it fills its shape and
 * then builds a temporary outline from its current look. The same outline class also decides
 * whether a new look needs a repaint.
 */
#include "shared/components/design/settings/pos_dashed_box.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVBoxLayout>

PosDashedOutline::PosDashedOutline(QColor colour, qreal radius, qreal strokeWidth)
    : m_colour(std::move(colour))
    , m_radius(radius)
    , m_strokeWidth(strokeWidth)
{ }

void PosDashedOutline::paint(QPainter &painter, const QSizeF &size) const
{
    if (m_strokeWidth <= 0) {
        return;
    }
    const qreal half = m_strokeWidth / 2;
    // The radius shrinks with the inset: radius 10 and stroke 1 give 9.5, and a radius below half
    // a stroke gives square corners.
    const qreal r = std::max<qreal>(0, m_radius - half);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(half, half, -half, -half), r, r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_colour, m_strokeWidth);
    // Qt's default square cap would lengthen each dash by half a stroke at both ends, closing a 3
    // px gap to 2 at stroke 1.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Dashes measured along the outline, so every side and corner gets the same rhythm.
    const qreal length = outline.length();
    for (qreal start = 0; start < length; start += kDashPeriod) {
        // An outline 30 px long has dashes starting at 0, 7, 14, 21 and 28, the last one cut to 2
        // px.
        const qreal end = std::min(length, start + kDash);
        QPainterPath dash;
        dash.moveTo(outline.pointAtPercent(outline.percentAtLength(start)));
        const int steps = 4;
        for (int i = 1; i <= steps; ++i) {
            const qreal at = start + (end - start) * i / steps;
            // Four short chords let a dash bend round a corner. percentAtLength is needed because
            // the path's percentage does not grow evenly with length on curves.
            dash.lineTo(outline.pointAtPercent(outline.percentAtLength(at)));
        }
        painter.drawPath(dash);
    }
    painter.restore();
}

bool PosDashedOutline::shouldRepaint(const PosDashedOutline &previous) const
{
    return previous.m_colour != m_colour || previous.m_radius != m_radius
        || previous.m_strokeWidth != m_strokeWidth;
}

PosDashedBox::PosDashedBox(QWidget *child, Look look, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_look(std::move(look))
{
    setObjectName(QStringLiteral("posDashedBox"));
    auto *layout = new QVBoxLayout(this);
    const QMarginsF &m = m_look.innerSpacing;
    layout->setContentsMargins(
        qRound(m.left()), qRound(m.top()), qRound(m.right()), qRound(m.bottom()));
    // The box takes over the child as its parent; a null child leaves an empty box.
    if (m_child) {
        m_child->setParent(this);
        layout->addWidget(m_child);
    }
}

void PosDashedBox::setLook(Look look)
{
    // Compared before m_look is overwritten. Both sides use the same stroke, so only the colours
    // and the radius can differ.
    const bool repaint
        = PosDashedOutline(look.borderColor, look.radius, kStroke)
              .shouldRepaint(PosDashedOutline(m_look.borderColor, m_look.radius, kStroke))
        || look.fillColor != m_look.fillColor;
    m_look = std::move(look);
    if (repaint) {
        update();
    }
}

void PosDashedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath fill;
    fill.addRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
    // The fill reaches the widget's edge and goes first, so it shows through the gaps between the
    // dashes.
    painter.fillPath(fill, m_look.fillColor);
    PosDashedOutline(m_look.borderColor, m_look.radius, kStroke).paint(painter, size());
}
