#pragma once

#include "server/json/json_errors.h"
#include "server/json/record_reader.h"

#include <QDateTime>
#include <QList>

#include <optional>
#include <string_view>

// Reads the order, customer, staff and payment records share beyond what RecordReader offers.
// Failures name the record and the key the way RecordReader's do.
namespace order_reading {

// A text holding an ISO 8601 date-time: missing or another kind fails with JsonTypeError, a text
// that is no date-time with JsonFormatError.
QDateTime strictDateTime(const RecordReader &in, std::string_view key);
// Missing or null gives none; otherwise as strictDateTime.
std::optional<QDateTime> optionalStrictDateTime(const RecordReader &in, std::string_view key);

// Missing or null gives none; a text that is not a colour fails.
std::optional<ArgbColor> optionalColor(const RecordReader &in, std::string_view key);

enum class WhenNotIncluded { fail, skip };

// A to-many relationship the record cannot do without: the relationship must be there with
// "data" a list. A reference with no included resource fails the record or is skipped.
void visitRequiredMany(const RecordReader &in, std::string_view name, const Included &included,
    WhenNotIncluded missing, FunctionRef<void(const Resource &)> read);

template<class T, class Read>
QList<T> requiredMany(const RecordReader &in, std::string_view name, const Included &included,
    WhenNotIncluded missing, Read read)
{
    QList<T> out;
    visitRequiredMany(
        in, name, included, missing, [&](const Resource &r) { out.append(read(r, included)); });
    return out;
}

template<class T>
QList<T> requiredMany(const RecordReader &in, std::string_view name, const Included &included,
    WhenNotIncluded missing)
{
    return requiredMany<T>(in, name, included, missing,
        [](const Resource &r, const Included &inc) { return T::fromJson(r, inc); });
}

} // namespace order_reading
