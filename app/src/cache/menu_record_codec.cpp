/*
 * Turns menu records into compact byte strings and back. Each record has a Layout that lists its
 * members once, and encodeRecord() and decodeRecord() both walk that list, so the two directions
 * cannot disagree about which index belongs to which member. The overloads of put() and take()
 * pick the stored kind from a member's C++ type. Writer numbers and appends the values, while
 * Fields parses the whole input in its constructor and then hands values out by index. Bytes that
 * do not fit the wanted record end in a MenuRecordError that names it.
 */
#include "cache/menu_record_codec.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <tuple>
#include <variant>

MenuRecordError::MenuRecordError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

namespace menu_record_codec {

namespace {

// These numbers are the kind bytes in stored records, so renumbering one makes existing records
// unreadable or misread. A new kind needs its own number, a Writer method and a case in
// readValue(). A reader without that case fails the whole record, even when the field's index is
// one it would have ignored.
enum class Kind : quint8 {
    none = 0,
    text = 1,
    boolean = 2,
    integer = 3,
    texts = 4,
    dateTime = 5,
    enumeration = 6
};

// An enumeration's code together with the enumeration it belongs to. Keeping the type beside the
// code lets Fields::enumeration() refuse a search entry type where a navigation type is wanted,
// although both are single bytes.
struct EnumCode
{
    quint8 type = 0;
    quint8 code = 0;
};

using Value = std::variant<std::monostate, QString, bool, qint64, QStringList, QDateTime, EnumCode>;

// Used for error texts only. The last return serves a value outside the enumeration, which a cast
// could produce.
const char *recordName(MenuRecordType type)
{
    switch (type) {
    case MenuRecordType::category:
        return "CachedCategory";
    case MenuRecordType::product:
        return "CachedProduct";
    case MenuRecordType::productAttribute:
        return "CachedProductAttribute";
    case MenuRecordType::tag:
        return "CachedTag";
    case MenuRecordType::productOption:
        return "CachedProductOption";
    case MenuRecordType::productOptionValue:
        return "CachedProductOptionValue";
    case MenuRecordType::navigationStep:
        return "NavigationStep";
    case MenuRecordType::navigationType:
        return "NavigationType";
    case MenuRecordType::searchIndexEntry:
        return "SearchIndexEntry";
    case MenuRecordType::searchEntryType:
        return "SearchEntryType";
    }
    return "record";
}

// --- The stored fields of each record, in stored order ----------------------------------------
//
// A field's index is its place in its list: fields are only ever added at the end.

template<class Record> struct Layout;

// Reordering, removing or inserting a member changes the meaning of records already stored. Here
// id has index 0 and displayType index 10, so an eleventh index can only go after displayType. The
// C++ type of a member matters as well: it selects the put() and take() overloads and with them
// the kind that is stored and demanded.
template<> struct Layout<CachedCategory>
{
    using R = CachedCategory;
    static constexpr MenuRecordType type = MenuRecordType::category;
    static constexpr auto fields = std::make_tuple(&R::id, &R::name, &R::friendlyId,
        &R::description, &R::splitProducts, &R::bgBtnColour, &R::frBtnColour, &R::imageUrl,
        &R::cachedAt, &R::position, &R::displayType);
};

// The longest list, with 19 fields from id at index 0 to featureReason at index 18. It therefore
// sets kMostFields and the size of the arrays in Fields.
template<> struct Layout<CachedProduct>
{
    using R = CachedProduct;
    static constexpr MenuRecordType type = MenuRecordType::product;
    static constexpr auto fields = std::make_tuple(&R::id, &R::name, &R::nameReceipt,
        &R::description, &R::prodType, &R::bgBtnColour, &R::frBtnColour, &R::imageUrl, &R::price,
        &R::optionValues, &R::categoryId, &R::attributeIds, &R::tagIds, &R::cachedAt,
        &R::hasAttributes, &R::hasOptions, &R::position, &R::featureRank, &R::featureReason);
};

template<> struct Layout<CachedProductAttribute>
{
    using R = CachedProductAttribute;
    static constexpr MenuRecordType type = MenuRecordType::productAttribute;
    static constexpr auto fields = std::make_tuple(&R::id, &R::name, &R::ignoreSplit, &R::price,
        &R::optionValues, &R::productId, &R::cachedAt, &R::position);
};

template<> struct Layout<CachedTag>
{
    using R = CachedTag;
    static constexpr MenuRecordType type = MenuRecordType::tag;
    static constexpr auto fields
        = std::make_tuple(&R::id, &R::name, &R::allergen, &R::code, &R::imageUrl, &R::cachedAt);
};

template<> struct Layout<CachedProductOption>
{
    using R = CachedProductOption;
    static constexpr MenuRecordType type = MenuRecordType::productOption;
    static constexpr auto fields = std::make_tuple(&R::id, &R::name, &R::isEnable,
        &R::showOnReceipts, &R::freeQuantity, &R::freePrice, &R::maxValPerOpt, &R::minValPerOpt,
        &R::nameOnline, &R::optionValueIds, &R::cachedAt, &R::position);
};

template<> struct Layout<CachedProductOptionValue>
{
    using R = CachedProductOptionValue;
    static constexpr MenuRecordType type = MenuRecordType::productOptionValue;
    static constexpr auto fields = std::make_tuple(
        &R::id, &R::name, &R::bgBtnColour, &R::frBtnColour, &R::price, &R::optionId, &R::cachedAt);
};

template<> struct Layout<NavigationStep>
{
    using R = NavigationStep;
    static constexpr MenuRecordType type = MenuRecordType::navigationStep;
    static constexpr auto fields = std::make_tuple(&R::id, &R::name, &R::type, &R::timestamp);
};

template<> struct Layout<SearchIndexEntry>
{
    using R = SearchIndexEntry;
    static constexpr MenuRecordType type = MenuRecordType::searchIndexEntry;
    static constexpr auto fields = std::make_tuple(&R::id, &R::name, &R::type, &R::categoryId,
        &R::productId, &R::price, &R::searchTerms, &R::tagIds, &R::indexedAt);
};

// Taken from the tuple itself, so adding a member also updates the count byte and, when needed,
// kMostFields. Index and count are stored in one byte each, which limits a layout to 255 fields.
template<class Record>
constexpr int kFieldCount = int(std::tuple_size_v<decltype(Layout<Record>::fields)>);

// The most fields any record has; a reader keeps that many.
constexpr int kMostFields = std::max({ kFieldCount<CachedCategory>, kFieldCount<CachedProduct>,
    kFieldCount<CachedProductAttribute>, kFieldCount<CachedTag>, kFieldCount<CachedProductOption>,
    kFieldCount<CachedProductOptionValue>, kFieldCount<NavigationStep>,
    kFieldCount<SearchIndexEntry> });

// --- Writing ---------------------------------------------------------------------------------

class Writer
{
public:
    // The count goes out before any field does, so the caller must write exactly that many.
    // encodeRecord() keeps to this by taking the count and the fields from the same layout.
    Writer(MenuRecordType type, int count)
    {
        m_bytes.append(char(type));
        m_bytes.append(char(count));
    }

    // An empty text is stored as kind text with length 0, which stays distinct from none. A null
    // QString gives the same bytes as an empty one.
    Writer &text(const QString &value)
    {
        field(Kind::text);
        rawText(value);
        return *this;
    }
    // A missing value still goes through none(), which uses up an index. Leaving the call out
    // would shift every later field down by one.
    Writer &text(const std::optional<QString> &value) { return value ? text(*value) : none(); }
    Writer &boolean(bool value)
    {
        field(Kind::boolean);
        m_bytes.append(char(value ? 1 : 0));
        return *this;
    }
    Writer &integer(qint64 value)
    {
        field(Kind::integer);
        number(value);
        return *this;
    }
    Writer &integer(const std::optional<qint64> &value) { return value ? integer(*value) : none(); }
    // The list has one field header, and its entries carry only their lengths. For "a" and "bc"
    // the bytes after the kind are the count 2, length 1, "a", length 2, "bc": 15 bytes in all.
    Writer &texts(const QStringList &values)
    {
        field(Kind::texts);
        size(values.size());
        for (const QString &v : values) {
            rawText(v);
        }
        return *this;
    }
    // Only the instant is kept, to the millisecond. The time zone or offset of the value is not
    // stored, so it does not come back on reading.
    Writer &dateTime(const QDateTime &value)
    {
        field(Kind::dateTime);
        number(value.toMSecsSinceEpoch());
        return *this;
    }
    Writer &enumeration(MenuRecordType type, quint8 code)
    {
        field(Kind::enumeration);
        m_bytes.append(char(type));
        m_bytes.append(char(code));
        return *this;
    }
    Writer &none()
    {
        field(Kind::none);
        return *this;
    }

    // Callable only on an expiring Writer, because it moves the buffer out instead of copying it.
    // The writer is not to be used afterwards.
    QByteArray bytes() && { return std::move(m_bytes); }

private:
    // Every value method calls this exactly once, before its payload. The index is a running
    // counter and not an argument, so the order of the calls alone decides which field a value
    // belongs to.
    void field(Kind kind)
    {
        m_bytes.append(char(m_next++));
        m_bytes.append(char(kind));
    }
    void number(qint64 value)
    {
        char raw[8];
        qToLittleEndian(value, raw);
        m_bytes.append(raw, 8);
    }
    // Lengths and counts share this 32-bit form, so a value has to fit in 32 bits to be stored as
    // it is.
    void size(qsizetype value)
    {
        char raw[4];
        qToLittleEndian(quint32(value), raw);
        m_bytes.append(raw, 4);
    }
    void rawText(const QString &value)
    {
        // The length counts UTF-8 bytes, not characters: a text holding only "é" has a QString
        // size of 1 but is stored with length 2. Fields::rawText() advances by the same byte
        // count.
        const QByteArray utf8 = value.toUtf8();
        size(utf8.size());
        m_bytes.append(utf8);
    }

    QByteArray m_bytes;
    quint8 m_next = 0;
};

// --- Reading ---------------------------------------------------------------------------------

class Fields
{
public:
    // Parses everything at once, so a broken record fails here, before any member is filled. The
    // type is checked first because an index has a meaning only within one record type.
    Fields(QByteArrayView bytes, MenuRecordType type)
        : m_bytes(bytes)
        , m_type(type)
    {
        const quint8 storedType = byte();
        if (storedType != quint8(type)) {
            fail(QStringLiteral("holds a record of type %1").arg(storedType));
        }
        const int count = byte();
        for (int i = 0; i < count; ++i) {
            const quint8 index = byte();
            // The value is read before its index is looked at, since only reading it tells where
            // the next field starts. An index that the record's layout lacks but the array can
            // hold, such as 6 in a tag, is kept and simply never asked for. If an index occurs
            // twice, the later value wins.
            Value value = readValue();
            if (index < m_values.size()) {
                m_values[index] = std::move(value);
                m_present[index] = true;
            }
        }
    }

    QString text(int index) const { return required<QString>(index, "a text"); }
    std::optional<QString> optionalText(int index) const
    {
        return optional<QString>(index, "a text or none");
    }
    bool boolean(int index) const { return required<bool>(index, "a boolean"); }
    qint64 integer(int index) const { return required<qint64>(index, "an integer"); }
    std::optional<qint64> optionalInteger(int index) const
    {
        return optional<qint64>(index, "an integer or none");
    }
    QStringList texts(int index) const { return required<QStringList>(index, "a list of texts"); }
    QDateTime dateTime(int index) const { return required<QDateTime>(index, "a date-time"); }
    // Checks twice: required() makes sure the field is an enumeration at all, then the type id
    // must be the expected one. The result is the raw code, which take() turns into the
    // enumerator.
    quint8 enumeration(int index, MenuRecordType type) const
    {
        const EnumCode code = required<EnumCode>(index, recordName(type));
        if (code.type != quint8(type)) {
            fail(QStringLiteral("field %1 is not a %2")
                     .arg(index)
                     .arg(QLatin1String(recordName(type))));
        }
        return code.code;
    }

private:
    // An absent field, one stored as none and one of another kind all give a null pointer here and
    // fail alike. For integer(8) on a product the message reads "CachedProduct: stored record
    // field 8 must be an integer".
    template<class T> T required(int index, const char *wanted) const
    {
        const T *value = m_present[index] ? std::get_if<T>(&m_values[index]) : nullptr;
        if (value == nullptr) {
            fail(QStringLiteral("field %1 must be %2").arg(index).arg(QLatin1String(wanted)));
        }
        return *value;
    }
    // Only absence and a stored none give an empty result. A value of another kind still fails in
    // required(), so damaged data is not taken for a missing value.
    template<class T> std::optional<T> optional(int index, const char *wanted) const
    {
        if (!m_present[index] || std::holds_alternative<std::monostate>(m_values[index])) {
            return std::nullopt;
        }
        return required<T>(index, wanted);
    }

    [[noreturn]] void fail(const QString &problem) const
    {
        throw MenuRecordError(
            QStringLiteral("%1: stored record %2").arg(QLatin1String(recordName(m_type)), problem));
    }
    // Must run before each read, as the readers below then use the buffer without further checks.
    // It compares with the bytes that remain instead of adding to the position, so a large count
    // cannot overflow the sum.
    void need(qsizetype count) const
    {
        if (m_bytes.size() - m_at < count) {
            fail(QStringLiteral("ends early"));
        }
    }
    quint8 byte()
    {
        need(1);
        return quint8(m_bytes[m_at++]);
    }
    qint64 number()
    {
        need(8);
        const qint64 value = qFromLittleEndian<qint64>(m_bytes.data() + m_at);
        m_at += 8;
        return value;
    }
    quint32 size()
    {
        need(4);
        const quint32 value = qFromLittleEndian<quint32>(m_bytes.data() + m_at);
        m_at += 4;
        return value;
    }
    // The length is checked before the text is built: a stored length of 500 with 20 bytes left
    // fails with "ends early".
    QString rawText()
    {
        const quint32 length = size();
        need(qsizetype(length));
        const QString value = QString::fromUtf8(m_bytes.data() + m_at, qsizetype(length));
        m_at += qsizetype(length);
        return value;
    }
    // Has to consume exactly the bytes that the matching Writer method appended. One byte too many
    // or too few would make the next index and kind come from the middle of a value.
    Value readValue()
    {
        const quint8 kind = byte();
        switch (Kind(kind)) {
        case Kind::none:
            return std::monostate {};
        case Kind::text:
            return rawText();
        case Kind::boolean:
            return byte() != 0;
        case Kind::integer:
            return number();
        case Kind::texts: {
            const quint32 count = size();
            // No room is reserved from the stored count. The list grows as entries are read, so a
            // count larger than the data fails at the first entry that is not there.
            QStringList values;
            for (quint32 i = 0; i < count; ++i) {
                values.append(rawText());
            }
            return values;
        }
        case Kind::dateTime:
            // Gives the stored instant as a date-time in the local time of the machine that reads
            // it.
            return QDateTime::fromMSecsSinceEpoch(number());
        case Kind::enumeration: {
            const quint8 type = byte();
            return EnumCode { type, byte() };
        }
        }
        // The length of an unknown kind cannot be known, so there is no way to step over it to the
        // next field.
        fail(QStringLiteral("holds a value of unknown kind %1").arg(kind));
    }

    // A view of the caller's bytes, which must stay alive while the constructor runs. The parsed
    // values are copies, so nothing reads the view afterwards.
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    MenuRecordType m_type;
    // Indexes past the largest record's fields are read and dropped.
    std::array<Value, kMostFields> m_values {};
    // Tells whether a field was in the record. Its slot in m_values holds the none value either
    // way until something is stored there.
    std::array<bool, kMostFields> m_present {};
};

// --- The records' fields ---------------------------------------------------------------------

// What each member type is stored as; the two enumerations carry their own type id.
void put(Writer &w, const QString &v)
{
    w.text(v);
}
void put(Writer &w, const std::optional<QString> &v)
{
    w.text(v);
}
void put(Writer &w, bool v)
{
    w.boolean(v);
}
void put(Writer &w, qint64 v)
{
    w.integer(v);
}
void put(Writer &w, const std::optional<qint64> &v)
{
    w.integer(v);
}
void put(Writer &w, const QStringList &v)
{
    w.texts(v);
}
void put(Writer &w, const QDateTime &v)
{
    w.dateTime(v);
}
// The enumerator's own number becomes the stored code, so renumbering the enumeration changes what
// existing records say.
void put(Writer &w, NavigationType v)
{
    w.enumeration(MenuRecordType::navigationType, quint8(v));
}
void put(Writer &w, SearchEntryType v)
{
    w.enumeration(MenuRecordType::searchEntryType, quint8(v));
}

// The target is a non-const reference, so its type must match an overload exactly. A layout member
// of a type not covered here does not compile, instead of being converted silently.
void take(const Fields &f, int i, QString &v)
{
    v = f.text(i);
}
void take(const Fields &f, int i, std::optional<QString> &v)
{
    v = f.optionalText(i);
}
void take(const Fields &f, int i, bool &v)
{
    v = f.boolean(i);
}
void take(const Fields &f, int i, qint64 &v)
{
    v = f.integer(i);
}
void take(const Fields &f, int i, std::optional<qint64> &v)
{
    v = f.optionalInteger(i);
}
void take(const Fields &f, int i, QStringList &v)
{
    v = f.texts(i);
}
void take(const Fields &f, int i, QDateTime &v)
{
    v = f.dateTime(i);
}
void take(const Fields &f, int i, NavigationType &v)
{
    v = navigationTypeFromCode(f.enumeration(i, MenuRecordType::navigationType));
}
void take(const Fields &f, int i, SearchEntryType &v)
{
    v = searchEntryTypeFromCode(f.enumeration(i, MenuRecordType::searchEntryType));
}

// Writes every field of the layout, in order: a field's index is its place in the list.
template<class Record> QByteArray encodeRecord(const Record &r)
{
    using L = Layout<Record>;
    Writer w(L::type, kFieldCount<Record>);
    // The fold over the comma operator runs from left to right. Writer's counter relies on that to
    // give each member its place in the list.
    std::apply([&](auto... member) { (put(w, r.*member), ...); }, L::fields);
    return std::move(w).bytes();
}

// Asks for each member by its index, so the order of the fields inside the bytes does not matter.
// A category stored with only ten fields has no index 10: displayType would then read as none if
// it is optional and throw if it is not. A field appended to a layout therefore has to be optional
// if records stored without it are to stay readable.
template<class Record> Record decodeRecord(QByteArrayView bytes)
{
    using L = Layout<Record>;
    const Fields f(bytes, L::type);
    Record r;
    int index = 0;
    std::apply([&](auto... member) { (take(f, index++, r.*member), ...); }, L::fields);
    return r;
}

} // namespace

// For the record types this equals the count byte that encode() writes. The two enumerations have
// no layout and count as one value; a number outside the enumeration gives 0.
int fieldCount(MenuRecordType type)
{
    switch (type) {
    case MenuRecordType::category:
        return kFieldCount<CachedCategory>;
    case MenuRecordType::product:
        return kFieldCount<CachedProduct>;
    case MenuRecordType::productAttribute:
        return kFieldCount<CachedProductAttribute>;
    case MenuRecordType::tag:
        return kFieldCount<CachedTag>;
    case MenuRecordType::productOption:
        return kFieldCount<CachedProductOption>;
    case MenuRecordType::productOptionValue:
        return kFieldCount<CachedProductOptionValue>;
    case MenuRecordType::navigationStep:
        return kFieldCount<NavigationStep>;
    case MenuRecordType::searchIndexEntry:
        return kFieldCount<SearchIndexEntry>;
    case MenuRecordType::navigationType:
    case MenuRecordType::searchEntryType:
        return 1;
    }
    return 0;
}

// Each record's pair, both read from its layout.
#define POS_MENU_RECORD_CODEC(Record)                                                              \
    QByteArray encode(const Record &record)                                                        \
    {                                                                                              \
        return encodeRecord(record);                                                               \
    }                                                                                              \
    template<> Record decode<Record>(QByteArrayView bytes)                                         \
    {                                                                                              \
        return decodeRecord<Record>(bytes);                                                        \
    }

// A record type needs its Layout above, its declarations in the header and a line here. The decode
// half is an explicit specialisation of the template, which has no general definition to fall back
// on.
POS_MENU_RECORD_CODEC(CachedCategory)
POS_MENU_RECORD_CODEC(CachedProduct)
POS_MENU_RECORD_CODEC(CachedProductAttribute)
POS_MENU_RECORD_CODEC(CachedTag)
POS_MENU_RECORD_CODEC(CachedProductOption)
POS_MENU_RECORD_CODEC(CachedProductOptionValue)
POS_MENU_RECORD_CODEC(NavigationStep)
POS_MENU_RECORD_CODEC(SearchIndexEntry)

#undef POS_MENU_RECORD_CODEC

} // namespace menu_record_codec
