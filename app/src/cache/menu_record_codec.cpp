#include "cache/menu_record_codec.h"

#include <QtEndian>

#include <array>
#include <variant>

MenuRecordError::MenuRecordError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

namespace menu_record_codec {

namespace {

enum class Kind : quint8 {
    none = 0,
    text = 1,
    boolean = 2,
    integer = 3,
    texts = 4,
    dateTime = 5,
    enumeration = 6
};

struct EnumCode
{
    quint8 type = 0;
    quint8 code = 0;
};

using Value = std::variant<std::monostate, QString, bool, qint64, QStringList, QDateTime, EnumCode>;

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

// --- Writing ---------------------------------------------------------------------------------

class Writer
{
public:
    explicit Writer(MenuRecordType type)
    {
        m_bytes.append(char(type));
        m_bytes.append(char(fieldCount(type)));
    }

    Writer &text(const QString &value)
    {
        field(Kind::text);
        rawText(value);
        return *this;
    }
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
    Writer &texts(const QStringList &values)
    {
        field(Kind::texts);
        size(values.size());
        for (const QString &v : values) {
            rawText(v);
        }
        return *this;
    }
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

    QByteArray bytes() && { return std::move(m_bytes); }

private:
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
    void size(qsizetype value)
    {
        char raw[4];
        qToLittleEndian(quint32(value), raw);
        m_bytes.append(raw, 4);
    }
    void rawText(const QString &value)
    {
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
    template<class T> T required(int index, const char *wanted) const
    {
        const T *value = m_present[index] ? std::get_if<T>(&m_values[index]) : nullptr;
        if (value == nullptr) {
            fail(QStringLiteral("field %1 must be %2").arg(index).arg(QLatin1String(wanted)));
        }
        return *value;
    }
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
    QString rawText()
    {
        const quint32 length = size();
        need(qsizetype(length));
        const QString value = QString::fromUtf8(m_bytes.data() + m_at, qsizetype(length));
        m_at += qsizetype(length);
        return value;
    }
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
            QStringList values;
            for (quint32 i = 0; i < count; ++i) {
                values.append(rawText());
            }
            return values;
        }
        case Kind::dateTime:
            return QDateTime::fromMSecsSinceEpoch(number());
        case Kind::enumeration: {
            const quint8 type = byte();
            return EnumCode { type, byte() };
        }
        }
        fail(QStringLiteral("holds a value of unknown kind %1").arg(kind));
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    MenuRecordType m_type;
    // Indexes past the largest record's fields are read and dropped.
    std::array<Value, 19> m_values {};
    std::array<bool, 19> m_present {};
};

} // namespace

int fieldCount(MenuRecordType type)
{
    switch (type) {
    case MenuRecordType::category:
        return 11;
    case MenuRecordType::product:
        return 19;
    case MenuRecordType::productAttribute:
        return 8;
    case MenuRecordType::tag:
        return 6;
    case MenuRecordType::productOption:
        return 12;
    case MenuRecordType::productOptionValue:
        return 7;
    case MenuRecordType::navigationStep:
        return 4;
    case MenuRecordType::searchIndexEntry:
        return 9;
    case MenuRecordType::navigationType:
    case MenuRecordType::searchEntryType:
        return 1;
    }
    return 0;
}

QByteArray encode(const CachedCategory &r)
{
    Writer w(MenuRecordType::category);
    w.text(r.id).text(r.name).text(r.friendlyId).text(r.description).boolean(r.splitProducts);
    w.text(r.bgBtnColour).text(r.frBtnColour).text(r.imageUrl).dateTime(r.cachedAt);
    w.integer(r.position).text(r.displayType);
    return std::move(w).bytes();
}

template<> CachedCategory decode<CachedCategory>(QByteArrayView bytes)
{
    const Fields f(bytes, MenuRecordType::category);
    CachedCategory r;
    r.id = f.text(0);
    r.name = f.text(1);
    r.friendlyId = f.text(2);
    r.description = f.text(3);
    r.splitProducts = f.boolean(4);
    r.bgBtnColour = f.text(5);
    r.frBtnColour = f.text(6);
    r.imageUrl = f.optionalText(7);
    r.cachedAt = f.dateTime(8);
    r.position = f.optionalInteger(9);
    r.displayType = f.optionalText(10);
    return r;
}

QByteArray encode(const CachedProduct &r)
{
    Writer w(MenuRecordType::product);
    w.text(r.id).text(r.name).text(r.nameReceipt).text(r.description).text(r.prodType);
    w.text(r.bgBtnColour).text(r.frBtnColour).text(r.imageUrl).text(r.price);
    w.boolean(r.optionValues).text(r.categoryId).texts(r.attributeIds).texts(r.tagIds);
    w.dateTime(r.cachedAt).boolean(r.hasAttributes).boolean(r.hasOptions).integer(r.position);
    w.integer(r.featureRank).text(r.featureReason);
    return std::move(w).bytes();
}

template<> CachedProduct decode<CachedProduct>(QByteArrayView bytes)
{
    const Fields f(bytes, MenuRecordType::product);
    CachedProduct r;
    r.id = f.text(0);
    r.name = f.text(1);
    r.nameReceipt = f.text(2);
    r.description = f.text(3);
    r.prodType = f.text(4);
    r.bgBtnColour = f.text(5);
    r.frBtnColour = f.text(6);
    r.imageUrl = f.optionalText(7);
    r.price = f.text(8);
    r.optionValues = f.boolean(9);
    r.categoryId = f.text(10);
    r.attributeIds = f.texts(11);
    r.tagIds = f.texts(12);
    r.cachedAt = f.dateTime(13);
    r.hasAttributes = f.boolean(14);
    r.hasOptions = f.boolean(15);
    r.position = f.optionalInteger(16);
    r.featureRank = f.optionalInteger(17);
    r.featureReason = f.optionalText(18);
    return r;
}

QByteArray encode(const CachedProductAttribute &r)
{
    Writer w(MenuRecordType::productAttribute);
    w.text(r.id).text(r.name).boolean(r.ignoreSplit).text(r.price).boolean(r.optionValues);
    w.text(r.productId).dateTime(r.cachedAt).integer(r.position);
    return std::move(w).bytes();
}

template<> CachedProductAttribute decode<CachedProductAttribute>(QByteArrayView bytes)
{
    const Fields f(bytes, MenuRecordType::productAttribute);
    CachedProductAttribute r;
    r.id = f.text(0);
    r.name = f.text(1);
    r.ignoreSplit = f.boolean(2);
    r.price = f.text(3);
    r.optionValues = f.boolean(4);
    r.productId = f.text(5);
    r.cachedAt = f.dateTime(6);
    r.position = f.optionalInteger(7);
    return r;
}

QByteArray encode(const CachedTag &r)
{
    Writer w(MenuRecordType::tag);
    w.text(r.id).text(r.name).boolean(r.allergen).text(r.code).text(r.imageUrl);
    w.dateTime(r.cachedAt);
    return std::move(w).bytes();
}

template<> CachedTag decode<CachedTag>(QByteArrayView bytes)
{
    const Fields f(bytes, MenuRecordType::tag);
    CachedTag r;
    r.id = f.text(0);
    r.name = f.text(1);
    r.allergen = f.boolean(2);
    r.code = f.text(3);
    r.imageUrl = f.optionalText(4);
    r.cachedAt = f.dateTime(5);
    return r;
}

QByteArray encode(const CachedProductOption &r)
{
    Writer w(MenuRecordType::productOption);
    w.text(r.id).text(r.name).boolean(r.isEnable).boolean(r.showOnReceipts);
    w.integer(r.freeQuantity).text(r.freePrice).integer(r.maxValPerOpt).integer(r.minValPerOpt);
    w.text(r.nameOnline).texts(r.optionValueIds).dateTime(r.cachedAt).integer(r.position);
    return std::move(w).bytes();
}

template<> CachedProductOption decode<CachedProductOption>(QByteArrayView bytes)
{
    const Fields f(bytes, MenuRecordType::productOption);
    CachedProductOption r;
    r.id = f.text(0);
    r.name = f.text(1);
    r.isEnable = f.boolean(2);
    r.showOnReceipts = f.boolean(3);
    r.freeQuantity = f.integer(4);
    r.freePrice = f.text(5);
    r.maxValPerOpt = f.integer(6);
    r.minValPerOpt = f.integer(7);
    r.nameOnline = f.text(8);
    r.optionValueIds = f.texts(9);
    r.cachedAt = f.dateTime(10);
    r.position = f.optionalInteger(11);
    return r;
}

QByteArray encode(const CachedProductOptionValue &r)
{
    Writer w(MenuRecordType::productOptionValue);
    w.text(r.id).text(r.name).text(r.bgBtnColour).text(r.frBtnColour).text(r.price);
    w.text(r.optionId).dateTime(r.cachedAt);
    return std::move(w).bytes();
}

template<> CachedProductOptionValue decode<CachedProductOptionValue>(QByteArrayView bytes)
{
    const Fields f(bytes, MenuRecordType::productOptionValue);
    CachedProductOptionValue r;
    r.id = f.text(0);
    r.name = f.text(1);
    r.bgBtnColour = f.text(2);
    r.frBtnColour = f.text(3);
    r.price = f.text(4);
    r.optionId = f.text(5);
    r.cachedAt = f.dateTime(6);
    return r;
}

QByteArray encode(const NavigationStep &r)
{
    Writer w(MenuRecordType::navigationStep);
    w.text(r.id).text(r.name).enumeration(MenuRecordType::navigationType, quint8(r.type));
    w.dateTime(r.timestamp);
    return std::move(w).bytes();
}

template<> NavigationStep decode<NavigationStep>(QByteArrayView bytes)
{
    const Fields f(bytes, MenuRecordType::navigationStep);
    NavigationStep r;
    r.id = f.text(0);
    r.name = f.text(1);
    r.type = navigationTypeFromCode(f.enumeration(2, MenuRecordType::navigationType));
    r.timestamp = f.dateTime(3);
    return r;
}

QByteArray encode(const SearchIndexEntry &r)
{
    Writer w(MenuRecordType::searchIndexEntry);
    w.text(r.id).text(r.name).enumeration(MenuRecordType::searchEntryType, quint8(r.type));
    w.text(r.categoryId).text(r.productId).text(r.price).texts(r.searchTerms).texts(r.tagIds);
    w.dateTime(r.indexedAt);
    return std::move(w).bytes();
}

template<> SearchIndexEntry decode<SearchIndexEntry>(QByteArrayView bytes)
{
    const Fields f(bytes, MenuRecordType::searchIndexEntry);
    SearchIndexEntry r;
    r.id = f.text(0);
    r.name = f.text(1);
    r.type = searchEntryTypeFromCode(f.enumeration(2, MenuRecordType::searchEntryType));
    r.categoryId = f.text(3);
    r.productId = f.optionalText(4);
    r.price = f.optionalText(5);
    r.searchTerms = f.texts(6);
    r.tagIds = f.texts(7);
    r.indexedAt = f.dateTime(8);
    return r;
}

} // namespace menu_record_codec
