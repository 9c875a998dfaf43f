/*
 * Turns texts and JSON values into numbers, date-times and colours, writes colours back as hex and
 * completes relative URLs. Decimals and date-times go through two stages: a one-pass reader for
 * the common shape, then, when that gives none, a full reader that takes more forms. The two must
 * agree on each text the first accepts, since its answer is final. The JsonValue and QStringView
 * overloads for numbers and date-times hand their text to the std::string_view ones. Unreadable
 * numbers and date-times give an empty optional; a malformed colour throws JsonFormatError.
 */
#include "server/json/value_parsers.h"

#include "server/json/json_errors.h"

#include <QTime>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Compares ASCII characters directly, so the answer does not depend on the locale, and a negative
// char from a UTF-8 sequence is simply no space.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Narrows the view without copying, so the result points into the caller's text. White space alone
// becomes empty.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Reads exactly `count` decimal digits at `pos`, advancing it.
std::optional<int> takeDigits(std::string_view s, size_t &pos, size_t count)
{
    // On either failure pos stays where it was, since it moves only after the last digit is
    // accepted.
    if (pos + count > s.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

bool skipIf(std::string_view s, size_t &pos, char c)
{
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

namespace {

// Prices and amounts ("9.50", "-2.30"): at most 15 digits and no exponent give the exact whole
// number of the digits divided by an exact power of ten, which rounds once, as from_chars does.
std::optional<double> quickDecimal(std::string_view s)
{
    // Indexed by the number of fraction digits, which the 15-digit limit keeps inside the table.
    static constexpr double kPowers[]
        = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    size_t pos = 0;
    const bool negative = !s.empty() && s.front() == '-';
    if (negative) {
        ++pos;
    }
    std::uint64_t whole = 0;
    int digits = 0;
    // -1 means no point seen yet. For "9.50" whole becomes 950 and fraction 2, so the result is
    // 950 / 100 = 9.5.
    int fraction = -1;
    for (; pos < s.size(); ++pos) {
        const char c = s[pos];
        if (c == '.') {
            // A second point would restart the count; the scan in parseDoubleFully has ruled that
            // out before the call.
            fraction = 0;
            continue;
        }
        // The 'e' of an exponent ends the attempt here, as does a sixteenth digit, and from_chars
        // takes over.
        if (c < '0' || c > '9' || ++digits > 15) {
            return std::nullopt;
        }
        whole = whole * 10 + std::uint64_t(c - '0');
        if (fraction >= 0) {
            ++fraction;
        }
    }
    const double value = double(whole) / kPowers[fraction > 0 ? fraction : 0];
    return negative ? -value : value;
}

} // namespace

// Quick readings of the everyday shapes, in their own namespace so their short names stay clear of
// the other files compiled in the same batch.
namespace {
namespace quick_reading {

// The form nearly every price and amount takes: an optional sign, digits with at most one point,
// no white space, no exponent and at most 15 digits, read in one pass. It does exactly what the
// full reader does for such a text (the same whole number divided by the same power of ten), so
// the result is the same to the bit; any other text gives none here and goes the full way.
Q_ALWAYS_INLINE std::optional<double> plainDecimal(std::string_view s)
{
    static constexpr double kPowers[]
        = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    const char *p = s.data();
    const char *const end = p + s.size();
    if (p == end) {
        return std::nullopt;
    }
    const bool negative = *p == '-';
    if (negative || *p == '+') {
        ++p;
    }
    const char *const first = p;
    std::uint64_t whole = 0;
    unsigned digit = 0;
    // The subtraction wraps for characters below '0', so one comparison rejects those as well as
    // the ones above '9'.
    while (p != end && (digit = unsigned(*p) - unsigned('0')) < 10) {
        whole = whole * 10 + digit;
        ++p;
    }
    long digits = p - first;
    long fraction = 0;
    if (p != end) {
        if (*p != '.') {
            return std::nullopt;
        }
        // Either side of the point may be empty: "5." has fraction 0 and ".5" has fraction 1,
        // while a lone "." is stopped by the digits == 0 test.
        const char *const point = p++;
        while (p != end && (digit = unsigned(*p) - unsigned('0')) < 10) {
            whole = whole * 10 + digit;
            ++p;
        }
        if (p != end) {
            return std::nullopt;
        }
        fraction = p - point - 1;
        digits += fraction;
    }
    // Past 15 digits the whole number may not be exact in a double (and past 19 it wraps).
    if (digits == 0 || digits > 15) {
        return std::nullopt;
    }
    const double value = double(whole) / kPowers[fraction];
    // Negating the double and not the integer keeps the sign of "-0".
    return negative ? -value : value;
}

} // namespace quick_reading
} // namespace

std::optional<double> parseDouble(std::string_view text)
{
    if (const auto plain = quick_reading::plainDecimal(text)) {
        return plain;
    }
    return value_parsers_detail::parseDoubleFully(text);
}

std::optional<double> value_parsers_detail::parseDoubleFully(std::string_view text)
{
    std::string_view s = trimmed(text);
    // Only the plain decimal forms: digits, one optional point, an optional exponent.
    size_t pos = 0;
    // The scan checks the whole syntax before any conversion, because from_chars alone would also
    // take "inf" and "nan" and would stop at trailing characters without an error.
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        ++pos;
    }
    size_t digits = 0;
    while (pos < s.size() && isDigit(s[pos])) {
        ++pos;
        ++digits;
    }
    if (skipIf(s, pos, '.')) {
        while (pos < s.size() && isDigit(s[pos])) {
            ++pos;
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            ++pos;
        }
        size_t expDigits = 0;
        while (pos < s.size() && isDigit(s[pos])) {
            ++pos;
            ++expDigits;
        }
        if (expDigits == 0) {
            return std::nullopt;
        }
    }
    if (pos != s.size()) {
        return std::nullopt;
    }
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1); // from_chars does not take a plus sign
    }
    // Reached by short decimals the first stage refused, for example because of the white space in
    // " 9.50 ".
    if (const auto quick = quickDecimal(s)) {
        return quick;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A number too large for a double, such as "1e999", gives none and not infinity.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseDouble(JsonValue value)
{
    switch (value.kind()) {
    case JsonKind::integer:
    case JsonKind::unsignedInteger:
    case JsonKind::decimal:
        return value.toDouble();
    case JsonKind::text:
        return parseDouble(value.textView());
    default:
        return std::nullopt;
    }
}

// Takes an optional sign, then decimal digits or "0x" with hex digits, reads them as an unsigned
// magnitude and applies the sign last: "-0x10" gives -16.
std::optional<qint64> parseInt(std::string_view text)
{
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // The size test asks for something after the prefix; a bare "0x" stays decimal and fails at
    // the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) {
        return std::nullopt;
    }
    for (const char c : s) {
        if (base == 16 ? !isHexDigit(c) : !isDigit(c)) {
            return std::nullopt;
        }
    }
    quint64 magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    // A magnitude past 64 bits is reported through ec, so it gives none instead of wrapping.
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    // The negative range reaches one further than the positive one. The magnitude 2^63 is valid
    // only with a minus sign, and its result is returned as min() because 2^63 does not fit a
    // qint64 that could then be negated.
    if (negative) {
        if (magnitude > maxPositive + 1) {
            return std::nullopt;
        }
        return magnitude == maxPositive + 1 ? std::numeric_limits<qint64>::min()
                                            : -qint64(magnitude);
    }
    if (magnitude > maxPositive) {
        return std::nullopt;
    }
    return qint64(magnitude);
}

std::optional<qint64> parseInt(QStringView text)
{
    // The named array keeps the bytes alive while the view is read. Digits outside ASCII become
    // multi-byte sequences and fail the digit check.
    const QByteArray utf8 = text.toUtf8();
    return parseInt(std::string_view(utf8.constData(), size_t(utf8.size())));
}

std::optional<qint64> parseInt(JsonValue value)
{
    switch (value.kind()) {
    case JsonKind::integer:
        return value.toInt();
    case JsonKind::decimal: {
        // Cuts toward zero: 7.9 gives 7 and -7.9 gives -7. The range test has to come before the
        // cast, which is undefined for a value that does not fit.
        const double d = std::trunc(value.toDouble());
        // 2^63 is exactly representable; anything at or past it does not fit.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
            return std::nullopt;
        }
        return qint64(d);
    }
    case JsonKind::text:
        return parseInt(value.textView());
    // The unsignedInteger kind lands here too and gives none.
    default:
        return std::nullopt;
    }
}

namespace {
namespace quick_reading {

constexpr int kNoDigits = -1;

// Two decimal digits at p, or kNoDigits.
Q_ALWAYS_INLINE int twoDigits(const char *p)
{
    const unsigned tens = unsigned(p[0]) - unsigned('0');
    const unsigned ones = unsigned(p[1]) - unsigned('0');
    return tens < 10 && ones < 10 ? int(tens * 10 + ones) : kNoDigits;
}

Q_ALWAYS_INLINE bool isLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

Q_ALWAYS_INLINE int daysInMonth(int year, int month)
{
    // The month indexes the table, so it must be 1 to 12; zonedDateTime checks that before it
    // calls.
    static constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given proleptic Gregorian date (year 1 or later).
Q_ALWAYS_INLINE qint64 daysSinceEpoch(int year, int month, int day)
{
    // Counted in years that start in March, so the leap day is the last day of its year.
    const int y = month <= 2 ? year - 1 : year;
    // The leap pattern repeats every 400 years, or 146097 days. This division truncates toward
    // zero, so it is right only while y is not negative.
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int shiftedMonth = month > 2 ? month - 3 : month + 9;
    // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
    // for May.
    const int dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the number of 1970-01-01 in this count: that date has era 4 and dayOfEra 135080,
    // and 584388 + 135080 - 719468 = 0.
    return qint64(era) * 146097 + dayOfEra - 719468;
}

// The shape the back office writes: "YYYY-MM-DDTHH:MM:SS", an optional fraction, then
// "Z" or "+hh:mm"/"-hh:mm". The instant is worked out with plain arithmetic and the QDateTime built
// once, which gives the same value as the full reader at a fraction of the cost. Anything else,
// including a date or time out of range, gives none here and goes the full way.
Q_ALWAYS_INLINE std::optional<QDateTime> zonedDateTime(std::string_view s)
{
    constexpr size_t kShortest = 20; // "2024-05-01T10:00:00Z"
    // With 20 characters present, the fixed positions below and the one at p + 19 can be read
    // without further length checks.
    if (s.size() < kShortest) {
        return std::nullopt;
    }
    const char *p = s.data();
    const char *const end = p + s.size();
    if (p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' || p[16] != ':') {
        return std::nullopt;
    }
    const int century = twoDigits(p);
    const int yearInCentury = twoDigits(p + 2);
    const int month = twoDigits(p + 5);
    const int day = twoDigits(p + 8);
    const int hour = twoDigits(p + 11);
    const int minute = twoDigits(p + 14);
    const int second = twoDigits(p + 17);
    // kNoDigits lies below each lower bound tested here, so characters that are no digits fail
    // together with values out of range.
    if (century < 0 || yearInCentury < 0 || month < 1 || month > 12 || day < 1 || hour < 0
        || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    const int year = century * 100 + yearInCentury;
    // QDate has no year 0, and its January and February would make y negative in daysSinceEpoch.
    if (year == 0 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    p += 19;
    int millis = 0;
    if (*p == '.') {
        ++p;
        const char *const fraction = p;
        // The scale runs 100, 10, 1, 0: ".5" adds 500 and ".123456" gives 123.
        int scale = 100;
        for (; p != end && unsigned(*p) - unsigned('0') < 10; ++p) {
            // Past the third digit the fraction is cut off, not rounded.
            if (scale > 0) {
                millis += (*p - '0') * scale;
                scale /= 10;
            }
        }
        // A fraction needs at least one digit, and a zone must still follow it; this also makes
        // the read of *p below valid.
        if (p == fraction || p == end) {
            return std::nullopt;
        }
    }
    int offsetSeconds = 0;
    if (*p == 'Z' || *p == 'z') {
        ++p;
    } else if (*p == '+' || *p == '-') {
        // The offset must be exactly the rest of the text, which puts the positions read below
        // within bounds.
        if (end - p != 6 || p[3] != ':') {
            return std::nullopt;
        }
        const int offsetHours = twoDigits(p + 1);
        const int offsetMinutes = twoDigits(p + 4);
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // The sign comes from the character and not from the hours, so "-00:30" gives -1800.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (*p == '-' ? -1 : 1);
        p += 6;
    } else {
        return std::nullopt;
    }
    if (p != end) {
        return std::nullopt;
    }
    // Subtracting the offset turns the written time into UTC: 10:00 at +02:00 is 36000 - 7200 =
    // 28800 seconds, or 08:00.
    const qint64 seconds = daysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60
        + second - offsetSeconds;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + millis, Qt::UTC);
}

} // namespace quick_reading
} // namespace

std::optional<QDateTime> parseDateTime(std::string_view text)
{
    if (auto zoned = quick_reading::zonedDateTime(text)) {
        return zoned;
    }
    return value_parsers_detail::parseDateTimeFully(text);
}

std::optional<QDateTime> value_parsers_detail::parseDateTimeFully(std::string_view text)
{
    const std::string_view s = text;
    size_t pos = 0;

    // Year: four to six digits, optionally signed.
    bool negativeYear = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        negativeYear = s[pos] == '-';
        ++pos;
    }
    size_t yearDigits = 0;
    // Counts before consuming, and stops at six. "20240115" counts six, finds a digit and not '-'
    // next, and falls back to four; "12024-01-15" keeps its five.
    while (pos + yearDigits < s.size() && isDigit(s[pos + yearDigits]) && yearDigits < 6) {
        ++yearDigits;
    }
    // Without separators "20240115" holds eight digits; the year is then the first four.
    if (yearDigits > 4 && (pos + yearDigits >= s.size() || s[pos + yearDigits] != '-')) {
        yearDigits = 4;
    }
    if (yearDigits < 4) {
        return std::nullopt;
    }
    // The digits were counted above, so takeDigits cannot fail here.
    int year = *takeDigits(s, pos, yearDigits);
    if (negativeYear) {
        year = -year;
    }
    skipIf(s, pos, '-');
    const auto month = takeDigits(s, pos, 2);
    if (!month) {
        return std::nullopt;
    }
    skipIf(s, pos, '-');
    const auto day = takeDigits(s, pos, 2);
    if (!day) {
        return std::nullopt;
    }
    const QDate date(year, *month, *day);
    if (!date.isValid()) {
        return std::nullopt;
    }

    int hour = 0, minute = 0, second = 0, millis = 0;
    // Empty means the text names no zone and is read as local time, which differs from an offset
    // of 0, which is UTC.
    std::optional<int> offsetSeconds;
    // A date alone is accepted and becomes midnight local time.
    if (pos < s.size()) {
        if (s[pos] != 'T' && s[pos] != ' ') {
            return std::nullopt;
        }
        ++pos;
        const auto h = takeDigits(s, pos, 2);
        if (!h) {
            return std::nullopt;
        }
        hour = *h;
        const auto startsTwoDigits
            = [&](size_t at) { return at + 1 < s.size() && isDigit(s[at]) && isDigit(s[at + 1]); };
        // The probe looks past an optional colon, and pos follows only when two digits are there.
        // In "T10:5" pos stays on the colon, and the zone step rejects the text.
        size_t probe = pos + (pos < s.size() && s[pos] == ':' ? 1 : 0);
        if (startsTwoDigits(probe)) {
            pos = probe;
            minute = *takeDigits(s, pos, 2);
            probe = pos + (pos < s.size() && s[pos] == ':' ? 1 : 0);
            if (startsTwoDigits(probe)) {
                pos = probe;
                second = *takeDigits(s, pos, 2);
                if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
                    ++pos;
                    size_t fractionDigits = 0;
                    int scale = 100;
                    while (pos < s.size() && isDigit(s[pos])) {
                        if (fractionDigits < 3) {
                            millis += (s[pos] - '0') * scale;
                            scale /= 10;
                        }
                        ++fractionDigits;
                        ++pos;
                    }
                    if (fractionDigits == 0) {
                        return std::nullopt;
                    }
                }
            }
        }
        // Zone: "Z" or "+hh", "+hhmm", "+hh:mm", optionally after one space.
        if (pos < s.size()) {
            skipIf(s, pos, ' ');
            if (skipIf(s, pos, 'Z') || skipIf(s, pos, 'z')) {
                offsetSeconds = 0;
            } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
                const int sign = s[pos] == '-' ? -1 : 1;
                ++pos;
                const auto oh = takeDigits(s, pos, 2);
                if (!oh) {
                    return std::nullopt;
                }
                int om = 0;
                size_t p = pos + (pos < s.size() && s[pos] == ':' ? 1 : 0);
                // Minutes may be left out after "+02". A colon with nothing behind it leaves pos
                // on the colon, so the end check rejects it.
                if (p < s.size()) {
                    const auto m = takeDigits(s, p, 2);
                    if (!m) {
                        return std::nullopt;
                    }
                    om = *m;
                    pos = p;
                }
                if (*oh > 23 || om > 59) {
                    return std::nullopt;
                }
                offsetSeconds = sign * (*oh * 3600 + om * 60);
            } else {
                return std::nullopt;
            }
        }
        if (pos != s.size()) {
            return std::nullopt;
        }
    }
    // The time fields get their range check only here: hour 24 or second 60 makes an invalid
    // QTime.
    const QTime time(hour, minute, second, millis);
    if (!time.isValid()) {
        return std::nullopt;
    }
    QDateTime result;
    if (offsetSeconds) {
        // The offset itself is not kept; the result is the same instant in UTC, as the quick
        // reader gives it.
        result = QDateTime(date, time, Qt::UTC).addSecs(-*offsetSeconds);
    } else {
        result = QDateTime(date, time, Qt::LocalTime);
    }
    if (!result.isValid()) {
        return std::nullopt;
    }
    return result;
}

std::optional<QDateTime> parseDateTime(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    return parseDateTime(std::string_view(utf8.constData(), size_t(utf8.size())));
}

std::optional<QDateTime> parseDateTime(JsonValue value)
{
    if (!value.isText()) {
        return std::nullopt;
    }
    return parseDateTime(value.textView());
}

ArgbColor parseColor(QStringView text)
{
    // Characters 1 to 6 are read as hex digits; the first is skipped, and those after the seventh
    // are not looked at.
    if (text.size() < 7) {
        throw JsonFormatError(QStringLiteral("Invalid colour \"%1\"").arg(text));
    }
    ArgbColor rgb = 0;
    for (qsizetype i = 1; i < 7; ++i) {
        const char16_t c = text[i].unicode();
        // The range test must come before the narrowing: U+0130 cut to a char would be 0x30 and
        // pass as '0'.
        if (c > 0x7f || !isHexDigit(char(c))) {
            throw JsonFormatError(QStringLiteral("Invalid colour \"%1\"").arg(text));
        }
        // Setting bit 0x20 makes a letter lower case, so 'F' and 'f' both give 15.
        const int digit = isDigit(char(c)) ? c - '0' : (c | 0x20) - 'a' + 10;
        rgb = (rgb << 4) | ArgbColor(digit);
    }
    // The alpha byte is set to fully opaque: "#ff8000" gives 0xFFFF8000.
    return 0xFF000000u | rgb;
}

// No text gives no colour, but a malformed one still throws.
std::optional<ArgbColor> parseColor(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    return parseColor(QStringView(*text));
}

// Alpha is dropped, so only an opaque colour comes back unchanged through parseColor.
QString colorToHex(ArgbColor color)
{
    return QString::asprintf(
        "#%02x%02x%02x", (color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff);
}

QString absolutizeUrl(const QString &url, const QString &base)
{
    if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"))) {
        return url;
    }
    // One closing slash is removed so that the join adds no second one: base "host/" gives
    // "host/a.png" for both "/a.png" and "a.png".
    QString root = base;
    if (root.endsWith(QLatin1Char('/'))) {
        root.chop(1);
    }
    if (url.startsWith(QLatin1Char('/'))) {
        return root + url;
    }
    return root + QLatin1Char('/') + url;
}
