/*
 * Blends a list of colours from what is on screen to a new target, repainting the owner as the
 * blend advances. The owner passes its full list to setTarget() when its look changes, and its
 * paint code reads single entries back through at(). Position alone ties an old colour to its new
 * one, so an owner has to keep the order of its list fixed.
 */
#include "shared/components/design/pos_color_transition.h"

#include <QVariantAnimation>
#include <QWidget>

namespace {
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    const auto lerp = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
        lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}
} // namespace

PosColorTransition::PosColorTransition(QWidget *owner, int durationMs)
    : QObject(owner)
    , m_owner(owner)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(durationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, m_owner, [this] { m_owner->update(); });
}

void PosColorTransition::setTarget(const QList<QColor> &colours)
{
    if (colours == m_to) {
        return;
    }
    const bool animate = m_owner->isVisible() && m_to.size() == colours.size();
    if (animate) {
        QList<QColor> current;
        // Read through at() before m_to changes and the animation stops, so an interrupted blend
        // carries on from the mix now shown instead of jumping to one of its ends.
        for (qsizetype i = 0; i < m_to.size(); ++i) {
            current << at(i);
        }
        m_from = current;
    }
    m_to = colours;
    m_animation->stop();
    if (animate) {
        m_animation->start();
    }
    m_owner->update();
}

QColor PosColorTransition::at(qsizetype index) const
{
    if (index < 0 || index >= m_to.size()) {
        return {};
    }
    if (m_animation->state() != QAbstractAnimation::Running || index >= m_from.size()) {
        return m_to[index];
    }
    return mix(m_from[index], m_to[index], m_animation->currentValue().toReal());
}

bool PosColorTransition::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}
