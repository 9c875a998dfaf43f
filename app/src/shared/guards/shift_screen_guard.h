#pragma once

#include "shared/guards/shift_guard.h"
#include "shared/services/shift_screen_services.h"

namespace shift_guard {

// The open-shift guard over the services the till's shift screens are given.
inline Guard guardOf(const ShiftScreenServices &services)
{
    return { services.status, services.shifts, services.config };
}

} // namespace shift_guard
