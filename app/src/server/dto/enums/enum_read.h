#pragma once

#include "server/dto/enums/enum_codec.h"
#include "server/dto/enums/enum_value.h"
#include "server/json/record_reader.h"

#include <optional>
#include <string_view>

// Codes read straight from the document's text when it is plain ASCII (as nearly every code is),
// without making a QString of it first; anything else takes the general path, which gives the
// same value and raises the same failure.
namespace enum_read_detail {

inline bool isAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

inline std::optional<QLatin1StringView> asciiText(JsonValue value)
{
    if (!value.isText()) {
        return std::nullopt;
    }
    const std::string_view text = value.textView();
    if (!isAscii(text)) {
        return std::nullopt;
    }
    return QLatin1StringView(text.data(), qsizetype(text.size()));
}

} // namespace enum_read_detail

// The known value of the optional text code at `key`: none when absent, null or not in the table;
// a key holding something other than a text fails as RecordReader::optionalText fails.
template<class E> std::optional<E> readKnownCode(const RecordReader &in, FieldKey key)
{
    if (const auto ascii = enum_read_detail::asciiText(in.value(key))) {
        return EnumCodec<E>::fromAsciiCode(*ascii);
    }
    return EnumCodec<E>::fromCode(in.optionalText(key));
}

// The optional text code at `key` as an EnumValue (an unknown code kept as sent); fails as
// RecordReader::optionalText fails.
template<class E> std::optional<EnumValue<E>> readCodeValue(const RecordReader &in, FieldKey key)
{
    if (const auto ascii = enum_read_detail::asciiText(in.value(key))) {
        if (const std::optional<E> known = EnumCodec<E>::fromAsciiCode(*ascii)) {
            return EnumValue<E>(*known);
        }
    }
    return EnumValue<E>::fromCode(in.optionalText(key));
}
