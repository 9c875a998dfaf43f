/*
 * Holds at most one selected line key across rebuilds: a tap sets, moves or clears it, and new
 * groups are searched for it so that a key no line carries any more is dropped.
 */
#include "shared/components/order_panel/model/pos_order_panel_state.h"

#include <algorithm>

bool PosOrderPanelViewState::hasLines(const QList<PosOrderGroup> &groups)
{
    // Groups whose line lists are all empty count as no lines, just like an empty list.
    return std::any_of(groups.cbegin(), groups.cend(),
        [](const PosOrderGroup &group) { return !group.lines.isEmpty(); });
}

bool PosOrderPanelViewState::hasNote(const std::optional<QString> &note)
{
    return note && !note->trimmed().isEmpty();
}

void PosOrderPanelViewState::tap(PosOrderPanelMode mode, const QString &key)
{
    if (mode != PosOrderPanelMode::create) {
        return;
    }
    if (m_selected == key) {
        m_selected.reset();
    } else {
        m_selected = key;
    }
}

void PosOrderPanelViewState::rebuilt(const QList<PosOrderGroup> &groups)
{
    if (!m_selected) {
        return;
    }
    for (const PosOrderGroup &group : groups) {
        for (const PosOrderLine &line : group.lines) {
            if (line.key == *m_selected) {
                return;
            }
        }
    }
    m_selected.reset();
}
