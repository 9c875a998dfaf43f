#pragma once

#include "shared/components/order_panel/model/pos_order_view_models.h"

#include <optional>

// The order panel's own state (which line is expanded) and the values it derives on every build,
// kept apart from the widgets so they can be checked without them.
class PosOrderPanelViewState
{
public:
    static bool hasLines(const QList<PosOrderGroup> &groups);
    static bool hasNote(const std::optional<QString> &note);

    const std::optional<QString> &selectedKey() const { return m_selected; }
    // A tap on a line: only an editable panel selects; tapping the selected line clears it.
    void tap(PosOrderPanelMode mode, const QString &key);
    // New data: a selected line that is no longer shown loses the selection.
    void rebuilt(const QList<PosOrderGroup> &groups);
    bool isExpanded(PosOrderPanelMode mode, const QString &key) const
    {
        return mode == PosOrderPanelMode::create && m_selected == key;
    }

private:
    std::optional<QString> m_selected;
};
