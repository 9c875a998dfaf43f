/*
 * Turns left-button, keyboard and accessibility presses into clicked(), and keeps the state behind
 * the ripple. A mouse press sets m_held and starts the growing splash; release() clears the flag
 * and starts the fade. Both animations only ask for repaints: the subclass's paint code calls
 * paintPressFeedback(), which reads their current values. Each way of pressing ends in press(),
 * which checks canPress() right before emitting.
 */
#include "shared/components/design/pos_pressable.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr qreal kSplashOpacity = 0.08;
constexpr qreal kHighlightOpacity = 0.06;
constexpr int kSplashGrowMs = 250;
constexpr int kSplashFadeMs = 200;

QColor withOpacity(QColor c, qreal opacity)
{
    // Scales the alpha the colour already has: a colour at 0.5 with opacity 0.08 ends at 0.04.
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}
} // namespace

PosPressable::PosPressable(QWidget *parent)
    : QWidget(parent)
    , m_splash(new QVariantAnimation(this))
    , m_fade(new QVariantAnimation(this))
{
    posEnsureAccessibility();
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover, false);
    m_splash->setStartValue(0.0);
    m_splash->setEndValue(1.0);
    m_splash->setDuration(kSplashGrowMs);
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    m_fade->setDuration(kSplashFadeMs);
    connect(m_splash, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void PosPressable::press()
{
    if (canPress()) {
        emit clicked();
    }
}

void PosPressable::posAccessibleState(QAccessible::State &state) const
{
    state.disabled = !canPress();
    state.focusable = canPress();
}

bool PosPressable::posAccessiblePress()
{
    if (!canPress()) {
        return false;
    }
    press();
    return true;
}

void PosPressable::paintPressFeedback(
    QPainter &painter, const QPainterPath &shape, const QColor &colour) const
{
    const bool splashing = m_held || m_fade->state() == QAbstractAnimation::Running;
    if (!splashing) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    if (m_held) {
        painter.setBrush(withOpacity(colour, kHighlightOpacity));
        painter.drawPath(shape);
    }
    const qreal fade = m_held ? 1.0 : m_fade->currentValue().toReal();
    const qreal reach = std::hypot(width(), height());
    // The diagonal is the full radius, so the splash covers the shape from any touch point. A 300
    // x 400 control has a reach of 500: the radius starts at 50, not 0, and grows to 500.
    const qreal radius = reach * std::max(0.1, m_splash->currentValue().toReal());
    painter.setBrush(withOpacity(colour, kSplashOpacity * fade));
    painter.drawEllipse(m_splashCentre, radius, radius);
    painter.restore();
}

void PosPressable::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !canPress()) {
        event->ignore();
        return;
    }
    m_held = true;
    m_splashCentre = event->position();
    // start() does nothing on a running animation, so the old fade must stop here for the next
    // release() to begin again from 1.0.
    m_fade->stop();
    m_splash->start();
    update();
    event->accept();
}

void PosPressable::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_held) {
        event->ignore();
        return;
    }
    const bool inside = rect().contains(event->position().toPoint());
    // The press ends before clicked() goes out, so a handler that disables this widget does not
    // trigger release() a second time through changeEvent().
    release();
    if (inside) {
        press();
    }
    event->accept();
}

void PosPressable::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        press();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PosPressable::changeEvent(QEvent *event)
{
    // A disabled widget gets no mouse release, so without this m_held would stay set and the
    // highlight would remain.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_held) {
        release();
    }
    QWidget::changeEvent(event);
}

void PosPressable::release()
{
    m_held = false;
    m_fade->start();
    update();
}
