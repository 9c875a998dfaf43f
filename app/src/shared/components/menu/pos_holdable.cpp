/*
 * Turns mouse and keyboard events into two callbacks, one for a tap and one for a hold. A tap
 * comes through the base class's clicked signal. A hold comes from a right press, the keyboard's
 * menu key or a single-shot timer started by a left press. The timer sets m_heldDown, which tells
 * the release handler that the press has already been used.
 */
#include "shared/components/menu/pos_holdable.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTimer>

namespace {
int gHoldDelayMs = 500;
} // namespace

int PosHoldable::holdDelayMs()
{
    return gHoldDelayMs;
}

void PosHoldable::setHoldDelayMs(int ms)
{
    gHoldDelayMs = ms;
}

PosHoldable::PosHoldable(Action onTap, Action onHold, QWidget *parent)
    : PosPressable(parent)
    , m_onTap(std::move(onTap))
    , m_onHold(std::move(onHold))
{
    connect(this, &PosPressable::clicked, this, [this] {
        if (m_onTap) {
            m_onTap();
        }
    });
}

void PosHoldable::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        if (canPress()) {
            hold();
        }
        event->accept();
        return;
    }
    PosPressable::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && canPress() && m_onHold) {
        // Each press starts as a possible tap; a flag left over from an earlier press would
        // swallow this one's release.
        m_heldDown = false;
        if (!m_holdTimer) {
            m_holdTimer = new QTimer(this);
            m_holdTimer->setSingleShot(true);
            connect(m_holdTimer, &QTimer::timeout, this, [this] {
                m_heldDown = true;
                hold();
            });
        }
        // The delay is read here, so a changed value applies from the next press and not to a
        // running wait.
        m_holdTimer->start(gHoldDelayMs);
    }
}

void PosHoldable::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_holdTimer) {
        m_holdTimer->stop();
    }
    if (m_heldDown && event->button() == Qt::LeftButton) {
        // The press became a hold: let the surface end its feedback without counting a tap.
        m_heldDown = false;
        QMouseEvent outside(event->type(), QPointF(-1, -1), event->globalPosition(),
            event->button(), event->buttons(), event->modifiers());
        PosPressable::mouseReleaseEvent(&outside);
        event->accept();
        return;
    }
    PosPressable::mouseReleaseEvent(event);
}

void PosHoldable::contextMenuEvent(QContextMenuEvent *event)
{
    // The right click itself is the hold; a keyboard's menu key holds too.
    if (event->reason() == QContextMenuEvent::Keyboard && canPress()) {
        hold();
    }
    event->accept();
}

void PosHoldable::hold()
{
    if (m_onHold) {
        m_onHold();
    }
}
