#include "shared/components/design/settings/pos_dashed_box.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVBoxLayout>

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
    if (m_child) {
        m_child->setParent(this);
        layout->addWidget(m_child);
    }
}

void PosDashedBox::setLook(Look look)
{
    const bool repaint = look.borderColor != m_look.borderColor
        || look.fillColor != m_look.fillColor || look.radius != m_look.radius;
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
    painter.fillPath(fill, m_look.fillColor);

    const qreal half = kStroke / 2;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half),
        std::max<qreal>(0, m_look.radius - half), std::max<qreal>(0, m_look.radius - half));
    // Dashes measured along the outline, so every side and corner gets the same rhythm.
    QPen pen(m_look.borderColor, kStroke);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal length = outline.length();
    for (qreal start = 0; start < length; start += kDashPeriod) {
        const qreal end = std::min(length, start + kDash);
        QPainterPath dash;
        dash.moveTo(outline.pointAtPercent(outline.percentAtLength(start)));
        const int steps = 4;
        for (int i = 1; i <= steps; ++i) {
            const qreal at = start + (end - start) * i / steps;
            dash.lineTo(outline.pointAtPercent(outline.percentAtLength(at)));
        }
        painter.drawPath(dash);
    }
}
