#pragma once

#include "server/json/json_value.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

// The small lenient readers every record shares. parseDouble, parseInt and parseDateTime never
// throw: a value they cannot read gives none. parseColor throws JsonFormatError.

// A number, or a text holding a decimal number (white space around, sign, fraction, exponent).
std::optional<double> parseDouble(JsonValue value);
std::optional<double> parseDouble(std::string_view text);

// An integer; a decimal truncated toward zero; a text holding a whole number, decimal or "0x" hex,
// with an optional sign and white space around.
std::optional<qint64> parseInt(JsonValue value);
std::optional<qint64> parseInt(std::string_view text);
std::optional<qint64> parseInt(QStringView text);

// An ISO 8601 date or date-time text. With "Z" or an offset the result is that instant in UTC;
// without a zone it is a local wall-clock time.
std::optional<QDateTime> parseDateTime(JsonValue value);
std::optional<QDateTime> parseDateTime(std::string_view text);
std::optional<QDateTime> parseDateTime(QStringView text);

// The complete readers behind parseDouble and parseDateTime, which first try a quicker reading of
// the everyday shapes and fall back to these. Kept callable so tests can hold the two to the same
// results; everything else calls the functions above.
namespace value_parsers_detail {
std::optional<double> parseDoubleFully(std::string_view text);
std::optional<QDateTime> parseDateTimeFully(std::string_view text);
} // namespace value_parsers_detail

// A 32-bit ARGB colour, always opaque.
using ArgbColor = quint32;

// The six characters after the first (normally "#") as RRGGBB; none gives none. A text shorter
// than seven characters or with a non-hex digit among those six throws JsonFormatError.
std::optional<ArgbColor> parseColor(const std::optional<QString> &text);
ArgbColor parseColor(QStringView text);

// "#rrggbb", lower-case, alpha left out.
QString colorToHex(ArgbColor color);

// A server-relative address made absolute against base with exactly one "/" between them;
// "http://" and "https://" addresses come back unchanged.
QString absolutizeUrl(const QString &url, const QString &base);
