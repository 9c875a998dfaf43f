#pragma once

#include <QAccessible>

// What a kit control tells assistive technology: its role, its state and how to press it. The
// kit's controls paint their parts themselves, so each is announced as one element with the name
// set through QWidget::setAccessibleName.
class PosAccessibleInfo
{
public:
    virtual ~PosAccessibleInfo() = default;
    virtual QAccessible::Role posAccessibleRole() const = 0;
    virtual void posAccessibleState(QAccessible::State &state) const { Q_UNUSED(state) }
    // Runs the press action as a tap would; false when there is nothing to press.
    virtual bool posAccessiblePress() { return false; }
};

// Registers the factory that gives every PosAccessibleInfo widget its interface (idempotent).
void posEnsureAccessibility();
