/*
 * Works out what an order still owes, how a sum is shared among payment legs, and what a cash
 * payment books and hands back. Decimal figures become whole minor units on entry and all later
 * steps are integer arithmetic, so shares add up with no rounding drift. The functions keep no
 * state and need no order of calls. Cash booking goes through the same change rule that callers
 * can use alone.
 */
#include "pages/payment/model/split_arithmetic.h"

#include "server/dto/order.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace order_balance {

MinorUnits outstandingBalance(const Order &order)
{
    const MinorUnits total = std::max<MinorUnits>(0, money::fromDecimal(order.total));
    if (!order.paymentDue) {
        return total;
    }
    const MinorUnits due = money::fromDecimal(*order.paymentDue);
    // A due amount of zero or less means nothing is left to pay, whatever the total says.
    if (due <= 0) {
        return 0;
    }
    return std::min(due, total);
}

} // namespace order_balance

namespace split_payment {

MinorUnits round2(double amount)
{
    return money::fromDecimal(amount);
}

QList<MinorUnits> fitLegsToBalance(const QList<MinorUnits> &weights, MinorUnits balance)
{
    if (weights.isEmpty()) {
        return {};
    }
    const MinorUnits units = std::max<MinorUnits>(balance, 0);
    QList<MinorUnits> w;
    w.reserve(weights.size());
    for (const MinorUnits weight : weights) {
        w.append(std::max<MinorUnits>(weight, 0));
    }
    // With no positive weight the sum would be 0 and the divisions below would divide by it, so
    // equal weights stand in.
    if (std::accumulate(w.cbegin(), w.cend(), MinorUnits(0)) <= 0) {
        std::fill(w.begin(), w.end(), MinorUnits(1));
    }
    const MinorUnits sum = std::accumulate(w.cbegin(), w.cend(), MinorUnits(0));

    // Products are taken in 128 bits so that large weights and balances cannot overflow; the
    // remainders are compared as integers, exactly.
    QList<MinorUnits> legs;
    std::vector<MinorUnits> remainders;
    legs.reserve(w.size());
    remainders.reserve(std::size_t(w.size()));
    MinorUnits given = 0;
    for (const MinorUnits weight : w) {
        const __int128 product = __int128(units) * weight;
        legs.append(MinorUnits(product / sum));
        remainders.push_back(MinorUnits(product % sum));
        given += legs.back();
    }
    std::vector<int> order(std::size_t(w.size()));
    std::iota(order.begin(), order.end(), 0);
    // The sort is stable so that equal remainders keep index order. Weights 1, 1, 1 and a balance
    // of 100 give 33 each with remainder 1; the one unit left goes to index 0: 34, 33, 33.
    std::stable_sort(order.begin(), order.end(),
        [&](int a, int b) { return remainders[std::size_t(a)] > remainders[std::size_t(b)]; });
    for (MinorUnits left = units - given, k = 0; left > 0; --left, ++k) {
        ++legs[order[std::size_t(k % MinorUnits(order.size()))]];
    }
    return legs;
}

MinorUnits clampSplitLeg(MinorUnits leg, MinorUnits remaining)
{
    if (leg <= 0 || remaining <= 0) {
        return 0;
    }
    return std::min(leg, remaining);
}

QList<MinorUnits> evenLegs(MinorUnits total, int count)
{
    if (count < 1) {
        return {};
    }
    // C++ division truncates toward zero: a negative total spreads its units the same way.
    const MinorUnits share = total / count;
    // For -1000 in three the share is -333 and -1 is left, so the last leg becomes -334.
    const MinorUnits left = total - share * count;
    QList<MinorUnits> legs(count, share);
    const MinorUnits step = left < 0 ? -1 : 1;
    for (MinorUnits k = 0; k < left * step; ++k) {
        legs[count - 1 - k] += step;
    }
    return legs;
}

int maxEvenLegs(MinorUnits total)
{
    // Capped at the int range because evenLegs() takes its count as an int.
    return int(std::clamp<MinorUnits>(total, 1, std::numeric_limits<int>::max()));
}

} // namespace split_payment

namespace cash_tender {

MinorUnits changeFor(MinorUnits tendered, MinorUnits due)
{
    return due > 0 && tendered > due ? tendered - due : 0;
}

Booking book(MinorUnits tendered, MinorUnits due)
{
    Booking booking;
    booking.tendered = tendered;
    booking.amount = std::clamp<MinorUnits>(tendered, 0, std::max<MinorUnits>(due, 0));
    // Change is measured against the booked amount: 2000 against 1250 books 1250 and returns 750,
    // while 1000 against 1250 books 1000 and returns 0. With nothing due, both amount and change
    // are 0.
    booking.change = changeFor(tendered, booking.amount);
    return booking;
}

} // namespace cash_tender
