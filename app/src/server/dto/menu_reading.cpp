/*
 * Adds stricter and more specific reads on top of RecordReader for the menu records. The two
 * required reads try to parse first and look at the value's kind only after that fails, so the
 * kind merely selects the error message.
 */
#include "server/dto/menu_reading.h"

#include "server/json/json_errors.h"

namespace menu_reading {

namespace {

QString keyText(std::string_view key)
{
    // A string_view need not end in a zero byte, so its length is passed along.
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

} // namespace

double requiredNumber(const RecordReader &in, std::string_view key)
{
    const JsonValue v = in.value(key);
    if (const auto number = parseDouble(v)) {
        return *number;
    }
    if (v.isAbsent()) {
        in.fail(key, QStringLiteral("is required (number)"));
    }
    if (v.isText()) {
        // One arg call fills all three places by number in a single pass, so a "%1" inside the
        // sent text is not expanded again.
        throw JsonFormatError(QStringLiteral("Invalid double: \"%3\" (%1: \"%2\")")
                                  .arg(QLatin1String(in.record()), keyText(key), v.text()));
    }
    // Nothing is returned after this, so the function relies on fail() not coming back.
    in.fail(
        key, QStringLiteral("must be a number, got %1").arg(QLatin1String(jsonKindName(v.kind()))));
}

qint64 requiredWhole(const RecordReader &in, std::string_view key)
{
    const JsonValue v = in.value(key);
    if (const auto number = parseInt(v)) {
        return *number;
    }
    if (v.isAbsent()) {
        in.fail(key, QStringLiteral("is required (whole number)"));
    }
    if (v.isText()) {
        throw JsonFormatError(QStringLiteral("%1: \"%2\" is not a whole number: \"%3\"")
                                  .arg(QLatin1String(in.record()), keyText(key), v.text()));
    }
    in.fail(key,
        QStringLiteral("must be a whole number, got %1")
            .arg(QLatin1String(jsonKindName(v.kind()))));
}

std::optional<QDateTime> localDateTime(const RecordReader &in, std::string_view key)
{
    auto parsed = in.lenientDateTime(key);
    // The instant stays the same and only its representation moves: 12:00 UTC reads as 14:00 on a
    // terminal at UTC+2.
    if (parsed) {
        *parsed = parsed->toLocalTime();
    }
    return parsed;
}

bool flag(const RecordReader &in, std::string_view key)
{
    return in.optionalBool(key).value_or(false);
}

} // namespace menu_reading
