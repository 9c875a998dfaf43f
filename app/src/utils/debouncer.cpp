#include "pages/create_order/state/model/action_debouncer.h"

#include <iterator>

ActionDebouncer::ActionDebouncer(std::shared_ptr<Timers> timers)
    : m_timers(std::move(timers))
{ }

void ActionDebouncer::debounce(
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
    m_waiting.insert(key, std::move(waiting));
}

void ActionDebouncer::runKindNow(const QString &prefix)
{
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

void ActionDebouncer::cancel(const QString &key)
{
    m_waiting.remove(key);
}

void ActionDebouncer::cancelAll()
{
    m_waiting.clear();
}

bool ActionDebouncer::pending(const QString &key) const
{
    return m_waiting.contains(key);
}

void ActionDebouncer::cancelKind(const QString &prefix)
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        it = it.key().startsWith(prefix) ? m_waiting.erase(it) : std::next(it);
    }
}

bool ActionDebouncer::pendingKind(const QString &prefix) const
{
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        if (it.key().startsWith(prefix)) {
            return true;
        }
    }
    return false;
}
