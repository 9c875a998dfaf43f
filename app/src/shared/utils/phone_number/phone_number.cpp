/*
 * Reduces a phone number to a search key by stripping prefixes in a fixed order: "00" must go
 * first, or the "44" behind it would not be found at the start.
 */
#include "shared/utils/phone_number/phone_number.h"

namespace phone_number {

namespace {
constexpr qsizetype kPhoneMinKeyDigits = 6;
} // namespace

std::optional<QString> normalisePhoneNumberForLookup(const QString &raw)
{
    QString digits;
    digits.reserve(raw.size());
    for (const QChar c : raw) {
        // Only ASCII digits: other scripts' digits are no part of a dialled number.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    if (digits.isEmpty())
        return std::nullopt;
    if (digits.startsWith(QLatin1String("00")) && digits.size() > 2)
        digits.remove(0, 2);
    // The length check lets a 10-digit number starting with 44 keep it. Thirteen digits allow for
    // "+44 (0)", whose zero goes in the next step.
    if (digits.startsWith(QLatin1String("44")) && digits.size() >= 11 && digits.size() <= 13)
        digits.remove(0, 2);
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits.at(zeros) == QLatin1Char('0'))
        ++zeros;
    digits.remove(0, zeros);
    if (digits.size() < kPhoneMinKeyDigits)
        return std::nullopt;
    return digits;
}

} // namespace phone_number
