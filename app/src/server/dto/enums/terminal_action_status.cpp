/*
 * Decodes a terminal action's status from its code and gives its "TerminalActionStatus.<name>"
 * text.
 */
#include "server/dto/enums/terminal_action_status.h"

// None for an absent code and for one that matches no literal; matching is exact, so "Failed"
// gives none.
std::optional<TerminalActionStatus> TerminalActionStatus::fromString(
    const std::optional<QString> &code)
{
    if (!code) {
        return std::nullopt;
    }
    if (*code == QLatin1StringView("in_progress")) {
        return inProgress;
    }
    if (*code == QLatin1StringView("succeeded")) {
        return succeeded;
    }
    if (*code == QLatin1StringView("failed")) {
        return failed;
    }
    // Both spellings give the same value, so the one received cannot be recovered afterwards.
    if (*code == QLatin1StringView("cancelled") || *code == QLatin1StringView("canceled")) {
        return cancelled;
    }
    return std::nullopt;
}

QString TerminalActionStatus::text() const
{
    switch (m_value) {
    case inProgress:
        return QStringLiteral("TerminalActionStatus.inProgress");
    case succeeded:
        return QStringLiteral("TerminalActionStatus.succeeded");
    case failed:
        return QStringLiteral("TerminalActionStatus.failed");
    case cancelled:
        break;
    }
    return QStringLiteral("TerminalActionStatus.cancelled");
}
