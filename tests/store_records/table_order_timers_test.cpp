/*
 * Checks how the table order timer settings are read from a store's attribute map and written back
 * as JSON. The reading tests parse a JSON text, pass its root to fromStoreAttributes and compare
 * the result with the defaults, changed where a value should have been taken over. Values of the
 * wrong kind are absorbed, so no test here expects a failure. The last test goes the other way and
 * fixes the exact text of the written form.
 */
#include "server/dto/table_order_timers.h"
#include "store_fixtures.h"

#include "server/json/parsed_json.h"

#include "row_name.h"

#include <gtest/gtest.h>

using namespace store_fixtures;

namespace {

// The parsed document is a local that ends with the return, so the timers handed back must hold
// their own values.
TableOrderTimers fromAttributes(const char *json)
{
    const ParsedJson parsed = ParsedJson::parse(QByteArrayView(json));
    return TableOrderTimers::fromStoreAttributes(parsed.root());
}

TEST(TableOrderTimersTest, AttributesWithoutTimerKeysGiveTheDefaults)
{
    const TableOrderTimers t = fromAttributes(R"({"name": "Store"})");
    EXPECT_EQ(t, TableOrderTimers::defaults());
    EXPECT_EQ(t.version, 1);
    EXPECT_FALSE(t.updatedAt);
    // The braces give the enabled flag and then the minutes. The outer parentheses keep the comma
    // inside them from splitting the macro's arguments.
    EXPECT_EQ(t.held, (TableOrderTimerSetting { true, 3 }));
    EXPECT_EQ(t.active, (TableOrderTimerSetting { true, 3 }));
    EXPECT_EQ(t.paid, (TableOrderTimerSetting { true, 0 }));
}

struct TimerCase
{
    const char *name;
    const char *attributes;
    std::function<void(TableOrderTimers &)> expected; // applied to the defaults
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const TimerCase &c, std::ostream *os)
{
    *os << c.name;
}

class TimerKeys : public ::testing::TestWithParam<TimerCase>
{
};

TEST_P(TimerKeys, ReadLooselyAndFallBackToTheDefault)
{
    // Each row states only its difference from the defaults, so an empty lambda means the value in
    // the JSON must be ignored.
    TableOrderTimers expected = TableOrderTimers::defaults();
    GetParam().expected(expected);
    const TableOrderTimers got = fromAttributes(GetParam().attributes);
    EXPECT_EQ(dumpJson(got.toJson()), dumpJson(expected.toJson()));
}

// A trailing Z or offset in the text is honoured, so 10:00 at +01:00 is the same instant as
// 09:00Z.
QDateTime at(const char *iso)
{
    return QDateTime::fromString(QLatin1String(iso), Qt::ISODate);
}

// The keys differ in strictness. The version takes integers alone, so 2.0 leaves it at 1, while
// minutes also take decimals and cut them toward zero: 7.9 gives 7 and -2.5 gives -2. The timer
// switches accept booleans and numbers, with zero meaning off. Text is ignored for all of these.
const TimerCase kTimerCases[] = {
    { "VersionInteger", R"({"table_order_timers_version": 4})", [](auto &t) { t.version = 4; } },
    { "VersionDecimalIsIgnored", R"({"table_order_timers_version": 2.0})", [](auto &) {} },
    { "VersionTextIsIgnored", R"({"table_order_timers_version": "2"})", [](auto &) {} },
    { "HeldTimerZeroDisables", R"({"held_timer": 0})", [](auto &t) { t.held.enabled = false; } },
    { "HeldTimerZeroPointZeroDisables", R"({"held_timer": 0.0})",
        [](auto &t) { t.held.enabled = false; } },
    { "HeldTimerOneEnables", R"({"held_timer": 1})", [](auto &) {} },
    { "HeldTimerFalse", R"({"held_timer": false})", [](auto &t) { t.held.enabled = false; } },
    { "HeldTimerTextKeepsDefault", R"({"held_timer": "no"})", [](auto &) {} },
    { "ActiveMinutesDecimalTruncates", R"({"active_minutes": 7.9})",
        [](auto &t) { t.active.thresholdMinutes = 7; } },
    { "NegativeDecimalTruncatesTowardZero", R"({"active_minutes": -2.5})",
        [](auto &t) { t.active.thresholdMinutes = -2; } },
    { "PaidMinutesTextKeepsDefault", R"({"paid_minutes": "5"})", [](auto &) {} },
    { "NegativeMinutesKept", R"({"paid_timer": false, "paid_minutes": -4})",
        [](auto &t) {
            // Negative minutes are kept as they come, not raised to zero.
            t.paid = { false, -4 };
        } },
    { "OwnUpdateTimeWins",
        R"({"table_order_timers_updated_at": "2024-02-01T08:00:00Z", "updated_at": "2024-01-01T00:00:00Z"})",
        [](auto &t) { t.updatedAt = at("2024-02-01T08:00:00Z"); } },
    { "StoreUpdateTimeAtOffsetBecomesUtc",
        R"({"table_order_timers_updated_at": null, "updated_at": "2024-01-05T10:00:00+01:00"})",
        [](auto &t) { t.updatedAt = at("2024-01-05T09:00:00Z"); } },
    { "UpdateTimeThatIsNoDate", R"({"updated_at": "soon"})", [](auto &) {} },
    { "UpdateTimeAsNumber", R"({"updated_at": 1704445200})", [](auto &) {} },
};

INSTANTIATE_TEST_SUITE_P(
    Cases, TimerKeys, ::testing::ValuesIn(kTimerCases), testing_support::rowName);

TEST(TableOrderTimersTest, NotAMapGivesTheDefaults)
{
    // Neither a list nor an absent value has keys to look up, and both must give the defaults
    // rather than fail.
    EXPECT_EQ(fromAttributes("[1, 2]"), TableOrderTimers::defaults());
    EXPECT_EQ(TableOrderTimers::fromStoreAttributes(JsonValue()), TableOrderTimers::defaults());
}

TEST(TableOrderTimersTest, WritesItsFormWithUtcTimeOrNull)
{
    TableOrderTimers t = TableOrderTimers::defaults();
    // The text is compared whole, so the order of the keys is part of what is checked.
    EXPECT_EQ(dumpJson(t.toJson()),
        QByteArray(R"({"version":1,"updated_at":null,)"
                   R"("held":{"enabled":true,"threshold_minutes":3},)"
                   R"("active":{"enabled":true,"threshold_minutes":3},)"
                   R"("paid":{"enabled":true,"threshold_minutes":0}})"));
    t.updatedAt = at("2024-01-05T10:00:00+01:00").toUTC();
    // copyWith replaces just the arguments that are given: held keeps its 3 minutes here, and paid
    // below stays enabled while its minutes become 12.
    t.held = t.held.copyWith(false);
    t.paid = t.paid.copyWith(std::nullopt, 12);
    const Json out = t.toJson();
    EXPECT_EQ(out["updated_at"], "2024-01-05T09:00:00.000Z");
    EXPECT_EQ(dumpJson(out["held"]), QByteArray(R"({"enabled":false,"threshold_minutes":3})"));
    EXPECT_EQ(dumpJson(out["paid"]), QByteArray(R"({"enabled":true,"threshold_minutes":12})"));
}

} // namespace
