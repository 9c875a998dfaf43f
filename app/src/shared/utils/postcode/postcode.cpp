#include "shared/utils/postcode/postcode.h"

#include <QRegularExpression>

namespace postcode {

bool isValidUkPostcode(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // ASCII digits on purpose: \d would also take the digits of other scripts.
    static const QRegularExpression kUkPostcodePattern(
        QStringLiteral("^(?:[A-Z]{1,2}[0-9][A-Z0-9]?\\s*[0-9][A-Z]{2}|GIR\\s*0AA)$"),
        QRegularExpression::CaseInsensitiveOption);
    return kUkPostcodePattern.match(trimmed).hasMatch();
}

} // namespace postcode
