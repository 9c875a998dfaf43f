#pragma once

#include "server/json/function_ref.h"
#include "server/json/included.h"
#include "server/json/value_parsers.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <string_view>

// How a record reader checks the resource's "type".
enum class TypeCheck {
    invalidType, // JsonReadError subclass InvalidTypeError with the message "Invalid type"
    expectedGot, // "Invalid type: expected <type>, got <found>"
    none, // the record does not look at "type"
};

// Does every per-key check of one record: required, optional and lenient reads with the JSON kind
// each key must hold, the failure texts (naming the record and the key), and relationships
// resolved through the included index. Records read like a list of keys:
//
//     RecordReader in(resource, "customer");
//     c.id = in.id();
//     c.name = in.optionalText("name");
//     c.addresses = in.toMany<Address>("addresses", included);
//
// Kind rules: absent or null is allowed unless the key is required; any other kind than the one
// asked for fails with JsonTypeError; a JSON integer is accepted where a decimal is read. The
// lenient reads never fail.
class RecordReader
{
public:
    // Keys are read from the resource's "attributes".
    RecordReader(
        const Resource &resource, const char *type, TypeCheck check = TypeCheck::invalidType);

    // A plain map that is not a resource (an entry of a list attribute, a nested object): keys are
    // read from the map itself. Throws JsonTypeError when `map` is not an object.
    static RecordReader forMap(JsonValue map, const char *record);

    const char *record() const { return m_record; }
    const Resource &resource() const { return m_resource; }
    // The map keys are read from (the attributes, or the plain map).
    JsonValue fields() const { return m_fields; }

    // Some records insist on both parts being there as maps.
    void requireAttributes() const;
    void requireRelationships() const;

    // The resource's "id": required text / optional text.
    QString id() const;
    std::optional<QString> optionalId() const;

    // --- Keys -----------------------------------------------------------------------------------
    JsonValue value(std::string_view key) const { return m_fields[key]; }
    bool has(std::string_view key) const { return !value(key).isAbsent(); }

    QString text(std::string_view key) const;
    std::optional<QString> optionalText(std::string_view key) const;

    bool boolean(std::string_view key) const;
    std::optional<bool> optionalBool(std::string_view key) const;

    // True only when the value is the JSON true; anything else (absent, a text, 1) is false.
    bool isTrue(std::string_view key) const { return value(key).isBool() && value(key).toBool(); }

    qint64 integer(std::string_view key) const;
    std::optional<qint64> optionalInt(std::string_view key) const;

    // A JSON number; an integer literal is accepted.
    double decimal(std::string_view key) const;
    std::optional<double> optionalDecimal(std::string_view key) const;

    // A text holding a decimal number (white space around allowed); anything else fails with
    // JsonFormatError (wrong text) or JsonTypeError (not a text).
    double decimalText(std::string_view key) const;
    std::optional<double> optionalDecimalText(std::string_view key) const;

    // Any value but null as its text form (the integer 7 gives "7"); none when absent.
    std::optional<QString> optionalTextForm(std::string_view key) const;

    // parseDouble / parseInt / parseDateTime of the value: never fail.
    std::optional<double> lenientDecimal(std::string_view key) const;
    std::optional<qint64> lenientInt(std::string_view key) const;
    std::optional<QDateTime> lenientDateTime(std::string_view key) const;
    // Read leniently, but a value that gives no date fails the record.
    QDateTime dateTime(std::string_view key) const;

    // An optional colour text; absent gives `fallback`; a malformed text fails.
    ArgbColor color(std::string_view key, ArgbColor fallback) const;

    // Required / optional map and list values.
    JsonValue object(std::string_view key) const;
    std::optional<JsonValue> optionalObject(std::string_view key) const;
    JsonValue list(std::string_view key) const;
    std::optional<JsonValue> optionalList(std::string_view key) const;

    // --- Relationships --------------------------------------------------------------------------
    // "relationships".<name>: missing when absent or null; a non-map fails.
    JsonValue relationship(std::string_view name) const;
    // Its "data": missing when the relationship or its data is absent.
    JsonValue linkage(std::string_view name) const;

    // To-one: none when the relationship, its data or the included resource is missing (or the
    // resource is already being read further up); otherwise the included resource read by
    // T::fromJson(resource, included) or by `read`.
    template<class T> std::optional<T> toOne(std::string_view name, const Included &included) const
    {
        return toOne<T>(name, included, readWithFromJson<T>);
    }
    template<class T, class Read>
    std::optional<T> toOne(std::string_view name, const Included &included, Read read) const
    {
        std::optional<T> out;
        auto visit = [&](const Resource &r) { out.emplace(read(r, included)); };
        visitOne(name, included, visit, false);
        return out;
    }

    // To-one that must resolve: a missing relationship, data or included resource fails.
    template<class T> T requiredToOne(std::string_view name, const Included &included) const
    {
        return requiredToOne<T>(name, included, readWithFromJson<T>);
    }
    template<class T, class Read>
    T requiredToOne(std::string_view name, const Included &included, Read read) const
    {
        std::optional<T> out;
        auto visit = [&](const Resource &r) { out.emplace(read(r, included)); };
        visitOne(name, included, visit, true);
        return std::move(*out);
    }

    // To-many: none (not an empty list) when the relationship or its data is absent; otherwise the
    // data must be a list, references with no included resource are skipped and the rest read in
    // order. A failing element fails the record.
    template<class T>
    std::optional<QList<T>> toMany(std::string_view name, const Included &included) const
    {
        return toMany<T>(name, included, readWithFromJson<T>);
    }
    template<class T, class Read>
    std::optional<QList<T>> toMany(std::string_view name, const Included &included, Read read) const
    {
        QList<T> out;
        auto visit = [&](const Resource &r) { out.append(read(r, included)); };
        if (!visitMany(name, included, visit)) {
            return std::nullopt;
        }
        return out;
    }

    // The included resource a linkage {"type", "id"} points at; none when it is not included or is
    // on the reading path. A linkage that is not a map fails. While `read` runs, this record and
    // the target are on the path.
    bool resolve(JsonValue linkage, const Included &included,
        FunctionRef<void(const Resource &)> read) const;

    // Throws JsonTypeError "<record>: "<key>" <problem>".
    [[noreturn]] void fail(std::string_view key, const QString &problem) const;

private:
    template<class T> static T readWithFromJson(const Resource &resource, const Included &included)
    {
        return T::fromJson(resource, included);
    }

    RecordReader() = default;

    JsonValue required(std::string_view key) const;
    [[noreturn]] void wrongKind(std::string_view key, const char *wanted, JsonValue got) const;
    void visitOne(std::string_view name, const Included &included,
        FunctionRef<void(const Resource &)> read, bool required) const;
    bool visitMany(std::string_view name, const Included &included,
        FunctionRef<void(const Resource &)> read) const;

    Resource m_resource;
    JsonValue m_fields;
    const char *m_record = "";
};
