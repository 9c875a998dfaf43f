#include "server/json/record_reader.h"

#include "server/json/json_errors.h"
#include "server/json/json_text_form.h"

namespace {

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

QString kindText(JsonValue value)
{
    return QLatin1String(jsonKindName(value.kind()));
}

} // namespace

RecordReader::RecordReader(const Resource &resource, const char *type, TypeCheck check)
    : m_resource(resource)
    , m_record(type)
{
    if (!resource.json().isObject()) {
        throw JsonTypeError(QStringLiteral("%1: expected a resource map, got %2")
                                .arg(QLatin1String(type), kindText(resource.json())));
    }
    if (check != TypeCheck::none) {
        const JsonValue found = resource.type();
        if (!found.isText() || found.textView() != std::string_view(type)) {
            // Whatever was sent, in its text form: a missing or null type reads "null".
            const QString foundText = jsonTextForm(found);
            const QString expected = QLatin1String(type);
            throw InvalidTypeError(check == TypeCheck::invalidType
                    ? QStringLiteral("Invalid type")
                    : QStringLiteral("Invalid type: expected %1, got %2").arg(expected, foundText),
                expected, foundText);
        }
    }
    m_fields = resource.attributes();
    if (!m_fields.isAbsent() && !m_fields.isObject()) {
        throw JsonTypeError(QStringLiteral("%1: \"attributes\" must be a map, got %2")
                                .arg(QLatin1String(type), kindText(m_fields)));
    }
}

RecordReader RecordReader::forMap(JsonValue map, const char *record)
{
    if (!map.isObject()) {
        throw JsonTypeError(
            QStringLiteral("%1: expected a map, got %2").arg(QLatin1String(record), kindText(map)));
    }
    RecordReader in;
    in.m_resource = Resource(map);
    in.m_fields = map;
    in.m_record = record;
    return in;
}

void RecordReader::requireAttributes() const
{
    if (!m_resource.attributes().isObject()) {
        throw JsonTypeError(QStringLiteral("%1: \"attributes\" must be a map, got %2")
                                .arg(QLatin1String(m_record), kindText(m_resource.attributes())));
    }
}

void RecordReader::requireRelationships() const
{
    if (!m_resource.relationships().isObject()) {
        throw JsonTypeError(
            QStringLiteral("%1: \"relationships\" must be a map, got %2")
                .arg(QLatin1String(m_record), kindText(m_resource.relationships())));
    }
}

void RecordReader::fail(std::string_view key, const QString &problem) const
{
    throw JsonTypeError(
        QStringLiteral("%1: \"%2\" %3").arg(QLatin1String(m_record), keyText(key), problem));
}

void RecordReader::wrongKind(std::string_view key, const char *wanted, JsonValue got) const
{
    if (got.isAbsent()) {
        fail(key, QStringLiteral("is required (%1)").arg(QLatin1String(wanted)));
    }
    fail(key, QStringLiteral("must be %1, got %2").arg(QLatin1String(wanted), kindText(got)));
}

JsonValue RecordReader::required(std::string_view key) const
{
    return m_fields[key];
}

QString RecordReader::id() const
{
    const JsonValue v = m_resource.id();
    if (!v.isText()) {
        wrongKind("id", "text", v);
    }
    return v.text();
}

std::optional<QString> RecordReader::optionalId() const
{
    const JsonValue v = m_resource.id();
    if (v.isAbsent()) {
        return std::nullopt;
    }
    if (!v.isText()) {
        wrongKind("id", "text", v);
    }
    return v.text();
}

QString RecordReader::text(std::string_view key) const
{
    const JsonValue v = required(key);
    if (!v.isText()) {
        wrongKind(key, "text", v);
    }
    return v.text();
}

std::optional<QString> RecordReader::optionalText(std::string_view key) const
{
    const JsonValue v = value(key);
    if (v.isAbsent()) {
        return std::nullopt;
    }
    if (!v.isText()) {
        wrongKind(key, "text", v);
    }
    return v.text();
}

bool RecordReader::boolean(std::string_view key) const
{
    const JsonValue v = required(key);
    if (!v.isBool()) {
        wrongKind(key, "true/false", v);
    }
    return v.toBool();
}

std::optional<bool> RecordReader::optionalBool(std::string_view key) const
{
    const JsonValue v = value(key);
    if (v.isAbsent()) {
        return std::nullopt;
    }
    if (!v.isBool()) {
        wrongKind(key, "true/false", v);
    }
    return v.toBool();
}

qint64 RecordReader::integer(std::string_view key) const
{
    const JsonValue v = required(key);
    if (v.kind() != JsonKind::integer) {
        if (v.kind() == JsonKind::unsignedInteger) {
            fail(key, QStringLiteral("is out of range"));
        }
        wrongKind(key, "integer", v);
    }
    return v.toInt();
}

std::optional<qint64> RecordReader::optionalInt(std::string_view key) const
{
    if (value(key).isAbsent()) {
        return std::nullopt;
    }
    return integer(key);
}

double RecordReader::decimal(std::string_view key) const
{
    const JsonValue v = required(key);
    if (!v.isNumber()) {
        wrongKind(key, "decimal", v);
    }
    return v.toDouble();
}

std::optional<double> RecordReader::optionalDecimal(std::string_view key) const
{
    if (value(key).isAbsent()) {
        return std::nullopt;
    }
    return decimal(key);
}

double RecordReader::decimalText(std::string_view key) const
{
    const JsonValue v = required(key);
    if (!v.isText()) {
        wrongKind(key, "a text holding a decimal", v);
    }
    const auto parsed = parseDouble(v.textView());
    if (!parsed) {
        throw JsonFormatError(QStringLiteral("Invalid double: \"%3\" (%1: \"%2\")")
                                  .arg(QLatin1String(m_record), keyText(key), v.text()));
    }
    return *parsed;
}

std::optional<double> RecordReader::optionalDecimalText(std::string_view key) const
{
    if (value(key).isAbsent()) {
        return std::nullopt;
    }
    return decimalText(key);
}

std::optional<QString> RecordReader::optionalTextForm(std::string_view key) const
{
    const JsonValue v = value(key);
    if (v.isAbsent()) {
        return std::nullopt;
    }
    return jsonTextForm(v);
}

std::optional<double> RecordReader::lenientDecimal(std::string_view key) const
{
    return parseDouble(value(key));
}

std::optional<qint64> RecordReader::lenientInt(std::string_view key) const
{
    return parseInt(value(key));
}

std::optional<QDateTime> RecordReader::lenientDateTime(std::string_view key) const
{
    return parseDateTime(value(key));
}

QDateTime RecordReader::dateTime(std::string_view key) const
{
    const JsonValue v = value(key);
    const auto parsed = parseDateTime(v);
    if (!parsed) {
        if (v.isAbsent()) {
            fail(key, QStringLiteral("is required (date-time)"));
        }
        throw JsonFormatError(QStringLiteral("%1: \"%2\" is not a date-time")
                                  .arg(QLatin1String(m_record), keyText(key)));
    }
    return *parsed;
}

ArgbColor RecordReader::color(std::string_view key, ArgbColor fallback) const
{
    const JsonValue v = value(key);
    if (v.isAbsent()) {
        return fallback;
    }
    if (!v.isText()) {
        wrongKind(key, "a colour text", v);
    }
    try {
        return parseColor(QStringView(v.text()));
    } catch (const JsonFormatError &) {
        throw JsonFormatError(QStringLiteral("%1: \"%2\" is not a colour: \"%3\"")
                                  .arg(QLatin1String(m_record), keyText(key), v.text()));
    }
}

JsonValue RecordReader::object(std::string_view key) const
{
    const JsonValue v = required(key);
    if (!v.isObject()) {
        wrongKind(key, "map", v);
    }
    return v;
}

std::optional<JsonValue> RecordReader::optionalObject(std::string_view key) const
{
    const JsonValue v = value(key);
    if (v.isAbsent()) {
        return std::nullopt;
    }
    if (!v.isObject()) {
        wrongKind(key, "map", v);
    }
    return v;
}

JsonValue RecordReader::list(std::string_view key) const
{
    const JsonValue v = required(key);
    if (!v.isArray()) {
        wrongKind(key, "list", v);
    }
    return v;
}

std::optional<JsonValue> RecordReader::optionalList(std::string_view key) const
{
    const JsonValue v = value(key);
    if (v.isAbsent()) {
        return std::nullopt;
    }
    if (!v.isArray()) {
        wrongKind(key, "list", v);
    }
    return v;
}

JsonValue RecordReader::relationship(std::string_view name) const
{
    const JsonValue relationships = m_resource.relationships();
    if (relationships.isAbsent()) {
        return {};
    }
    if (!relationships.isObject()) {
        fail("relationships", QStringLiteral("must be a map, got %1").arg(kindText(relationships)));
    }
    const JsonValue r = relationships[name];
    if (r.isAbsent()) {
        return {};
    }
    if (!r.isObject()) {
        fail(name, QStringLiteral("relationship must be a map, got %1").arg(kindText(r)));
    }
    return r;
}

JsonValue RecordReader::linkage(std::string_view name) const
{
    const JsonValue data = relationship(name)["data"];
    return data.isNull() ? JsonValue() : data;
}

bool RecordReader::resolve(
    JsonValue linkage, const Included &included, FunctionRef<void(const Resource &)> read) const
{
    if (!linkage.isObject()) {
        throw JsonTypeError(QStringLiteral("%1: a relationship reference must be a map, got %2")
                                .arg(QLatin1String(m_record), kindText(linkage)));
    }
    const auto target = included.find(linkage["type"], linkage["id"]);
    if (!target) {
        return false;
    }
    // This record goes on the path first (it may be the document's top record, which nobody put
    // there), then the target while it is read.
    const JsonValue selfType = m_resource.type();
    const JsonValue selfId = m_resource.id();
    std::optional<Included::PathScope> self;
    if (selfType.isText() && selfId.isText()) {
        self.emplace(included, selfType.textView(), selfId.textView());
    }
    const std::string_view type = linkage["type"].textView();
    const std::string_view id = linkage["id"].textView();
    if (included.isOnPath(type, id)) {
        return false;
    }
    const Included::PathScope scope(included, type, id);
    read(*target);
    return true;
}

void RecordReader::visitOne(std::string_view name, const Included &included,
    FunctionRef<void(const Resource &)> read, bool required) const
{
    const JsonValue data = linkage(name);
    if (data.isAbsent()) {
        if (required) {
            fail(name, QStringLiteral("relationship is required"));
        }
        return;
    }
    if (!resolve(data, included, read) && required) {
        fail(name, QStringLiteral("relationship points at a resource that is not included"));
    }
}

bool RecordReader::visitMany(
    std::string_view name, const Included &included, FunctionRef<void(const Resource &)> read) const
{
    const JsonValue data = linkage(name);
    if (data.isAbsent()) {
        return false;
    }
    if (!data.isArray()) {
        fail(name, QStringLiteral("relationship data must be a list, got %1").arg(kindText(data)));
    }
    for (const JsonValue element : data.elements()) {
        resolve(element, included, read);
    }
    return true;
}
