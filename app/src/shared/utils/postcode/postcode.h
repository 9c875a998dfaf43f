#pragma once

#include <QString>

namespace postcode {

// Whether the text, trimmed, is a UK postcode in any letter case, with or without the space
// between its two halves (including the special "GIR 0AA").
bool isValidUkPostcode(const QString &text);

} // namespace postcode
