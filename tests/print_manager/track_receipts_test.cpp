// The printed-receipt records: their stored form, loading, pruning and marks made while loading.
#include "config/preferences_store.h"
#include "peripheral/track_receipts_controller.h"

#include "await.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "row_name.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::awaitTask;

// The moment the fixture's clock starts at. Expected times are built from it, so changing it needs
// no edit elsewhere as long as the texts keep using kNowMs.
const QDateTime kNow(QDate(2026, 1, 12), QTime(12, 0), QTimeZone::utc());
const qint64 kNowMs = kNow.toMSecsSinceEpoch();
// Seven days: 7 * 24 * 60 * 60 * 1000 = 604800000 ms, the age up to which an order's records
// survive a load or a save.
constexpr qint64 kWeekMs = 604800000;

// Common ground for the tests: a clock standing at kNow and one store in memory. Controllers made
// one after another over the same `prefs` stand for restarts of the program, as what the first one
// saved is all the second one gets.
class TrackReceipts : public ::testing::Test
{
protected:
    std::shared_ptr<TrackReceiptsController> loaded()
    {
        // A new controller at each call, so a second call shows what reached the store rather than
        // what an earlier controller still holds in memory.
        auto records = std::make_shared<TrackReceiptsController>(prefs);
        records->onInit();
        // onInit() returns before the records are there; without this wait the checks would race
        // the load.
        awaitTask(records->ready());
        return records;
    }

    // Loaded while paired with `*pairedWith` (read whenever the controller asks).
    std::shared_ptr<TrackReceiptsController> loadedFor(const std::optional<QString> *pairedWith)
    {
        // The lambda keeps the pointer and not the text, so a test can change the pairing under a
        // living controller. The optional pointed to must therefore outlive the controller.
        auto records = std::make_shared<TrackReceiptsController>(
            prefs, [pairedWith] { return *pairedWith; });
        records->onInit();
        awaitTask(records->ready());
        return records;
    }

    // Not passed to the controller, though the tests expect its recorded times to follow this
    // clock; it has to stay a member even for tests that don't name it.
    testing_support::ManualClock clock { kNow };
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
};

TEST_F(TrackReceipts, SavedRecordsAreHonouredByAFreshController)
{
    {
        const auto records = loaded();
        records->mark("731", PrintType::Kitchen, PrintSource::Auto);
        records->mark("731", PrintType::Dispatch, PrintSource::Auto);
        records->mark("5", PrintType::Customer, PrintSource::Auto);
        records->saveToStorage();
    }
    // The text is compared whole, so order counts too: orders and types stand as they were first
    // marked, "731" before "5", not sorted.
    EXPECT_EQ(prefs->value("printedReceipts").toString(),
        R"({"731":{"PrintType.Kitchen":["PrintSource.Auto"],"PrintType.Dispatch":["PrintSource.Auto"]},)"
        R"("5":{"PrintType.Customer":["PrintSource.Auto"]}})");
    // A single arg() fills both %1 places, since both orders were marked while the clock stood
    // still.
    EXPECT_EQ(prefs->value("printedReceiptsRecordedAt").toString(),
        QStringLiteral(R"({"731":%1,"5":%1})").arg(kNowMs));

    const auto fresh = loaded();
    EXPECT_EQ(fresh->orders(), QStringList({ "731", "5" }));
    EXPECT_TRUE(fresh->has("731", PrintType::Dispatch, PrintSource::Auto));
    EXPECT_TRUE(fresh->has("5", PrintType::Customer, PrintSource::Auto));
    EXPECT_FALSE(fresh->has("5", PrintType::Kitchen, PrintSource::Auto));
    EXPECT_FALSE(fresh->has("6", PrintType::Customer, PrintSource::Auto));
}

// One row of the loading table: what the store holds before the start, and what is left and logged
// after it.
struct StoredCase
{
    const char *name;
    QString records;
    // nullopt leaves the key of the times out of the store altogether.
    std::optional<QString> times;
    QStringList orders; // after loading
    QString logLine; // "" for none
};

// Found by GoogleTest through the argument's type; it makes a failing row show its name instead of
// the raw bytes of the struct.
void PrintTo(const StoredCase &c, std::ostream *os)
{
    *os << c.name;
}

// Adds the parameter to the existing fixture. TestWithParam would not do here, as it brings in a
// second ::testing::Test base.
class StoredRecords : public TrackReceipts, public ::testing::WithParamInterface<StoredCase>
{
};

TEST_P(StoredRecords, LoadKeepsWhatIsReadableAndSaysWhatHappened)
{
    const StoredCase &c = GetParam();
    // Null rather than empty is the sign for "not stored": QString() leaves the key out, while an
    // empty but non-null text would be written.
    if (!c.records.isNull()) {
        prefs->setValue("printedReceipts", c.records);
    }
    if (c.times) {
        prefs->setValue("printedReceiptsRecordedAt", *c.times);
    }
    // Has to exist before the load, because the line looked for is logged during it.
    testing_support::LogCapture log;
    const auto records = loaded();
    EXPECT_EQ(records->orders(), c.orders);
    const QStringList lines = log.linesWith("[TrackReceipts]");
    if (c.logLine.isEmpty()) {
        EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    } else {
        // ASSERT and not EXPECT: with no line logged, first() below would be called on an empty
        // list.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().contains(c.logLine)) << lines.first().toStdString();
    }
}

// Order 2 is exactly 604800000 ms old, the oldest age still kept: the row "two orders" expects it
// to load, and one millisecond more drops it in "one millisecond past the week".
const QString kTimes = QStringLiteral(R"({"1":%1,"2":%2})").arg(kNowMs).arg(kNowMs - kWeekMs);

// An order with an empty object still counts as loaded, while one bad entry, such as an array in
// place of an object, fails the whole load and leaves no orders. In the last row kTimes also names
// order 2, which has no records, so the count is 1.
INSTANTIATE_TEST_SUITE_P(Stored, StoredRecords,
    ::testing::Values(StoredCase { "nothing stored", QString(), std::nullopt, {}, "" },
        StoredCase { "two orders", R"({"1":{"PrintType.Label":["PrintSource.KDS"]},"2":{}})",
            kTimes, { "1", "2" }, "[TrackReceipts] Loaded 2 orders from localStorage" },
        StoredCase { "unreadable records", R"({"1":)", kTimes, {},
            "[TrackReceipts] Error loading from storage: " },
        StoredCase { "order that is not an object", R"({"1":["PrintType.Kitchen"]})", kTimes, {},
            "[TrackReceipts] Error loading from storage: " },
        StoredCase { "one millisecond past the week",
            R"({"1":{"PrintType.Kitchen":["PrintSource.Auto"]},"2":{}})",
            QStringLiteral(R"({"1":%1,"2":%2})").arg(kNowMs).arg(kNowMs - kWeekMs - 1), { "1" },
            "Loaded 1 orders" },
        StoredCase {
            "time without records goes", R"({"1":{}})", kTimes, { "1" }, "Loaded 1 orders" }),
    testing_support::rowName);

TEST_F(TrackReceipts, UnknownTextsReadAsTheFirstValueAndRepeatsCollapse)
{
    // "PrintType.Receipt" is no known type and reads as Kitchen; "PrintSource.Robot" reads as
    // Auto. With the real Auto beside it the list would hold Auto twice, and is expected to hold
    // it once.
    prefs->setValue("printedReceipts",
        R"({"9":{"PrintType.Receipt":["PrintSource.Robot","PrintSource.Auto"],)"
        R"("PrintType.Label":["PrintSource.Manual"]}})");
    const auto records = loaded();
    EXPECT_TRUE(records->has("9", PrintType::Kitchen, PrintSource::Auto));
    EXPECT_TRUE(records->has("9", PrintType::Label, PrintSource::Manual));
    EXPECT_FALSE(records->has("9", PrintType::Label, PrintSource::Auto));
    // Nothing was marked since the load, yet the stored text must change: reading the unknown
    // texts has to count as a change worth saving.
    records->saveToStorage();
    EXPECT_EQ(prefs->value("printedReceipts").toString(),
        R"({"9":{"PrintType.Kitchen":["PrintSource.Auto"],"PrintType.Label":["PrintSource.Manual"]}})");
}

TEST_F(TrackReceipts, UnreadableTimesKeepTheRecordsForANewWeek)
{
    prefs->setValue("printedReceipts", R"({"1":{"PrintType.Kitchen":["PrintSource.Auto"]}})");
    // A text where a number is expected. The order then gets the time of the load, so its week
    // starts at kNowMs instead of the records being dropped for want of a time.
    prefs->setValue("printedReceiptsRecordedAt", R"({"1":"yesterday"})");
    const auto records = loaded();
    EXPECT_EQ(records->orders(), QStringList { "1" });
    EXPECT_EQ(records->recordedAt("1"), kNowMs);
}

TEST_F(TrackReceipts, MarksMadeBeforeTheLoadFinishesAreKept)
{
    prefs->setValue("printedReceipts", R"({"1":{"PrintType.Kitchen":["PrintSource.Auto"]}})");
    prefs->setValue("printedReceiptsRecordedAt", QStringLiteral(R"({"1":%1})").arg(kNowMs));
    auto records = std::make_shared<TrackReceiptsController>(prefs);
    records->onInit();
    // Guards the point of the test: if the load were already over, the marks below would be
    // ordinary ones and prove nothing.
    ASSERT_FALSE(records->loaded());
    // Order 1 is in the store too, under another type. The load must merge into what is in memory:
    // replacing it would lose Customer, and skipping known orders would lose Kitchen.
    records->mark("1", PrintType::Customer, PrintSource::Auto);
    records->mark("2", PrintType::Dispatch, PrintSource::Auto);
    awaitTask(records->ready());
    EXPECT_TRUE(records->has("1", PrintType::Kitchen, PrintSource::Auto));
    EXPECT_TRUE(records->has("1", PrintType::Customer, PrintSource::Auto));
    EXPECT_TRUE(records->has("2", PrintType::Dispatch, PrintSource::Auto));
}

TEST_F(TrackReceipts, FailedSaveKeepsTheRecordsForTheNextOne)
{
    const auto records = loaded();
    records->mark("1", PrintType::Kitchen, PrintSource::Auto);
    prefs->setFailWrites(true);
    testing_support::LogCapture log;
    records->saveToStorage();
    EXPECT_EQ(log.linesWith("[TrackReceipts] Error saving to storage: ").size(), 1);
    prefs->setFailWrites(false);
    // No mark lies between the two saves, so this one writes just because the failed save left the
    // change counted as unsaved.
    records->saveToStorage();
    EXPECT_TRUE(loaded()->has("1", PrintType::Kitchen, PrintSource::Auto));
}

// The records belong to the back office the terminal was paired with when they were made: order
// ids start again in another one, and its orders must not pass for printed.
struct OwnerCase
{
    const char *name;
    // Empty means the owner key is not written at all.
    QString storedOwner; // "" for records stored without one
    std::optional<QString> pairedWith; // at the load
    // Holds for the printed records and the owed documents alike, as both belong to the same
    // owner.
    bool kept;
};

void PrintTo(const OwnerCase &c, std::ostream *os)
{
    *os << c.name;
}

class RecordsOwner : public TrackReceipts, public ::testing::WithParamInterface<OwnerCase>
{
};

// The two differ in the port alone, so the part before the @ is not enough to tell one back office
// from another.
const QString kShopA = QStringLiteral("s-1@http://127.0.0.1:4100/");
const QString kShopB = QStringLiteral("s-1@http://127.0.0.1:4200/");

TEST_P(RecordsOwner, AreKeptOnlyForTheBackOfficeTheyWereMadeWith)
{
    const OwnerCase &c = GetParam();
    prefs->setValue("printedReceipts", R"({"7001":{"PrintType.Kitchen":["PrintSource.Auto"]}})");
    prefs->setValue("printedReceiptsRecordedAt", QStringLiteral(R"({"7001":%1})").arg(kNowMs));
    // A document owed sits under its own key and for another order, which shows that the owner
    // check covers more than the printed records.
    prefs->setValue("kitchenTicketsOwed",
        QStringLiteral(R"({"7002":{"types":["PrintType.Kitchen"],"since":%1}})").arg(kNowMs));
    if (!c.storedOwner.isEmpty()) {
        prefs->setValue("printedReceiptsOwner", c.storedOwner);
    }
    // Declared before the controllers, which read it through a pointer, and so destroyed after
    // them.
    std::optional<QString> pairedWith = c.pairedWith;
    const auto records = loadedFor(&pairedWith);
    EXPECT_EQ(records->hasAny("7001", PrintType::Kitchen), c.kept);
    EXPECT_EQ(records->owes("7002", PrintType::Kitchen), c.kept);
    // What is stored now answers the same to the next start.
    const auto next = loadedFor(&pairedWith);
    // Matters most for "another back office": if the first load stored the new owner but left the
    // old records, this second load would take them for the new owner's own.
    EXPECT_EQ(next->hasAny("7001", PrintType::Kitchen), c.kept);
    EXPECT_EQ(next->owes("7002", PrintType::Kitchen), c.kept);
    // With no pairing there is no owner to compare with; when paired, the load itself has stored
    // it, both over another owner and where there was none.
    if (pairedWith) {
        EXPECT_EQ(prefs->value("printedReceiptsOwner").toString(), *pairedWith);
    }
}

// Records go in one case, when both owners are known and differ. A missing pairing or a missing
// stored owner leaves them in place, and in the latter case the current back office takes them
// over.
INSTANTIATE_TEST_SUITE_P(Owner, RecordsOwner,
    ::testing::Values(OwnerCase { "same back office", kShopA, kShopA, true },
        OwnerCase { "another back office", kShopA, kShopB, false },
        OwnerCase { "unpaired", kShopA, std::nullopt, true },
        OwnerCase { "stored without an owner", QString(), kShopB, true }),
    testing_support::rowName);

TEST_F(RecordsOwner, PairingWithAnotherBackOfficeEmptiesThemAtOnce)
{
    prefs->setValue("printedReceiptsOwner", kShopA);
    std::optional<QString> pairedWith = kShopA;
    const auto records = loadedFor(&pairedWith);
    records->mark("7001", PrintType::Kitchen, PrintSource::Auto);
    records->owe("7002", PrintType::Kitchen);
    ASSERT_TRUE(records->saveToStorage());

    // Unpaired ("Pair again"), then paired with a fresh shop whose ids start again.
    pairedWith.reset();
    // Unpaired, the claim must neither empty the records nor forget whose they are, since the next
    // pairing may be with the same back office.
    records->claimOwner();
    EXPECT_TRUE(records->hasAny("7001", PrintType::Kitchen));
    pairedWith = kShopB;
    records->claimOwner();
    EXPECT_FALSE(records->hasAny("7001", PrintType::Kitchen));
    EXPECT_FALSE(records->owes("7002", PrintType::Kitchen));
    // No save was asked for after the claim, so claimOwner() itself must have emptied the store as
    // well as the memory.
    EXPECT_FALSE(loadedFor(&pairedWith)->hasAny("7001", PrintType::Kitchen));

    // The new shop's own records are kept from then on.
    records->mark("7001", PrintType::Kitchen, PrintSource::Auto);
    ASSERT_TRUE(records->saveToStorage());
    EXPECT_TRUE(loadedFor(&pairedWith)->hasAny("7001", PrintType::Kitchen));
}

// The stored texts are those of the JSON writer, also for an order id it has to escape, an order
// marked again after a save and an order gone with the week, and the lists of documents owed and
// begun.
TEST_F(TrackReceipts, SavesWriteTheStoredFormAfterEachChange)
{
    // Six characters: 7, a double quote, é, a backslash, a line break and 1.
    const QString odd = QStringLiteral("7\"\u00e9\\\n1");
    // As the JSON writer writes it: the quote, backslash and line break escaped, the letter as is.
    const QString oddKey = QStringLiteral("\"7\\\"\u00e9\\\\\\n1\"");
    const auto records = loaded();
    records->mark("old", PrintType::Kitchen, PrintSource::Auto);
    ASSERT_TRUE(records->saveToStorage());
    // Brings "old" to one second short of its week, so the save below still writes it.
    clock.advance(std::chrono::milliseconds(kWeekMs - 1000));
    records->mark(odd, PrintType::Label, PrintSource::Auto);
    records->owe("7002", PrintType::Kitchen);
    records->owe("7002", PrintType::Customer);
    records->begin(odd, PrintType::Label);
    ASSERT_TRUE(records->saveToStorage());
    // The time at which `odd` was first marked and both documents of 7002 became owed.
    const qint64 later = kNowMs + kWeekMs - 1000;
    EXPECT_EQ(prefs->value("printedReceipts").toString(),
        QStringLiteral(R"({"old":{"PrintType.Kitchen":["PrintSource.Auto"]},)"
                       R"(%1:{"PrintType.Label":["PrintSource.Auto"]}})")
            .arg(oddKey));

    // Marked again after the save, and the first order a week old by now.
    clock.advance(std::chrono::milliseconds(2000));
    // "old" is now kWeekMs + 1000 ms old, and the next save drops it without a new load.
    records->mark(odd, PrintType::Label, PrintSource::Manual);
    records->mark(odd, PrintType::Kitchen, PrintSource::Auto);
    records->finish(odd, PrintType::Label);
    records->begin("7003", PrintType::Dispatch);
    records->begin("7003", PrintType::Customer);
    ASSERT_TRUE(records->saveToStorage());
    // Manual is added behind Auto, and Kitchen behind Label, in the order of the marks.
    EXPECT_EQ(prefs->value("printedReceipts").toString(),
        QStringLiteral(R"({%1:{"PrintType.Label":["PrintSource.Auto","PrintSource.Manual"],)"
                       R"("PrintType.Kitchen":["PrintSource.Auto"]}})")
            .arg(oddKey));
    // Still the time of the first mark, not later + 2000: marking an order again does not prolong
    // its week. The second arg() is free to fill %2 because the key holds no percent sign.
    EXPECT_EQ(prefs->value("printedReceiptsRecordedAt").toString(),
        QStringLiteral(R"({%1:%2})").arg(oddKey).arg(later));
    EXPECT_EQ(prefs->value("kitchenTicketsOwed").toString(),
        QStringLiteral(R"({"7002":{"types":["PrintType.Kitchen","PrintType.Customer"],)"
                       R"("since":%1}})")
            .arg(later));
    // The entry for `odd` is gone, as finish() took its one type; 7003 carries the time it was
    // begun, 2000 ms after `later`.
    EXPECT_EQ(prefs->value("automaticPrintsUnfinished").toString(),
        QStringLiteral(R"({"7003":{"types":["PrintType.Dispatch","PrintType.Customer"],)"
                       R"("since":%1}})")
            .arg(later + 2000));

    records->settle("7002", PrintType::Kitchen);
    records->settle("7002", PrintType::Customer);
    records->finish("7003", PrintType::Dispatch);
    records->finish("7003", PrintType::Customer);
    ASSERT_TRUE(records->saveToStorage());
    // Once its last type is settled the order's entry goes too, rather than staying behind with an
    // empty list.
    EXPECT_EQ(prefs->value("kitchenTicketsOwed").toString(), "{}");
    EXPECT_EQ(prefs->value("automaticPrintsUnfinished").toString(), "{}");
    const auto fresh = loaded();
    EXPECT_EQ(fresh->orders(), QStringList({ odd }));
    EXPECT_TRUE(fresh->has(odd, PrintType::Label, PrintSource::Manual));
}

// Preferences that count the steps a writer takes: a step that writes several values at once
// counts once.
class StepCountingPreferences final : public PreferencesStore
{
public:
    QVariant value(const QString &key) const override { return m_values.value(key); }
    bool contains(const QString &key) const override { return m_values.contains(key); }
    bool setValue(const QString &key, const QVariant &value) override
    {
        ++steps;
        m_values.insert(key, value);
        return true;
    }
    // One step however many pairs come in, where a loop over setValue() would count one for each;
    // this difference is what the test below measures.
    bool setValues(const QList<std::pair<QString, QVariant>> &values) override
    {
        ++steps;
        for (const auto &[key, value] : values) {
            m_values.insert(key, value);
        }
        return true;
    }
    bool remove(const QString &key) override
    {
        // Counted even if the key was not there, as the call is a step either way.
        ++steps;
        m_values.remove(key);
        return true;
    }

    int steps = 0;

private:
    QMap<QString, QVariant> m_values;
};

// The preferences file is made anew at each write: an automatic print that ends changes the
// records, their times and the prints begun, and its save writes them in one step, so that the
// file is rewritten once, and no crash between writes leaves records without their times.
TEST_F(TrackReceipts, ASaveWritesWhatChangedInOneStep)
{
    const auto counting = std::make_shared<StepCountingPreferences>();
    TrackReceiptsController records(counting);
    records.onInit();
    awaitTask(records.ready());
    // Saved before the count is taken, so that finish() below has a stored entry to take away and
    // the first save stays out of the measure.
    records.begin("7001", PrintType::Kitchen);
    ASSERT_TRUE(records.saveToStorage());
    const int before = counting->steps;
    records.mark("7001", PrintType::Kitchen, PrintSource::Auto);
    records.finish("7001", PrintType::Kitchen);
    ASSERT_TRUE(records.saveToStorage());
    // Three values change here: mark() touches the records and their times, finish() the prints
    // begun. Written one by one they would give 3.
    EXPECT_EQ(counting->steps - before, 1);
    EXPECT_EQ(counting->value("printedReceipts").toString(),
        R"({"7001":{"PrintType.Kitchen":["PrintSource.Auto"]}})");
    EXPECT_EQ(counting->value("printedReceiptsRecordedAt").toString(),
        QStringLiteral(R"({"7001":%1})").arg(kNowMs));
    EXPECT_EQ(counting->value("automaticPrintsUnfinished").toString(), "{}");
}

// Each write rewrites the whole preferences file: a save writes only the values that changed
// since the last one, and what it left alone still reads back.
struct ChangeCase
{
    const char *name;
    std::function<void(TrackReceiptsController &)> change;
    // Values written by the save, not steps: a new order costs 2, its records and its time, though
    // a save can hand both over at once.
    int writes;
};

void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

class SaveAfterChange : public TrackReceipts, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(SaveAfterChange, WritesOnlyWhatChanged)
{
    const ChangeCase &c = GetParam();
    std::optional<QString> pairedWith = kShopA;
    const auto records = loadedFor(&pairedWith);
    records->mark("7001", PrintType::Kitchen, PrintSource::Auto);
    records->owe("7002", PrintType::Kitchen);
    records->begin("7003", PrintType::Dispatch);
    ASSERT_TRUE(records->saveToStorage());
    // The save above has put the three kinds of entry in the store, so the difference taken later
    // holds just the row's own change.
    const int before = prefs->writeCount();

    c.change(*records);
    ASSERT_TRUE(records->saveToStorage());
    EXPECT_EQ(prefs->writeCount() - before, c.writes);

    // Compared with the living controller rather than with fixed texts, so the same checks serve
    // each row, whatever it changed.
    const auto next = loadedFor(&pairedWith);
    EXPECT_EQ(next->orders(), records->orders());
    for (const QString &id : records->orders()) {
        for (const PrintType type : { PrintType::Kitchen, PrintType::Dispatch }) {
            for (const PrintSource source : { PrintSource::Auto, PrintSource::Manual }) {
                EXPECT_EQ(next->has(id, type, source), records->has(id, type, source))
                    << id.toStdString();
            }
        }
    }
    EXPECT_EQ(next->owes("7002", PrintType::Kitchen), records->owes("7002", PrintType::Kitchen));
    EXPECT_EQ(next->unfinished().size(), records->unfinished().size());
    EXPECT_EQ(prefs->value("printedReceiptsOwner").toString(), kShopA);
}

// Another source of order 7001 changes the records but not the time, hence 1 against the 2 of a
// new order. Owing and finishing each touch their own list alone, and with no change the save must
// write nothing.
INSTANTIATE_TEST_SUITE_P(Saves, SaveAfterChange,
    ::testing::Values(ChangeCase { "nothing", [](TrackReceiptsController &) {}, 0 },
        ChangeCase { "another source of a known order",
            [](TrackReceiptsController &r) {
                r.mark("7001", PrintType::Kitchen, PrintSource::Manual);
            },
            1 },
        ChangeCase { "a new order",
            [](TrackReceiptsController &r) {
                r.mark("7004", PrintType::Dispatch, PrintSource::Auto);
            },
            2 },
        ChangeCase { "a document owed",
            [](TrackReceiptsController &r) { r.owe("7005", PrintType::Kitchen); }, 1 },
        ChangeCase { "an automatic print finished",
            [](TrackReceiptsController &r) { r.finish("7003", PrintType::Dispatch); }, 1 }),
    testing_support::rowName);

} // namespace
