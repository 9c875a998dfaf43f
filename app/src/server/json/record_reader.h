#pragma once

#include "server/json/field_index.h"
#include "server/json/function_ref.h"
#include "server/json/included.h"
#include "server/json/record_list.h"
#include "server/json/value_parsers.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>

// How a record reader checks the resource's "type".
enum class TypeCheck {
    invalidType, // JsonReadError subclass InvalidTypeError with the message "Invalid type"
    expectedGot, // "Invalid type: expected <type>, got <found>"
    none, // the record does not look at "type"
};

// What a required to-many relationship does with a reference whose resource is not included.
enum class WhenNotIncluded { fail, skip };

// Does every per-key check of one record: the JSON kind each key must hold, the failure texts
// (naming the record and the key), nested maps and lists, and relationships resolved through the
// included index. Records read like a list of keys:
//
//     RecordReader in(resource, "customer");
//     c.id = in.id();
//     c.name = in.optionalText("name");
//     c.addresses = in.toMany<Address>("addresses", included);
//
// Naming grid: a read is a form applied to a kind.
//
//   kind(key)             required: missing, null or another kind fails
//   optionalKind(key)     none when missing or null; another kind fails
//   lenientKind(key)      never fails: none when missing or unreadable
//   parsedKind(key)       read as the lenient form reads, but a missing or unreadable value fails
//   expectKind(key), expectOptionalKind(key), expectParsedKind(key)
//                         the same check where only its failure matters; gives nothing
//
//   Text          a text
//   TextForm      any value but null, as its text form (the integer 7 gives "7")
//   Texts         a list of texts
//   Boolean       true or false
//   Integer       a JSON integer; lenient and parsed also take a decimal (truncated) and a text
//                 holding a whole number
//   Decimal       a JSON number (an integer is accepted); lenient and parsed also take a text
//                 holding a decimal
//   DecimalText   a text holding a decimal (white space around allowed)
//   DateTime      a text holding an ISO 8601 date-time; LocalDateTime is the same moved to the
//                 terminal's local time
//   Color         a text holding a colour ("#rrggbb")
//   Object, List  the map or list itself; Object<T> and Objects<T> read a nested map, or each
//                 map of a list, as a T (T::fromInlineJson, else T::fromJson) or with a given
//                 reader
//
// Relationships follow the grid with the kinds ToOne and ToMany, except that the plain form is the
// optional one (its result is already optional): toOne/toMany give none when the relationship is
// absent, requiredToOne/requiredToMany fail. The related resource is read by T::fromJson(resource,
// included), by T::fromJson(resource) when that is all T has, or by a given reader.
//
// A JSON integer is accepted where a decimal is read; every other kind check is strict. Every
// read's result must be used: the compiler rejects a dropped one.
class RecordReader
{
public:
    // Keys are read from the resource's "attributes".
    RecordReader(
        const Resource &resource, const char *type, TypeCheck check = TypeCheck::invalidType);

    // A plain map that is not a resource (an entry of a list attribute, a nested object): keys are
    // read from the map itself. Throws JsonTypeError when `map` is not an object.
    [[nodiscard]] static RecordReader forMap(JsonValue map, const char *record);

    [[nodiscard]] const char *record() const { return m_record; }
    [[nodiscard]] const Resource &resource() const { return m_resource; }
    // The map keys are read from (the attributes, or the plain map).
    [[nodiscard]] JsonValue fields() const { return m_fields; }

    // Some records insist on both parts being there as maps.
    void requireAttributes() const;
    void requireRelationships() const;

    // The resource's "id": required text / optional text.
    [[nodiscard]] QString id() const;
    [[nodiscard]] std::optional<QString> optionalId() const;

    // --- Keys -----------------------------------------------------------------------------------
    [[nodiscard]] JsonValue value(FieldKey key) const { return m_index.find(key); }
    [[nodiscard]] bool has(FieldKey key) const { return !value(key).isAbsent(); }

    [[nodiscard]] QString text(FieldKey key) const;
    [[nodiscard]] std::optional<QString> optionalText(FieldKey key) const;
    void expectText(FieldKey key) const { (void)text(key); }
    void expectOptionalText(FieldKey key) const { (void)optionalText(key); }

    [[nodiscard]] std::optional<QString> optionalTextForm(FieldKey key) const;

    [[nodiscard]] std::optional<QStringList> optionalTexts(FieldKey key) const;

    [[nodiscard]] bool boolean(FieldKey key) const;
    [[nodiscard]] std::optional<bool> optionalBoolean(FieldKey key) const;
    [[nodiscard]] std::optional<bool> lenientBoolean(FieldKey key) const;
    void expectBoolean(FieldKey key) const { (void)boolean(key); }
    void expectOptionalBoolean(FieldKey key) const { (void)optionalBoolean(key); }

    [[nodiscard]] qint64 integer(FieldKey key) const;
    [[nodiscard]] std::optional<qint64> optionalInteger(FieldKey key) const;
    [[nodiscard]] std::optional<qint64> lenientInteger(FieldKey key) const;
    [[nodiscard]] qint64 parsedInteger(FieldKey key) const;
    void expectInteger(FieldKey key) const { (void)integer(key); }
    void expectOptionalInteger(FieldKey key) const { (void)optionalInteger(key); }
    void expectParsedInteger(FieldKey key) const { (void)parsedInteger(key); }

    [[nodiscard]] double decimal(FieldKey key) const;
    [[nodiscard]] std::optional<double> optionalDecimal(FieldKey key) const;
    [[nodiscard]] std::optional<double> lenientDecimal(FieldKey key) const;
    [[nodiscard]] double parsedDecimal(FieldKey key) const;
    void expectParsedDecimal(FieldKey key) const { (void)parsedDecimal(key); }

    // A wrong text fails with JsonFormatError, another kind with JsonTypeError.
    [[nodiscard]] double decimalText(FieldKey key) const;
    [[nodiscard]] std::optional<double> optionalDecimalText(FieldKey key) const;
    void expectDecimalText(FieldKey key) const { (void)decimalText(key); }

    // A text that is no date-time fails with JsonFormatError, another kind with JsonTypeError.
    [[nodiscard]] QDateTime dateTime(FieldKey key) const;
    [[nodiscard]] std::optional<QDateTime> optionalDateTime(FieldKey key) const;
    [[nodiscard]] std::optional<QDateTime> lenientDateTime(FieldKey key) const;
    // Anything present that gives no date-time fails with JsonFormatError.
    [[nodiscard]] QDateTime parsedDateTime(FieldKey key) const;
    [[nodiscard]] std::optional<QDateTime> lenientLocalDateTime(FieldKey key) const;

    // A malformed colour text fails with JsonFormatError.
    [[nodiscard]] std::optional<ArgbColor> optionalColor(FieldKey key) const;

    [[nodiscard]] JsonValue object(FieldKey key) const;
    [[nodiscard]] std::optional<JsonValue> optionalObject(FieldKey key) const;
    [[nodiscard]] JsonValue list(FieldKey key) const;
    [[nodiscard]] std::optional<JsonValue> optionalList(FieldKey key) const;

    // A nested map read by T::fromInlineJson(map) (T::fromJson(map) when T has no inline form) or
    // by `read(map)`.
    template<class T> [[nodiscard]] std::optional<T> optionalObject(FieldKey key) const
    {
        return optionalObject<T>(key, readInline<T>);
    }
    template<class T, class Read>
    [[nodiscard]] std::optional<T> optionalObject(FieldKey key, Read read) const
    {
        const std::optional<JsonValue> map = optionalObject(key);
        if (!map) {
            return std::nullopt;
        }
        return read(*map);
    }
    template<class T> void expectOptionalObject(FieldKey key) const
    {
        (void)optionalObject<T>(key);
    }

    // Every element of a list, in order, each read as a nested map.
    template<class T> [[nodiscard]] QList<T> objects(FieldKey key) const
    {
        return objects<T>(key, readInline<T>);
    }
    template<class T, class Read> [[nodiscard]] QList<T> objects(FieldKey key, Read read) const
    {
        return readEach<T>(list(key), read);
    }
    template<class T> [[nodiscard]] std::optional<QList<T>> optionalObjects(FieldKey key) const
    {
        return optionalObjects<T>(key, readInline<T>);
    }
    template<class T, class Read>
    [[nodiscard]] std::optional<QList<T>> optionalObjects(FieldKey key, Read read) const
    {
        const std::optional<JsonValue> elements = optionalList(key);
        if (!elements) {
            return std::nullopt;
        }
        return readEach<T>(*elements, read);
    }

    // --- Relationships --------------------------------------------------------------------------
    // "relationships".<name>: missing when absent or null; a non-map fails.
    [[nodiscard]] JsonValue relationship(FieldKey name) const;
    // Its "data": missing when the relationship or its data is absent.
    [[nodiscard]] JsonValue linkage(FieldKey name) const;

    // To-one: none when the relationship, its data or the included resource is missing (or the
    // resource is already being read further up); otherwise the included resource, read.
    template<class T>
    [[nodiscard]] std::optional<T> toOne(FieldKey name, const Included &included) const
    {
        return toOne<T>(name, included, Recalled<T> {});
    }
    template<class T, class Read>
    [[nodiscard]] std::optional<T> toOne(FieldKey name, const Included &included, Read read) const
    {
        std::optional<T> out;
        auto visit = [&](const Resource &r) { out.emplace(read(r, included)); };
        visitOne(name, included, visit, false);
        return out;
    }
    // To-one read exactly as toOne reads it, as one record shared by the places that refer to the
    // same resource (a page's orders and their one store) instead of a copy in each.
    template<class T>
    [[nodiscard]] std::shared_ptr<const T> sharedToOne(
        FieldKey name, const Included &included) const
    {
        std::shared_ptr<const T> out;
        auto visit = [&](const Resource &r) { out = Recalled<T>::shared(r, included); };
        visitOne(name, included, visit, false);
        return out;
    }
    template<class T> void expectToOne(FieldKey name, const Included &included) const
    {
        (void)toOne<T>(name, included);
    }

    // To-one that must resolve: a missing relationship, data or included resource fails.
    template<class T> [[nodiscard]] T requiredToOne(FieldKey name, const Included &included) const
    {
        return requiredToOne<T>(name, included, Recalled<T> {});
    }
    template<class T, class Read>
    [[nodiscard]] T requiredToOne(FieldKey name, const Included &included, Read read) const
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
    [[nodiscard]] std::optional<QList<T>> toMany(FieldKey name, const Included &included) const
    {
        return toMany<T>(name, included, Recalled<T> {});
    }
    template<class T, class Read>
    [[nodiscard]] std::optional<QList<T>> toMany(
        FieldKey name, const Included &included, Read read) const
    {
        QList<T> out;
        auto visit = [&](const Resource &r) { out.append(read(r, included)); };
        if (!visitMany(name, included, visit, &out)) {
            return std::nullopt;
        }
        return out;
    }
    template<class T> void expectToMany(FieldKey name, const Included &included) const
    {
        expectToMany(name, included, Recalled<T> {});
    }
    // Each resource read by `read(resource, included)`, whose result is not wanted.
    template<class Read> void expectToMany(FieldKey name, const Included &included, Read read) const
    {
        auto visit = [&](const Resource &r) { (void)read(r, included); };
        visitMany(name, included, visit, nullptr);
    }

    // To-many the record cannot do without: the relationship must be there with "data" a list. A
    // reference with no included resource fails the record or is skipped.
    template<class T>
    [[nodiscard]] QList<T> requiredToMany(
        FieldKey name, const Included &included, WhenNotIncluded missing) const
    {
        QList<T> out;
        auto visit = [&](const Resource &r) { out.append(Recalled<T> {}(r, included)); };
        const JsonValue data = requiredManyData(name);
        out.reserve(data.size());
        visitReferences(name, data, included, missing, visit);
        return out;
    }

    // To-many read exactly as toMany reads it, into a list that shares its elements with the other
    // places of the document listing the same resources (a driver's unpaid orders, reached again
    // from each of those orders).
    template<class T>
    [[nodiscard]] std::optional<RecordList<T>> sharedToMany(
        FieldKey name, const Included &included) const
    {
        static const char kind = 0;
        const JsonValue data = linkage(name);
        if (data.isArray()) {
            std::optional<Included::PathScope> self;
            putSelfOnPath(included, self);
            Included::ListUse use = included.useList(data, &kind);
            if (use.items) {
                return RecordList<T>(
                    *static_cast<const QList<T> *>(use.items.get()), std::move(use.leftOut));
            }
            if (use.build) {
                if (auto built = buildShared<T>(data, included, &kind)) {
                    return built;
                }
            }
        }
        std::optional<QList<T>> plain = toMany<T>(name, included);
        if (!plain) {
            return std::nullopt;
        }
        return RecordList<T>(std::move(*plain));
    }

    // Reads the included resource a linkage {"type", "id"} points at with `read`; false when it is
    // not included or is on the reading path. A linkage that is not a map fails. While `read`
    // runs, this record and the target are on the path.
    [[nodiscard]] bool resolve(JsonValue linkage, const Included &included,
        FunctionRef<void(const Resource &)> read) const;

    // Throws JsonTypeError "<record>: "<key>" <problem>".
    [[noreturn]] void fail(std::string_view key, const QString &problem) const;

private:
    // The record type's own reader, through the reading's identity map.
    template<class T> struct Recalled
    {
        T operator()(const Resource &resource, const Included &included) const
        {
            return included.recall<T>(kind(), [&] { return readRelated<T>(resource, included); });
        }
        static std::shared_ptr<const T> shared(const Resource &resource, const Included &included)
        {
            return included.recallShared<T>(
                kind(), [&] { return readRelated<T>(resource, included); });
        }
        // Copies and shared records of one type come from the same readings.
        static const void *kind()
        {
            static const char tag = 0;
            return &tag;
        }
    };
    template<class T> static T readRelated(const Resource &resource, const Included &included)
    {
        if constexpr (requires { T::fromJson(resource, included); }) {
            return T::fromJson(resource, included);
        } else {
            return T::fromJson(resource);
        }
    }
    template<class T> static T readInline(JsonValue map)
    {
        if constexpr (requires { T::fromInlineJson(map); }) {
            return T::fromInlineJson(map);
        } else {
            return T::fromJson(map);
        }
    }
    template<class T, class Read> static QList<T> readEach(JsonValue elements, Read read)
    {
        QList<T> out;
        out.reserve(elements.size());
        for (const JsonValue element : elements.elements()) {
            out.append(read(element));
        }
        return out;
    }

    RecordReader() = default;

    template<class T>
    std::optional<RecordList<T>> buildShared(
        JsonValue data, const Included &included, const void *kind) const
    {
        Included::ListBuild build(included, data, kind);
        auto items = std::make_shared<QList<T>>();
        items->reserve(data.size());
        std::vector<int> sources;
        try {
            for (const JsonValue element : data.elements()) {
                const int target = referenceTarget(element, included);
                if (target < 0) {
                    continue;
                }
                included.countRelatedRead();
                const Included::PathScope scope(included, target);
                items->append(Recalled<T> {}(
                    Resource(included.entries()[size_t(target)].resource), included));
                sources.push_back(target);
            }
        } catch (...) {
            // Read again as any other list: that reading fails where this one must.
            build.abandon();
            return std::nullopt;
        }
        std::optional<QList<qsizetype>> leftOut = build.finish(items, sources);
        if (!leftOut) {
            return std::nullopt;
        }
        return RecordList<T>(*items, std::move(*leftOut));
    }
    // Reads the included entry `target` with `read` unless it is on the reading path (this record
    // must be on the path already).
    bool readTarget(
        int target, const Included &included, FunctionRef<void(const Resource &)> read) const;
    // The included entry a reference points at, or -1; a reference that is not a map fails.
    int referenceTarget(JsonValue linkage, const Included &included) const;
    // This record goes on the path while its relationships are read (it may be the document's top
    // record, which nobody put there).
    void putSelfOnPath(const Included &included, std::optional<Included::PathScope> &self) const;

    [[noreturn]] void wrongKind(std::string_view key, const char *wanted, JsonValue got) const;
    [[noreturn]] void failFormat(std::string_view key, const char *wanted, JsonValue got) const;
    // "Invalid double: \"<text>\" (<record>: \"<key>\")": a text where a number is read.
    [[noreturn]] void failInvalidDouble(std::string_view key, JsonValue got) const;
    void visitOne(FieldKey name, const Included &included, FunctionRef<void(const Resource &)> read,
        bool required) const;
    // `list`, when given, is reserved for the references before they are read.
    template<class List>
    bool visitMany(FieldKey name, const Included &included,
        FunctionRef<void(const Resource &)> read, List *list) const
    {
        const JsonValue data = linkage(name);
        if (data.isAbsent()) {
            return false;
        }
        if (list && data.isArray()) {
            list->reserve(data.size());
        }
        visitReferences(name, data, included, WhenNotIncluded::skip, read);
        return true;
    }
    bool visitMany(FieldKey name, const Included &included,
        FunctionRef<void(const Resource &)> read, std::nullptr_t) const
    {
        return visitMany<QList<int>>(name, included, read, nullptr);
    }
    // The "data" of a relationship that must be there.
    JsonValue requiredManyData(FieldKey name) const;
    int selfIndex(const Included &included) const;
    void visitReferences(FieldKey name, JsonValue data, const Included &included,
        WhenNotIncluded missing, FunctionRef<void(const Resource &)> read) const;

    // The parts of the resource, looked up once.
    void findParts(JsonValue json);
    JsonValue relationshipMember(FieldKey name) const;

    Resource m_resource;
    JsonValue m_fields;
    JsonValue m_type;
    JsonValue m_id;
    JsonValue m_attributes;
    JsonValue m_relationships;
    const char *m_record = "";
    mutable int m_selfIndex = -2; // this resource's place among the included ones; -2 not yet known
    FieldIndex m_index;
};
