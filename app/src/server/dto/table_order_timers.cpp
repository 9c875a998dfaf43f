/*
 * Turns loose store attributes into three timer settings plus a version and an update time, and
 * writes them back as one nested JSON object. Reading starts from the built-in defaults and
 * overlays each key that has a usable kind, so one bad key leaves the others unaffected. The
 * file-local helpers return none for a value they cannot use, and the caller then keeps the
 * default. The loose input keys and the nested output keys differ, so the output of toJson is not
 * input for fromStoreAttributes.
 */
#include "server/dto/table_order_timers.h"

#include "server/json/json_write.h"
#include "server/json/value_parsers.h"

#include <cmath>

namespace {

constexpr qint64 kDefaultVersion = 1;
constexpr qint64 kDefaultHeldMinutes = 3;
constexpr qint64 kDefaultActiveMinutes = 3;
constexpr qint64 kDefaultPaidMinutes = 0;

// A switch may come as a boolean or as a number (0 meaning off).
std::optional<bool> timerSwitch(JsonValue value)
{
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isNumber()) {
        return value.toDouble() != 0.0;
    }
    return std::nullopt;
}

// Minutes may come as an integer or a decimal (its whole part counts).
std::optional<qint64> timerMinutes(JsonValue value)
{
    if (value.kind() == JsonKind::integer) {
        return value.toInt();
    }
    if (value.isDecimal()) {
        // Truncation goes toward zero: 4.9 gives 4 and -2.7 gives -2. NaN fails both comparisons
        // below, so it ends up as none too.
        const double whole = std::trunc(value.toDouble());
        // Out of range of a 64-bit integer: keep the default rather than overflow.
        if (whole >= -9.2e18 && whole <= 9.2e18) {
            return qint64(whole);
        }
    }
    return std::nullopt;
}

std::optional<QDateTime> readUpdatedAt(JsonValue attributes)
{
    JsonValue value = attributes["table_order_timers_updated_at"];
    // The general key is consulted only when the specific one is absent. A specific value that is
    // present but does not parse gives no time at all, not the general one.
    if (value.isAbsent()) {
        value = attributes["updated_at"];
    }
    const auto parsed = parseDateTime(value);
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->toUTC();
}

// The switch and the minutes fall back separately: with a fallback of on and 3 minutes, a switch
// of 0 and no minutes gives off and 3.
TableOrderTimerSetting readSetting(JsonValue attributes, const char *timerKey,
    const char *minutesKey, const TableOrderTimerSetting &fallback)
{
    return fallback.copyWith(timerSwitch(attributes[timerKey]).value_or(fallback.enabled),
        timerMinutes(attributes[minutesKey]).value_or(fallback.thresholdMinutes));
}

} // namespace

TableOrderTimerSetting TableOrderTimerSetting::copyWith(
    std::optional<bool> newEnabled, std::optional<qint64> newMinutes) const
{
    TableOrderTimerSetting out = *this;
    out.enabled = newEnabled.value_or(enabled);
    out.thresholdMinutes = newMinutes.value_or(thresholdMinutes);
    return out;
}

Json TableOrderTimerSetting::toJson() const
{
    Json out = Json::object();
    out["enabled"] = enabled;
    out["threshold_minutes"] = thresholdMinutes;
    return out;
}

TableOrderTimers TableOrderTimers::defaults()
{
    TableOrderTimers t;
    t.version = kDefaultVersion;
    t.held = { true, kDefaultHeldMinutes };
    t.active = { true, kDefaultActiveMinutes };
    t.paid = { true, kDefaultPaidMinutes };
    return t;
}

TableOrderTimers TableOrderTimers::fromStoreAttributes(JsonValue attributes)
{
    TableOrderTimers t = defaults();
    const JsonValue version = attributes["table_order_timers_version"];
    // Only an integer counts here; a decimal such as 2.0 leaves version 1.
    if (version.kind() == JsonKind::integer) {
        t.version = version.toInt();
    }
    t.updatedAt = readUpdatedAt(attributes);
    t.held = readSetting(attributes, "held_timer", "held_minutes", t.held);
    t.active = readSetting(attributes, "active_timer", "active_minutes", t.active);
    t.paid = readSetting(attributes, "paid_timer", "paid_minutes", t.paid);
    return t;
}

Json TableOrderTimers::toJson() const
{
    Json out = Json::object();
    out["version"] = version;
    out["updated_at"] = jsonDateTime(updatedAt);
    out["held"] = held.toJson();
    out["active"] = active.toJson();
    out["paid"] = paid.toJson();
    return out;
}
