#pragma once

#include "server/dto/enums/enum_codec.h"

#include <QString>

#include <optional>
#include <utility>

// A code read where a code we do not know must not drop the record (an order, a charge): the
// value when the code is in its enumeration's table, else the code exactly as the server sent it,
// so that staff see what the server said and the service that read it can report it.
template<class E> class EnumValue
{
public:
    EnumValue(E value) // NOLINT: implicit, a known value is an EnumValue
        : m_value(value)
    { }

    static EnumValue fromCode(QString code)
    {
        if (const std::optional<E> known = EnumCodec<E>::fromCode(QStringView(code))) {
            return EnumValue(*known);
        }
        return EnumValue(std::move(code));
    }
    // None stays none; any code gives a value, known or not.
    static std::optional<EnumValue> fromCode(const std::optional<QString> &code)
    {
        return code ? std::optional<EnumValue>(fromCode(*code)) : std::nullopt;
    }

    bool isKnown() const { return m_value.has_value(); }
    const std::optional<E> &known() const { return m_value; }
    // The code as sent when it is unknown; the table's code for a known value.
    QString code() const { return m_value ? EnumCodec<E>::toCode(*m_value) : m_code; }
    // The code as sent when it is unknown; none for a known value.
    std::optional<QString> unknownCode() const
    {
        return m_value ? std::nullopt : std::optional<QString>(m_code);
    }

    friend bool operator==(const EnumValue &, const EnumValue &) = default;
    friend bool operator==(const EnumValue &a, E b) { return a.m_value == b; }

private:
    explicit EnumValue(QString unknownCode)
        : m_code(std::move(unknownCode))
    { }

    std::optional<E> m_value;
    QString m_code; // only for an unknown code
};

// The known value of an optional code, none for an absent or unknown one.
template<class E> std::optional<E> knownValue(const std::optional<EnumValue<E>> &value)
{
    return value ? value->known() : std::nullopt;
}

// A code that a record kept although its enumeration does not know it, with the key that held it.
struct UnknownCode
{
    QString key;
    QString code;

    friend bool operator==(const UnknownCode &, const UnknownCode &) = default;
};
