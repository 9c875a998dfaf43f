/*
 * Checks how diagnostic snapshots are stored and read back: which history entries count, how their
 * times are written, in what order writes land, on which thread they run and in which file. The
 * reading table works on a seeded in-memory store, while the chain tests hold or fail a write and
 * watch what is queued behind it. Store objects are created freely over the same preferences, so
 * the order of writes and the data must hold across them and not just within one. The last test
 * uses real files, because only there can a rewrite of the wrong one be seen.
 */
#include "config/config_errors.h"
#include "services/diagnostics/prefs_diag_store.h"

#include "await.h"
#include "diag_fixture.h"
#include "manual_clock.h"
#include "row_name.h"
#include "temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testing_support::awaitTask;

namespace {

struct HistoryCase
{
    const char *name;
    // Empty leaves the key unset, which is a different case from a stored list with nothing usable
    // in it.
    std::optional<QStringList> stored;
    std::optional<QString> lastSnapshot;
    QStringList lines;
    // One value for each expected line, telling whether it comes with a time.
    QList<bool> timed;
};
void PrintTo(const HistoryCase &c, std::ostream *os)
{
    *os << c.name;
}

class HistoryTable : public ::testing::TestWithParam<HistoryCase>
{
};

const QString kAt = QStringLiteral("2026-01-05T12:00:00.000Z");

QString historyText(const QString &line, const QString &recordedAt = kAt)
{
    // The line is put in unescaped, so it must not contain quotes or backslashes.
    return QStringLiteral(R"({"snapshot": "%1", "recorded_at": "%2"})").arg(line, recordedAt);
}

TEST_P(HistoryTable, ReadsTheEntriesThatAreSnapshots)
{
    const HistoryCase &c = GetParam();
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    if (c.stored) {
        prefs->setTextList(PrefsDiagStore::kHistoryKey, *c.stored);
    }
    if (c.lastSnapshot) {
        prefs->setText(PrefsDiagStore::kLastSnapshotKey, *c.lastSnapshot);
    }
    PrefsDiagStore store(prefs);
    const QList<DiagHistoryEntry> history = awaitTask(store.readHistory());
    QStringList lines;
    QList<bool> timed;
    for (const DiagHistoryEntry &e : history) {
        lines.append(e.snapshot);
        timed.append(e.recordedAt.has_value());
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(timed, c.timed);
    // The single-snapshot read has to agree with the history: its last line, or nothing when there
    // is none.
    EXPECT_EQ(awaitTask(store.readSnapshot()),
        c.lines.isEmpty() ? std::nullopt : std::optional<QString>(c.lines.last()));
}

QStringList numberedHistory(int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        texts.append(historyText(QStringLiteral("seq=%1").arg(i)));
    }
    return texts;
}

// Both ends are included, so 2 to 11 gives the ten lines that remain of a history of twelve,
// numbered 0 to 11.
QStringList numberedLines(int from, int to)
{
    QStringList lines;
    for (int i = from; i <= to; ++i) {
        lines.append(QStringLiteral("seq=%1").arg(i));
    }
    return lines;
}

// One usable entry is enough to keep the older single snapshot out: the row with skipped texts
// stores "seq=9 old=form" as well, but expects just "seq=0". A bad time costs an entry its time
// and not its place, whereas a snapshot that is not text, or JSON that is not an object, drops the
// entry.
INSTANTIATE_TEST_SUITE_P(Table, HistoryTable,
    ::testing::Values(HistoryCase { "nothing stored", std::nullopt, std::nullopt, {}, {} },
        HistoryCase { "entries in order",
            QStringList { historyText("seq=0"), historyText("seq=1") }, std::nullopt,
            { "seq=0", "seq=1" }, { true, true } },
        HistoryCase { "texts that are not JSON or lack a text snapshot are skipped",
            QStringList { QStringLiteral("not json"), historyText("seq=0"),
                QStringLiteral(R"({"snapshot": 5})"), QStringLiteral(R"(["seq=1"])"),
                QStringLiteral(R"({"recorded_at": "2026-01-05T12:00:00Z"})") },
            QStringLiteral("seq=9 old=form"), { "seq=0" }, { true } },
        HistoryCase { "a time that does not read gives no time",
            QStringList { historyText("seq=0", "yesterday"),
                QStringLiteral(R"({"snapshot": "seq=1", "recorded_at": 1767614400})") },
            std::nullopt, { "seq=0", "seq=1" }, { false, false } },
        HistoryCase { "nothing usable: the older single snapshot, without a time",
            QStringList { QStringLiteral("{") }, QStringLiteral("seq=9 old=form"),
            { "seq=9 old=form" }, { false } },
        HistoryCase { "no list: the older single snapshot", std::nullopt,
            QStringLiteral("seq=9 old=form"), { "seq=9 old=form" }, { false } },
        HistoryCase { "more than ten: the last ten", numberedHistory(12), std::nullopt,
            numberedLines(2, 11), QList<bool>(10, true) }),
    testing_support::rowName);

TEST(DiagHistoryEntryForm, WritesTheTimeInUtcAndLeavesItOutWhenThereIsNone)
{
    // 13:00 at an offset of 3600 seconds is 12:00 in UTC, which is what the text must show.
    const DiagHistoryEntry timed { QStringLiteral("seq=1"),
        QDateTime(QDate(2026, 1, 5), QTime(13, 0), Qt::OffsetFromUTC, 3600) };
    EXPECT_EQ(timed.toJsonText(),
        QByteArray(R"({"snapshot":"seq=1","recorded_at":"2026-01-05T12:00:00.000Z"})"));
    const DiagHistoryEntry fallback { QStringLiteral("seq=9 old=form"), std::nullopt };
    EXPECT_EQ(fallback.toJsonText(), QByteArray(R"({"snapshot":"seq=9 old=form"})"));
    const auto back = DiagHistoryEntry::fromJsonText(QString::fromUtf8(timed.toJsonText()));
    ASSERT_TRUE(back.has_value());
    // Date-times are equal when they name the same instant, so the time read back in UTC matches
    // the original with its one-hour offset.
    EXPECT_EQ(back->recordedAt, timed.recordedAt);
}

class WriteChainTest : public ::testing::Test
{
protected:
    testing_support::ManualClock clock;
    // Must be declared before the held preferences, whose initializer uses it: members are
    // initialized in order of declaration.
    std::shared_ptr<MemoryPreferencesStore> memory = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<diag_test::HeldDiagPreferences> held
        = std::make_shared<diag_test::HeldDiagPreferences>(memory);
};

// The clean mark is asked for while the opening mark is stuck in its first write. Had it not
// waited, its false would land first and the opening's true would overwrite it, making a clean
// shutdown look unclean.
TEST_F(WriteChainTest, AMarkQueuedBehindASlowWriteOfAnotherStoreLandsLast)
{
    memory->setFlag(PrefsDiagStore::kSessionOpenKey, false);
    PrefsDiagStore beacons(std::static_pointer_cast<DiagPreferences>(held));
    // Built on the memory store directly, so its write passes no gate and does not appear in the
    // held list.
    PrefsDiagStore header(memory);
    held->hold();
    auto opening = beacons.markSessionOpen(QStringLiteral("seq=0"));
    auto clean = header.markCleanShutdown();
    // Lets everything that can run do so, so that a second write that failed to wait its turn
    // would be counted.
    testing_support::spin();
    EXPECT_EQ(held->started, 1) << "one write at a time";
    EXPECT_EQ(memory->flag(PrefsDiagStore::kSessionOpenKey), false);
    auto open = header.wasSessionOpen();
    held->release();
    EXPECT_FALSE(awaitTask(std::move(open))) << "the read waited for every queued write";
    awaitTask(std::move(clean));
    EXPECT_EQ(memory->flag(PrefsDiagStore::kSessionOpenKey), false);
    // Opening a session takes four writes: the old history and the old snapshot are cleared, the
    // marker is set, and then the first line is stored. The last is checked by its beginning
    // because its time varies.
    ASSERT_EQ(held->written.size(), 4);
    EXPECT_EQ(held->written.mid(0, 3),
        QStringList(
            { "diag.snapshotHistory.v1=null", "diag.lastSnapshot=null", "diag.sessionOpen=true" }));
    EXPECT_TRUE(held->written.at(3).startsWith(R"(diag.snapshotHistory.v1=[{"snapshot":"seq=0")"));
    // A clean shutdown clears the marker but leaves the snapshot readable.
    EXPECT_EQ(awaitTask(header.readSnapshot()), QStringLiteral("seq=0"));
}

TEST_F(WriteChainTest, AFailedWriteFailsOnlyItsCallerAndTheChainGoesOn)
{
    memory->setFlag(PrefsDiagStore::kSessionOpenKey, true);
    // Only the history key refuses writes, so the marker can still be cleared by the next write in
    // the chain.
    memory->setFailWritesOf(PrefsDiagStore::kHistoryKey);
    PrefsDiagStore store(memory);
    auto failing = store.writeSnapshot(QStringLiteral("seq=0"));
    // This store is a temporary that is gone at the end of the statement, so the queued write has
    // to complete without it.
    auto clean = PrefsDiagStore(memory).markCleanShutdown();
    EXPECT_THROW(awaitTask(std::move(failing)), PreferenceWriteError);
    awaitTask(std::move(clean));
    EXPECT_FALSE(awaitTask(store.wasSessionOpen()));
}

// Preferences that note the thread each write runs on.
class ThreadNotingPreferences final : public PreferencesStore
{
public:
    QVariant value(const QString &key) const override { return m_values.value(key); }
    bool contains(const QString &key) const override { return m_values.contains(key); }
    bool setValue(const QString &key, const QVariant &value) override
    {
        // Noted on the thread that writes and without a lock, so a test must await its writes
        // before it reads the list.
        writers.append(QThread::currentThread());
        m_values.insert(key, value);
        return true;
    }
    bool remove(const QString &key) override
    {
        writers.append(QThread::currentThread());
        m_values.remove(key);
        return true;
    }

    QList<QThread *> writers;

private:
    QMap<QString, QVariant> m_values;
};

// The diagnostic records' own file is rewritten and flushed at each beacon: never on the UI
// thread, where a busy disk would hold a frame. Reads still see every write before them.
TEST(DiagWriteThreadTest, WritesToItsOwnStoreRunOffTheCallingThread)
{
    auto own = std::make_shared<ThreadNotingPreferences>();
    PrefsDiagStore store(std::make_shared<DiagPreferences>(own, true));
    awaitTask(store.markSessionOpen(QStringLiteral("seq=0")));
    EXPECT_TRUE(awaitTask(store.wasSessionOpen()));
    EXPECT_EQ(awaitTask(store.readSnapshot()), QStringLiteral("seq=0"));
    // Without this an empty list would pass the loop below with no thread compared.
    ASSERT_FALSE(own->writers.isEmpty());
    for (QThread *writer : std::as_const(own->writers)) {
        EXPECT_NE(writer, QThread::currentThread());
    }
}

class DiagFileTest : public testing_support::TempDirTest
{
};

// A file replaced by a new one under the same path gets another inode, so the number tells whether
// that happened. The result is 0 when the path cannot be read, so a caller must rule out 0 before
// comparing.
ino_t inodeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A beacon rewrites a small file of its own, never the (large) preferences file.
TEST_F(DiagFileTest, BeaconsLeaveThePreferencesFileAlone)
{
    const QString preferencesPath = tempPath(QStringLiteral("config/preferences.ini"));
    auto preferences = std::make_shared<SettingsPreferencesStore>(preferencesPath);
    // Large enough that a diagnostics file under 2,000 bytes cannot hold a copy of it.
    ASSERT_TRUE(preferences->setText(QStringLiteral("orders.cache"), QString(200'000, 'o')));
    const ino_t before = inodeOf(preferencesPath);
    ASSERT_NE(before, ino_t(0));
    PrefsDiagStore store(preferences);

    awaitTask(store.markSessionOpen(QStringLiteral("seq=0")));
    awaitTask(store.writeSnapshot(QStringLiteral("seq=1")));

    EXPECT_EQ(inodeOf(preferencesPath), before) << "the preferences file was written anew";
    // A write in place would keep the inode, so the absence of the key is checked too.
    EXPECT_FALSE(preferences->contains(PrefsDiagStore::kSessionOpenKey));
    const QString diagPath = tempPath(QStringLiteral("config/diagnostics.ini"));
    EXPECT_LT(QFileInfo(diagPath).size(), 2'000);
    SettingsPreferencesStore diagFile(diagPath);
    EXPECT_EQ(diagFile.flag(PrefsDiagStore::kSessionOpenKey), true);
    // New stores over the same preferences find the records again, so the file's place follows
    // from the preferences and not from the store that wrote it.
    EXPECT_EQ(awaitTask(PrefsDiagStore(preferences).readSnapshot()), QStringLiteral("seq=1"));
    EXPECT_TRUE(awaitTask(PrefsDiagStore(preferences).wasSessionOpen()));
}

} // namespace
