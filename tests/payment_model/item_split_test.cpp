/*
 * Checks splitting a bill by item, from priced lines to what each guest owes. splitUnitsFor turns
 * lines into units, and ItemSplit::start makes a plan over them. Calls such as tap, withPaidGuests
 * and withGuestCount return a new plan and leave the old one as it was, so the tests chain them
 * and compare the results. The order in a chain matters, because marking guests as paid locks the
 * units they have picked. Guests are numbered from zero and money is in pennies.
 */
#include "pages/payment/model/item_split.h"

#include "row_name.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>

namespace {

// The pennies are the total of the whole line, which is later shared over its quantity. Without a
// detail argument the field is left as constructed, which is a different input from a blank
// string.
SplitLine splitLine(const char *id, int quantity, MinorUnits pennies, const char *detail = nullptr)
{
    SplitLine line;
    line.lineId = QString::fromLatin1(id);
    line.title = QStringLiteral("Item ") + line.lineId;
    if (detail) {
        line.detail = QString::fromLatin1(detail);
    }
    line.quantity = quantity;
    line.pennies = pennies;
    return line;
}

// Keeps the unit order, so comparing lists also checks which unit gets a leftover penny.
QList<MinorUnits> penniesOf(const QList<SplitUnit> &units)
{
    QList<MinorUnits> pennies;
    for (const SplitUnit &unit : units) {
        pennies << unit.pennies;
    }
    return pennies;
}

QStringList keysOf(const QList<SplitUnit> &units)
{
    QStringList keys;
    for (const SplitUnit &unit : units) {
        keys << unit.key;
    }
    return keys;
}

// Lines A (3 at 10.00, "Large"), B (1 at 5.00) and C (2 at 4.00): units A#0..2, B#0, C#0..1.
QList<SplitUnit> tableUnits()
{
    // The units cost 334, 333 and 333 for A, 500 for B, and 200 each for C, 1900 in all. The
    // spaces around "Large" are there to be trimmed.
    return item_split::splitUnitsFor(
        { splitLine("A", 3, 1000, " Large "), splitLine("B", 1, 500), splitLine("C", 2, 400) });
}

struct UnitRow
{
    std::string name;
    SplitLine line;
    // One entry per expected unit, adding up to the line's total. The details list must have the
    // same length.
    QList<MinorUnits> pennies;
    QStringList details; // fullDetail per unit, "" for none
};

void PrintTo(const UnitRow &row, std::ostream *out)
{
    *out << row.name;
}

class SplitUnits : public ::testing::TestWithParam<UnitRow>
{
};

TEST_P(SplitUnits, ShareTheLineExactly)
{
    const QList<SplitUnit> units = item_split::splitUnitsFor({ GetParam().line });
    EXPECT_EQ(penniesOf(units), GetParam().pennies);
    // Stops the test before the loop indexes the expected details with a unit count that doesn't
    // match.
    ASSERT_EQ(units.size(), GetParam().details.size());
    for (qsizetype i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units.at(i).fullDetail().value_or(QString()), GetParam().details.at(i)) << i;
        // Keys count from zero while the visible detail counts from one: L#0 is shown as "1 of 3".
        EXPECT_EQ(units.at(i).key, GetParam().line.lineId + QStringLiteral("#%1").arg(i));
    }
}

// Leftover pennies go to the first units: 1000 over 3 is 333 with 1 left, giving 334, 333, 333. A
// negative total follows the same pattern, -5 becoming -3 and -2, so the sum still holds. A line
// that makes a single unit gets no "1 of 1" count.
INSTANTIATE_TEST_SUITE_P(Cases, SplitUnits,
    ::testing::Values(UnitRow { "three of ten pounds", splitLine("L", 3, 1000), { 334, 333, 333 },
                          { "1 of 3", "2 of 3", "3 of 3" } },
        UnitRow { "detail trimmed and counted", splitLine("L", 2, 401, " Large "), { 201, 200 },
            { "Large \u00b7 1 of 2", "Large \u00b7 2 of 2" } },
        UnitRow { "quantity zero is one unit", splitLine("L", 0, 750), { 750 }, { "" } },
        UnitRow { "a blank detail is none", splitLine("L", 1, 100, "  "), { 100 }, { "" } },
        UnitRow { "a negative total stays whole", splitLine("L", 2, -5), { -3, -2 },
            { "1 of 2", "2 of 2" } }),
    testing_support::rowName);

struct GuestCountRow
{
    std::string name;
    int guests;
    int paid;
    int asked;
    int result;
};

void PrintTo(const GuestCountRow &row, std::ostream *out)
{
    *out << row.name;
}

class GuestCounts : public ::testing::TestWithParam<GuestCountRow>
{
};

TEST_P(GuestCounts, StayWithinTheirBounds)
{
    // Paid guests are set before the new count is asked for, because they raise the lowest count
    // allowed.
    const ItemSplit plan = ItemSplit::start(tableUnits(), GetParam().guests)
                               .withPaidGuests(GetParam().paid)
                               .withGuestCount(GetParam().asked);
    EXPECT_EQ(plan.guests(), GetParam().result);
}

// The count stays between 2 and 12 and above the number of paid guests. With two paid out of four,
// asking for 2 gives 3, so someone is left to pay the balance.
INSTANTIATE_TEST_SUITE_P(Cases, GuestCounts,
    ::testing::Values(GuestCountRow { "one guest is two", 1, 0, 1, 2 },
        GuestCountRow { "twenty are twelve", 20, 0, 20, 12 },
        GuestCountRow { "two paid need a third", 4, 2, 2, 3 },
        GuestCountRow { "the same count", 3, 0, 3, 3 },
        GuestCountRow { "more guests", 2, 0, 5, 5 }),
    testing_support::rowName);

TEST(ItemSplitGuests, TheSameCountIsTheSamePlanAndRemovedGuestsShare)
{
    // Guest 3 is the last of four. Going down to three guests removes that index, so A#0 returns
    // to the shared units while guest 1 keeps B#0.
    const ItemSplit plan = ItemSplit::start(tableUnits(), 4).tap("A#0", 3).tap("B#0", 1);
    EXPECT_EQ(plan.withGuestCount(4), plan);
    const ItemSplit three = plan.withGuestCount(3);
    EXPECT_TRUE(three.unitsOf(3).isEmpty());
    EXPECT_TRUE(keysOf(three.sharedUnits()).contains(QStringLiteral("A#0")));
    EXPECT_EQ(keysOf(three.unitsOf(1)), QStringList { QStringLiteral("B#0") });
}

struct TapRow
{
    std::string name;
    QString key;
    int guest;
};

void PrintTo(const TapRow &row, std::ostream *out)
{
    *out << row.name;
}

class RefusedTaps : public ::testing::TestWithParam<TapRow>
{
};

// Guest 0 has paid for A#0; three guests.
TEST_P(RefusedTaps, ChangeNothing)
{
    // A#0 is tapped before guest 0 is marked as paid, since a tap for a paid guest is refused.
    // Comparing whole plans shows that a refused tap leaves no trace.
    const ItemSplit plan = ItemSplit::start(tableUnits(), 3).tap("A#0", 0).withPaidGuests(1);
    EXPECT_EQ(plan.tap(GetParam().key, GetParam().guest), plan);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedTaps,
    ::testing::Values(TapRow { "for a paid guest", QStringLiteral("B#0"), 0 },
        TapRow { "for a guest past the count", QStringLiteral("B#0"), 3 },
        TapRow { "on a locked unit", QStringLiteral("A#0"), 1 },
        TapRow { "on an unknown key", QStringLiteral("Z#0"), 1 }),
    testing_support::rowName);

TEST(ItemSplitTap, TwiceSharesAgainAndAnotherGuestTakesOver)
{
    const ItemSplit plan = ItemSplit::start(tableUnits(), 3);
    const ItemSplit once = plan.tap("B#0", 1);
    // The fallback of -1 is no guest's index, so a missing owner can't pass for guest 0.
    EXPECT_EQ(once.owners().value(QStringLiteral("B#0"), -1), 1);
    EXPECT_FALSE(once.tap("B#0", 1).owners().contains(QStringLiteral("B#0")));
    EXPECT_EQ(once.tap("B#0", 2).owners().value(QStringLiteral("B#0"), -1), 2);
}

TEST(ItemSplitReconcile, KeepsOwnersOfRemainingUnitsAndMarksNewOnes)
{
    const QList<SplitUnit> before = item_split::splitUnitsFor(
        { splitLine("L", 2, 800), splitLine("M", 1, 300), splitLine("N", 1, 100) });
    // N#0 is left without an owner on purpose: after the reconcile it must not count as new,
    // because its key was already in the plan.
    const ItemSplit plan = ItemSplit::start(before, 3).tap("L#0", 0).tap("L#1", 1).tap("M#0", 2);
    // L grows to three, M is removed.
    const ItemSplit after = plan.reconcile(
        item_split::splitUnitsFor({ splitLine("L", 3, 1200), splitLine("N", 1, 100) }));
    EXPECT_EQ(after.owners().value(QStringLiteral("L#0"), -1), 0);
    EXPECT_EQ(after.owners().value(QStringLiteral("L#1"), -1), 1);
    EXPECT_FALSE(after.owners().contains(QStringLiteral("M#0")));
    // Units are matched by key. L#0 and L#1 existed before, so growing L to three adds only L#2.
    EXPECT_EQ(after.added(), QStringList { QStringLiteral("L#2") });
    // Picking the new unit takes it out of the added set.
    EXPECT_TRUE(after.tap("L#2", 2).added().isEmpty());
}

struct PlanRow
{
    std::string name;
    QByteArray json;
    bool usable;
    // This and the two counts below are compared only for usable plans; refused rows hold zeros
    // there as filler.
    int guests;
    int paid;
    int owners;
};

void PrintTo(const PlanRow &row, std::ostream *out)
{
    *out << row.name;
}

class StoredPlans : public ::testing::TestWithParam<PlanRow>
{
};

TEST_P(StoredPlans, AreReadOrRefused)
{
    const ParsedJson json = ParsedJson::parse(GetParam().json);
    const std::optional<ItemSplit> plan = ItemSplit::fromJson(json.root(), tableUnits());
    ASSERT_EQ(plan.has_value(), GetParam().usable);
    if (!plan) {
        return;
    }
    EXPECT_EQ(plan->guests(), GetParam().guests);
    EXPECT_EQ(plan->paidGuests(), GetParam().paid);
    EXPECT_EQ(plan->owners().size(), GetParam().owners);
    // The units, with their titles and prices, come from the list given to fromJson, as the stored
    // text has only keys.
    EXPECT_EQ(plan->units(), tableUnits());
}

const char *const kAllUnits = R"("units": ["A#0", "A#1", "A#2", "B#0", "C#0", "C#1"])";

// Expects the remaining members without their outer braces. Rows that test a missing or wrong unit
// list write out their whole JSON instead.
QByteArray planJson(const char *rest)
{
    return QByteArray("{") + kAllUnits + ", " + rest + "}";
}

// The guest count must be a JSON integer, so "3" and 3.0 both refuse the plan, while 15 is cut to
// 12. Bad owners are dropped one by one: -1, 3 (past the last of three guests), the text "1" and
// 1.5 go, and only C#0 stays. A paid count of 9 is cut to the 3 guests, and a missing one reads as
// zero.
INSTANTIATE_TEST_SUITE_P(Cases, StoredPlans,
    ::testing::Values(
        PlanRow { "a whole plan",
            planJson(R"("guests": 3, "owners": {"A#0": 0, "B#0": 2}, "paid": 1)"), true, 3, 1, 2 },
        PlanRow { "no units", R"({"guests": 3, "owners": {}, "paid": 0})", false, 0, 0, 0 },
        PlanRow { "guests as text", planJson(R"("guests": "3", "owners": {})"), false, 0, 0, 0 },
        PlanRow {
            "guests as a decimal", planJson(R"("guests": 3.0, "owners": {})"), false, 0, 0, 0 },
        PlanRow {
            "units not an array", R"({"guests": 3, "owners": {}, "units": {}})", false, 0, 0, 0 },
        PlanRow { "not an object", R"([3])", false, 0, 0, 0 },
        PlanRow {
            "owners not an object", planJson(R"("guests": 3, "owners": [])"), false, 0, 0, 0 },
        PlanRow { "paid missing", planJson(R"("guests": 3, "owners": {})"), true, 3, 0, 0 },
        PlanRow { "fifteen guests are twelve", planJson(R"("guests": 15, "owners": {})"), true, 12,
            0, 0 },
        PlanRow { "owners naming nobody dropped",
            planJson(R"("guests": 3, "owners": {"A#0": -1, "A#1": 3, "A#2": "1", "B#0": 1.5,
                "C#0": 2}, "paid": 9)"),
            true, 3, 3, 1 }),
    testing_support::rowName);

TEST(ItemSplitJson, WritesThePlanAndReadsItBackWithNewUnitsAdded)
{
    const ItemSplit plan = ItemSplit::start(tableUnits(), 3).tap("A#0", 0).withPaidGuests(1);
    const QByteArray text = dumpJson(plan.toJson());
    // Keys in the order written, every unit's key in unit order.
    EXPECT_EQ(text,
        R"({"guests":3,"owners":{"A#0":0},"paid":1,)"
        R"("units":["A#0","A#1","A#2","B#0","C#0","C#1"]})");
    const ParsedJson json = ParsedJson::parse(text);
    EXPECT_EQ(ItemSplit::fromJson(json.root(), tableUnits()), plan);

    QList<SplitUnit> more = tableUnits();
    more << item_split::splitUnitsFor({ splitLine("D", 1, 250) });
    // The stored unit list is what tells a new unit from one nobody picked: A#1 has no owner but
    // is listed, while D#0 isn't listed and so counts as added.
    EXPECT_EQ(
        ItemSplit::fromJson(json.root(), more)->added(), QStringList { QStringLiteral("D#0") });
}

TEST(ItemSplitAmounts, PaidLegsStayAndTheBalanceIsFittedExactly)
{
    // Guest 0 paid 12.00; 20.00 is left for guests 1 and 2.
    const ItemSplit plan
        = ItemSplit::start(tableUnits(), 3).tap("A#0", 0).tap("B#0", 1).withPaidGuests(1);
    // The first argument is what is still owed, without the paid legs. The units cost 1900 but
    // 3200 is paid or owed, so the open legs must stretch beyond the item prices to reach 2000.
    const QList<MinorUnits> amounts = plan.amounts(2000, { 1200 });
    ASSERT_EQ(amounts.size(), 3);
    EXPECT_EQ(amounts.at(0), 1200);
    EXPECT_EQ(amounts.at(1) + amounts.at(2), 2000);
    EXPECT_GT(amounts.at(1), amounts.at(2)) << "guest 1 had the 5.00 item";
}

TEST(ItemSplitAmounts, SumToEveryBalanceForAnyPlan)
{
    // Totals such as 1001 over 3 and 333 over 2 leave odd pennies, so rounding errors would show
    // up in the sums.
    const QList<SplitUnit> units = item_split::splitUnitsFor({ splitLine("A", 3, 1001),
        splitLine("B", 1, 7), splitLine("C", 2, 333), splitLine("D", 5, 1250) });
    for (int guests = 2; guests <= 12; ++guests) {
        ItemSplit plan = ItemSplit::start(units, guests);
        for (qsizetype i = 0; i < units.size(); i += 2) {
            // Every second unit is picked and the rest stay shared. The remainder keeps the guest
            // in range; with two guests it's always 0, so guest 1 has only shared units.
            plan = plan.tap(units.at(i).key, int(i) % guests);
        }
        // The units add up to 2591, so the balances run from nothing, through less than the items
        // cost, to well above it.
        for (MinorUnits balance = 0; balance <= 10000; balance += 37) {
            const QList<MinorUnits> amounts = plan.amounts(balance, {});
            ASSERT_EQ(amounts.size(), guests);
            EXPECT_EQ(std::accumulate(amounts.begin(), amounts.end(), MinorUnits(0)), balance)
                << guests << " guests, " << balance;
        }
    }
}

struct BreakdownRow
{
    std::string name;
    bool shareSomething;
    bool hasExtras;
    MinorUnits amount;
    MinorUnits share;
    MinorUnits extras;
};

void PrintTo(const BreakdownRow &row, std::ostream *out)
{
    *out << row.name;
}

class Breakdowns : public ::testing::TestWithParam<BreakdownRow>
{
};

// Two guests; guest 0 owns A#0 (334), guest 1 the rest of A. Shared: a 501 line, or nothing.
TEST_P(Breakdowns, SplitTheAmountIntoOwnShareAndExtras)
{
    QList<SplitLine> lines { splitLine("A", 3, 1000) };
    if (GetParam().shareSomething) {
        lines << splitLine("S", 1, 501);
    }
    const ItemSplit plan = ItemSplit::start(item_split::splitUnitsFor(lines), 2)
                               .tap("A#0", 0)
                               .tap("A#1", 1)
                               .tap("A#2", 1);
    // Own units and share are taken out of the amount first, and extras are what remains.
    const GuestBreakdown part = plan.breakdown(0, GetParam().amount, GetParam().hasExtras);
    EXPECT_EQ(part.ownPennies, 334);
    EXPECT_EQ(part.sharePennies, GetParam().share);
    EXPECT_EQ(part.extrasPennies, GetParam().extras);
}

// Half of the shared 501 is 251 for guest 0, who gets the odd penny, so 700 - 334 - 251 leaves 115
// of extras. Without extras the share takes the whole rest, 600 - 334 = 266. With nothing shared,
// 400 - 334 = 66 is all extras.
INSTANTIATE_TEST_SUITE_P(Cases, Breakdowns,
    ::testing::Values(BreakdownRow { "shared with extras", true, true, 700, 251, 115 },
        BreakdownRow { "shared without extras", true, false, 600, 266, 0 },
        BreakdownRow { "extras only", false, true, 400, 0, 66 },
        BreakdownRow { "neither", false, false, 334, 0, 0 }),
    testing_support::rowName);

TEST(ItemSplitEmptyGuests, WaitOnlyWhenNothingIsShared)
{
    const QList<SplitUnit> units = item_split::splitUnitsFor({ splitLine("A", 2, 800) });
    // Guests 1 and 2 have picked nothing, yet neither is empty while A#1 is shared, because both
    // owe part of it.
    const ItemSplit plan = ItemSplit::start(units, 3).tap("A#0", 0);
    EXPECT_TRUE(plan.emptyGuests().isEmpty()) << "A#1 is shared";
    const ItemSplit allPicked = plan.tap("A#1", 1);
    EXPECT_EQ(allPicked.emptyGuests(), QList<int> { 2 });
    // One paid guest still allows a count of two, so guest 2, the only one with nothing to pay
    // for, is removed.
    EXPECT_TRUE(allPicked.withPaidGuests(1).withGuestCount(2).emptyGuests().isEmpty());
}

} // namespace
