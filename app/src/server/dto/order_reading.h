#pragma once

#include "server/dto/enums/unknown_enum_value.h"
#include "server/json/record_reader.h"

#include <QString>

#include <optional>

// How order and payment records read their enum codes. Failures name the record and the key the
// way RecordReader's do.
namespace order_reading {

// Decodes the text of `key` with `decode`; an UnknownEnumValueError it throws is thrown again
// naming this record and key.
template<class Decode> auto decodeCode(const RecordReader &in, const char *key, Decode decode)
{
    const std::optional<QString> code = in.optionalText(key);
    try {
        return decode(code);
    } catch (const UnknownEnumValueError &e) {
        throw UnknownEnumValueError(e, in.record(), key);
    }
}

} // namespace order_reading
