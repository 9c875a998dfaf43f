#pragma once

#include "utils/money.h"

#include <QString>

#include <optional>

class Shift;

// The money of a shift as the till shows and counts it: every amount the server sent enters the
// integer world once (money::fromDecimal), so sums, differences and variances are exact. A figure
// the server left out stays none, and so does every figure computed from it: a read must say it
// is unknown, never show it as 0.
namespace shift_figures {

// What a screen shows for a figure that is not known.
inline const QString kUnknownText = QStringLiteral("\u2014");

// "−" (U+2212) for a negative amount, the symbol, the absolute value with two decimals; zero is
// never signed. None gives kUnknownText.
QString moneyText(const QString &symbol, std::optional<MinorUnits> minor);
// As moneyText, with "+" before an amount above zero.
QString signedMoneyText(const QString &symbol, std::optional<MinorUnits> minor);

// a - b, none when either is.
std::optional<MinorUnits> minus(std::optional<MinorUnits> a, std::optional<MinorUnits> b);
std::optional<MinorUnits> plus(std::optional<MinorUnits> a, std::optional<MinorUnits> b);

MinorUnits openingAmount(const Shift &shift);
// The sum of the shift's expense amounts; 0 without expenses.
MinorUnits expensesTotal(const Shift &shift);
// The cash the drawer should hold, the one figure the shift screen shows, the end-of-shift count
// is measured against and the Z read prints: the cash drawer's expected cash; without a cash
// drawer the opening amount less the expenses (cash taken out of the drawer).
std::optional<MinorUnits> expectedInDrawer(const Shift &shift);
// The takings of every tender whose type contains "card" (any case); kiosk card sales are not
// in the till. 0 without payment totals.
std::optional<MinorUnits> expectedCard(const Shift &shift);

} // namespace shift_figures
