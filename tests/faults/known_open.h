#pragma once

#include <array>

// Fault kinds the program does not survive yet. The ctest run leaves each of them out of its
// schedules (and says so); the hunt (scripts/fault_hunt.sh) schedules them like every other kind,
// so it keeps finding them. Removing a row is how a mend turns its part of the suite on: the fixed
// seeds then schedule that kind again and must pass.
namespace faults {

struct KnownOpen
{
    const char *kind;
    const char *reason;
};

inline constexpr std::array<KnownOpen, 0> kKnownOpen {};

} // namespace faults
