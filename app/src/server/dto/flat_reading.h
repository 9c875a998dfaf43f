#pragma once

#include "server/json/record_reader.h"

#include <QDateTime>
#include <QList>

#include <optional>
#include <string_view>

// Reads shared by the flat forms the terminal writes and reads itself (one plain object per
// record, related records nested in place).
namespace flat_reading {

// Every element of a list value, each an object read by `read(JsonValue)`.
template<class T, class Read> QList<T> objects(JsonValue list, Read read)
{
    QList<T> out;
    out.reserve(list.size());
    for (const JsonValue element : list.elements()) {
        out.append(read(element));
    }
    return out;
}

// A list of objects that must be there.
template<class T, class Read>
QList<T> requiredObjects(const RecordReader &in, std::string_view key, Read read)
{
    return objects<T>(in.list(key), read);
}

// Null or missing gives none; otherwise a list of objects.
template<class T, class Read>
std::optional<QList<T>> optionalObjects(const RecordReader &in, std::string_view key, Read read)
{
    const std::optional<JsonValue> list = in.optionalList(key);
    if (!list) {
        return std::nullopt;
    }
    return objects<T>(*list, read);
}

// Null or missing gives none; otherwise an object read by `read(JsonValue)`.
template<class T, class Read>
std::optional<T> optionalObject(const RecordReader &in, std::string_view key, Read read)
{
    const std::optional<JsonValue> object = in.optionalObject(key);
    if (!object) {
        return std::nullopt;
    }
    return read(*object);
}

} // namespace flat_reading
