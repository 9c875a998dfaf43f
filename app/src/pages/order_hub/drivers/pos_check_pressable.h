#pragma once

#include "shared/components/design/pos_pressable.h"

// A pressable announced with a tick state: a driver row, a group chip or an order row that is
// picked or not.
class PosCheckPressable : public PosPressable
{
public:
    PosCheckPressable(bool checked, QWidget *parent)
        : PosPressable(parent)
        , m_checked(checked)
    { }

    bool isChecked() const { return m_checked; }
    void posAccessibleState(QAccessible::State &state) const override
    {
        PosPressable::posAccessibleState(state);
        state.checkable = true;
        state.checked = m_checked;
    }

private:
    bool m_checked;
};
