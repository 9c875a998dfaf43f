#pragma once

#include <QHash>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

// The kitchen state of one order product ("preparation_status"). Values are only compared for
// identity.
enum class PreparationStatus {
    toPrepare,
    preparing,
    prepared,
    expoBumped,
};

inline constexpr std::array<PreparationStatus, 4> allPreparationStatuses
    = { PreparationStatus::toPrepare, PreparationStatus::preparing, PreparationStatus::prepared,
          PreparationStatus::expoBumped };

namespace preparation_status {

const QHash<QString, PreparationStatus> &preparationStatusesByCode();
const QMap<PreparationStatus, QString> &preparationStatusCodesByStatus();

// A missing or unknown code gives none quietly.
std::optional<PreparationStatus> preparationStatusFromJson(const std::optional<QString> &code);
std::optional<QString> preparationStatusToJson(std::optional<PreparationStatus> status);

} // namespace preparation_status

// "PreparationStatus.expoBumped".
QString preparationStatusText(PreparationStatus status);
