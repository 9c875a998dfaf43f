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
    KnownOpen { "money.taken_elsewhere",
        "a lost payment is taken for booked when another till moves the balance, and the "
        "customer pays twice" },
    KnownOpen { "money.discount_while_unknown",
        "a discount given while a payment's outcome is unknown makes the till take the lost "
        "payment for booked, and the customer pays twice" },
    KnownOpen { "money.preferences_refuse_writes",
        "a lost payment the preferences could not keep is forgotten, told as \"Please try "
        "again\" and paid again under a new request id" },
    KnownOpen { "money.split_leg_lost",
        "a split cash leg whose answer was lost leaves the drawer shut or its change unshown" },
    KnownOpen { "money.card_after_lost_cash",
        "a lost cash payment found booked after staff switched to card completes with the drawer "
        "shut" },
    KnownOpen { "money.expenses_of_one_amount",
        "after a lost expense, a second expense of the same amount is never booked while staff "
        "read \"Expense added\"" },
    KnownOpen { "money.expense_answer_lost",
        "a booked expense whose answer was lost is left out of the end of shift's Z read" },
    KnownOpen { "money.expense_error_after_booking",
        "an expense the back office booked before answering 502 is told with its bare error text" },
    KnownOpen { "money.x_read_after_expense",
        "the X read printed after an expense on the same screen leaves the expense out" },
    KnownOpen { "money.shift_status_read_fails",
        "an end of shift that may have been made, whose status read fails, never ends on the "
        "till" },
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
};

} // namespace faults
