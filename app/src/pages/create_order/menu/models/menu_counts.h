#pragma once

#include <QHash>
#include <QString>

#include <optional>

// How many entries each rail entry holds: category ids, and "deals" for the deals entry. One
// instance lives for the process; counts are replaced, never cleared.
class MenuCounts
{
public:
    static MenuCounts &process();

    // Stores the count under the key, replacing any earlier one.
    int remember(const QString &key, int count);
    std::optional<int> of(const QString &key) const;

private:
    QHash<QString, int> m_counts;
};
