/*
 * Implements typed reading of parsed JSON on top of simdjson, whose elements and iterators are
 * held as raw bytes and turned back into library objects through JsonAccess. Scalar accessors
 * check the kind first and throw JsonTypeError on a mismatch, while lookups, sizes and ranges
 * answer with a missing value, 0 or an empty range. That split lets callers probe optional
 * structure freely and still get a clear failure when a value has the wrong type. List and map
 * walks rebuild the library iterator for each step and write it back afterwards.
 */
#include "server/json/json_value.h"

#include "server/json/json_access.h"
#include "server/json/json_errors.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using simdjson::dom::element_type;

[[noreturn]] void wrongKind(const char *wanted, JsonKind got)
{
    throw JsonTypeError(QStringLiteral("Expected %1, got %2")
                            .arg(QLatin1String(wanted), QLatin1String(jsonKindName(got))));
}

} // namespace

const char *jsonKindName(JsonKind kind)
{
    switch (kind) {
    case JsonKind::missing:
        return "nothing";
    case JsonKind::null:
        return "null";
    case JsonKind::boolean:
        return "true/false";
    case JsonKind::integer:
    case JsonKind::unsignedInteger:
        return "integer";
    case JsonKind::decimal:
        return "decimal";
    case JsonKind::text:
        return "text";
    case JsonKind::object:
        return "map";
    case JsonKind::array:
        return "list";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return "?";
}

QString utf8Text(std::string_view utf8)
{
    const size_t n = utf8.size();
    if (n <= 64) {
        unsigned char high = 0;
        // ORing the bytes together shows whether any has its top bit set. "id" stays below 0x80
        // and is widened byte by byte; "é" (C3 A9) gives 0xEB and goes to the UTF-8 decoder. Texts
        // over 64 bytes skip this scan.
        for (size_t i = 0; i < n; ++i) {
            high |= static_cast<unsigned char>(utf8[i]);
        }
        if (high < 0x80) {
            return QString::fromLatin1(utf8.data(), qsizetype(n));
        }
    }
    return QString::fromUtf8(utf8.data(), qsizetype(n));
}

bool JsonValue::toBool() const
{
    if (!isBool()) {
        wrongKind("true/false", kind());
    }
    // value_unsafe() does not check for an error, so the kind test above must stay in front of it.
    // The other accessors here rely on the same order.
    return JsonAccess::element(*this).get_bool().value_unsafe();
}

qint64 JsonValue::toInt() const
{
    const JsonKind k = kind();
    // Handled apart from the other kinds because both integer kinds share one name, and
    // wrongKind() would say "Expected integer, got integer".
    if (k == JsonKind::unsignedInteger) {
        throw JsonTypeError(QStringLiteral("Integer out of range"));
    }
    if (k != JsonKind::integer) {
        wrongKind("integer", k);
    }
    return JsonAccess::element(*this).get_int64().value_unsafe();
}

quint64 JsonValue::toUInt() const
{
    const JsonKind k = kind();
    if (k == JsonKind::unsignedInteger) {
        return JsonAccess::element(*this).get_uint64().value_unsafe();
    }
    // toInt() rejects the non-integer kinds with its own message, leaving only the sign to check.
    const qint64 v = toInt();
    if (v < 0) {
        throw JsonTypeError(QStringLiteral("Expected a non-negative integer"));
    }
    return quint64(v);
}

double JsonValue::toDouble() const
{
    const auto e = JsonAccess::element(*this);
    switch (kind()) {
    case JsonKind::integer:
        // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
        return double(e.get_int64().value_unsafe());
    case JsonKind::unsignedInteger:
        return double(e.get_uint64().value_unsafe());
    case JsonKind::decimal:
        return e.get_double().value_unsafe();
    default:
        wrongKind("number", kind());
    }
}

std::string_view JsonValue::textView() const
{
    if (!isText()) {
        wrongKind("text", kind());
    }
    const JsonAccess::Place p = JsonAccess::place(*this);
    return JsonAccess::textAt(p.document, JsonAccess::word(p));
}

QString JsonValue::text() const
{
    const std::string_view v = textView();
    return utf8Text(v);
}

JsonValue JsonValue::operator[](std::string_view key) const
{
    // Answering with a missing value instead of throwing lets lookups be chained: value["a"]["b"]
    // is simply missing when "a" is absent or not a map.
    if (!isObject()) {
        return {};
    }
    return JsonAccess::findMember(JsonAccess::place(*this), FieldKey(key));
}

JsonValue JsonValue::at(qsizetype index) const
{
    if (!isArray() || index < 0) {
        return {};
    }
    simdjson::dom::element found;
    // get() returns an error code, which is non-zero when the index is past the end. simdjson
    // walks the array from its start to reach an index, so loops over a whole list are better
    // served by elements().
    if (JsonAccess::element(*this).get_array().value_unsafe().at(size_t(index)).get(found)) {
        return {};
    }
    return JsonAccess::make(found);
}

qsizetype JsonValue::size() const
{
    switch (kind()) {
    case JsonKind::array:
        // simdjson saturates this count, and the one for objects, at 0xFFFFFF (16777215), so a
        // result of that size means "at least this many".
        return qsizetype(JsonAccess::element(*this).get_array().value_unsafe().size());
    case JsonKind::object:
        return qsizetype(JsonAccess::element(*this).get_object().value_unsafe().size());
    default:
        return 0;
    }
}

JsonArray JsonValue::elements() const
{
    if (!isArray()) {
        // A default range has two zeroed iterators, which compare equal, so a loop over it ends at
        // once.
        return {};
    }
    return JsonAccess::makeArray(JsonAccess::element(*this).get_array().value_unsafe());
}

JsonMembers JsonValue::members() const
{
    if (!isObject()) {
        return {};
    }
    return JsonAccess::makeMembers(JsonAccess::element(*this).get_object().value_unsafe());
}

bool JsonValue::isSameElement(const JsonValue &other) const
{
    // Compares the stored handles, not the JSON values: the two elements of [1, 1] are equal
    // numbers but not the same element.
    return m_kind == other.m_kind
        && std::memcmp(m_element, other.m_element, sizeof(m_element)) == 0;
}

JsonValue JsonArrayIterator::operator*() const
{
    return JsonAccess::make(*JsonAccess::arrayIt(*this));
}

JsonArrayIterator &JsonArrayIterator::operator++()
{
    auto it = JsonAccess::arrayIt(*this);
    ++it;
    // The step is made on a local copy, so without this write-back the iterator would stay put and
    // a list walk would not end.
    JsonAccess::store(it, m_iterator);
    return *this;
}

bool JsonArrayIterator::operator==(const JsonArrayIterator &other) const
{
    // Two words compared in place: a library call per step of every list walk costs more than
    // the step itself.
    std::uint64_t mine[2];
    std::uint64_t theirs[2];
    static_assert(sizeof(mine) == sizeof(m_iterator));
    std::memcpy(mine, m_iterator, sizeof(mine));
    std::memcpy(theirs, other.m_iterator, sizeof(theirs));
    return mine[0] == theirs[0] && mine[1] == theirs[1];
}

JsonMember JsonMemberIterator::operator*() const
{
    const auto it = JsonAccess::objectIt(*this);
    // The member is built anew on each dereference and returned by value; its key still points
    // into the document.
    return JsonMember { it.key(), JsonAccess::make(it.value()) };
}

JsonMemberIterator &JsonMemberIterator::operator++()
{
    auto it = JsonAccess::objectIt(*this);
    ++it;
    JsonAccess::store(it, m_iterator);
    return *this;
}

bool JsonMemberIterator::operator==(const JsonMemberIterator &other) const
{
    return std::memcmp(m_iterator, other.m_iterator, sizeof(m_iterator)) == 0;
}
