/*
 * Keeps one hash entry per key, holding the action together with its timer handle, so removing the
 * entry is all that cancelling takes. When a timer fires, its closure first removes the entry and
 * then runs the action.
 */
#include "utils/debouncer.h"

#include <iterator>

Debouncer::Debouncer(std::shared_ptr<Timers> timers)
    : m_timers(std::move(timers))
{ }

void Debouncer::debounce(
    const QString &key, std::chrono::milliseconds delay, std::function<void()> action)
{
    // The handle is released before the action runs, so the action may schedule under its own key.
    // Dropping the handle may destroy this closure, so its captures are moved out first.
    auto shared = std::make_shared<std::function<void()>>(std::move(action));
    auto run = [this, key, shared]() mutable {
        const std::shared_ptr<std::function<void()>> todo = std::move(shared);
        const QString ownKey = key;
        m_waiting.remove(ownKey);
        (*todo)();
    };
    Waiting waiting;
    waiting.action = shared;
    waiting.timer = m_timers->after(delay, std::move(run));
    // Overwrites an earlier entry under this key and releases its timer. With a delay of 100 ms,
    // calls at 0 and 60 ms lead to one run, at about 160 ms.
    m_waiting.insert(key, std::move(waiting));
}

void Debouncer::runKindNow(const QString &prefix)
{
    // Due actions are gathered and their entries erased before any of them runs, because an action
    // may schedule or cancel and so change the hash during the walk.
    QList<std::shared_ptr<std::function<void()>>> due;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it.key().startsWith(prefix)) {
            due.append(it->action);
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto &action : std::as_const(due)) {
        (*action)();
    }
}

void Debouncer::cancel(const QString &key)
{
    m_waiting.remove(key);
}

void Debouncer::cancelAll()
{
    m_waiting.clear();
}

bool Debouncer::pending(const QString &key) const
{
    return m_waiting.contains(key);
}

void Debouncer::cancelKind(const QString &prefix)
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        it = it.key().startsWith(prefix) ? m_waiting.erase(it) : std::next(it);
    }
}

bool Debouncer::pendingKind(const QString &prefix) const
{
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        if (it.key().startsWith(prefix)) {
            return true;
        }
    }
    return false;
}
