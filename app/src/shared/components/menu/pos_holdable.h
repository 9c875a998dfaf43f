#pragma once

#include "shared/components/design/pos_pressable.h"

#include <functional>

class QTimer;

// A pressable surface that also reports holds: a long press or a right click. A held press is
// not also a tap. A disabled surface reports neither.
class PosHoldable : public PosPressable
{
    Q_OBJECT
public:
    using Action = std::function<void()>;

    // How long a finger rests on the surface before it counts as held.
    static int holdDelayMs();
    // Tests shorten the wait so a hold can be driven without sleeping.
    static void setHoldDelayMs(int ms);

    PosHoldable(Action onTap, Action onHold, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void hold();

    Action m_onTap;
    Action m_onHold;
    QTimer *m_holdTimer = nullptr;
    bool m_heldDown = false;
};
