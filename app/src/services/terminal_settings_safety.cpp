#include "services/terminal_settings_safety.h"

#include <QTimer>

TerminalSettingsSafety::TerminalSettingsSafety(QObject *parent)
    : QObject(parent)
{ }

void TerminalSettingsSafety::registerCheck(const void *owner, BusyCheck check)
{
    if (!check) {
        unregister(owner);
        return;
    }
    for (auto &entry : m_checks) {
        if (entry.first == owner) {
            entry.second = std::move(check);
            return;
        }
    }
    m_checks.emplace_back(owner, std::move(check));
}

void TerminalSettingsSafety::unregister(const void *owner)
{
    std::erase_if(m_checks, [owner](const auto &entry) { return entry.first == owner; });
}

bool TerminalSettingsSafety::isSafe() const
{
    if (m_applying || m_running > 0) {
        return false;
    }
    // A check may unregister another owner while it runs; walk a copy.
    const auto checks = m_checks;
    for (const auto &entry : checks) {
        if (entry.second()) {
            return false;
        }
    }
    return true;
}

bool TerminalSettingsSafety::acquire()
{
    if (!isSafe()) {
        return false;
    }
    m_applying = true;
    Q_EMIT applyingChanged(true);
    return true;
}

void TerminalSettingsSafety::release()
{
    if (!m_applying) {
        return;
    }
    m_applying = false;
    Q_EMIT applyingChanged(false);
    // Waiters go on from the event loop, not inside the apply that released the gate.
    QTimer::singleShot(0, this, &TerminalSettingsSafety::resumeWaiters);
}

void TerminalSettingsSafety::resumeWaiters()
{
    // Each waiter checks the gate again, and waits anew when an apply began meanwhile.
    const auto waiters = std::exchange(m_waiters, {});
    for (const std::coroutine_handle<> h : waiters) {
        h.resume();
    }
}

QCoro::Task<void> TerminalSettingsSafety::waitUntilAvailable()
{
    while (m_applying) {
        co_await ReleaseAwaiter { this };
    }
}
