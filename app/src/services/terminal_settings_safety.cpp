#include "services/terminal_settings_safety.h"

#include <QCoroSignal>

TerminalSettingsSafety::TerminalSettingsSafety(QObject *parent)
    : QObject(parent)
{
}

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
}

QCoro::Task<void> TerminalSettingsSafety::waitUntilAvailable()
{
    while (m_applying) {
        co_await qCoro(this, &TerminalSettingsSafety::applyingChanged);
    }
}
