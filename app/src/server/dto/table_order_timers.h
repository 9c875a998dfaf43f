#pragma once

#include "server/json/json_value.h"

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>

#include <optional>

using Json = nlohmann::ordered_json;

// One table-order timer: whether it runs and after how many minutes it fires.
class TableOrderTimerSetting
{
public:
    bool enabled = true;
    qint64 thresholdMinutes = 0;

    // A new setting with the given values; a value left out keeps this one's.
    TableOrderTimerSetting copyWith(std::optional<bool> enabled = std::nullopt,
        std::optional<qint64> thresholdMinutes = std::nullopt) const;
    // {"enabled", "threshold_minutes"}
    Json toJson() const;

    bool operator==(const TableOrderTimerSetting &) const = default;
};

// The thresholds for table orders that are held, active or paid. They come as loose keys of the
// store's attributes rather than as a resource of their own; nothing on the terminal acts on them,
// they are carried in the store and written back.
class TableOrderTimers
{
public:
    qint64 version = 1;
    std::optional<QDateTime> updatedAt; // UTC
    TableOrderTimerSetting held;
    TableOrderTimerSetting active;
    TableOrderTimerSetting paid;

    // Version 1, no update time, held and active after 3 minutes, paid at once; all enabled.
    static TableOrderTimers defaults();
    // Never fails: a key of an unexpected kind keeps its default.
    static TableOrderTimers fromStoreAttributes(JsonValue attributes);
    // {"version", "updated_at", "held", "active", "paid"}
    Json toJson() const;

    bool operator==(const TableOrderTimers &) const = default;
};
