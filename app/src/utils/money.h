#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Money is counted in whole minor units (pence, cents) as a 64-bit integer: sums, differences,
// comparisons and shares are exact. Records keep the decimal the server sent; an amount enters
// the integer world once through fromDecimal, leaves it for a request body once through toWire,
// and is shown through format.
using MinorUnits = qint64;

namespace money {

// The currency symbol shown when the store has none configured.
inline const QString kDefaultSymbol = QStringLiteral("\u00a3");

// Rounds the decimal as written (the shortest text that reads back as the same double, so 0.285
// is "0.285", not 0.28499999...) to two places, half away from zero: 0.285 -> 29, -0.005 -> -1.
// Non-finite values give 0; magnitudes beyond what the type can hold are clamped.
[[nodiscard]] MinorUnits fromDecimal(double value);
[[nodiscard]] std::optional<MinorUnits> fromDecimal(const std::optional<double> &value);

// Reads a decimal text ("12.5", "-0.285", " 3 ") with the same rounding; nullopt when the text is
// not a plain decimal number.
[[nodiscard]] std::optional<MinorUnits> parse(QStringView text);

// The amount as a request body's decimal: one division, so 1234 is written as 12.34.
[[nodiscard]] double toWire(MinorUnits minor);

// "-12.50" for -1250: the sign, whole units, a point and two digits.
[[nodiscard]] QString digits(MinorUnits minor);

// The symbol followed by digits(minor): "£12.50", "£-3.00".
[[nodiscard]] QString format(const QString &symbol, MinorUnits minor);

// The configured symbol, or the default one when none is set (or it is empty).
[[nodiscard]] QString symbolOr(const std::optional<QString> &configured);

} // namespace money
