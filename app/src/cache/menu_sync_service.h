#pragma once

#include "cache/cached_menu_service.h"
#include "utils/broadcast_stream.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

class CompletionSignal;
class QTimer;
class SharedRead;

// What changed on the server since a menu version ("menu_changes").
struct MenuChanges
{
    int version = 0;
    bool full = false;
    QStringList categories;

    // Fails (JsonReadError) when "data"."version" is missing or not a whole number.
    static MenuChanges fromJson(const QByteArray &document);
};

// What a sync fetched and has not written yet.
struct StagedMenu
{
    int version = 0;
    bool full = false;
    QList<Category> categories;
    QMap<QString, QByteArray> categoryDocuments;
    QSet<QString> removedCategoryIds;
    QSet<QString> staleOptionKeys; // partial syncs only
    QMap<QString, QByteArray> dealDocuments; // full syncs only
};

// Keeps the offline menu at the version the server reports, without disturbing an operator who
// is building an order: it asks what changed since the applied version, fetches only the cached
// categories concerned in the background, waits until the settings gate is safe and no screen
// holds the menu, then writes the changes and announces the new menu. One per process, created
// stopped. At most one sync runs; triggers meanwhile collapse into one follow-up.
class MenuSyncService : public std::enable_shared_from_this<MenuSyncService>
{
public:
    using SettingsCheck = std::function<bool()>;
    using MenuApplied = std::function<void()>;
    using CacheOwnerKey = std::function<std::optional<QString>()>;
    using BusyCheck = std::function<bool()>;

    MenuSyncService(std::shared_ptr<HttpService> http, SettingsCheck settingsCheck,
        std::shared_ptr<CachedMenuService> menu, MenuApplied menuApplied, CacheOwnerKey ownerKey);
    ~MenuSyncService();

    // Claims the menu cache for the current owner; nothing without one. Taking it over from
    // another owner empties it and announces the (empty) menu.
    QCoro::Task<void> claimCache();

    // Follows the settings channel's menu changes (a version: a push; none: a check) and checks
    // once; only when stopped.
    QCoro::Task<void> start(BroadcastStream<std::optional<int>> &menuChanges);
    // Ignores triggers from now on; a sync waiting for a safe moment gives up.
    void stop();
    bool isRunning() const { return !m_stopped; }

    // Starts a sync, or asks the running one for a follow-up; completes with the current sync.
    QCoro::Task<void> check();
    // The checks asked for while running.
    int checkCount() const { return m_checks; }
    // A version an HTTP answer reported; ignored within the quiet time after a failed sync.
    void onServerVersion(int version);
    // A version the server pushed: a check after a random delay, one per burst.
    void onPush(int version);

    // A screen that may veto the swap while its check says it is busy.
    BusyCheck hold(const void *owner, BusyCheck busy);
    void release(const void *owner);

    // Rebuilds the whole cache at the server's current version, whatever runs or holds. Fails,
    // recording no version and announcing nothing, when the cache could not be reloaded.
    QCoro::Task<void> refreshAll();

    std::optional<int> appliedVersion() const;
    bool isSyncing() const { return m_inFlight != nullptr; }
    bool isPushCheckPending() const;
    const std::shared_ptr<CachedMenuService> &menu() const { return m_menu; }

    // Timings and the random source; tests shorten them.
    void setRandomSeed(std::uint32_t seed) { m_random.seed(seed); }
    void setMaxPushDelay(std::chrono::milliseconds delay) { m_maxPushDelay = delay; }
    void setSafePollInterval(std::chrono::milliseconds interval) { m_safePollInterval = interval; }
    static constexpr std::chrono::milliseconds failureQuietTime { 60'000 };

private:
    QCoro::Task<void> sync();
    QCoro::Task<StagedMenu> fetch(MenuChanges changes);
    QCoro::Task<bool> waitUntilSafe();
    QCoro::Task<void> apply(StagedMenu staged);
    bool isNewer(int version) const;
    bool canSwap() const;

    std::shared_ptr<HttpService> m_http;
    SettingsCheck m_canApply;
    std::shared_ptr<CachedMenuService> m_menu;
    MenuApplied m_onApplied;
    CacheOwnerKey m_ownerKey;
    std::mt19937 m_random { std::random_device {}() };
    std::chrono::milliseconds m_maxPushDelay { 30'000 };
    std::chrono::milliseconds m_safePollInterval { 1'000 };
    std::vector<std::pair<const void *, BusyCheck>> m_holds;
    BroadcastStream<std::optional<int>>::Subscription m_changes;
    std::unique_ptr<QTimer> m_pushTimer;
    std::shared_ptr<SharedRead> m_inFlight;
    // The pause of a sync waiting for its turn; stopping ends it at once.
    std::shared_ptr<CompletionSignal> m_safeWait;
    bool m_rerunRequested = false;
    bool m_stopped = true;
    std::optional<int> m_seenVersion;
    std::optional<int> m_queuedVersion;
    std::optional<std::chrono::milliseconds> m_lastFailureAt; // on the clock's elapsed time
    int m_checks = 0;
};
