#pragma once

#include "server/dto/enums/enum_codec.h"

// The state of a card reader's current action. Codes are compared exactly; the reader service
// writes "canceled" as well as "cancelled".
enum class TerminalActionStatus {
    inProgress,
    succeeded,
    failed,
    cancelled,
};

template<> struct EnumTable<TerminalActionStatus>
{
    static constexpr const char *enumeration = "TerminalActionStatus";
    static constexpr EnumEntry<TerminalActionStatus> entries[] = {
        { TerminalActionStatus::inProgress, "inProgress", "in_progress" },
        { TerminalActionStatus::succeeded, "succeeded", "succeeded" },
        { TerminalActionStatus::failed, "failed", "failed" },
        { TerminalActionStatus::cancelled, "cancelled", "cancelled" },
    };
    static constexpr EnumAlias<TerminalActionStatus> aliases[] = {
        { "canceled", TerminalActionStatus::cancelled },
    };
};
