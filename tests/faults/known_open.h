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

inline constexpr std::array kKnownOpen {
    KnownOpen { "hub.error_before_moving",
        "a status change answered 500, which may have been made, is told with the back office's "
        "bare error text" },
    KnownOpen { "hub.error_after_moving",
        "a status change made and answered 502 is told as \"Bad gateway\"" },
    KnownOpen { "hub.conflict_after_applying",
        "a status change made and answered 409 is told as \"Conflict\"" },
    KnownOpen { "hub.lost_answer_applied",
        "a status change made with its answer lost is told as \"Please try again\"" },
    KnownOpen { "hub.lost_answer_applied_late",
        "a kitchen advance whose answer was lost and which the back office makes after the hub's "
        "read never prints its ticket on a till with the kitchen switches off, and is told as "
        "\"Please try again\"" },
    KnownOpen { "hub.refund_answer_lost",
        "a refund found made after its answer was lost prints no refund receipt" },
    KnownOpen { "hub.late_driver_assignment",
        "a driver assignment the back office answers late is told to staff only at the client's "
        "60-second limit, past the hub's" },
    KnownOpen { "printing.disk_full",
        "on a full disk staff read that copies still held in Print history were lost, copies "
        "dropped for room go unnamed, and tickets refused for room are told to nobody" },
    KnownOpen { "printing.re_pairing",
        "pairing the terminal again hides every copy waiting in Print history, without a word" },
};

} // namespace faults
