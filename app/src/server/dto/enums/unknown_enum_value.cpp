/*
 * Builds the whole message before the base class is constructed and keeps the raw code beside it,
 * so a catcher can use code() without parsing text.
 */
#include "server/dto/enums/unknown_enum_value.h"

namespace {

QString unknownText(const std::optional<QString> &code)
{
    return QStringLiteral("Unknown enum value: ") + code.value_or(QStringLiteral("null"));
}

} // namespace

UnknownEnumValueError::UnknownEnumValueError(const std::optional<QString> &code)
    : JsonFormatError(unknownText(code))
    , m_code(code)
{ }

// Rebuilt from the code, giving for example: Unknown enum value: x (order "type").
UnknownEnumValueError::UnknownEnumValueError(
    const UnknownEnumValueError &error, const char *record, const char *key)
    : JsonFormatError(
        QStringLiteral("%1 (%2 \"%3\")")
            .arg(unknownText(error.code()), QLatin1StringView(record), QLatin1StringView(key)))
    , m_code(error.code())
{ }
