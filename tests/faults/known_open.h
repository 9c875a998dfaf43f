#pragma once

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

inline constexpr KnownOpen kKnownOpen[] = {
    { "printing.huge_label_order",
        "every label is recorded before the first is sent: 600 labels fill the print ledger and "
        "refuse every printer's copies" },
    { "printing.many_resetting_printers",
        "five printers that reset hold the whole ledger in doubt before any of them is paused, so "
        "the working printer's copies are refused" },
    { "printing.long_evening_paused",
        "a paused printer's held copies are evicted from Print history without a notice once the "
        "ledger fills" },
    { "printing.ledger_cut",
        "a ledger file cut short while the program was down loses the copies in doubt and the "
        "held ones it held: they leave Print history unprinted" },
    { "printing.ledger_page_overwritten",
        "a ledger page overwritten while the program was down loses the copies whose rows it held "
        "from Print history, unprinted" },
    { "money.cash_with_change",
        "a retried cash payment whose outcome is unknown goes out under the same request id with "
        "the balance as tendered (the keypad is reset), and the screen then shows no change due" },
    { "money.switch_tender",
        "another tender of the same amount after an unknown outcome reuses the standing "
        "payment's request id with another body" },
    { "money.conflict_in_progress",
        "a 409 to the retry of a payment still in progress forgets its unknown outcome, and the "
        "next Confirm pays under a new request id without reading the order" },
    { "hub.late_kitchen_advance",
        "a kitchen advance the server applies after the hub's limit never prints its tickets" },
    { "updater.silent_release",
        "a release silent until its health limit keeps the session lock, so the release rolled "
        "back to refuses to start and no program runs" },
    { "updater.no_inode_while_new_runs",
        "a rollback that finds no free inode cannot point current back, so the next start runs "
        "the release that failed" },
};

} // namespace faults
