#pragma once

// Writing JSON: request bodies, stored documents and flat record forms, and handing a document
// on as Qt values. ordered_json keeps keys
// in first-set order and writes 12.0 as 12.0. Only writers include this header.

#include "server/json/json_value.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

using Json = nlohmann::ordered_json;

Json jsonText(const QString &text);

// A document as Qt values, for the places that hand it on as such (report contexts, rows of a
// view): objects become QVariantMap, arrays QVariantList, null an invalid QVariant; whole numbers
// stay whole.
QVariant jsonToVariant(const Json &value);
// The object as a map; anything but an object gives an empty map.
QVariantMap jsonToVariantMap(const Json &value);
// null when none.
Json jsonText(const std::optional<QString> &text);

// A number, bool or other value nlohmann takes as is; null when none.
template<class T> Json jsonOptional(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

// The list with each element written by `write`; null when none.
template<class T, class Write> Json jsonListOrNull(const std::optional<QList<T>> &list, Write write)
{
    if (!list) {
        return nullptr;
    }
    Json out = Json::array();
    for (const T &element : *list) {
        out.push_back(write(element));
    }
    return out;
}

// ISO 8601 with milliseconds always written: "2024-05-01T10:00:00.000Z" for a UTC (or zoned)
// time, "2024-05-01T10:00:00.000" for a local wall-clock time. Invalid gives "".
QString isoDateTimeText(const QDateTime &dateTime);
// The ISO text, or null for an invalid date-time or none.
Json jsonDateTime(const QDateTime &dateTime);
Json jsonDateTime(const std::optional<QDateTime> &dateTime);

// Puts `key` in `object` only when the value is set (the builders of request bodies).
void putIfSet(Json &object, const char *key, const std::optional<QString> &text);
template<class T> void putIfSet(Json &object, const char *key, const std::optional<T> &value)
{
    if (value) {
        object[key] = *value;
    }
}

// Compact UTF-8; never throws (invalid UTF-8 in a text is replaced).
QByteArray dumpJson(const Json &json);

// A copy of a parsed value for handing parts of a read document to a writer: integers stay
// integers, decimals decimals, members in document order.
Json toOrderedJson(JsonValue value);
