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

// A lenient date-time moved to the terminal's local time.
std::optional<QDateTime> localDateTime(const RecordReader &in, std::string_view key);

// Missing or null gives false; otherwise the value must be a boolean.
bool flag(const RecordReader &in, std::string_view key);

} // namespace menu_reading
