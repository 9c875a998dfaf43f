#pragma once

#include "shared/components/menu/models/menu_view_models.h"
#include "shared/components/menu/pos_menu_look.h"
#include "shared/components/menu/pos_menu_parts.h"
#include "theme/pos_layout.h"

// One value of an option group. A single-choice tile shows the name and, at the right, the
// snoozed label or the price; a multi-choice tile shows the name, a status line and, in its
// corner, a check for a kept default or a pill with the quantity. Tiles take taps in every state:
// the screen decides what a tap on a snoozed or removed value means.
class PosOptionValueTile : public PosHoldable
{
    Q_OBJECT
public:
    PosOptionValueTile(const PosLayout &layout, const PosOptionValue &value, bool singleChoice,
        Action onTap, Action onHold, QWidget *parent = nullptr);

    const PosOptionValue &value() const { return m_value; }
    bool isSingleChoice() const { return m_single; }
    // What the right side (single choice) or the bottom line (multi choice) shows.
    std::optional<QString> statusText() const;
    pos_menu_look::ValueMarker marker() const;
    bool nameStruckOut() const { return m_value.removed; }
    QColor nameColor() const;

    void posAccessibleState(QAccessible::State &state) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PosLayout m_layout;
    PosOptionValue m_value;
    bool m_single;
};
