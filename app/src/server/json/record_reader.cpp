/*
 * Turns one JSON resource, or a plain map, into checked values for building a record. A reader is
 * made once per map: it finds the type, id, attributes and relationships in one walk, then indexes
 * the fields that the getters look up. Plain getters throw on an absent or wrong value, optional
 * ones accept only absence, and lenient ones give nothing instead of throwing. Relationships go
 * from reference to index in the shared Included, whose path of resources being read stops
 * circular references from recursing. Texts are copied out of the document, while returned
 * JsonValue objects remain views into it.
 */
#include "server/json/record_reader.h"

#include "server/json/json_access.h"
#include "server/json/json_errors.h"
#include "server/json/json_text_form.h"

#include <cstdint>
#include <cstring>

namespace {

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

QString kindText(JsonValue value)
{
    return QLatin1String(jsonKindName(value.kind()));
}

// Short texts a page repeats over and over (names of products and options, codes, currencies) are
// handed out again as the one string made the first time, instead of a new string each time: a
// page of orders made tens of thousands of small strings, and freeing them cost as much again.
// A slot holds the last text whose hash fell on it; a text that misses is made as before.
class RepeatedTexts
{
public:
    // The hash picks one slot, and a hit needs equal length and equal bytes, so a collision costs
    // only a new string. The newcomer then replaces the slot's text; strings already handed out
    // share their data and stay valid.
    QString text(std::string_view utf8)
    {
        // Longer texts would overrun the slot's 30 bytes in the memcpy below. Empty ones must not
        // reach the slots either, because length 0 marks a slot as unused.
        if (utf8.empty() || utf8.size() > kLongest) {
            return utf8Text(utf8);
        }
        const TextWords words = TextWords::of(utf8);
        // The mask works as a remainder because kSlots is a power of two: with 1024 slots, a hash
        // of 2050 lands on slot 2.
        Slot &slot = m_slots[words.hash(utf8.size()) & (kSlots - 1)];
        // Up to 16 bytes, length and words settle equality by themselves; from 17 on, the bytes
        // between have to be compared as well.
        if (slot.length == utf8.size() && slot.words == words
            && (utf8.size() <= 16 || TextWords::sameMiddle(slot.bytes, utf8.data(), utf8.size()))) {
            return slot.text;
        }
        // The string is made before the other members change, so if that throws, the slot still
        // describes its old text correctly.
        slot.text = utf8Text(utf8);
        slot.length = std::uint8_t(utf8.size());
        slot.words = words;
        std::memcpy(slot.bytes, utf8.data(), utf8.size());
        return slot.text;
    }

private:
    // Sizes the byte buffer of every slot, and must stay within what the slot's 8-bit length can
    // hold.
    static constexpr size_t kLongest = 30;
    // Must stay a power of two, or the mask in text() would leave some slots unreachable.
    static constexpr size_t kSlots = 1024;
    struct Slot
    {
        std::uint8_t length = 0; // 0: empty (empty texts are never kept)
        TextWords words {};
        // Left uninitialised: it is compared only after the length has matched, and a matching
        // length means the slot has been filled.
        char bytes[kLongest];
        QString text;
    };
    Slot m_slots[kSlots];
};

// The bytes of a value already known to be a text.
[[gnu::always_inline]] inline std::string_view textOf(JsonValue text)
{
    const JsonAccess::Place p = JsonAccess::place(text);
    return JsonAccess::textAt(p.document, JsonAccess::word(p));
}

QString repeatedText(JsonValue value)
{
    // One cache for each thread, so no lock is needed. It keeps up to 1024 short strings alive
    // until its thread ends.
    thread_local RepeatedTexts texts;
    return texts.text(textOf(value));
}

} // namespace

namespace {

// A relationship's "data" member.
JsonValue dataOf(JsonValue relationship)
{
    static constexpr FieldKey kData = "data";
    return relationship.isObject() ? JsonAccess::findMember(JsonAccess::place(relationship), kData)
                                   : JsonValue();
}

} // namespace

// Does nothing for a value that is not a map, so the constructor can call it before its own check
// and still report the wrong kind itself.
void RecordReader::findParts(JsonValue json)
{
    // Every record starts here, so the resource map is walked once and each member's name told
    // apart by its length before its words are compared. The first member of a name wins.
    static constexpr FieldKey kType = "type";
    static constexpr FieldKey kId = "id";
    static constexpr FieldKey kAttributes = "attributes";
    static constexpr FieldKey kRelationships = "relationships";
    if (!json.isObject()) {
        return;
    }
    const JsonAccess::Place place = JsonAccess::place(json);
    // Index 0 stands for "not found", as a member's value lies further along the tape than its
    // start.
    size_t type = 0;
    size_t id = 0;
    size_t attributes = 0;
    size_t relationships = 0;
    // Given {"id":"1","id":"2"}, the second id finds its part already set, and the record's id
    // stays "1".
    const auto take = [](size_t &part, std::string_view name, const FieldKey &key, size_t value) {
        if (part == 0 && JsonAccess::isKey(name, key)) {
            part = value;
        }
    };
    JsonAccess::forEachMember(place, [&](std::string_view name, size_t value) {
        // Each case is the length of the key it takes. Another key needs a case for its own
        // length, or must share one: "meta" would go beside "type" under 4.
        switch (name.size()) {
        case 4:
            take(type, name, kType, value);
            break;
        case 2:
            take(id, name, kId, value);
            break;
        case 10:
            take(attributes, name, kAttributes, value);
            break;
        case 13:
            take(relationships, name, kRelationships, value);
            break;
        default:
            break;
        }
        return true;
    });
    const auto at = [&](size_t index) {
        return index == 0 ? JsonValue() : JsonAccess::makeAt(place.document, index);
    };
    m_type = at(type);
    m_id = at(id);
    m_attributes = at(attributes);
    m_relationships = at(relationships);
}

// A relationships member of the wrong kind gives an empty value here; relationship() is the one
// that reports it.
JsonValue RecordReader::relationshipMember(FieldKey name) const
{
    return m_relationships.isObject()
        ? JsonAccess::findMember(JsonAccess::place(m_relationships), name)
        : JsonValue();
}

// The type is checked before the attributes, so a resource of the wrong type is reported as such
// even when its attributes are malformed too. Absent attributes are let through; records that need
// them call requireAttributes().
RecordReader::RecordReader(const Resource &resource, const char *type, TypeCheck check)
    : m_resource(resource)
    , m_record(type)
{
    findParts(resource.json());
    if (!resource.json().isObject()) {
        throw JsonTypeError(QStringLiteral("%1: expected a resource map, got %2")
                                .arg(QLatin1String(type), kindText(resource.json())));
    }
    if (check != TypeCheck::none) {
        const JsonValue found = m_type;
        // isText() has to come first, because textOf() reads the value as a text without checking
        // its kind.
        if (!found.isText() || textOf(found) != std::string_view(type)) {
            // Whatever was sent, in its text form: a missing or null type reads "null".
            const QString foundText = jsonTextForm(found);
            const QString expected = QLatin1String(type);
            // Both checks throw the same error type carrying the expected and found types; they
            // differ only in whether the message names them.
            throw InvalidTypeError(check == TypeCheck::invalidType
                    ? QStringLiteral("Invalid type")
                    : QStringLiteral("Invalid type: expected %1, got %2").arg(expected, foundText),
                expected, foundText);
        }
    }
    m_fields = m_attributes;
    if (!m_fields.isAbsent() && !m_fields.isObject()) {
        throw JsonTypeError(QStringLiteral("%1: \"attributes\" must be a map, got %2")
                                .arg(QLatin1String(type), kindText(m_fields)));
    }
    m_index.build(m_fields);
}

// Here the map's own members are the fields, where a resource has them under "attributes". No type
// is checked, but findParts() still runs, so id() and the relationship methods work on such a map
// too.
RecordReader RecordReader::forMap(JsonValue map, const char *record)
{
    if (!map.isObject()) {
        throw JsonTypeError(
            QStringLiteral("%1: expected a map, got %2").arg(QLatin1String(record), kindText(map)));
    }
    RecordReader in;
    in.m_resource = Resource(map);
    in.m_fields = map;
    in.findParts(map);
    in.m_record = record;
    in.m_index.build(map);
    return in;
}

void RecordReader::requireAttributes() const
{
    if (!m_attributes.isObject()) {
        throw JsonTypeError(QStringLiteral("%1: \"attributes\" must be a map, got %2")
                                .arg(QLatin1String(m_record), kindText(m_attributes)));
    }
}

void RecordReader::requireRelationships() const
{
    if (!m_relationships.isObject()) {
        throw JsonTypeError(QStringLiteral("%1: \"relationships\" must be a map, got %2")
                                .arg(QLatin1String(m_record), kindText(m_relationships)));
    }
}

// Does not return: callers such as parsedInteger() end in it without a return statement of their
// own.
void RecordReader::fail(std::string_view key, const QString &problem) const
{
    throw JsonTypeError(
        QStringLiteral("%1: \"%2\" %3").arg(QLatin1String(m_record), keyText(key), problem));
}

// Tells an absent value apart from one of the wrong kind, so getters can test for the kind they
// want and leave the wording to this method.
void RecordReader::wrongKind(std::string_view key, const char *wanted, JsonValue got) const
{
    if (got.isAbsent()) {
        fail(key, QStringLiteral("is required (%1)").arg(QLatin1String(wanted)));
    }
    fail(key, QStringLiteral("must be %1, got %2").arg(QLatin1String(wanted), kindText(got)));
}

// Meant for a value that is a text but cannot be read as wanted. It quotes that text, so callers
// check isText() beforehand.
void RecordReader::failFormat(std::string_view key, const char *wanted, JsonValue got) const
{
    // One arg() call fills all the markers in a single pass, so a "%1" inside the document's text
    // is not mistaken for a marker.
    throw JsonFormatError(
        QStringLiteral("%1: \"%2\" is not %3: \"%4\"")
            .arg(QLatin1String(m_record), keyText(key), QLatin1String(wanted), got.text()));
}

void RecordReader::failInvalidDouble(std::string_view key, JsonValue got) const
{
    // The markers are numbered by argument, not by position: record "orders", key "total" and text
    // "abc" give: Invalid double: "abc" (orders: "total").
    throw JsonFormatError(QStringLiteral("Invalid double: \"%3\" (%1: \"%2\")")
                              .arg(QLatin1String(m_record), keyText(key), got.text()));
}

QString RecordReader::id() const
{
    const JsonValue v = m_id;
    if (!v.isText()) {
        wrongKind("id", "text", v);
    }
    // Made directly, not through repeatedText(), so ids do not push repeated texts out of the
    // cache.
    return utf8Text(textOf(v));
}

std::optional<QString> RecordReader::optionalId() const
{
    const JsonValue v = m_id;
    if (v.isAbsent()) {
        return std::nullopt;
    }
    if (!v.isText()) {
        wrongKind("id", "text", v);
    }
    return utf8Text(textOf(v));
}

QString RecordReader::text(FieldKey key) const
{
    const JsonValue v = value(key);
    if (!v.isText()) {
        wrongKind(key, "text", v);
    }
    return repeatedText(v);
}

std::optional<QString> RecordReader::optionalText(FieldKey key) const
{
    const JsonValue v = value(key);
    if (v.isAbsent()) {
        return std::nullopt;
    }
    if (!v.isText()) {
        wrongKind(key, "text", v);
    }
    return repeatedText(v);
}

// Accepts a value of any kind and gives its text form, so unlike optionalText() it does not refuse
// a number or a map.
std::optional<QString> RecordReader::optionalTextForm(FieldKey key) const
{
    const JsonValue v = value(key);
    if (v.isAbsent()) {
        return std::nullopt;
    }
    return jsonTextForm(v);
}

std::optional<QStringList> RecordReader::optionalTexts(FieldKey key) const
{
    const std::optional<JsonValue> elements = optionalList(key);
    if (!elements) {
        return std::nullopt;
    }
    QStringList out;
    out.reserve(elements->size());
    // One element that is not a text fails the whole list; nothing is skipped, so the result has
    // as many entries as the document's list.
    for (const JsonValue element : elements->elements()) {
        if (!element.isText()) {
            fail(key, QStringLiteral("must hold only texts"));
        }
        out.append(repeatedText(element));
    }
    return out;
}

bool RecordReader::boolean(FieldKey key) const
{
    const JsonValue v = value(key);
    if (!v.isBool()) {
        wrongKind(key, "true/false", v);
    }
    return v.toBool();
}

std::optional<bool> RecordReader::optionalBoolean(FieldKey key) const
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

// Only a real true or false counts: the text "true" or the number 1 gives nothing, just as an
// absent value does.
std::optional<bool> RecordReader::lenientBoolean(FieldKey key) const
{
    const JsonValue v = value(key);
    if (!v.isBool()) {
        return std::nullopt;
    }
    return v.toBool();
}

qint64 RecordReader::integer(FieldKey key) const
{
    const JsonValue v = value(key);
    if (v.kind() != JsonKind::integer) {
        // Refused with its own message, since the value is a whole number but not of the kind that
        // toInt() is used for here.
        if (v.kind() == JsonKind::unsignedInteger) {
            fail(key, QStringLiteral("is out of range"));
        }
        wrongKind(key, "integer", v);
    }
    return v.toInt();
}

std::optional<qint64> RecordReader::optionalInteger(FieldKey key) const
{
    if (!has(key)) {
        return std::nullopt;
    }
    return integer(key);
}

std::optional<qint64> RecordReader::lenientInteger(FieldKey key) const
{
    return parseInt(value(key));
}

// Parsing is tried first and the reason looked for only on failure. An unreadable text throws
// JsonFormatError; an absent value or another kind throws JsonTypeError.
qint64 RecordReader::parsedInteger(FieldKey key) const
{
    const JsonValue v = value(key);
    if (const auto number = parseInt(v)) {
        return *number;
    }
    if (v.isAbsent()) {
        fail(key, QStringLiteral("is required (whole number)"));
    }
    if (v.isText()) {
        failFormat(key, "a whole number", v);
    }
    fail(key, QStringLiteral("must be a whole number, got %1").arg(kindText(v)));
}

// Takes JSON numbers only, so the text "1.5" is refused; decimalText() takes just such a text and
// refuses a number.
double RecordReader::decimal(FieldKey key) const
{
    const JsonValue v = value(key);
    if (!v.isNumber()) {
        wrongKind(key, "decimal", v);
    }
    return v.toDouble();
}

std::optional<double> RecordReader::optionalDecimal(FieldKey key) const
{
    if (!has(key)) {
        return std::nullopt;
    }
    return decimal(key);
}

std::optional<double> RecordReader::lenientDecimal(FieldKey key) const
{
    return parseDouble(value(key));
}

double RecordReader::parsedDecimal(FieldKey key) const
{
    const JsonValue v = value(key);
    if (const auto number = parseDouble(v)) {
        return *number;
    }
    if (v.isAbsent()) {
        fail(key, QStringLiteral("is required (number)"));
    }
    if (v.isText()) {
        failInvalidDouble(key, v);
    }
    fail(key, QStringLiteral("must be a number, got %1").arg(kindText(v)));
}

double RecordReader::decimalText(FieldKey key) const
{
    const JsonValue v = value(key);
    if (!v.isText()) {
        wrongKind(key, "a text holding a decimal", v);
    }
    const auto parsed = parseDouble(textOf(v));
    if (!parsed) {
        failInvalidDouble(key, v);
    }
    return *parsed;
}

std::optional<double> RecordReader::optionalDecimalText(FieldKey key) const
{
    if (!has(key)) {
        return std::nullopt;
    }
    return decimalText(key);
}

QDateTime RecordReader::dateTime(FieldKey key) const
{
    const JsonValue v = value(key);
    if (!v.isText()) {
        wrongKind(key, "text", v);
    }
    const auto parsed = parseDateTime(textOf(v));
    if (!parsed) {
        failFormat(key, "a date-time", v);
    }
    return *parsed;
}

std::optional<QDateTime> RecordReader::optionalDateTime(FieldKey key) const
{
    if (!has(key)) {
        return std::nullopt;
    }
    return dateTime(key);
}

std::optional<QDateTime> RecordReader::lenientDateTime(FieldKey key) const
{
    return parseDateTime(value(key));
}

// Hands the value to parseDateTime() whatever its kind, where dateTime() insists on a text. The
// message therefore leaves the value out, as it may have no text to quote.
QDateTime RecordReader::parsedDateTime(FieldKey key) const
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

// The instant stays the same and only its zone changes: 12:00 UTC becomes 14:00 where local time
// is two hours ahead.
std::optional<QDateTime> RecordReader::lenientLocalDateTime(FieldKey key) const
{
    auto parsed = lenientDateTime(key);
    if (parsed) {
        *parsed = parsed->toLocalTime();
    }
    return parsed;
}

std::optional<ArgbColor> RecordReader::optionalColor(FieldKey key) const
{
    const JsonValue v = value(key);
    if (v.isAbsent()) {
        return std::nullopt;
    }
    if (!v.isText()) {
        wrongKind(key, "a colour text", v);
    }
    try {
        // The temporary string behind the view lives until parseColor() has returned. Its format
        // error is replaced below by one that names the record and key.
        return parseColor(QStringView(v.text()));
    } catch (const JsonFormatError &) {
        failFormat(key, "a colour", v);
    }
}

// The map returned is a view, usable only while the parsed document exists.
JsonValue RecordReader::object(FieldKey key) const
{
    const JsonValue v = value(key);
    if (!v.isObject()) {
        wrongKind(key, "map", v);
    }
    return v;
}

std::optional<JsonValue> RecordReader::optionalObject(FieldKey key) const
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

JsonValue RecordReader::list(FieldKey key) const
{
    const JsonValue v = value(key);
    if (!v.isArray()) {
        wrongKind(key, "list", v);
    }
    return v;
}

std::optional<JsonValue> RecordReader::optionalList(FieldKey key) const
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

// Absence at either level, of the relationships map or of the named member, gives an empty value;
// anything present that is not a map throws.
JsonValue RecordReader::relationship(FieldKey name) const
{
    const JsonValue relationships = m_relationships;
    if (relationships.isAbsent()) {
        return {};
    }
    if (!relationships.isObject()) {
        fail("relationships", QStringLiteral("must be a map, got %1").arg(kindText(relationships)));
    }
    const JsonValue r = relationshipMember(name);
    if (r.isAbsent()) {
        return {};
    }
    if (!r.isObject()) {
        fail(name, QStringLiteral("relationship must be a map, got %1").arg(kindText(r)));
    }
    return r;
}

// A missing relationship, one without "data" and one with {"data": null} all come out as the same
// empty value, so callers have one case to test.
JsonValue RecordReader::linkage(FieldKey name) const
{
    const JsonValue data = dataOf(relationship(name));
    return data.isNull() ? JsonValue() : data;
}

// Answers true only when `read` has run. False means the target is not usable, not included or
// already being read; a reference that is not a map throws.
bool RecordReader::resolve(
    JsonValue linkage, const Included &included, FunctionRef<void(const Resource &)> read) const
{
    const int target = referenceTarget(linkage, included);
    if (target < 0) {
        return false;
    }
    // This record goes on the path first, then the target while it is read.
    std::optional<Included::PathScope> self;
    // Must come before readTarget(), or a record that refers to itself would be read again: with
    // both at index 4, the path already holds 4 and the target is turned down.
    putSelfOnPath(included, self);
    return readTarget(target, included, read);
}

bool RecordReader::readTarget(
    int target, const Included &included, FunctionRef<void(const Resource &)> read) const
{
    // This ends cycles: while A is read, its relation B may point back to A, which is still on the
    // path, so the recursion stops there.
    if (included.isOnPath(target)) {
        return false;
    }
    included.countRelatedRead();
    // Holds the target on the path for as long as `read` runs, including readings nested in it,
    // and takes it off even when `read` throws.
    const Included::PathScope scope(included, target);
    read(Resource(included.entries()[size_t(target)].resource));
    return true;
}

// Gives the target's index in the included entries, or -1 when the reference lacks a text type or
// id or leads to no resource.
int RecordReader::referenceTarget(JsonValue linkage, const Included &included) const
{
    if (!linkage.isObject()) {
        throw JsonTypeError(QStringLiteral("%1: a relationship reference must be a map, got %2")
                                .arg(QLatin1String(m_record), kindText(linkage)));
    }
    // The reference's "type" and "id" (the first member of each name), read in one walk.
    const JsonAccess::Place place = JsonAccess::place(linkage);
    size_t typeAt = 0;
    size_t idAt = 0;
    JsonAccess::typeAndId(place, typeAt, idAt);
    const std::uint64_t *tape = place.document->tape.get();
    // Index 0 means the member was not found, so it is ruled out before the tape is looked at.
    if (typeAt == 0 || idAt == 0 || JsonAccess::typeOf(tape[typeAt]) != '"'
        || JsonAccess::typeOf(tape[idAt]) != '"') {
        return -1;
    }
    const std::string_view type = JsonAccess::textAt(place.document, tape[typeAt]);
    const std::string_view id = JsonAccess::textAt(place.document, tape[idAt]);
    const int target = included.indexOf(type, id);
    // The sign is tested first, since a negative index cast to size_t would reach far outside the
    // entries. An entry without a resource counts as not included.
    if (target < 0 || included.entries()[size_t(target)].resource.isAbsent()) {
        return -1;
    }
    return target;
}

void RecordReader::putSelfOnPath(
    const Included &included, std::optional<Included::PathScope> &self) const
{
    const int selfAt = selfIndex(included);
    if (selfAt != -3) {
        self.emplace(included, selfAt);
    }
}

// -3 when the record has no text type and id (it never goes on the path); -1 when it has them but
// is not included (it goes on the path, where nothing can point at it).
int RecordReader::selfIndex(const Included &included) const
{
    // -2 means not worked out yet. The answer is then kept for the reader's life, so a reader must
    // be used with a single Included: in another, the same index would name a different entry.
    if (m_selfIndex == -2) {
        // Usually the resource a relationship has just put innermost on the path.
        const int innermost = included.innermost();
        // Being the same element of the document is proof enough, and spares the lookup by type
        // and id.
        if (innermost >= 0
            && included.entries()[size_t(innermost)].resource.isSameElement(m_resource.json())) {
            m_selfIndex = innermost;
            return m_selfIndex;
        }
        const JsonValue selfType = m_type;
        const JsonValue selfId = m_id;
        m_selfIndex = selfType.isText() && selfId.isText()
            ? included.indexOf(textOf(selfType), textOf(selfId))
            : -3;
    }
    return m_selfIndex;
}

void RecordReader::visitOne(FieldKey name, const Included &included,
    FunctionRef<void(const Resource &)> read, bool required) const
{
    const JsonValue data = linkage(name);
    if (data.isAbsent()) {
        if (required) {
            fail(name, QStringLiteral("relationship is required"));
        }
        return;
    }
    // resolve() stays on the left so that an optional relationship is read as well. It also
    // answers false for a target already on the path, so a required relationship pointing back
    // along the path fails.
    if (!resolve(data, included, read) && required) {
        fail(name, QStringLiteral("relationship points at a resource that is not included"));
    }
}

// Reads the targets in list order. One listed twice is read twice, as it leaves the path after
// each reading.
void RecordReader::visitReferences(FieldKey name, JsonValue data, const Included &included,
    WhenNotIncluded missing, FunctionRef<void(const Resource &)> read) const
{
    if (!data.isArray()) {
        fail(name, QStringLiteral("relationship data must be a list, got %1").arg(kindText(data)));
    }
    // This record stays on the path while the whole list is read.
    std::optional<Included::PathScope> self;
    const JsonAccess::Place list = JsonAccess::place(data);
    JsonAccess::forEachElement(list, [&](size_t at) {
        const JsonValue element = JsonAccess::makeAt(list.document, at);
        const int target = referenceTarget(element, included);
        // Waits for the first included target, so a list with none skips the work of finding this
        // record's own index. It still precedes readTarget(), which lets a reference to this
        // record itself be noticed.
        if (target >= 0 && !self) {
            putSelfOnPath(included, self);
        }
        // The reading happens inside this condition, so it must stay ahead of the test of
        // `missing`. When a reference fails, `read` has already been given the targets before it.
        if ((target < 0 || !readTarget(target, included, read))
            && missing == WhenNotIncluded::fail) {
            fail(name,
                QStringLiteral("relationship points at a resource that is not included: %1 %2")
                    .arg(element["type"].isText() ? element["type"].text() : QString(),
                        element["id"].isText() ? element["id"].text() : QString()));
        }
    });
}

// Only the relationship itself is required here. Its "data" is returned as it stands, and unlike
// in linkage() a null is not turned into an empty value; visitReferences() refuses whatever is not
// a list.
JsonValue RecordReader::requiredManyData(FieldKey name) const
{
    const JsonValue found = relationship(name);
    if (found.isMissing()) {
        fail(name, QStringLiteral("relationship is required"));
    }
    return dataOf(found);
}
