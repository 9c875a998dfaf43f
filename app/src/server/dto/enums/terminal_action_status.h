#pragma once

#include <QString>

#include <optional>

// The state of a card reader's current action. A class rather than a bare enumeration so that the
// decoder sits on the type: TerminalActionStatus::fromString("canceled").
class TerminalActionStatus
{
public:
    enum Value {
        inProgress,
        succeeded,
        failed,
        cancelled,
    };

    constexpr TerminalActionStatus(Value value) // NOLINT: implicit, used like the enumeration
        : m_value(value)
    { }
    constexpr operator Value() const { return m_value; }

    // "in_progress", "succeeded", "failed", "cancelled" or "canceled", compared exactly; anything
    // else and none give none.
    static std::optional<TerminalActionStatus> fromString(const std::optional<QString> &code);

    // "TerminalActionStatus.inProgress".
    QString text() const;

private:
    Value m_value;
};
