/*
 * Adds stricter reads on top of RecordReader: date-times that must parse, optional values that are
 * none only when the key is not there, and to-many relationships that must exist. Each function
 * keeps no state and reports failure by throwing, with the record and key named in the message or
 * passed on through the reader.
 */
#include "server/dto/order_reading.h"

#include "server/json/json_errors.h"

namespace order_reading {

namespace {

QString keyText(std::string_view key)
{
    // A string_view need not end in a zero byte, so the length is passed along with the pointer.
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

QString kindText(JsonValue value)
{
    return QLatin1StringView(jsonKindName(value.kind()));
}

} // namespace

QDateTime strictDateTime(const RecordReader &in, std::string_view key)
{
    const QString text = in.text(key);
    const auto parsed = parseDateTime(QStringView(text));
    if (!parsed) {
        // All three values go into one arg call, which fills the places in a single pass, so a
        // "%1" inside the bad text is left as it is.
        throw JsonFormatError(QStringLiteral("%1: \"%2\" is not a date-time: \"%3\"")
                                  .arg(QLatin1StringView(in.record()), keyText(key), text));
    }
    return *parsed;
}

std::optional<QDateTime> optionalStrictDateTime(const RecordReader &in, std::string_view key)
{
    if (!in.has(key)) {
        return std::nullopt;
    }
    // Once the key is there its text must parse; a bad date-time throws and is not turned into
    // none.
    return strictDateTime(in, key);
}

std::optional<ArgbColor> optionalColor(const RecordReader &in, std::string_view key)
{
    if (!in.has(key)) {
        return std::nullopt;
    }
    return in.color(key, 0);
}

// Calls `read` through resolve, element by element in list order. When a later element fails,
// earlier ones may already have been handed over, so a caller that collects results must drop them
// on an exception. An empty list is valid and reads nothing.
void visitRequiredMany(const RecordReader &in, std::string_view name, const Included &included,
    WhenNotIncluded missing, FunctionRef<void(const Resource &)> read)
{
    const JsonValue relationship = in.relationship(name);
    if (relationship.isMissing()) {
        in.fail(name, QStringLiteral("relationship is required"));
    }
    const JsonValue data = relationship["data"];
    if (!data.isArray()) {
        in.fail(
            name, QStringLiteral("relationship data must be a list, got %1").arg(kindText(data)));
    }
    for (const JsonValue element : data.elements()) {
        // resolve has to stay on the left of the test: with `missing` checked first, the skip mode
        // would never read anything.
        if (!in.resolve(element, included, read) && missing == WhenNotIncluded::fail) {
            in.fail(name,
                QStringLiteral("relationship points at a resource that is not included: %1 %2")
                    .arg(element["type"].isText() ? element["type"].text() : QString(),
                        element["id"].isText() ? element["id"].text() : QString()));
        }
    }
}

} // namespace order_reading
