/*
 * Checks how ItemSplitStore keeps the split plans of several orders as one JSON object under a
 * single preference. The PlanFile tests write a real file and open it again through a second
 * store, while the others use an in-memory store to plant odd values, count writes or make them
 * fail. A manual clock sets the save times, on which the pruning of old plans depends.
 */
#include "config/preferences_store.h"
#include "pages/payment/model/item_split_store.h"
#include "server/json/json_write.h"

#include "manual_clock.h"
#include "row_name.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;
using testing_support::ManualClock;

// The split is plain JSON that need not match a real order. The same time gives an equal plan, so
// tests can build it again to compare with what was loaded.
SavedItemSplit paidPlan(const QDateTime &at)
{
    SavedItemSplit plan;
    plan.split = { { "guests", 3 }, { "owners", { { "A#0", 0 } } }, { "paid", 1 },
        { "units", { "A#0", "B#0" } } };
    plan.paidPennies = { 1200 };
    plan.paidMethods = { QStringLiteral("cash") };
    plan.savedAt = at;
    return plan;
}

// A real preferences file in a temporary folder, read back by a second store on the same file
// (as after a restart).
class PlanFile : public testing_support::TempDirTest
{
protected:
    // Each call makes a new store on the same file, so what it reads has really been written out.
    std::shared_ptr<SettingsPreferencesStore> preferences() const
    {
        return std::make_shared<SettingsPreferencesStore>(tempPath("preferences.ini"));
    }

    // Moves only when a test advances it, so repeated now() calls agree; it starts at noon UTC on
    // 5 January 2026, as the stored text below shows.
    ManualClock clock;
};

TEST_F(PlanFile, SavedPlansLoadAfterARestartAndTheLastClearRemovesThePreference)
{
    ItemSplitStore store(preferences(), &clock);
    EXPECT_FALSE(store.load("o-1").has_value());
    ASSERT_TRUE(store.save("o-1", paidPlan(clock.now())));
    ASSERT_TRUE(store.save("o-2", paidPlan(clock.now())));

    const auto reopened = preferences();
    const std::optional<SavedItemSplit> loaded = ItemSplitStore(reopened, &clock).load("o-1");
    ASSERT_TRUE(loaded.has_value());
    // Compared as dumped text, so the order of the keys has to survive the file as well.
    EXPECT_EQ(dumpJson(loaded->split), dumpJson(paidPlan(clock.now()).split));
    EXPECT_EQ(loaded->paidPennies, QList<MinorUnits> { 1200 });
    EXPECT_EQ(loaded->paidMethods, (QList<std::optional<QString>> { QStringLiteral("cash") }));
    EXPECT_EQ(loaded->savedAt, clock.now());
    // Stored as one object keyed by order id, the save time in UTC with milliseconds.
    EXPECT_TRUE(
        reopened->text(ItemSplitStore::kPreference)
            ->contains(
                R"("o-1":{"split":{"guests":3,"owners":{"A#0":0},"paid":1,"units":["A#0","B#0"]},)"
                R"("paid_pennies":[1200],"paid_methods":["cash"],"saved_at":"2026-01-05T12:00:00.000Z"})"));

    // Clearing one order leaves the others in the object. The preference itself goes only with the
    // last plan, which is checked through a fresh store on the file.
    ASSERT_TRUE(store.clear("o-1"));
    EXPECT_FALSE(store.load("o-1").has_value());
    EXPECT_TRUE(store.load("o-2").has_value());
    ASSERT_TRUE(store.clear("o-2"));
    EXPECT_FALSE(preferences()->contains(ItemSplitStore::kPreference));
}

TEST_F(PlanFile, APlanNotSavedFor48HoursGoesAtTheNextSaveOfAnyPlan)
{
    ItemSplitStore store(preferences(), &clock);
    store.save("old", paidPlan(clock.now()));
    clock.advance(1h);
    store.save("recent", paidPlan(clock.now()));
    clock.advance(48h); // "old" is 49 hours old, "recent" 48

    // Loading neither prunes nor checks the age.
    EXPECT_TRUE(store.load("old").has_value());
    // Saving any order prunes the rest, so this call for "new" is what removes "old".
    store.save("new", paidPlan(clock.now()));
    EXPECT_FALSE(store.load("old").has_value());
    // An age of exactly 48 hours is still kept; only a greater one is dropped.
    EXPECT_TRUE(store.load("recent").has_value());
    EXPECT_TRUE(store.load("new").has_value());
}

TEST(ItemSplitStoreWrites, ClearingWithoutAPlanWritesNothingAndARefusedWriteIsReported)
{
    const auto memory = std::make_shared<MemoryPreferencesStore>();
    ItemSplitStore store(memory);
    // Nothing to clear counts as success, so true does not mean that a write took place.
    EXPECT_TRUE(store.clear("o-1"));
    EXPECT_EQ(memory->writeCount(), 0);

    memory->setFailWrites(true);
    // When the preferences refuse the write, save returns false and leaves no preference behind.
    EXPECT_FALSE(store.save("o-1", paidPlan(QDateTime::currentDateTimeUtc())));
    EXPECT_FALSE(memory->contains(ItemSplitStore::kPreference));
}

// What is stored under the preference, and what the plan of order "o-1" loads as.
struct StoredRow
{
    const char *name;
    // A QVariant rather than text, so that a row can also plant a value that is not a string.
    QVariant stored;
    bool loads;
    QList<MinorUnits> paidPennies;
    QList<std::optional<QString>> paidMethods;
};

void PrintTo(const StoredRow &row, std::ostream *out)
{
    *out << row.name;
}

class StoredValues : public ::testing::TestWithParam<StoredRow>
{
};

TEST_P(StoredValues, LoadAsAPlanOrAsNone)
{
    // The value is planted before the store is built and loaded before the save, which replaces
    // whatever could not be read.
    const auto memory = std::make_shared<MemoryPreferencesStore>();
    memory->setValue(ItemSplitStore::kPreference, GetParam().stored);
    ManualClock clock;
    ItemSplitStore store(memory, &clock);

    const std::optional<SavedItemSplit> plan = store.load("o-1");
    ASSERT_EQ(plan.has_value(), GetParam().loads);
    if (plan) {
        EXPECT_EQ(plan->paidPennies, GetParam().paidPennies);
        EXPECT_EQ(plan->paidMethods, GetParam().paidMethods);
    }
    // Whatever was stored, the next save leaves a readable object with the new plan in it.
    ASSERT_TRUE(store.save("o-2", paidPlan(clock.now())));
    EXPECT_TRUE(store.load("o-2").has_value());
}

const QString kCash = QStringLiteral("cash");

// The two lists treat bad entries differently. In paid_pennies the text and the fraction 12.5 are
// dropped and the list closes up to 1200 and 800; in paid_methods the 5 becomes an empty entry, so
// later methods keep their guest's position. A missing or wrong list loads as empty and a bad time
// does not stop a load, but a split that is not an object means no plan.
INSTANTIATE_TEST_SUITE_P(Cases, StoredValues,
    ::testing::Values(
        StoredRow { "entries of the wrong kind skipped or none",
            QStringLiteral(R"({"o-1":{"split":{},"paid_pennies":[1200,"x",800,12.5],)"
                           R"("paid_methods":["cash",5,null],"saved_at":"2026-01-05T10:00:00Z"}})"),
            true, { 1200, 800 }, { kCash, std::nullopt, std::nullopt } },
        StoredRow { "no lists and an unparsable time",
            QStringLiteral(R"({"o-1":{"split":{},"paid_pennies":7,"saved_at":"yesterday"}})"), true,
            {}, {} },
        StoredRow { "split not an object",
            QStringLiteral(R"({"o-1":{"split":[],"saved_at":"2026-01-05T10:00:00Z"}})"), false, {},
            {} },
        StoredRow { "entry not an object", QStringLiteral(R"({"o-1":"plan"})"), false, {}, {} },
        StoredRow { "not JSON", QStringLiteral("{o-1: plan"), false, {}, {} },
        StoredRow { "a JSON array", QStringLiteral("[1,2]"), false, {}, {} },
        StoredRow { "a list of texts", QStringList { "a", "b" }, false, {}, {} }),
    testing_support::rowName);

TEST(ItemSplitStorePruning, DropsEntriesWithoutAUsableTimeButKeepsOtherOrdersPlans)
{
    const auto memory = std::make_shared<MemoryPreferencesStore>();
    ManualClock clock;
    // Four entries for the pruning to judge: one that is no object, one without a time, one whose
    // time is a number, and "kept", which is an hour old. The split of "kept" is an array, so it
    // would not load, yet it stays: pruning goes by the time alone.
    memory->setText(ItemSplitStore::kPreference,
        QStringLiteral(R"({"text":"plan","no-time":{"split":{}},"bad-time":{"split":{},)"
                       R"("saved_at":5},"kept":{"split":[],"saved_at":"2026-01-05T11:00:00Z"}})"));
    ItemSplitStore store(memory, &clock);
    store.save("o-1", paidPlan(clock.now()));
    const QString stored = memory->text(ItemSplitStore::kPreference).value_or(QString());
    // "kept" now opens the object because the entries that stood before it are gone.
    EXPECT_TRUE(stored.startsWith(QStringLiteral(R"({"kept":)"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral(R"("o-1":)")));
    // "text" is searched with its quotes, so that only the whole word as a key or value matches.
    for (const char *gone : { "no-time", "bad-time", "\"text\"" }) {
        EXPECT_FALSE(stored.contains(QLatin1String(gone))) << gone;
    }
}

} // namespace
