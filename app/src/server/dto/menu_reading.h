#pragma once

#include "server/json/record_reader.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string_view>

// Reads the menu records share beyond what RecordReader offers. Failures name the record and the
// key the same way RecordReader's do.
namespace menu_reading {

// parseDouble of the key; none (missing, null, a text that is not a number, another kind) fails.
double requiredNumber(const RecordReader &in, std::string_view key);

// parseInt of the key; none fails.
qint64 requiredWhole(const RecordReader &in, std::string_view key);

// True only for the JSON value true; anything else (missing, "true", 1) is false.
bool exactlyTrue(const RecordReader &in, std::string_view key);

// A lenient date-time moved to the terminal's local time.
std::optional<QDateTime> localDateTime(const RecordReader &in, std::string_view key);

// Missing or null gives false; otherwise the value must be a boolean.
bool flag(const RecordReader &in, std::string_view key);

// The text form of any JSON value: a text as it stands, null (and missing) as "null", anything
// else as its compact JSON ("7", "7.5", "true", "[1,2]").
QString textForm(JsonValue value);

} // namespace menu_reading
