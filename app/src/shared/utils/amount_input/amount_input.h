#pragma once

#include "utils/money.h"

#include <QStringView>

// The digit rule of every amount keypad (payments, floats, counts, expenses, discounts, splits,
// driver cash): a key's digits shift the amount left one place each, in minor units.
namespace amount_input {

// The largest amount a keypad takes unless told otherwise: 9,999.99.
inline constexpr MinorUnits kDefaultMaxMinor = 999999;

// Appends the key's digits ("0" to "9", or "00") to current, one at a time; a negative current
// starts from 0. A character that is not a digit ends the key; a digit that would take the
// amount above maxMinor ends it too, leaving the amount as it was before that digit.
[[nodiscard]] MinorUnits appendAmountDigit(
    MinorUnits current, QStringView key, MinorUnits maxMinor = kDefaultMaxMinor);

// The keypad's backspace: drops the last digit of a positive amount; other amounts stay.
[[nodiscard]] MinorUnits removeAmountDigit(MinorUnits current);

} // namespace amount_input
