#pragma once

#include "utils/money.h"

#include <QList>

class Order;

// The balance of an order as the payment screen counts it.
namespace order_balance {

// The server's payment_due clamped to 0..total, or the total when the order carries none; never
// below 0 (a total taken below nothing by a reduction leaves nothing to pay).
[[nodiscard]] MinorUnits outstandingBalance(const Order &order);

} // namespace order_balance

// The arithmetic of payment legs, all in whole minor units.
namespace split_payment {

// A decimal amount rounded to two places, as whole minor units (half away from zero on the
// decimal as written).
[[nodiscard]] MinorUnits round2(double amount);

// Shares the balance out in proportion to the weights: each share rounded down, then the units
// left over given one each to the largest remainders (ties to the lower index), so the legs
// always add up to the balance exactly. Negative weights count as 0; when no weight is positive,
// all count as 1. No weights give no legs; a balance below one unit is shared as 0.
[[nodiscard]] QList<MinorUnits> fitLegsToBalance(
    const QList<MinorUnits> &weights, MinorUnits balance);

// What a leg actually charges: 0 when the leg or the remaining balance is not positive,
// otherwise the smaller of the two.
[[nodiscard]] MinorUnits clampSplitLeg(MinorUnits leg, MinorUnits remaining);

// An even split of the total into `count` legs: every leg the share rounded down, the units
// left over one each to the last legs, so no two legs differ by more than one unit (10.00 in
// three: 3.33, 3.33, 3.34). No legs for a count below one.
[[nodiscard]] QList<MinorUnits> evenLegs(MinorUnits total, int count);

// The most legs a total can be split into evenly with no leg of nothing: one per minor unit
// (at least one leg).
[[nodiscard]] int maxEvenLegs(MinorUnits total);

} // namespace split_payment

// What cash books against what is due, and what goes back: one place for the change that is
// sent with the payment, shown while keying and shown once the payment is complete.
namespace cash_tender {

struct Booking
{
    MinorUnits amount = 0; // booked: the smaller of tendered and due
    MinorUnits tendered = 0; // handed over
    MinorUnits change = 0; // handed back
};

// The change for `tendered` against `due`: what is handed over beyond it, 0 when it does not
// cover it or nothing is due.
[[nodiscard]] MinorUnits changeFor(MinorUnits tendered, MinorUnits due);
[[nodiscard]] Booking book(MinorUnits tendered, MinorUnits due);

} // namespace cash_tender
