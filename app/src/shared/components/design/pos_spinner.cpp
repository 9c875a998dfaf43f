/*
 * Draws an arc at an angle taken from a looping animation. Each new value asks for a repaint,
 * which reads the current angle back from the animation; showing the widget starts the loop and
 * hiding it stops it.
 */
#include "shared/components/design/pos_spinner.h"

#include "theme/pos_painting.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

PosSpinner::PosSpinner(qreal size, QWidget *parent, QColor colour)
    : QWidget(parent)
    , m_size(size)
    , m_colour(std::move(colour))
    , m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("posSpinner"));
    // Rounded up so that a fractional size still fits: 20.5 gives a 21 pixel square.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(kTurnMs);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

bool PosSpinner::isTurning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void PosSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Size 20 gives a 2.5 stroke and a 17.5 wide rectangle from 1.25, leaving half a stroke free
    // on each side.
    const qreal stroke = std::max<qreal>(2, m_size / 8);
    pos_paint::drawSpinner(p, QRectF(stroke / 2, stroke / 2, m_size - stroke, m_size - stroke),
        stroke, m_colour, m_turn->currentValue().toReal());
}

void PosSpinner::showEvent(QShowEvent *event)
{
    m_turn->start();
    QWidget::showEvent(event);
}

void PosSpinner::hideEvent(QHideEvent *event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}
