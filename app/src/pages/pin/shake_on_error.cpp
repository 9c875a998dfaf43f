/*
 * Moves a child widget sideways with a timed animation when setError() goes from false to true.
 * The animation only supplies a progress from 0 to 1; place() turns it into an offset from the
 * centred position and sets the child's geometry by hand, with no layout involved.
 */
#include "pages/pin/shake_on_error.h"

#include <QVariantAnimation>

#include <cmath>
#include <numbers>

ShakeOnError::ShakeOnError(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    m_child->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ShakeOnError::setError(bool error)
{
    // The first call only records a state to compare with, since m_built is still false.
    const bool starts = m_built && error && !m_error;
    m_built = true;
    m_error = error;
    if (!starts) {
        return;
    }
    if (m_controller == nullptr) {
        m_controller = new QVariantAnimation(this);
        m_controller->setStartValue(0.0);
        m_controller->setEndValue(1.0);
        m_controller->setDuration(kDurationMs);
        connect(m_controller, &QVariantAnimation::valueChanged, this, [this] { place(); });
        // The state is no longer Running here, so currentOffset() is 0 and the child comes to rest
        // centred.
        connect(m_controller, &QVariantAnimation::finished, this, [this] { place(); });
    }
    m_controller->stop();
    m_controller->start();
    emit shakeStarted();
}

qreal ShakeOnError::offsetAt(qreal progress)
{
    // At progress 0.25 this gives sin(1.5π) × 8 × 0.75 = −6, a swing to the left.
    return std::sin(6 * std::numbers::pi * progress) * kAmplitude * (1 - progress);
}

qreal ShakeOnError::currentOffset() const
{
    if (!isShaking()) {
        return 0;
    }
    return offsetAt(m_controller->currentValue().toReal());
}

bool ShakeOnError::isShaking() const
{
    return m_controller != nullptr && m_controller->state() == QAbstractAnimation::Running;
}

QSize ShakeOnError::sizeHint() const
{
    // Room for the swing on both sides.
    const QSize child = m_child->sizeHint();
    return QSize(child.width() + 2 * static_cast<int>(kAmplitude), child.height());
}

QSize ShakeOnError::minimumSizeHint() const
{
    return sizeHint();
}

void ShakeOnError::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ShakeOnError::place()
{
    const QSize child = m_child->sizeHint();
    // At the hinted width a 100 pixel child sits in 116, so x stays within 0 to 16.
    const qreal x = (width() - child.width()) / 2.0 + currentOffset();
    m_child->setGeometry(static_cast<int>(std::lround(x)), (height() - child.height()) / 2,
        child.width(), child.height());
}
