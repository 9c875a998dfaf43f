#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The offline copy of the menu.
class MenuCacheService
{
public:
    QCoro::Task<void> initialize()
    {
        m_open = true;
        co_return;
    }

    // Claims the cache for an owner (store and server). A cache recorded for another owner is
    // emptied; true when a previous owner was replaced.
    QCoro::Task<bool> claimFor(QString ownerKey)
    {
        const bool replaced = m_owner.has_value() && *m_owner != ownerKey;
        m_owner = ownerKey;
        co_return replaced;
    }

    // The menu version applied for the selected brand; none while closed or unknown.
    std::optional<int> menuVersion() const { return std::nullopt; }

    bool isOpen() const { return m_open; }
    const std::optional<QString> &owner() const { return m_owner; }

private:
    bool m_open = false;
    std::optional<QString> m_owner;
};
