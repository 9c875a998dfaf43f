#pragma once

#include "utils/money.h"

#include <QString>

#include <functional>
#include <optional>

class Shift;

namespace adopted_orders_note {

// The line a shift read prints when the shift took over orders placed before it opened, for
// example "Includes 2 orders (£12.50 cash) taken before this shift opened"; none when it took
// over none. `formatMoney` turns an amount into the terminal's money text.
std::optional<QString> adoptedOrdersNote(
    const Shift &shift, const std::function<QString(MinorUnits)> &formatMoney);

} // namespace adopted_orders_note
