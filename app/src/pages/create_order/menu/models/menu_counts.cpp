/*
 * Keeps counts by key in one shared table; a key never stored gives no value, which differs from a
 * stored zero.
 */
#include "pages/create_order/menu/models/menu_counts.h"

MenuCounts &MenuCounts::process()
{
    static MenuCounts counts;
    return counts;
}

int MenuCounts::remember(const QString &key, int count)
{
    m_counts.insert(key, count);
    return count;
}

std::optional<int> MenuCounts::of(const QString &key) const
{
    const auto found = m_counts.constFind(key);
    return found == m_counts.cend() ? std::nullopt : std::optional<int>(*found);
}
