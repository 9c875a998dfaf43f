#pragma once

#include <QHash>
#include <QString>

#include <array>
#include <optional>

// The kind of an extra charge on an order ("charge_type"). Receipts group charges by kind in
// declaration order, and other code compares indices.
enum class ChargeType {
    processingFee,
    delivery,
    service,
};

inline constexpr std::array<ChargeType, 3> allChargeTypes
    = { ChargeType::processingFee, ChargeType::delivery, ChargeType::service };

namespace charge_type {

const QHash<QString, ChargeType> &chargeTypesByCode();

// Every charge must have a kind we know: a missing code or one outside the table throws
// UnknownEnumValueError ("Unknown enum value: <code>", "null" for a missing one).
ChargeType chargeTypeFromJson(const std::optional<QString> &code);

} // namespace charge_type

// "ChargeType.processingFee".
QString chargeTypeText(ChargeType type);
