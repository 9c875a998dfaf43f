/*
 * Translates order types between the enum, the server's codes, the bare names and the
 * "OrderType.<name>" text, all from one constant table. Decoding uses a hash filled from the table
 * on first use; encoding and naming index the table by the enum value.
 */
#include "server/dto/enums/order_type.h"

#include "server/dto/enums/enum_entries.h"
#include "server/dto/enums/unknown_enum_value.h"

namespace {

// Row order must follow the enum, since the value is the index: takeAway is 4 and must find
// "take_away" in row 4.
constexpr EnumEntry<OrderType> kOrderTypeEntries[] = {
    { OrderType::eatIn, "eatIn", "eat_in" },
    { OrderType::tableOrder, "tableOrder", "table_order" },
    { OrderType::collection, "collection", "collection" },
    { OrderType::delivery, "delivery", "delivery" },
    { OrderType::takeAway, "takeAway", "take_away" },
};
static_assert(std::size(kOrderTypeEntries) == allOrderTypes.size());

} // namespace

namespace order_type {

const QHash<QString, OrderType> &orderTypesByCode()
{
    static const QHash<QString, OrderType> table = [] {
        QHash<QString, OrderType> out;
        for (const auto &entry : kOrderTypeEntries) {
            out.insert(QLatin1StringView(entry.code), entry.value);
        }
        return out;
    }();
    return table;
}

// QMap sorts by key, so iterating gives the codes in declaration order.
const QMap<OrderType, QString> &orderTypeCodesByType()
{
    static const QMap<OrderType, QString> table = [] {
        QMap<OrderType, QString> out;
        for (const auto &entry : kOrderTypeEntries) {
            out.insert(entry.value, QLatin1StringView(entry.code));
        }
        return out;
    }();
    return table;
}

// An absent code gives none, but a code outside the table throws, so callers must be ready for
// UnknownEnumValueError. Matching is exact: "eat_in" decodes, "eatIn" throws.
std::optional<OrderType> orderTypeFromJson(const std::optional<QString> &code)
{
    if (!code) {
        return std::nullopt;
    }
    const auto &table = orderTypesByCode();
    const auto found = table.constFind(*code);
    if (found == table.constEnd()) {
        throw UnknownEnumValueError(code);
    }
    return *found;
}

std::optional<QString> orderTypeToJson(std::optional<OrderType> type)
{
    if (!type) {
        return std::nullopt;
    }
    return QLatin1StringView(enum_entries::entryOf<OrderType>(kOrderTypeEntries, *type).code);
}

} // namespace order_type

QString orderTypeName(OrderType type)
{
    return QLatin1StringView(enum_entries::entryOf<OrderType>(kOrderTypeEntries, type).name);
}

std::optional<OrderType> orderTypeFromName(QStringView name)
{
    return enum_entries::byName<OrderType>(kOrderTypeEntries, name);
}

QString orderTypeText(OrderType type)
{
    return enum_entries::textOf<OrderType>("OrderType", kOrderTypeEntries, type);
}
