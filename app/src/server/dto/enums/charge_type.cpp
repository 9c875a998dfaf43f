/*
 * Translates charge types from their wire codes and to their display text, both driven by one
 * table.
 */
#include "server/dto/enums/charge_type.h"

#include "server/dto/enums/enum_entries.h"
#include "server/dto/enums/unknown_enum_value.h"

namespace {

constexpr EnumEntry<ChargeType> kChargeTypeEntries[] = {
    { ChargeType::processingFee, "processingFee", "processing_fee" },
    { ChargeType::delivery, "delivery", "delivery" },
    { ChargeType::service, "service", "service" },
};
// This stops the build when a charge type is added to the full list but not here; it compares
// counts only, not order or content.
static_assert(std::size(kChargeTypeEntries) == allChargeTypes.size());

} // namespace

namespace charge_type {

const QHash<QString, ChargeType> &chargeTypesByCode()
{
    // The table is built on the first call and shared by later ones.
    static const QHash<QString, ChargeType> table = [] {
        QHash<QString, ChargeType> out;
        for (const auto &entry : kChargeTypeEntries) {
            out.insert(QLatin1StringView(entry.code), entry.value);
        }
        return out;
    }();
    return table;
}

ChargeType chargeTypeFromJson(const std::optional<QString> &code)
{
    if (code) {
        const auto &table = chargeTypesByCode();
        const auto found = table.constFind(*code);
        if (found != table.constEnd()) {
            return *found;
        }
    }
    // No code and an unknown code end here alike, so callers never get a substitute type.
    throw UnknownEnumValueError(code);
}

} // namespace charge_type

QString chargeTypeText(ChargeType type)
{
    return enum_entries::textOf<ChargeType>("ChargeType", kChargeTypeEntries, type);
}
