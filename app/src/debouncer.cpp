/*
 * Delays actions with a single-shot timer, so that a burst of calls ends in one run of the latest
 * action. The keyed class gives each key a debouncer of its own, made at first use and kept as a
 * child object for later calls.
 */
#include "debouncer.h"

#include <QTimer>

Debouncer::Debouncer(int milliseconds, QObject *parent)
    : QObject(parent)
    , milliseconds(milliseconds)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Taken out first so that the action may hand in the next one.
        auto action = std::exchange(m_action, nullptr);
        if (action)
            action();
    });
}

Debouncer::~Debouncer() = default;

void Debouncer::run(std::function<void()> action)
{
    m_timer->stop();
    m_action = std::move(action);
    m_timer->start(milliseconds);
}

void Debouncer::dispose()
{
    m_timer->stop();
    m_action = nullptr;
}

bool Debouncer::pending() const
{
    return m_timer->isActive();
}

KeyedDebouncer::KeyedDebouncer(QObject *parent)
    : QObject(parent)
{ }

KeyedDebouncer::~KeyedDebouncer() = default;

void KeyedDebouncer::debounce(const QString &key, int milliseconds, std::function<void()> action)
{
    Debouncer *debouncer = m_byKey.value(key);
    // A debouncer's delay is fixed. If a key was used with 300 ms and now comes with 500, the
    // waiting action is dropped and a new debouncer takes the key.
    if (debouncer && debouncer->milliseconds != milliseconds) {
        debouncer->dispose();
        // Deleted later, since this call may come from an action that the old debouncer's timer is
        // just running.
        debouncer->deleteLater();
        debouncer = nullptr;
    }
    if (!debouncer) {
        debouncer = new Debouncer(milliseconds, this);
        m_byKey.insert(key, debouncer);
    }
    debouncer->run(std::move(action));
}

void KeyedDebouncer::cancel(const QString &key)
{
    if (Debouncer *debouncer = m_byKey.value(key))
        debouncer->dispose();
}

void KeyedDebouncer::cancelAll()
{
    for (Debouncer *debouncer : std::as_const(m_byKey))
        debouncer->dispose();
}

bool KeyedDebouncer::pending(const QString &key) const
{
    const Debouncer *debouncer = m_byKey.value(key);
    return debouncer && debouncer->pending();
}
