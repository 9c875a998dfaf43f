#pragma once

#include "utils/money.h"

#include <QList>

class Order;

// The balance of an order as the payment screen counts it.
namespace order_balance {

// The server's payment_due clamped to 0..total, or the total when the order carries none.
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

// An even split of the total into `count` legs: every leg the rounded share, the last the
// remainder. When rounded-up shares would leave the last leg negative (0.11 in seven) every
// share rounds down instead. No legs for a count below one.
[[nodiscard]] QList<MinorUnits> evenLegs(MinorUnits total, int count);

} // namespace split_payment
