/*
 * Measures and paints a button with a one-line label, in red while it can be pressed and in grey
 * otherwise. sizeHint and paintEvent share the text style and the side padding, so a change to
 * either must be made in both.
 */
#include "shared/components/design/settings/pos_danger_outline_button.h"

#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kDangerRadius = 10;
constexpr qreal kDangerPadding = 16;

} // namespace

PosDangerOutlineButton::PosDangerOutlineButton(const QString &label, qreal height, QWidget *parent)
    : PosPressable(parent)
    , m_label(label)
    , m_height(height)
{
    setObjectName(QStringLiteral("posDangerOutlineButton"));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PosDangerOutlineButton::sizeHint() const
{
    const PosTextStyle style = PosText::body().withWeight(600);
    // A label of 80.4 px gives 112.4, rounded up to 113, plus one spare pixel: 114, which leaves
    // 82 px for the text.
    return QSize(
        qCeil(pos_paint::textWidth(style, m_label) + 2 * kDangerPadding) + 1, qRound(m_height));
}

void PosDangerOutlineButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Asked at each paint, so the colours follow the state at that moment.
    const bool enabled = canPress();
    const QColor fill = enabled ? QColor(0xFD, 0xF1, 0xF0) : QColor(0xE6, 0xE9, 0xEE);
    const QColor border = enabled ? QColor(0xF0, 0xC9, 0xC7) : QColor(0xE6, 0xE9, 0xEE);
    const QColor text = enabled ? QColor(0xA3, 0x26, 0x1E) : QColor(0xB4, 0xBA, 0xC3);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kDangerRadius, kDangerRadius);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kDangerRadius, kDangerRadius);
    // Drawn over the fill but before the label, which stays on top of the feedback.
    paintPressFeedback(p, shape, text);
    pos_paint::drawText(p, PosText::body().withWeight(600),
        QRectF(kDangerPadding, 0, width() - 2 * kDangerPadding, height()), m_label, Qt::AlignCenter,
        1, text);
}
