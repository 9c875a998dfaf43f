/*
 * Converts between decimals and whole minor units by working on decimal digits instead of
 * multiplying doubles. Both fromDecimal and parse end in roundDigits, so a number and its text
 * round alike; digits and format go the other way, for display.
 */
#include "utils/money.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace money {

namespace {

// One whole unit below the limit, so that adding up to 99 minor units and a rounding step cannot
// overflow.
constexpr MinorUnits kMaxWhole = std::numeric_limits<MinorUnits>::max() / 100 - 1;

// Rounds an unsigned decimal written as whole digits, an optional point and fraction digits.
std::optional<MinorUnits> roundDigits(std::string_view text, bool negative)
{
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction
        = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // "5." and ".5" are accepted as 500 and 50, while "" and "." are refused.
    if (whole.empty() && fraction.empty()) {
        return std::nullopt;
    }
    MinorUnits units = 0;
    for (const char c : whole) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // Tested before multiplying, so the product cannot overflow. Once clamped, units stays at
        // kMaxWhole, but the loop goes on to reject later characters that are not digits.
        if (units > kMaxWhole / 10) {
            units = kMaxWhole;
        } else {
            units = std::min<MinorUnits>(kMaxWhole, units * 10 + (c - '0'));
        }
    }
    // The entire fraction is checked, though only three digits count; this also refuses a second
    // point, as in "1.2.3".
    for (const char c : fraction) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    MinorUnits minor = units * 100;
    const auto digitAt = [&](std::size_t i) { return i < fraction.size() ? fraction[i] - '0' : 0; };
    minor += digitAt(0) * 10 + digitAt(1);
    // The third digit alone decides: "1.005" gives 100 and rounds up to 101, "1.00499" stays at
    // 100.
    if (digitAt(2) >= 5) {
        ++minor; // half away from zero: the magnitude rounds up, the sign is applied after
    }
    return negative ? -minor : minor;
}

} // namespace

MinorUnits fromDecimal(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    // Clamped before the conversion to text; the result carries no minor units.
    if (std::abs(value) >= static_cast<double>(kMaxWhole)) {
        return value < 0 ? -kMaxWhole * 100 : kMaxWhole * 100;
    }
    // The shortest fixed text that reads back as the same double is the decimal the server wrote.
    char text[400];
    // Fixed format avoids an exponent, which roundDigits would refuse; the sign is passed
    // separately.
    const auto [end, error] = std::to_chars(
        std::begin(text), std::end(text), std::abs(value), std::chars_format::fixed);
    if (error != std::errc()) {
        return static_cast<MinorUnits>(std::llround(value * 100.0));
    }
    return roundDigits(std::string_view(text, end - text), value < 0).value_or(0);
}

std::optional<MinorUnits> fromDecimal(const std::optional<double> &value)
{
    return value ? std::optional<MinorUnits>(fromDecimal(*value)) : std::nullopt;
}

std::optional<MinorUnits> parse(QStringView text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    bool negative = false;
    // One sign is removed; a second, as in "+-5", is refused as a non-digit.
    if (!view.empty() && (view.front() == '-' || view.front() == '+')) {
        negative = view.front() == '-';
        view.remove_prefix(1);
    }
    return roundDigits(view, negative);
}

double toWire(MinorUnits minor)
{
    return static_cast<double>(minor) / 100.0;
}

QString digits(MinorUnits minor)
{
    const bool negative = minor < 0;
    // Unsigned so that the most negative value still has a magnitude.
    const quint64 magnitude
        = negative ? quint64(0) - static_cast<quint64>(minor) : static_cast<quint64>(minor);
    QString out;
    if (negative) {
        out += QLatin1Char('-');
    }
    out += QString::number(magnitude / 100);
    out += QLatin1Char('.');
    const quint64 cents = magnitude % 100;
    // Both digits are written separately to keep the leading zero: -5 gives "-0.05".
    out += QLatin1Char(static_cast<char>('0' + cents / 10));
    out += QLatin1Char(static_cast<char>('0' + cents % 10));
    return out;
}

QString format(const QString &symbol, MinorUnits minor)
{
    return symbol + digits(minor);
}

QString symbolOr(const std::optional<QString> &configured)
{
    return configured && !configured->isEmpty() ? *configured : kDefaultSymbol;
}

} // namespace money
