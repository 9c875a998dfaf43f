/*
 * Does the digit arithmetic for an amount in minor units, holding no state: the caller keeps the
 * result.
 */
#include "shared/utils/amount_input/amount_input.h"

namespace amount_input {

MinorUnits appendAmountDigit(MinorUnits current, QStringView key, MinorUnits maxMinor)
{
    MinorUnits value = current < 0 ? 0 : current;
    for (const QChar c : key) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            break;
        }
        const MinorUnits next = value * 10 + (c.unicode() - u'0');
        // With a limit of 999999, 99999 and "00" give 999990.
        if (next > maxMinor) {
            break;
        }
        value = next;
    }
    return value;
}

MinorUnits removeAmountDigit(MinorUnits current)
{
    return current > 0 ? current / 10 : current;
}

} // namespace amount_input
