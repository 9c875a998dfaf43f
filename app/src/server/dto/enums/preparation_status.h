#pragma once

#include "server/dto/enums/enum_codec.h"

// The kitchen state of one order product ("preparation_status"). Values are only compared for
// identity; a code outside the table reads as no state, quietly.
enum class PreparationStatus {
    toPrepare,
    preparing,
    prepared,
    expoBumped,
};

template<> struct EnumTable<PreparationStatus>
{
    static constexpr const char *enumeration = "PreparationStatus";
    static constexpr EnumEntry<PreparationStatus> entries[] = {
        { PreparationStatus::toPrepare, "toPrepare", "toprepare" },
        { PreparationStatus::preparing, "preparing", "preparing" },
        { PreparationStatus::prepared, "prepared", "prepared" },
        { PreparationStatus::expoBumped, "expoBumped", "expo_bumped" },
    };
};
