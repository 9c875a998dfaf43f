#pragma once

#include "utils/timers.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Waiting actions by key on injected timers: scheduling under a key replaces whatever still waits
// under that key only, so a background menu load never cancels a waiting tile tap or Add.
class ActionDebouncer
{
public:
    explicit ActionDebouncer(std::shared_ptr<Timers> timers);

    void debounce(
        const QString &key, std::chrono::milliseconds delay, std::function<void()> action);
    void cancel(const QString &key);
    void cancelAll();
    bool pending(const QString &key) const;
    // The same for every key that starts with `prefix` (one kind of action, keyed per target).
    void cancelKind(const QString &prefix);
    bool pendingKind(const QString &prefix) const;
    // Runs every action of the kind that still waits, at once, in no particular order.
    void runKindNow(const QString &prefix);

private:
    std::shared_ptr<Timers> m_timers;
    struct Waiting
    {
        std::shared_ptr<std::function<void()>> action;
        Timers::Handle timer;
    };
    QHash<QString, Waiting> m_waiting;
};

// The keys of the order-taking screen's waiting actions, one per kind of action.
namespace debounce_keys {
inline const QString menuLoad = QStringLiteral("menu_load");
// A tile's tap waits under its own key: a second tap of the same tile replaces it, a tap of
// another tile waits beside it.
inline const QString tileTap = QStringLiteral("tile_tap:");
inline QString tileTapOf(const QString &itemId)
{
    return tileTap + itemId;
}
inline const QString add = QStringLiteral("add");
inline const QString tillReset = QStringLiteral("till_reset");
} // namespace debounce_keys
