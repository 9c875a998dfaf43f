#include "services/terminal_settings_safety.h"

#include <QTimer>

TerminalSettingsSafety::TerminalSettingsSafety(QObject *parent)
    : QObject(parent)
{ }

void TerminalSettingsSafety::registerCheck(const void *owner, BusyCheck check)
{
    if (!check) {
        m_checks.erase(owner);
        return;
    }
    m_checks[owner] = std::move(check);
}

void TerminalSettingsSafety::unregister(const void *owner)
{
    m_checks.erase(owner);
}

bool TerminalSettingsSafety::isSafe() const
{
    if (m_applying) {
        return false;
    }
    // A check may unregister another owner while it runs; walk a copy.
    const auto checks = m_checks;
    for (const auto &[owner, check] : checks) {
        Q_UNUSED(owner);
        if (check()) {
            return false;
        }
    }
    return true;
}

bool TerminalSettingsSafety::tryBeginApply()
{
    if (!isSafe()) {
        return false;
    }
    m_applying = true;
    Q_EMIT applyingChanged(true);
    return true;
}

void TerminalSettingsSafety::endApply()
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
