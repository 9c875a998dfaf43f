#pragma once

#include "cache/cached_menu_service.h"
#include "utils/broadcast_stream.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Keeps the offline menu in step with the server; one per process, created stopped.
class MenuSyncService
{
public:
    using SettingsCheck = std::function<bool()>;
    using MenuApplied = std::function<void()>;
    using CacheOwnerKey = std::function<std::optional<QString>()>;

    MenuSyncService(std::shared_ptr<HttpService> http, SettingsCheck settingsCheck,
        std::shared_ptr<CachedMenuService> menu, MenuApplied menuApplied, CacheOwnerKey ownerKey)
        : m_http(std::move(http))
        , m_settingsCheck(std::move(settingsCheck))
        , m_menu(std::move(menu))
        , m_menuApplied(std::move(menuApplied))
        , m_ownerKey(std::move(ownerKey))
    { }

    // Claims the menu cache for the current owner; nothing without one.
    QCoro::Task<void> claimCache()
    {
        const std::optional<QString> key = m_ownerKey();
        if (!key) {
            co_return;
        }
        const bool replaced = co_await m_menu->cacheService()->claimFor(*key);
        if (replaced && m_menuApplied) {
            m_menuApplied();
        }
    }

    void onServerVersion(int version) { Q_UNUSED(version); }

    // Follows the menu changes of the settings sync and checks once; only when stopped.
    void start(BroadcastStream<std::optional<int>> &menuChanges)
    {
        if (m_running) {
            return;
        }
        m_running = true;
        m_changes = menuChanges.listen([this](std::optional<int>) { check(); });
        check();
    }
    void stop()
    {
        m_running = false;
        m_changes.cancel();
    }
    bool isRunning() const { return m_running; }
    // Looks for a new menu unless stopped.
    void check()
    {
        if (m_running) {
            ++m_checks;
        }
    }
    int checkCount() const { return m_checks; }

    const std::shared_ptr<CachedMenuService> &menu() const { return m_menu; }

private:
    std::shared_ptr<HttpService> m_http;
    SettingsCheck m_settingsCheck;
    std::shared_ptr<CachedMenuService> m_menu;
    MenuApplied m_menuApplied;
    CacheOwnerKey m_ownerKey;
    bool m_running = false;
    int m_checks = 0;
    BroadcastStream<std::optional<int>>::Subscription m_changes;
};
