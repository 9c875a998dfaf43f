#pragma once

#include "utils/timers.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Waiting actions by key: scheduling under a key replaces whatever still waits under that key
// only (the last action handed in within its delay runs, once), so one kind of action never
// cancels another. Runs on the timers it is given: the event loop's in the terminal, hand-driven
// ones in tests. Destroying the debouncer drops every waiting action.
class Debouncer
{
public:
    explicit Debouncer(std::shared_ptr<Timers> timers = Timers::eventLoop());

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
