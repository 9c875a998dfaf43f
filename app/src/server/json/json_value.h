#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

// A cheap view of one element of a parsed document (see ParsedJson). It is only valid while the
// ParsedJson that produced it is alive; records copy what they keep into QString and friends.
// A default-constructed value is "missing": the result of looking up a key that is not there.
//
// The parser itself stays out of this header on purpose: it is a very large header and record
// readers include this one everywhere.

enum class JsonKind {
    missing,
    null,
    boolean,
    integer,
    unsignedInteger,
    decimal,
    text,
    object,
    array
};

// A short word for the kind, used in failure texts ("text", "integer", "decimal", ...).
const char *jsonKindName(JsonKind kind);

// UTF-8 as a string. Most texts of a document (ids, codes, names) are plain ASCII, which is widened
// directly instead of going through the general decoder.
QString utf8Text(std::string_view utf8);

class JsonArray;
class JsonMembers;

class JsonValue
{
public:
    JsonValue() = default;

    // Worked out once, when the value is looked up.
    JsonKind kind() const { return m_kind; }
    bool isMissing() const { return m_kind == JsonKind::missing; }
    bool isNull() const { return kind() == JsonKind::null; }
    // Missing or null: both read as "absent" for optional keys.
    bool isAbsent() const { return m_kind == JsonKind::missing || m_kind == JsonKind::null; }
    bool isBool() const { return kind() == JsonKind::boolean; }
    // A whole JSON number ("51", never "51.0").
    bool isInteger() const
    {
        return m_kind == JsonKind::integer || m_kind == JsonKind::unsignedInteger;
    }
    bool isDecimal() const { return kind() == JsonKind::decimal; }
    bool isNumber() const { return isInteger() || isDecimal(); }
    bool isText() const { return kind() == JsonKind::text; }
    bool isObject() const { return kind() == JsonKind::object; }
    bool isArray() const { return kind() == JsonKind::array; }

    // Typed access; each throws JsonTypeError when the kind differs.
    bool toBool() const;
    // An integer that fits a signed 64-bit value.
    qint64 toInt() const;
    // A non-negative integer (also one past the signed range).
    quint64 toUInt() const;
    // Any number (integer or decimal) as a double.
    double toDouble() const;
    QString text() const;
    // The raw UTF-8 of a text, without copying; valid as long as the document.
    std::string_view textView() const;

    // Member of an object; missing when this is not an object or has no such key.
    JsonValue operator[](std::string_view key) const;
    // Element of an array; missing when out of range or not an array.
    JsonValue at(qsizetype index) const;
    // Number of elements of an array or members of an object; 0 otherwise.
    qsizetype size() const;

    // Iteration; empty ranges when this is not an array/object.
    JsonArray elements() const;
    JsonMembers members() const;

    // Same element of the same document.
    bool isSameElement(const JsonValue &other) const;

private:
    friend struct JsonAccess;
    alignas(8) unsigned char m_element[16] {};
    JsonKind m_kind = JsonKind::missing;
};

class JsonArrayIterator
{
public:
    using value_type = JsonValue;
    using difference_type = std::ptrdiff_t;

    JsonValue operator*() const;
    JsonArrayIterator &operator++();
    bool operator==(const JsonArrayIterator &other) const;

private:
    friend struct JsonAccess;
    alignas(8) unsigned char m_iterator[16] {};
};

class JsonArray
{
public:
    JsonArrayIterator begin() const { return m_begin; }
    JsonArrayIterator end() const { return m_end; }

private:
    friend struct JsonAccess;
    JsonArrayIterator m_begin;
    JsonArrayIterator m_end;
};

struct JsonMember
{
    std::string_view key; // UTF-8, valid as long as the document
    JsonValue value;
    QString keyText() const { return QString::fromUtf8(key.data(), qsizetype(key.size())); }
};

class JsonMemberIterator
{
public:
    using value_type = JsonMember;
    using difference_type = std::ptrdiff_t;

    JsonMember operator*() const;
    JsonMemberIterator &operator++();
    bool operator==(const JsonMemberIterator &other) const;

private:
    friend struct JsonAccess;
    alignas(8) unsigned char m_iterator[16] {};
};

class JsonMembers
{
public:
    JsonMemberIterator begin() const { return m_begin; }
    JsonMemberIterator end() const { return m_end; }

private:
    friend struct JsonAccess;
    JsonMemberIterator m_begin;
    JsonMemberIterator m_end;
};
