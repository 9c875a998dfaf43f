#pragma once

#include "utils/timers.h"

#include <QHash>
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

private:
    std::shared_ptr<Timers> m_timers;
    QHash<QString, Timers::Handle> m_waiting;
};

// The keys of the order-taking screen's waiting actions, one per kind of action.
namespace debounce_keys {
inline const QString menuLoad = QStringLiteral("menu_load");
inline const QString tileTap = QStringLiteral("tile_tap");
inline const QString add = QStringLiteral("add");
inline const QString tillReset = QStringLiteral("till_reset");
} // namespace debounce_keys
