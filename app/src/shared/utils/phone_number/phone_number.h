#pragma once

#include <QString>

#include <optional>

namespace phone_number {

// The key customers are searched by for a caller's number: digits only, without the
// international prefix ("00", then a UK "44") and without leading zeros, so that +44, 0044 and
// the national 0 forms of one number give the same key. None when fewer than 6 digits remain.
std::optional<QString> normalisePhoneNumberForLookup(const QString &raw);

} // namespace phone_number
