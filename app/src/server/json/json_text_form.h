#pragma once

#include "server/json/json_value.h"

#include <QString>

#include <string_view>

// The text form of a JSON value, as shown in server texts, records that keep a value as text and
// reports: a text as itself (no quotes), numbers in decimal (a whole decimal keeps ".0"),
// true/false/null as words, "[a, b]" for lists and "{k: v, ...}" for maps.
QString jsonTextForm(JsonValue value);

// At most the first `limit` characters (UTF-16 units) of a text, with the length the whole text
// has, found without building it.
struct BoundedText
{
    QString text;
    qsizetype totalLength = 0;
};

// The text form of `value`, bounded. With `scrubSecrets`, the value of every member named
// "api_key", "client_secret", "pin", "user_pin" or "x-api-key" (any case, any depth) is written
// as "[Filtered]".
BoundedText jsonTextFormBounded(JsonValue value, qsizetype limit, bool scrubSecrets);
// A UTF-8 text, bounded.
BoundedText utf8TextBounded(std::string_view utf8, qsizetype limit);
