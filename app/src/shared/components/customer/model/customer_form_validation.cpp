/*
 * Checks a customer form rule by rule and stops at the first broken one, so a returned map holds
 * exactly one entry.
 */
#include "shared/components/customer/model/customer_form_validation.h"

#include "shared/utils/postcode/postcode.h"

#include <algorithm>

namespace {

// Makes absent, empty and blank text equal, so each rule needs only one emptiness check.
QString trimmed(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed();
}

CustomerFormErrors one(const char *key, const char *text)
{
    return CustomerFormErrors { { QString::fromLatin1(key), QString::fromUtf8(text) } };
}

// Only 0 to 9 count; QChar::isDigit would also accept digits of other scripts.
bool hasAsciiDigit(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
        [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

} // namespace

std::optional<CustomerFormErrors> validateCustomerForm(const std::optional<QString> &firstName,
    bool collection, const std::optional<QString> &line1, const std::optional<QString> &line2,
    const std::optional<QString> &mobile, const std::optional<QString> &postCode)
{
    if (trimmed(firstName).isEmpty()) {
        return one("fullName", "Name is required");
    }
    if (trimmed(mobile).isEmpty()) {
        return one("mobile", "Mobile is required");
    }
    // Address rules start here, so a collection order passes with any address, even a malformed
    // postcode.
    if (collection) {
        return std::nullopt;
    }
    const QString postcode = trimmed(postCode);
    if (postcode.isEmpty()) {
        return one("postCode", "Postcode is required for delivery");
    }
    if (!postcode::isValidUkPostcode(postcode)) {
        return one("postCode", "Enter a valid UK postcode");
    }
    const QString street = trimmed(line1);
    if (street.isEmpty()) {
        return one("line1", "House number & street are required for delivery");
    }
    if (!hasAsciiDigit(street) && trimmed(line2).isEmpty()) {
        return one("line1", "Add a house or building number");
    }
    return std::nullopt;
}
