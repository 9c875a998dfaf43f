#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

// One value of an enumeration: its name (the identifier as other code looks it up and as its text
// form shows it) and its wire code. Tables of these are kept in declaration order, so a value's
// entry is at the value's index.
template<class E> struct EnumEntry
{
    E value;
    const char *name;
    const char *code;
};

namespace enum_entries {

template<class E> const EnumEntry<E> &entryOf(std::span<const EnumEntry<E>> entries, E value)
{
    return entries[std::size_t(value)];
}

// "<Enumeration>.<name>", e.g. "OrderType.takeAway".
template<class E>
QString textOf(const char *enumeration, std::span<const EnumEntry<E>> entries, E value)
{
    return QLatin1StringView(enumeration) + QLatin1Char('.')
        + QLatin1StringView(entryOf(entries, value).name);
}

// Exact match on the name; none for anything else.
template<class E> std::optional<E> byName(std::span<const EnumEntry<E>> entries, QStringView name)
{
    for (const EnumEntry<E> &entry : entries) {
        if (name == QLatin1StringView(entry.name)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// Exact match on the wire code (case and spaces count); none for anything else.
template<class E> std::optional<E> byCode(std::span<const EnumEntry<E>> entries, QStringView code)
{
    for (const EnumEntry<E> &entry : entries) {
        if (code == QLatin1StringView(entry.code)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

} // namespace enum_entries
