#include "pages/create_order/state/model/action_debouncer.h"

ActionDebouncer::ActionDebouncer(std::shared_ptr<Timers> timers)
    : m_timers(std::move(timers))
{ }

void ActionDebouncer::debounce(
    const QString &key, std::chrono::milliseconds delay, std::function<void()> action)
{
    // The handle is released before the action runs, so the action may schedule under its own key.
    // Dropping the handle may destroy this closure, so its captures are moved out first.
    auto run = [this, key, action = std::move(action)]() mutable {
        std::function<void()> todo = std::move(action);
        const QString ownKey = key;
        m_waiting.remove(ownKey);
        todo();
    };
    m_waiting.insert(key, m_timers->after(delay, std::move(run)));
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
