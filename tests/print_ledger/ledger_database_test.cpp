// The print ledger's database file: carried over from the preferences, written a record at a
// time, whole after a kill in the middle of a write or a full disk.
#include "disk_syncs.h"
#include "ledger_fixture.h"
#include "log_capture.h"
#include "sqlite_journal.h"

#include "peripheral/printing/print_ledger_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gmock/gmock.h>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

using S = PrintDeliveryStatus;

class LedgerDatabase : public testing_support::TempDirTest
{
protected:
    QString ledgerPath() const { return tempPath("print_ledger.sqlite"); }
    std::shared_ptr<SettingsPreferencesStore> preferences()
    {
        return std::make_shared<SettingsPreferencesStore>(tempPath("preferences.ini"));
    }
    PrintDeliveryStore openStore(std::shared_ptr<PreferencesStore> legacy = {})
    {
        return PrintDeliveryStore(std::make_shared<PrintLedgerDatabase>(ledgerPath(), legacy));
    }
    QString key() const { return PrintDeliveryStore::storageKey(kScope); }

    testing_support::ManualClock clock;
};

// Write-ahead logging is what keeps a ledger step from waiting for the disk while staff tap.
TEST_F(LedgerDatabase, TheFileRunsOnItsWriteAheadLog)
{
    PrintDeliveryStore store = openStore();
    store.prepareNow(copyRequest("a"));
    EXPECT_EQ(testing_support::journalModeOf(ledgerPath()), QStringLiteral("wal"));
}

// A new ledger has no log to move into its file: opening it warns of nothing, at the first start
// and the next.
TEST_F(LedgerDatabase, ANewLedgerOpensWithoutAWarning)
{
    testing_support::LogCapture log;
    for (int start = 0; start < 2; ++start) {
        PrintDeliveryStore store = openStore();
        store.prepareNow(copyRequest(QStringLiteral("a%1").arg(start)));
    }
    const QStringList warned = log.linesWith(QStringLiteral("print ledger"));
    EXPECT_TRUE(warned.isEmpty()) << warned.join(u'\n').toStdString();
}

// A power cut after the first byte left must not lose the "sending" mark: the copy would read as
// never sent and print again. Whether it is sent alone or with the outcome of the copy before it
// in one step, its claim is on the disk when its send starts; steps that claim nothing do not
// wait for the disk.
TEST_F(LedgerDatabase, TheSendingMarkIsOnTheDiskBeforeTheCopyLeaves)
{
    print_ledger_test::DiskSyncs disk;
    PrintDeliveryStore store = openStore();
    store.prepareNow(copyRequest("alone"));
    EXPECT_FALSE(disk.onDisk("-wal")) << "a step claiming nothing does not wait for the disk";

    QStringList unsyncedAtSend;
    int sends = 0;
    const auto checkDisk = [&](const QString &copy) {
        ++sends;
        if (!disk.onDisk("-wal")) {
            unsyncedAtSend << copy;
        }
    };
    const PrintDeliveryStore::Send send = [&]() -> QCoro::Task<PrintDispatchOutcome> {
        checkDisk("alone");
        co_return PrintDispatchOutcome::dispatched;
    };
    awaitTask(store.deliver(copyRequest("alone"), send));

    const QList<PrintDeliveryRequest> run { copyRequest("run", "kitchen:k1:0"),
        copyRequest("run", "kitchen:k1:1") };
    store.prepareAllNow(run);
    const PrintDeliveryStore::SendAt sendAt
        = [&](qsizetype at) -> QCoro::Task<PrintDispatchOutcome> {
        checkDisk(QStringLiteral("run copy %1").arg(at));
        co_return PrintDispatchOutcome::dispatched;
    };
    awaitTask(store.deliverInTurn(run, sendAt));
    EXPECT_EQ(sends, 3);
    EXPECT_EQ(unsyncedAtSend, QStringList());
}

TEST_F(LedgerDatabase, LedgerOfThePreferencesIsCarriedOverOnceAndThenLivesInTheFile)
{
    const auto prefs = preferences();
    prefs->setText(key(),
        ledgerText({ storedRecord("a", S::dispatched, clock.now()),
            storedRecord("b", S::uncertain, clock.now()) }));
    {
        PrintDeliveryStore store = openStore(prefs);
        const auto records = store.listNow(kScope);
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records[1].status, S::uncertain);
        EXPECT_FALSE(prefs->contains(key())) << "carried over: the preferences no longer hold it";
        ScriptedSend send;
        awaitTask(store.deliver(copyRequest("c"), send()));
    }
    // A restart reads the file: the carried-over records and the one added after.
    const auto prefsAgain = preferences();
    EXPECT_FALSE(prefsAgain->contains(key()));
    QStringList jobs;
    for (const PrintDeliveryRecord &r : openStore(prefsAgain).listNow(kScope)) {
        jobs << r.job + ":" + printDeliveryStatusName(r.status);
    }
    EXPECT_EQ(jobs, QStringList({ "a:dispatched", "b:uncertain", "c:dispatched" }));
}

TEST_F(LedgerDatabase, DamagedLedgerOfThePreferencesIsKeptAsideAndReadAsFarAsItGoes)
{
    const auto prefs = preferences();
    const QString whole = ledgerText({ storedRecord("a", S::dispatched, clock.now()),
        storedRecord("b", S::sending, clock.now()) });
    // Cut short the way a full disk cut the preferences file.
    const QString cut = whole.left(whole.size() - 60);
    prefs->setText(key(), cut);
    PrintDeliveryStore store = openStore(prefs);
    const auto records = store.listNow(kScope);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].status, S::dispatched);
    EXPECT_EQ(records[1].job, "b");
    EXPECT_EQ(records[1].status, S::uncertain) << "its state is unknown: it waits for staff";
    ScriptedSend send;
    EXPECT_EQ(awaitTask(store.deliver(copyRequest("b"), send())).status, S::uncertain);
    EXPECT_EQ(send.calls, 0);

    int backups = 0;
    prefs->reload();
    for (const QString &k :
        QSettings(tempPath("preferences.ini"), QSettings::IniFormat).allKeys()) {
        if (k.startsWith(PrintDeliveryStore::backupKeyPrefix(key()))) {
            ++backups;
            EXPECT_EQ(prefs->text(k), cut) << "the damaged text is kept as it was";
        }
    }
    EXPECT_EQ(backups, 1);
}

// A row whose stored form no longer reads keeps its copy, of unknown state.
TEST_F(LedgerDatabase, UnreadableRowIsKeptAsAnUncertainCopy)
{
    {
        PrintDeliveryStore store = openStore();
        store.prepareNow(copyRequest("a"));
        store.prepareNow(copyRequest("b"));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "damage");
        db.setDatabaseName(ledgerPath());
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("UPDATE print_deliveries SET body = '{\"scope\":' WHERE job = 'a'");
        db.close();
    }
    QSqlDatabase::removeDatabase("damage");
    PrintDeliveryStore store = openStore();
    const auto records = store.listNow(kScope);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(statusOf(records, "a"), S::uncertain);
    EXPECT_FALSE(records[0].payload.has_value());
    EXPECT_EQ(statusOf(records, "b"), S::prepared);
}

// The ways a ledger file was found damaged, and how many of its 60 copies must still be read.
struct Damage
{
    const char *name;
    enum Kind { page, rowPage, header, half, lastPage } kind;
    int kept;
    // Every copy is still named afterwards: the file's index survived the damage. Where it did
    // not (half the file gone), nothing on this terminal's disk names the lost copies any more.
    bool indexSurvives;
};
inline void PrintTo(const Damage &d, std::ostream *out)
{
    *out << d.name;
}

class DamagedLedgerFile : public LedgerDatabase, public ::testing::WithParamInterface<Damage>
{
};

// A damaged file keeps printing going: the file is moved aside, every copy it still holds is read
// (a bad page loses only its own rows, a bad header none), and a copy whose state cannot be told
// any more waits for staff as in doubt: nothing it held is sent again by itself.
TEST_P(DamagedLedgerFile, IsReadRowByRowAndNothingOfItPrintsAgainByItself)
{
    QMap<QString, PrintDeliveryStatus> before;
    {
        PrintDeliveryStore store = openStore();
        for (int i = 0; i < 60; ++i) {
            const QString job = QStringLiteral("j%1").arg(i);
            store.prepareNow(
                copyRequest(job, "customer", QString(1500, QLatin1Char('A' + i % 26))));
            if (i % 3 != 1) {
                ScriptedSend send { i % 3 == 0 ? PrintDispatchOutcome::dispatched
                                               : PrintDispatchOutcome::uncertain };
                awaitTask(store.deliver(copyRequest(job), send()));
            }
            before.insert(job, statusOf(store.listNow(kScope), job));
        }
    }
    ASSERT_FALSE(QFileInfo::exists(ledgerPath() + "-wal")) << "all of it in the file itself";
    {
        QFile file(ledgerPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        ASSERT_GT(size, 20 * 4096);
        switch (GetParam().kind) {
        case Damage::page:
            file.seek(6 * 4096);
            file.write(QByteArray(4096, '\x5a'));
            break;
        case Damage::rowPage: {
            // Every page that holds a form of the row of a copy in doubt (its index lives
            // elsewhere).
            const QByteArray bytes = file.readAll();
            const QByteArray row = R"("job":"j32","destination")";
            ASSERT_GE(bytes.indexOf(row), 0);
            for (qsizetype at = bytes.indexOf(row); at >= 0; at = bytes.indexOf(row, at + 1)) {
                file.seek(at / 4096 * 4096);
                file.write(QByteArray(4096, '\x5a'));
            }
            break;
        }
        case Damage::header:
            file.write(QByteArray(100, '\x5a'));
            break;
        case Damage::half:
            file.resize(size / 2);
            break;
        case Damage::lastPage:
            // Cut short by whole pages, as a disk that lost the end of the file leaves it: the
            // last copies' rows go, their entries in the file's index stay.
            file.resize(size - 4096);
            break;
        }
    }

    PrintDeliveryStore store = openStore();
    const QList<PrintDeliveryRecord> after = store.listNow(kScope);
    const QStringList aside
        = QDir(tempPath("")).entryList({ QStringLiteral("print_ledger.sqlite.damaged-*") });
    EXPECT_FALSE(aside.isEmpty()) << "the damaged file is kept aside";
    EXPECT_GE(after.size(), GetParam().kept);
    for (const PrintDeliveryRecord &r : after) {
        ASSERT_TRUE(before.contains(r.job)) << r.job.toStdString();
        if (r.status != before.value(r.job)) {
            EXPECT_EQ(r.status, S::uncertain) << r.job.toStdString();
        }
    }
    if (GetParam().indexSurvives) {
        for (const QString &job : before.keys()) {
            const bool named = std::any_of(after.begin(), after.end(),
                [&job](const PrintDeliveryRecord &r) { return r.job == job; });
            EXPECT_TRUE(named) << job.toStdString() << " is gone from Print history";
        }
    }
    // What is sent again by itself, whether its row was read or not: only copies known never to
    // have been sent.
    QStringList sent;
    QStringList jobs = before.keys();
    if (!GetParam().indexSurvives) {
        jobs.clear();
        for (const PrintDeliveryRecord &r : after) {
            jobs << r.job;
        }
    }
    for (const QString &job : std::as_const(jobs)) {
        const PrintDeliveryStore::Send send = [&sent, job]() -> QCoro::Task<PrintDispatchOutcome> {
            sent << job;
            co_return PrintDispatchOutcome::dispatched;
        };
        awaitTask(store.deliver(copyRequest(job), send));
    }
    for (const QString &job : sent) {
        EXPECT_EQ(before.value(job), S::prepared) << job.toStdString() << " printed again";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedLedgerFile,
    ::testing::Values(Damage { "page_overwritten", Damage::page, 60, true },
        Damage { "page_of_a_copy_in_doubt_overwritten", Damage::rowPage, 60, true },
        Damage { "header_overwritten", Damage::header, 60, true },
        Damage { "file_cut_in_half", Damage::half, 25, false },
        Damage { "last_page_cut_away", Damage::lastPage, 60, true }),
    testing_support::rowName);

// A copy that printed and then left the ledger to make room, while its job kept copies still to
// print there, is told apart after a damaged file from a copy the damage took: made again, the
// job's lost copy comes back in doubt for staff, the one that made room stays closed and out of
// the ledger, and the copy the ledger still holds stays as it was.
TEST_F(LedgerDatabase, ACopyThatMadeRoomIsToldApartFromOneTheDamageTook)
{
    PrintDeliveryLimits limits;
    limits.records = 2;
    const QList<PrintDeliveryRequest> run { copyRequest("j", "printed"),
        copyRequest("j", "waiting"), copyRequest("j", "lost") };
    {
        PrintDeliveryStore store(std::make_shared<PrintLedgerDatabase>(ledgerPath()), limits);
        store.prepareAllNow(run);
        ScriptedSend printed;
        awaitTask(store.deliver(run.at(0), printed()));
        // Two other prints that printed: the oldest printed copy makes room for the second.
        for (const char *other : { "x", "y" }) {
            store.prepareNow(copyRequest(other));
            ScriptedSend send;
            awaitTask(store.deliver(copyRequest(other), send()));
        }
        ASSERT_EQ(store.listNow(kScope).size(), 4) << "the printed copy of j made room";
    }
    // The damage takes the row of one copy still to print, and the page of the file's index.
    qint64 indexPage = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "damage");
        db.setDatabaseName(ledgerPath());
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("DELETE FROM print_deliveries WHERE destination = 'lost'");
        QSqlQuery(db).exec("VACUUM");
        QSqlQuery root(db);
        ASSERT_TRUE(root.exec("SELECT rootpage FROM sqlite_master WHERE type = 'index'"));
        ASSERT_TRUE(root.next());
        indexPage = root.value(0).toLongLong();
        root.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("damage");
    {
        QFile file(ledgerPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek((indexPage - 1) * 4096);
        file.write(QByteArray(4096, '\x5a'));
    }

    PrintDeliveryStore store(std::make_shared<PrintLedgerDatabase>(ledgerPath()), limits);
    ASSERT_TRUE(store.takeRebuiltFromDamage());
    store.holdMissingCopiesOf({ QStringLiteral("j") });
    const QList<PrintDeliveryRecord> again = store.prepareAllNow(run);
    ASSERT_EQ(again.size(), 3);
    EXPECT_EQ(again.at(0).status, S::resolved) << "the copy that made room";
    EXPECT_EQ(again.at(1).status, S::prepared) << "the copy still held";
    EXPECT_EQ(again.at(2).status, S::uncertain) << "the copy the damage took";
    const QList<PrintDeliveryRecord> held = store.takeHeldInDoubt();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held.first().destination, QStringLiteral("lost"));
    const QList<PrintDeliveryRecord> history = store.listNow(kScope);
    EXPECT_FALSE(std::any_of(history.begin(), history.end(), [](const PrintDeliveryRecord &r) {
        return r.job == QLatin1String("j") && r.destination == QLatin1String("printed");
    })) << "the copy that made room is not recorded again";
}

// A terminal killed in the middle of a step loses nothing an earlier step wrote.
TEST_F(LedgerDatabase, AKillInTheMiddleOfAWriteLosesNoFinishedStep)
{
    constexpr int kSteps = 300;
    const int last = lastStepBeforeKill(kSteps / 2, [this](const auto &report) {
        PrintDeliveryStore store = openStore();
        for (int i = 0; i < kSteps; ++i) {
            store.prepareNow(copyRequest(QStringLiteral("job%1").arg(i), "customer",
                QString(4000, QLatin1Char('A' + i % 26))));
            if (i > 0) {
                awaitTask(store.resolve("customer", QStringLiteral("job%1").arg(i - 1), kScope));
            }
            report(i);
        }
    });
    ASSERT_GE(last, kSteps / 2);

    PrintDeliveryStore store = openStore();
    const auto records = store.listNow(kScope);
    ASSERT_GE(records.size(), last + 1);
    // The kill may land after the next step's write and before it was reported: the last reported
    // copy may then be resolved already.
    for (int i = 0; i <= last; ++i) {
        const QString job = QStringLiteral("job%1").arg(i);
        if (i < last) {
            EXPECT_EQ(statusOf(records, job), S::resolved) << i;
        } else {
            EXPECT_THAT(statusOf(records, job), testing::AnyOf(S::prepared, S::resolved)) << i;
        }
    }
}

// A disk that fills up refuses the step with an error, and the file keeps every earlier step.
TEST_F(LedgerDatabase, FullDiskRefusesTheStepAndKeepsTheFileWhole)
{
    PrintDeliveryStore store = openStore();
    store.prepareNow(copyRequest("before"));
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit full { rlim_t(QFileInfo(ledgerPath() + "-wal").size() + 20'000), limit.rlim_max };
    ::setrlimit(RLIMIT_FSIZE, &full);
    int refused = 0;
    int written = 0;
    for (int i = 0; i < 40 && refused == 0; ++i) {
        try {
            store.prepareNow(copyRequest(
                QStringLiteral("j%1").arg(i), "customer", QString(8000, QLatin1Char('B'))));
            ++written;
        } catch (const PrintDeliveryQuotaException &) {
            ++refused;
        } catch (const StateError &) {
            ++refused;
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(refused, 1) << "the full disk is an error, never a silent success";

    const auto records = openStore().listNow(kScope);
    ASSERT_EQ(records.size(), written + 1);
    EXPECT_EQ(records.first().job, "before");
    // The ledger in memory did not keep the refused step either.
    EXPECT_EQ(store.listNow(kScope), records);
}

// A small disk of its own (a tmpfs mounted over a folder) while it lives; mounting needs the
// right to, so a test skips without it.
class SmallFilesystem
{
public:
    SmallFilesystem(const QString &folder, qint64 bytes)
        : m_folder(folder.toStdString())
    {
        QDir().mkpath(folder);
        const std::string size = "size=" + std::to_string(bytes);
        m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
    }
    ~SmallFilesystem()
    {
        if (m_mounted) {
            ::umount2(m_folder.c_str(), MNT_DETACH);
        }
    }
    SmallFilesystem(const SmallFilesystem &) = delete;
    SmallFilesystem &operator=(const SmallFilesystem &) = delete;
    bool mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted = false;
};

// A nearly full disk: each step writes copies over that the file already holds, but the log keeps
// every version until it is moved into the file. Kept short, the log goes on reusing its own room
// and printing goes on; left to grow, it takes the last of the disk within a few steps.
TEST_F(LedgerDatabase, OnANearlyFullDiskTheLogStaysShortAndStepsGoOn)
{
    const QString folder = tempPath("disk");
    SmallFilesystem disk(folder, 1024 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no small disk can be mounted here";
    }
    {
        PrintDeliveryStore store(std::make_shared<PrintLedgerDatabase>(folder + "/ledger.sqlite"));
        const QString payload(8000, QLatin1Char('F'));
        for (int i = 0; i < 12; ++i) {
            store.prepareNow(copyRequest(QStringLiteral("j%1").arg(i), "customer", payload));
        }
        // Fill the disk, then give back room for a few steps' log.
        QFile filler(folder + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray chunk(64 * 1024, 'x');
        while (filler.write(chunk) == chunk.size() && filler.flush()) { }
        filler.close();
        ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - 40 * 1024)));

        int refused = 0;
        ScriptedSend send { PrintDispatchOutcome::uncertain };
        for (int step = 0; step < 60; ++step) {
            try {
                const QString job = QStringLiteral("j%1").arg(step % 12);
                awaitTask(store.deliver(copyRequest(job, "customer", payload), send(), true));
            } catch (const PrintDeliveryQuotaException &) {
                ++refused;
            }
        }
        EXPECT_EQ(refused, 0);
        EXPECT_EQ(send.calls, 60);
    }
}

// The log is moved into the file and emptied as the ledger works, large copies and small, so it
// never keeps more than a small part of a small disk after a step: room freed on the disk goes
// to the orders, not to the log.
TEST_F(LedgerDatabase, TheLogStaysShortWhileTheLedgerWorks)
{
    PrintDeliveryStore store = openStore();
    qint64 longest = 0;
    ScriptedSend send;
    for (int i = 0; i < 40; ++i) {
        const int size = i % 4 == 0 ? 60'000 : 3000;
        awaitTask(store.deliver(
            copyRequest(QStringLiteral("j%1").arg(i), "customer", QString(size, QLatin1Char('G'))),
            send()));
        longest = std::max(longest, QFileInfo(ledgerPath() + "-wal").size());
    }
    EXPECT_LE(longest, 64 * 1024);
    EXPECT_EQ(store.listNow(kScope).size(), 40);
}

// A log left long by a terminal that stopped without closing the file (here a connection that
// never moves its log into the file) is moved into the file when the ledger opens.
TEST_F(LedgerDatabase, OpeningMovesALongLogIntoTheFile)
{
    PrintDeliveryStore left = openStore();
    for (int i = 0; i < 12; ++i) {
        left.prepareNow(
            copyRequest(QStringLiteral("j%1").arg(i), "customer", QString(8000, QLatin1Char('E'))));
    }
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "long-log");
        other.setDatabaseName(ledgerPath());
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec("PRAGMA wal_autocheckpoint=0"));
        ASSERT_TRUE(q.exec("CREATE TABLE filler (bytes BLOB)"));
        for (int i = 0; i < 12; ++i) {
            q.prepare("INSERT INTO filler VALUES (?)");
            q.addBindValue(QByteArray(8000, 'f'));
            ASSERT_TRUE(q.exec());
        }
        q.finish();
        ASSERT_GT(QFileInfo(ledgerPath() + "-wal").size(), 100'000);
        // Its end would move the log into the file: the file is copied as it is now, log and all.
        for (const char *suffix : { "", "-wal" }) {
            QFile::remove(tempPath("left.sqlite") + suffix);
            ASSERT_TRUE(QFile::copy(ledgerPath() + suffix, tempPath("left.sqlite") + suffix));
        }
        other.close();
    }
    QSqlDatabase::removeDatabase("long-log");
    ASSERT_GT(QFileInfo(tempPath("left.sqlite-wal")).size(), 100'000);

    PrintDeliveryStore store(std::make_shared<PrintLedgerDatabase>(tempPath("left.sqlite")));
    EXPECT_LT(QFileInfo(tempPath("left.sqlite-wal")).size(), 4096);
    EXPECT_EQ(store.listNow(kScope).size(), 12);
}

} // namespace
