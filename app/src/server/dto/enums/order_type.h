#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// How an order reaches the customer ("order_type_code"). Declaration order is part of the
// contract: other code compares indices and looks values up by name.
enum class OrderType {
    eatIn,
    tableOrder,
    collection,
    delivery,
    takeAway,
};

inline constexpr std::array<OrderType, 5> allOrderTypes = { OrderType::eatIn, OrderType::tableOrder,
    OrderType::collection, OrderType::delivery, OrderType::takeAway };

namespace order_type {

const QHash<QString, OrderType> &orderTypesByCode();
const QMap<OrderType, QString> &orderTypeCodesByType();

// A missing code gives none; a code we do not know throws UnknownEnumValueError ("Unknown enum
// value: <code>"): an order of a type we cannot name must not be handled as some other type.
std::optional<OrderType> orderTypeFromJson(const std::optional<QString> &code);
std::optional<QString> orderTypeToJson(std::optional<OrderType> type);

} // namespace order_type

QString orderTypeName(OrderType type);
std::optional<OrderType> orderTypeFromName(QStringView name);
// "OrderType.takeAway".
QString orderTypeText(OrderType type);
