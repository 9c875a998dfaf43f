/*
 * Translates preparation statuses between the enum, the server's codes and the
 * "PreparationStatus.<name>" text. One constant table feeds both lookup containers, which are
 * built on first use, and is indexed directly for encoding and text.
 */
#include "server/dto/enums/preparation_status.h"

#include "server/dto/enums/enum_entries.h"

namespace {

// The enum value is the row index, so a new status needs its row at the same position: expoBumped
// is 3 and takes "expo_bumped" from row 3.
constexpr EnumEntry<PreparationStatus> kPreparationStatusEntries[] = {
    { PreparationStatus::toPrepare, "toPrepare", "toprepare" },
    { PreparationStatus::preparing, "preparing", "preparing" },
    { PreparationStatus::prepared, "prepared", "prepared" },
    { PreparationStatus::expoBumped, "expoBumped", "expo_bumped" },
};
static_assert(std::size(kPreparationStatusEntries) == allPreparationStatuses.size());

} // namespace

namespace preparation_status {

const QHash<QString, PreparationStatus> &preparationStatusesByCode()
{
    // The lambda runs on the first call; later calls return a reference to the same finished
    // table.
    static const QHash<QString, PreparationStatus> table = [] {
        QHash<QString, PreparationStatus> out;
        for (const auto &entry : kPreparationStatusEntries) {
            out.insert(QLatin1StringView(entry.code), entry.value);
        }
        return out;
    }();
    return table;
}

const QMap<PreparationStatus, QString> &preparationStatusCodesByStatus()
{
    static const QMap<PreparationStatus, QString> table = [] {
        QMap<PreparationStatus, QString> out;
        for (const auto &entry : kPreparationStatusEntries) {
            out.insert(entry.value, QLatin1StringView(entry.code));
        }
        return out;
    }();
    return table;
}

// An unknown code ends as none, just like an absent one, so encoding the result again does not
// bring the original code back.
std::optional<PreparationStatus> preparationStatusFromJson(const std::optional<QString> &code)
{
    if (!code) {
        return std::nullopt;
    }
    const auto &table = preparationStatusesByCode();
    const auto found = table.constFind(*code);
    if (found == table.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

// None stays none, which lets a caller tell "no status" from a real code.
std::optional<QString> preparationStatusToJson(std::optional<PreparationStatus> status)
{
    if (!status) {
        return std::nullopt;
    }
    return QLatin1StringView(enum_entries::entryOf<PreparationStatus>(kPreparationStatusEntries, *status).code);
}

} // namespace preparation_status

QString preparationStatusText(PreparationStatus status)
{
    return enum_entries::textOf<PreparationStatus>("PreparationStatus", kPreparationStatusEntries, status);
}
