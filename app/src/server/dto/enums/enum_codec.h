#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

// One value of an enumeration: its name (the identifier as other code looks it up and as its text
// form shows it) and its wire code.
template<class E> struct EnumEntry
{
    E value;
    const char *name;
    const char *code;
};

// A further code the server sends for a value; read, never written.
template<class E> struct EnumAlias
{
    const char *code;
    E value;
};

// The table of one enumeration, specialised beside it:
//
//     template<> struct EnumTable<OrderType>
//     {
//         static constexpr const char *enumeration = "OrderType";
//         static constexpr EnumEntry<OrderType> entries[] = { ... }; // in declaration order
//     };
//
// It may add `aliases` (an array of EnumAlias) and `ignoreCase = true` (codes compared without
// regard to case).
template<class E> struct EnumTable;

// The codec every enumeration with a table shares: EnumCodec<OrderType>::fromCode(code).
template<class E> class EnumCodec
{
    using Table = EnumTable<E>;

    static constexpr bool inDeclarationOrder()
    {
        for (std::size_t i = 0; i < std::size(Table::entries); ++i) {
            if (std::size_t(Table::entries[i].value) != i) {
                return false;
            }
        }
        return true;
    }
    static_assert(inDeclarationOrder(), "an enumeration's table lists its values in order");

    static constexpr const EnumEntry<E> &entryOf(E value)
    {
        return Table::entries[std::size_t(value)];
    }

    static bool sameCode(QStringView code, const char *known)
    {
        constexpr Qt::CaseSensitivity sensitivity = [] {
            if constexpr (requires { Table::ignoreCase; }) {
                return Table::ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
            } else {
                return Qt::CaseSensitive;
            }
        }();
        return code.compare(QLatin1StringView(known), sensitivity) == 0;
    }

    static bool sameAsciiCode(QLatin1StringView code, const char *known)
    {
        if constexpr (requires { Table::ignoreCase; }) {
            if (Table::ignoreCase) {
                return code.compare(QLatin1StringView(known), Qt::CaseInsensitive) == 0;
            }
        }
        return code == QLatin1StringView(known);
    }

    // The value of the first entry, then alias, whose code `same` accepts.
    template<class Same> static std::optional<E> find(Same same)
    {
        for (const EnumEntry<E> &entry : Table::entries) {
            if (same(entry.code)) {
                return entry.value;
            }
        }
        if constexpr (requires { Table::aliases; }) {
            for (const EnumAlias<E> &alias : Table::aliases) {
                if (same(alias.code)) {
                    return alias.value;
                }
            }
        }
        return std::nullopt;
    }

public:
    static constexpr std::size_t size = std::size(Table::entries);

    // Every value, in declaration order.
    static constexpr std::array<E, size> values()
    {
        std::array<E, size> out {};
        for (std::size_t i = 0; i < size; ++i) {
            out[i] = Table::entries[i].value;
        }
        return out;
    }

    // The value of a wire code (exact unless the table ignores case; aliases count); none for
    // anything else and for no code.
    static std::optional<E> fromCode(QStringView code)
    {
        return find([&](const char *known) { return sameCode(code, known); });
    }
    static std::optional<E> fromCode(const QString &code) { return fromCode(QStringView(code)); }
    // As fromCode(), for a code made of ASCII characters only (which reads the same as Latin-1);
    // a code with any other character must be read through the QStringView form, where case
    // folding may still match it.
    static std::optional<E> fromAsciiCode(QLatin1StringView code)
    {
        return find([&](const char *known) { return sameAsciiCode(code, known); });
    }
    static std::optional<E> fromCode(const std::optional<QString> &code)
    {
        return code ? fromCode(QStringView(*code)) : std::nullopt;
    }

    // The wire code written for a value ("take_away"); none for none.
    static QString toCode(E value) { return QLatin1StringView(entryOf(value).code); }
    static std::optional<QString> toCode(std::optional<E> value)
    {
        return value ? std::optional<QString>(toCode(*value)) : std::nullopt;
    }

    // The value's name ("takeAway") and back, compared exactly.
    static QString name(E value) { return QLatin1StringView(entryOf(value).name); }
    static std::optional<E> fromName(QStringView name)
    {
        for (const EnumEntry<E> &entry : Table::entries) {
            if (name == QLatin1StringView(entry.name)) {
                return entry.value;
            }
        }
        return std::nullopt;
    }

    // "<Enumeration>.<name>", e.g. "OrderType.takeAway".
    static QString text(E value)
    {
        return QLatin1StringView(Table::enumeration) + QLatin1Char('.') + name(value);
    }
};
