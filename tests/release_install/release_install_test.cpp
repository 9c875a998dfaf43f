/*
 * Exercises installing a release from a tar package and the trial that follows, with real files,
 * links and processes in a temporary folder. Releases sit side by side under `releases`, and the
 * `current` link picks the one in use. Staging adds a folder without touching the link; the
 * watcher then waits for the old program's lock, swaps the link, starts the new program and keeps
 * it or rolls back by its health mark and its end. The programs are small shell scripts that
 * mostly log their starts, so the order of events can be read from one file. Tests begin with
 * build 1042 installed and try 1043.
 */
#include "platform/release_archive.h"
#include "platform/release_install.h"

#include "await.h"
#include "row_name.h"
#include "small_disk.h"
#include "tar_package.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>

using namespace std::chrono_literals;
using platform::ReleaseInstallError;
using platform::ReleaseLayout;
using platform::ReleaseWatchOutcome;
using testing_support::awaitTask;
using testing_support::waitUntil;

namespace {

// A file that is missing or cannot be opened reads as empty, so an empty start log also means that
// no program has started yet.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An install root running release 1042, whose program notes each start (with its arguments) in
// "started.log" at the root.
class ReleaseInstallTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        layout.root = tempPath(QStringLiteral("install"));
        TarPackage old;
        old.release(startNote(1042));
        old.save(tempPath(QStringLiteral("old.tar")));
        // The old release goes through the real unpacking, so its folder has the same form as one
        // that was staged.
        platform::unpackReleaseArchive(
            tempPath(QStringLiteral("old.tar")), layout.releaseDir(1042));
        // The target is relative and so resolves from the install root, where the link lies.
        ASSERT_EQ(
            ::symlink("releases/1042", QFile::encodeName(layout.currentLink()).constData()), 0);
        // Kept outside the install root, so that it never appears in rootEntries().
        skipFile = tempPath(QStringLiteral("updates/skip_build.txt"));
    }

    // The script joins its arguments with `$*`, so a start without any leaves a trailing space:
    // "1043 \n". The path stands in single quotes and must not contain one.
    QByteArray startNote(qint64 build) const
    {
        return QStringLiteral("echo \"%1 $*\" >> '%2'\n")
            .arg(build)
            .arg(QDir(layout.root).filePath(QStringLiteral("started.log")))
            .toUtf8();
    }
    QString startLog() const
    {
        return QString::fromUtf8(
            fileBytes(QDir(layout.root).filePath(QStringLiteral("started.log"))));
    }
    // Qt gives the absolute path even for a relative link, which is why this can be compared with
    // releaseDir().
    QString currentTarget() const { return QFileInfo(layout.currentLink()).symLinkTarget(); }
    QStringList releases() const
    {
        return QDir(layout.releasesDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Hidden names are listed too, so a leftover staging folder with a leading dot would fail the
    // comparison.
    QStringList rootEntries() const
    {
        return QDir(layout.root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Stages release 1043 from `package`.
    void stage(const TarPackage &package)
    {
        package.save(tempPath(QStringLiteral("new.tar")));
        platform::LinuxReleaseInstaller(layout, 1042, skipFile)
            .stage(tempPath(QStringLiteral("new.tar")), 1043, R"({"build": 1043})");
    }

    // The last value is the old program's process id. With 0 the watcher has no process to end and
    // can only wait for the lock.
    platform::ReleaseWatch watchOf() const { return { layout, 1042, 1043, skipFile, 0 }; }

    ReleaseLayout layout;
    QString skipFile;
};

TEST_F(ReleaseInstallTest, StagingUnpacksTheReleaseBesideTheRunningOne)
{
    // The long asset path has 19 + 120 + 5 = 144 bytes, and its last part alone has 125. That is
    // more than the 100-byte name field of a tar header, so the reader must handle long names.
    TarPackage package;
    package.release("exit 0\n");
    package.link("data/lib", "libapp.so");
    package.file("data/assets/config/" + QByteArray(120, 'n') + ".json", "{}");
    stage(package);

    const QString release = layout.releaseDir(1043);
    EXPECT_TRUE(QFileInfo(QDir(release).filePath("pos")).isExecutable());
    EXPECT_EQ(fileBytes(QDir(release).filePath("data/libapp.so")), "library");
    // A relative link that stays within the release is allowed; it resolves from its own folder,
    // `data`.
    EXPECT_EQ(QFileInfo(QDir(release).filePath("data/lib")).symLinkTarget(),
        QDir(release).filePath("data/libapp.so"));
    EXPECT_EQ(
        fileBytes(QDir(release).filePath("data/assets/config/" + QString(120, 'n') + ".json")),
        "{}");
    // The configuration text given to stage() is stored inside the release, beside the program.
    EXPECT_EQ(fileBytes(QDir(release).filePath("windows_update.json")), R"({"build": 1043})");
    EXPECT_EQ(releases(), (QStringList { "1042", "1043" }));
    // Staging alone lays no link for a way back, and its working files must be gone.
    EXPECT_EQ(rootEntries(), (QStringList { "current", "releases" }));
    EXPECT_EQ(currentTarget(), layout.releaseDir(1042))
        << "nothing swaps before the old program ends";
}

// A package that could write outside its tree, or is not a release, moves nothing.
struct RefusedCase
{
    const char *name;
    // Fills the package. The rows that are about a bad member hold a complete release as well, so
    // that member is the sole reason for the refusal.
    std::function<void(TarPackage &)> build;
    const char *why; // part of the refusal's text
};

void PrintTo(const RefusedCase &row, std::ostream *out)
{
    *out << row.name;
}

class RefusedPackageTest : public ReleaseInstallTest,
                           public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefusedPackageTest, IsRefusedBeforeAnythingMoves)
{
    TarPackage package;
    GetParam().build(package);

    try {
        stage(package);
        // Without this the test would pass when stage() does not throw, as the checks in the
        // handler would never run.
        ADD_FAILURE() << "the package was accepted";
    } catch (const ReleaseInstallError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(GetParam().why)))
            << e.what();
    }

    EXPECT_EQ(releases(), QStringList { "1042" });
    EXPECT_EQ(rootEntries(), (QStringList { "current", "releases" }));
    EXPECT_EQ(currentTarget(), layout.releaseDir(1042));
    // The members that try to climb out are named x, so a write that got through to the temporary
    // folder or the install root would show here.
    EXPECT_FALSE(QFile::exists(tempPath("x")));
    EXPECT_FALSE(QFile::exists(tempPath("install/x")));
}

// A release needs both the program `pos` and `data/libapp.so`; NoProgram and NoLibrary each bring
// just one of them.
INSTANTIATE_TEST_SUITE_P(Packages, RefusedPackageTest,
    ::testing::Values(RefusedCase { "ParentStep",
                          [](TarPackage &p) {
                              p.release("exit 0\n");
                              p.file("../x", "out");
                          },
                          "leaves the install tree" },
        RefusedCase { "ParentStepInside",
            [](TarPackage &p) {
                p.release("exit 0\n");
                // One step down and two up ends above the release, so looking for a leading ".."
                // is not enough.
                p.file("data/../../x", "out");
            },
            "leaves the install tree" },
        RefusedCase { "AbsolutePath",
            [](TarPackage &p) {
                p.file("/tmp/x", "out");
                p.release("exit 0\n");
            },
            "absolute path" },
        RefusedCase { "OutwardLink",
            [](TarPackage &p) {
                p.release("exit 0\n");
                // Seen from `data`, the first ".." reaches the release folder and the second one
                // leaves it.
                p.link("data/x", "../../x");
            },
            "points outside" },
        RefusedCase { "AbsoluteLink",
            [](TarPackage &p) {
                p.release("exit 0\n");
                p.link("data/etc", "/etc");
            },
            "points outside" },
        RefusedCase { "MemberBelowALink",
            [](TarPackage &p) {
                p.release("exit 0\n");
                // The link itself is harmless, as it stays inside. The refusal is for the next
                // member, which would be written through it.
                p.link("up", "data");
                p.file("up/x", "through the link");
            },
            "below a link" },
        RefusedCase { "LinkThroughALink",
            [](TarPackage &p) {
                p.release("exit 0\n");
                p.link("here", ".");
                // As text, data/../here/../x comes down to x inside the release. On disk `here` is
                // the release folder itself, so the ".." after it steps outside. Checking the text
                // alone would let this link pass.
                p.link("data/x", "../here/../x");
            },
            "through another link" },
        RefusedCase { "Device",
            [](TarPackage &p) {
                p.release("exit 0\n");
                p.device("data/x");
            },
            "not a file, folder or link" },
        RefusedCase {
            "NoProgram", [](TarPackage &p) { p.file("data/libapp.so", "library"); }, "no program" },
        RefusedCase {
            "NoLibrary", [](TarPackage &p) { p.file("pos", "#!/bin/sh\n", 0755); }, "libapp.so" },
        RefusedCase {
            "NamelessMember", [](TarPackage &p) { p.file(QByteArray(), "x"); }, "without name" }),
    testing_support::rowName);

// Runs the whole hand-over: the package is staged, then the running release's own program is
// started with the watcher's arguments.
TEST_F(ReleaseInstallTest, InstallStagesAndStartsTheRunningReleaseAsWatcher)
{
    TarPackage package;
    package.release("exit 0\n");
    package.save(tempPath("new.tar"));
    // The running release's program, as the watcher: notes its start and its process, and waits.
    QFile watcher(layout.program(1042));
    ASSERT_TRUE(watcher.open(QIODevice::Append));
    // `$$` is the shell's process id, and `exec` keeps it for the sleep, so the later kill hits
    // the watcher itself and leaves no child running.
    watcher.write("echo $$ > '" + QFile::encodeName(QDir(layout.root).filePath("watcher.pid"))
        + "'\nexec sleep 30\n");
    watcher.close();

    platform::LinuxReleaseInstaller(layout, 1042, skipFile)
        .install(tempPath("new.tar"), 1043, R"({"build": 1043})");

    EXPECT_EQ(releases(), (QStringList { "1042", "1043" }));
    ASSERT_TRUE(waitUntil([&] { return !startLog().isEmpty(); }));
    // The trial is marked before this program lets go of the till, naming the watcher while it
    // lives.
    EXPECT_TRUE(platform::releaseTrialUnderway(layout.releaseDir(1042)));
    QFile pid(QDir(layout.root).filePath(QStringLiteral("watcher.pid")));
    // The shell creates the file before it writes to it, so the wait is for content and not for
    // existence.
    ASSERT_TRUE(waitUntil([&] { return pid.size() > 0; }));
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const qint64 watcherPid = pid.readAll().trimmed().toLongLong();
    ASSERT_GT(watcherPid, 0);
    ::kill(pid_t(watcherPid), SIGKILL);
    // SIGKILL gives the process no chance to tidy up. The trial must therefore end because the
    // process named in it is gone, not because something removed the mark.
    EXPECT_TRUE(waitUntil([&] { return !platform::releaseTrialUnderway(layout.releaseDir(1042)); }))
        << "a watcher gone with the power still holds the trial";
    // The leading 1042 comes from the start note; the rest are the arguments: root, old build, new
    // build, skip file and the process the watcher has to wait for, here the test.
    EXPECT_EQ(startLog(),
        QStringLiteral("1042 --watch-release %1 1042 1043 %2 %3\n")
            .arg(layout.root, skipFile)
            .arg(QCoreApplication::applicationPid()));
    // What toArguments() writes, fromArguments() must read back, since the watcher receives its
    // task in no other way than its command line.
    const auto watch = platform::ReleaseWatch::fromArguments(watchOf().toArguments());
    ASSERT_TRUE(watch.has_value());
    EXPECT_EQ(watch->layout.root, layout.root);
    EXPECT_EQ(watch->newBuild, 1043);
}

// On a disk that fills up (or drops what it was given) staging fails with the cause, and the
// install is left as it was: no half-written release, nothing swapped.
struct FullDiskCase
{
    const char *name;
    // Adjusts the disk before staging begins; a row that leaves it alone gets the 16 KiB set in
    // the test.
    std::function<void(testing_support::SmallDisk &)> disk;
    const char *why;
};

void PrintTo(const FullDiskCase &row, std::ostream *out)
{
    *out << row.name;
}

class StagingOnAFullDiskTest : public ReleaseInstallTest,
                               public ::testing::WithParamInterface<FullDiskCase>
{
};

TEST_P(StagingOnAFullDiskTest, FailsWithTheCauseAndMovesNothing)
{
    TarPackage package;
    package.release("exit 0\n");
    package.file("data/assets/big.bin", QByteArray(64 * 1024, 'b'));
    package.save(tempPath(QStringLiteral("new.tar")));
    // The package holds a file of 64 KiB, so with 16 KiB of room the writing stops partway. The
    // disk is made after the package is saved, so saving is not affected.
    testing_support::SmallDisk disk(16 * 1024);
    GetParam().disk(disk);

    try {
        platform::LinuxReleaseInstaller(layout, 1042, skipFile)
            .stage(tempPath(QStringLiteral("new.tar")), 1043, R"({"build": 1043})");
        ADD_FAILURE() << "staging reported success";
    } catch (const ReleaseInstallError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(GetParam().why)))
            << e.what();
        // This text would mean that the system's error code was lost before the message was made.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains("Unknown error")) << e.what();
    }

    EXPECT_EQ(releases(), QStringList { "1042" });
    EXPECT_EQ(rootEntries(), (QStringList { "current", "releases" }));
    EXPECT_EQ(currentTarget(), layout.releaseDir(1042));
}

// The second row leaves 29 bytes beyond the 64 KiB file for the small files and the configuration.
// What remains after the small files is less than the 15 bytes of {"build": 1043}, so that file is
// the one to fail. Dropped writes report success, so only reading the file back can find them.
INSTANTIATE_TEST_SUITE_P(Disks, StagingOnAFullDiskTest,
    ::testing::Values(FullDiskCase { "NoSpaceLeft", [](testing_support::SmallDisk &) {},
                          "No space left on device" },
        FullDiskCase { "NoSpaceForTheConfiguration",
            [](testing_support::SmallDisk &d) {
                // The package's files fit, the configuration does not.
                d.room = 64 * 1024 + 17 + 7 + 5;
            },
            "windows_update.json: No space left on device" },
        FullDiskCase { "DroppedWrites", [](testing_support::SmallDisk &d) { d.losesBytes = true; },
            "read back" },
        FullDiskCase { "FailedFlush", [](testing_support::SmallDisk &d) { d.failSync = true; },
            "No space left on device" }),
    testing_support::rowName);

TEST_F(ReleaseInstallTest, ACheckedWriteKeepsTheEarlierFileOnAFullDisk)
{
    const QString path = tempPath(QStringLiteral("updates/ready.json"));
    platform::writeFileVerified(path, "earlier");
    {
        // The disk limits writes for as long as this object lives, so the block ends before the
        // last write, which has to succeed. The 3 bytes of room are too few for the 16 to be
        // written.
        testing_support::SmallDisk disk(3);
        EXPECT_THROW(
            platform::writeFileVerified(path, "later and longer"), platform::FileWriteError);
        // Now there is ample room, so the second failure can come only from the lost bytes.
        disk.room = 100;
        disk.losesBytes = true;
        EXPECT_THROW(platform::writeFileVerified(path, "later"), platform::FileWriteError);
    }
    EXPECT_EQ(fileBytes(path), "earlier");
    // Hidden files are listed as well, since a temporary file may well have a dotted name.
    EXPECT_EQ(QDir(tempPath(QStringLiteral("updates"))).entryList(QDir::Files | QDir::Hidden),
        QStringList { "ready.json" })
        << "no temporary file is left behind";
    platform::writeFileVerified(path, "later");
    EXPECT_EQ(fileBytes(path), "later");
}

// The watcher keeps a release that starts well and rolls back one that does not.
struct WatchCase
{
    const char *name;
    // Runs after the line that notes the start, so even a release that exits at once leaves its
    // entry in the log.
    const char *script; // the new release's program
    ReleaseWatchOutcome outcome;
};

void PrintTo(const WatchCase &row, std::ostream *out)
{
    *out << row.name;
}

class WatchTest : public ReleaseInstallTest, public ::testing::WithParamInterface<WatchCase>
{
};

// Runs the full trial with no old program holding the lock, so the swap can take place right away.
TEST_P(WatchTest, KeepsOrRollsBack)
{
    TarPackage package;
    package.release(startNote(1043) + GetParam().script);
    stage(package);
    platform::ReleaseWatchTimings timings;
    // `health` limits the wait for the mark, and `afterHealth` is how long the program must keep
    // running after it. The good release lives 4 s and outlasts the 1500 ms, while a crash 0.3 s
    // after the mark falls within them.
    timings.health = 1500ms;
    timings.afterHealth = 1500ms;
    timings.poll = 20ms;

    const ReleaseWatchOutcome outcome
        = awaitTask(platform::watchRelease(watchOf(), tempPath("lock"), timings), 20s);

    EXPECT_EQ(outcome, GetParam().outcome);
    if (outcome == ReleaseWatchOutcome::kept) {
        EXPECT_EQ(currentTarget(), layout.releaseDir(1043));
        EXPECT_FALSE(QFile::exists(skipFile));
        // Exactly one start: keeping a release must not start it again.
        EXPECT_EQ(startLog(), "1043 \n");
    } else {
        EXPECT_EQ(currentTarget(), layout.releaseDir(1042));
        // A release at fault is written to the skip file by its build number.
        EXPECT_EQ(fileBytes(skipFile), "1043\n");
        // The previous release runs again, as staff would start it.
        EXPECT_TRUE(waitUntil([&] { return startLog().endsWith("1042 \n"); }))
            << startLog().toStdString();
        EXPECT_TRUE(startLog().startsWith("1043 \n"));
    }
    EXPECT_EQ(releases(), (QStringList { "1042", "1043" }));
    EXPECT_EQ(rootEntries(), (QStringList { "current", "releases", "started.log" }))
        << "the way back is gone once the trial is over";
}

// The scripts leave their mark beside the program, in the folder taken from `$0`. StaysSilent is
// still alive when it is judged, so the missing mark alone must be enough to roll it back.
INSTANTIATE_TEST_SUITE_P(Releases, WatchTest,
    ::testing::Values(
        WatchCase { "StartsWell", "touch \"$(dirname \"$0\")/health.mark\"\nexec sleep 4\n",
            ReleaseWatchOutcome::kept },
        WatchCase { "Exits", "exit 1\n", ReleaseWatchOutcome::rolledBack },
        WatchCase { "CrashesJustAfterItsMark",
            "touch \"$(dirname \"$0\")/health.mark\"\nsleep 0.3\nexit 1\n",
            ReleaseWatchOutcome::rolledBack },
        WatchCase { "StaysSilent", "exec sleep 30\n", ReleaseWatchOutcome::rolledBack }),
    testing_support::rowName);

// Staff close the release on trial (the program notes that it was closed as it ends): no fault of
// the release. It is started again and its trial goes on; closed every time, it is let be without
// being skipped.
struct ClosedCase
{
    const char *name;
    const char *script; // the new release's program; `$n` is its start, counted from 1
    // Lists the starts of both builds in order, each with the trailing space of a start without
    // arguments.
    const char *starts; // the starts the log shows
    ReleaseWatchOutcome outcome;
    // A rollback does not always mean a skip: a release that staff closed every time goes back but
    // may be offered again.
    bool skipped = false;
};

void PrintTo(const ClosedCase &row, std::ostream *out)
{
    *out << row.name;
}

class ClosedOnTrialTest : public ReleaseInstallTest,
                          public ::testing::WithParamInterface<ClosedCase>
{
};

TEST_P(ClosedOnTrialTest, IsStartedAgainAndJudgedOnlyOnItsOwnEnd)
{
    // The script adds a line to a `starts` file in its own folder and counts the lines, so `$n` is
    // 1 on the first start and grows by one with each later start.
    TarPackage package;
    package.release(startNote(1043) + "dir=\"$(dirname \"$0\")\"\necho >> \"$dir/starts\"\n"
        + "n=$(wc -l < \"$dir/starts\")\n" + GetParam().script);
    stage(package);
    platform::ReleaseWatchTimings timings;
    timings.health = 1500ms;
    // This length matters to the slow restart. If the mark from the first start still counted, the
    // second would pass after 1.0 s, before its crash. Judged by its own mark, it comes up at 1.3
    // s, within the 1.5 s allowed, and ends 0.3 s later, within this second, so it is rolled back.
    timings.afterHealth = 1000ms;
    timings.poll = 20ms;

    const ReleaseWatchOutcome outcome
        = awaitTask(platform::watchRelease(watchOf(), tempPath("lock"), timings), 30s);

    EXPECT_EQ(outcome, GetParam().outcome);
    EXPECT_EQ(QFile::exists(skipFile), GetParam().skipped) << fileBytes(skipFile).constData();
    if (outcome == ReleaseWatchOutcome::kept) {
        EXPECT_EQ(currentTarget(), layout.releaseDir(1043));
        EXPECT_EQ(startLog(), QString::fromLatin1(GetParam().starts));
    } else {
        EXPECT_EQ(currentTarget(), layout.releaseDir(1042));
        // The previous release is started as a process of its own, so its line may appear a little
        // after the watcher has given its answer.
        EXPECT_TRUE(waitUntil([&] { return startLog() == QString::fromLatin1(GetParam().starts); }))
            << startLog().toStdString();
    }
    // The link back must be gone whichever way the trial ended.
    EXPECT_FALSE(QFileInfo(layout.previousLink()).isSymLink());
}

// Closing shows by `closed.mark` in the release folder, and exit code 0 goes with it. The last row
// gives the limit on restarts: after five closed starts of 1043 the previous build runs again,
// without a skip.
INSTANTIATE_TEST_SUITE_P(Releases, ClosedOnTrialTest,
    ::testing::Values(ClosedCase { "BeforeItsMark",
                          "if [ $n = 1 ]; then sleep 0.2; touch \"$dir/closed.mark\"; exit 0; fi\n"
                          "touch \"$dir/health.mark\"\nexec sleep 4\n",
                          "1043 \n1043 \n", ReleaseWatchOutcome::kept },
        ClosedCase { "JustAfterItsMark",
            "touch \"$dir/health.mark\"\n"
            "if [ $n = 1 ]; then sleep 0.2; touch \"$dir/closed.mark\"; exit 0; fi\nexec sleep 4\n",
            "1043 \n1043 \n", ReleaseWatchOutcome::kept },
        ClosedCase { "AndCrashingOnceStartedAgain",
            "touch \"$dir/health.mark\"\nsleep 0.2\n"
            "if [ $n = 1 ]; then touch \"$dir/closed.mark\"; exit 0; fi\nexit 1\n",
            "1043 \n1043 \n1042 \n", ReleaseWatchOutcome::rolledBack, true },
        // Its mark from before the close proves nothing of the next start, slow to come up.
        ClosedCase { "AndSlowToStartAgainThenCrashingAfterItsMark",
            "if [ $n = 1 ]; then touch \"$dir/health.mark\"; sleep 0.2; touch "
            "\"$dir/closed.mark\"; exit 0; fi\n"
            "sleep 1.3\ntouch \"$dir/health.mark\"\nsleep 0.3\nexit 1\n",
            "1043 \n1043 \n1042 \n", ReleaseWatchOutcome::rolledBack, true },
        ClosedCase { "EveryTimeBeforeItsMark", "sleep 0.1\ntouch \"$dir/closed.mark\"\nexit 0\n",
            "1043 \n1043 \n1043 \n1043 \n1043 \n1042 \n", ReleaseWatchOutcome::rolledBack }),
    testing_support::rowName);

TEST_F(ReleaseInstallTest, WatcherSwapsOnlyOnceTheOldProgramHasEnded)
{
    TarPackage package;
    package.release("touch \"$(dirname \"$0\")/health.mark\"\nexec sleep 4\n");
    stage(package);
    const QByteArray lock = QFile::encodeName(tempPath("lock"));
    // Close-on-exec keeps the lock out of the programs started later. An inherited descriptor
    // would hold the lock even after the test closes its own.
    const int held = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    // The test plays the old program. A flock belongs to one opening of the file, so the watcher
    // is kept out even though it runs in this same process.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    platform::ReleaseWatchTimings timings;
    timings.poll = 20ms;
    // The lock is still held when these 300 ms are over, so the first watch gives up without a
    // swap.
    timings.oldProgramEnd = 300ms;
    timings.afterHealth = 200ms;

    EXPECT_EQ(awaitTask(platform::watchRelease(watchOf(), tempPath("lock"), timings)),
        ReleaseWatchOutcome::oldStillRunning);
    EXPECT_EQ(currentTarget(), layout.releaseDir(1042));

    // Long enough that the second watch is still waiting when the test lets go of the lock.
    timings.oldProgramEnd = 10s;
    // The watcher looks at the lock before the call returns, and again at each poll.
    auto watching = platform::watchRelease(watchOf(), tempPath("lock"), timings);
    EXPECT_FALSE(watching.isReady());
    EXPECT_EQ(currentTarget(), layout.releaseDir(1042));
    EXPECT_TRUE(platform::releaseTrialUnderway(layout.releaseDir(1042)))
        << "a start by staff could take the till the watcher waits for";
    ::close(held);
    // Closing the descriptor gave up the lock, so the same watch now goes on to swap and judge the
    // release.
    EXPECT_EQ(awaitTask(std::move(watching)), ReleaseWatchOutcome::kept);
    EXPECT_EQ(currentTarget(), layout.releaseDir(1043));
}

TEST_F(ReleaseInstallTest, AHungOldProgramIsEndedAndTheNewReleaseStarts)
{
    TarPackage package;
    package.release(startNote(1043) + "touch \"$(dirname \"$0\")/health.mark\"\nexec sleep 4\n");
    stage(package);
    // The old program holds the lock and ignores the request to end.
    QProcess old;
    // Descriptor 9 holds the lock, and both it and the ignored TERM signal carry over to the sleep
    // through `exec`. The `.held` file is made after both are in place, so seeing it means that
    // the process is ready.
    old.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"),
            QStringLiteral(
                "exec 9>\"$1\"; flock 9; trap '' TERM; touch \"$1.held\"; exec sleep 30"),
            QStringLiteral("sh"), tempPath("lock") });
    ASSERT_TRUE(old.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(tempPath("lock.held")); }));
    platform::ReleaseWatch watch = watchOf();
    // With a real process id the watcher may end the old program instead of giving up with
    // oldStillRunning.
    watch.oldPid = old.processId();
    platform::ReleaseWatchTimings timings;
    timings.poll = 20ms;
    // After 300 ms of waiting comes the request to end, which is ignored here, and `killAfter`
    // sets how long the watcher waits before it kills.
    timings.oldProgramEnd = 300ms;
    timings.killAfter = 300ms;
    timings.afterHealth = 200ms;

    EXPECT_EQ(awaitTask(platform::watchRelease(watch, tempPath("lock"), timings), 20s),
        ReleaseWatchOutcome::kept);

    // QProcess learns of the end through the event loop, so its state is polled and not read once.
    EXPECT_TRUE(waitUntil([&] { return old.state() == QProcess::NotRunning; }));
    EXPECT_EQ(old.exitStatus(), QProcess::CrashExit) << "killed, as it ignored the request to end";
    EXPECT_EQ(currentTarget(), layout.releaseDir(1043));
    EXPECT_EQ(startLog(), "1043 \n");
}

TEST_F(ReleaseInstallTest, ASwapThatFailsStartsThePreviousReleaseAgain)
{
    TarPackage package;
    package.release(startNote(1043) + "touch \"$(dirname \"$0\")/health.mark\"\nexec sleep 4\n");
    stage(package);
    // The disk is made after staging and has 1 MiB of room, so the swap can fail only on making
    // the link.
    testing_support::SmallDisk disk(1 << 20);
    disk.failLinks = true; // no free inode for the new link
    platform::ReleaseWatchTimings timings;
    timings.poll = 20ms;

    EXPECT_EQ(awaitTask(platform::watchRelease(watchOf(), tempPath("lock"), timings), 20s),
        ReleaseWatchOutcome::swapFailed);

    EXPECT_EQ(currentTarget(), layout.releaseDir(1042));
    // The old program has already ended to make way, so something has to run again. The log also
    // shows that 1043 was never started.
    EXPECT_TRUE(waitUntil([&] { return startLog() == "1042 \n"; })) << startLog().toStdString();
    EXPECT_FALSE(QFile::exists(skipFile)) << "the release is not at fault";
}

// A new release that never reaches its health mark may still hold the session's lock: it is ended
// for good before the previous release starts, so that the previous one finds the lock free.
struct SilentCase
{
    const char *name;
    // Appended after the release has taken the lock and logged that, so the lock is held in both
    // rows when the trial runs out.
    const char *onTerm; // what the silent release does when told to end
};

void PrintTo(const SilentCase &row, std::ostream *out)
{
    *out << row.name;
}

class SilentReleaseTest : public ReleaseInstallTest,
                          public ::testing::WithParamInterface<SilentCase>
{
protected:
    // Replaces the program of a release folder already in place.
    void writeProgram(qint64 build, const QByteArray &script)
    {
        // The file already exists with its permission to execute, which truncating keeps; a newly
        // created file would not be runnable.
        QFile program(layout.program(build));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly | QIODevice::Truncate));
        program.write("#!/bin/sh\n" + script);
    }
    // For use inside a shell script; a path that itself contains a single quote would break it.
    QByteArray quoted(const QString &path) const { return "'" + QFile::encodeName(path) + "'"; }
};

TEST_P(SilentReleaseTest, IsEndedBeforeThePreviousReleaseStartsWithTheLockFree)
{
    const QString lock = tempPath("lock");
    const QByteArray log = quoted(QDir(layout.root).filePath(QStringLiteral("started.log")));
    TarPackage package;
    // As the program does: the session's lock first, then a start-up that never ends well.
    package.release("exec 9>" + quoted(lock) + "\nflock 9\necho \"1043 holds the lock\" >> " + log
        + "\n" + GetParam().onTerm);
    stage(package);
    // `flock -n` does not wait, so the previous release logs at once whether the lock was free
    // when it started.
    writeProgram(1042,
        "exec 9>" + quoted(lock) + "\nif flock -n 9; then echo \"1042 holds the lock\" >> " + log
            + "; else echo \"1042 refused: the lock is taken\" >> " + log + "; fi\n");
    platform::ReleaseWatchTimings timings;
    // After 1 s without a mark the release is told to end and then has 500 ms. The row that closes
    // in about 0.3 s gets there by itself; the one that ignores the request is killed.
    timings.health = 1000ms;
    timings.killAfter = 500ms;
    timings.poll = 20ms;

    EXPECT_EQ(awaitTask(platform::watchRelease(watchOf(), lock, timings), 20s),
        ReleaseWatchOutcome::rolledBack);

    // Matches the refusal line too, so a lock still taken shows in the comparison below and not as
    // a timeout.
    EXPECT_TRUE(waitUntil([&] { return startLog().contains("1042 "); }, 10s))
        << startLog().toStdString();
    EXPECT_EQ(startLog(), "1043 holds the lock\n1042 holds the lock\n");
    EXPECT_EQ(currentTarget(), layout.releaseDir(1042));
    EXPECT_EQ(fileBytes(skipFile), "1043\n");
}

// In the second row `9>&-` keeps the lock's descriptor out of the short sleeps, so the shell alone
// holds the lock and frees it on exit. A shell runs its trap once the current command is done,
// which the 0.05 s sleeps keep short.
INSTANTIATE_TEST_SUITE_P(Releases, SilentReleaseTest,
    ::testing::Values(SilentCase { "IgnoresTheRequestToEnd", "trap '' TERM\nexec sleep 30\n" },
        SilentCase { "TakesAWhileToClose",
            "trap 'sleep 0.3 9>&-; exit 0' TERM\nwhile :; do sleep 0.05 9>&-; done\n" }),
    testing_support::rowName);

// The rollback of a release that used up the disk's last inodes still points `current` back: the
// way back was laid at the swap, while there was room.
TEST_F(ReleaseInstallTest, ARollbackOnADiskWithNoInodeLeftPointsCurrentBack)
{
    // The new program loops until this file exists, which lets the test fill the disk after the
    // swap and before the release ends.
    const QString go = tempPath("go");
    TarPackage package;
    package.release(startNote(1043) + "while [ ! -e '" + QFile::encodeName(go)
        + "' ]; do sleep 0.02; done\nexit 1\n");
    stage(package);
    testing_support::SmallDisk disk(1 << 20);
    platform::ReleaseWatchTimings timings;
    timings.poll = 20ms;

    auto watching = platform::watchRelease(watchOf(), tempPath("lock"), timings);
    // The start in the log proves that the swap is done, and with it the link back has been laid.
    ASSERT_TRUE(waitUntil([&] { return startLog() == "1043 \n"; })) << startLog().toStdString();
    // The new release takes what is left of the disk, then ends.
    disk.failLinks = true;
    disk.room = 0;
    // Opening for writing creates the file; the program then leaves its loop and exits with 1
    // without ever having set its mark.
    QFile(go).open(QIODevice::WriteOnly);

    EXPECT_EQ(awaitTask(std::move(watching), 20s), ReleaseWatchOutcome::rolledBack);
    EXPECT_EQ(currentTarget(), layout.releaseDir(1042));
    EXPECT_TRUE(waitUntil([&] { return startLog() == "1043 \n1042 \n"; }))
        << startLog().toStdString();
}

// A start that no watcher watches (the machine went down during the trial, or the watcher could
// not point `current` back): a release that never started well gives way to the previous one.
struct UnprovenCase
{
    const char *name;
    // Changes the half-finished trial that the test has set up: current on 1043, the way back to
    // 1042, and no health mark.
    std::function<void(const ReleaseLayout &)> arrange;
    // Also the value the call itself must return.
    bool goesBack;
};

void PrintTo(const UnprovenCase &row, std::ostream *out)
{
    *out << row.name;
}

class UnprovenStartTest : public ReleaseInstallTest,
                          public ::testing::WithParamInterface<UnprovenCase>
{
};

void pointLink(const QString &link, const char *target)
{
    // symlink() refuses a name that exists, so the old link has to go first.
    QFile::remove(link);
    ASSERT_EQ(::symlink(target, QFile::encodeName(link).constData()), 0);
}

TEST_P(UnprovenStartTest, GoesBackOnlyForTheCurrentReleaseWithoutItsMark)
{
    TarPackage package;
    package.release(startNote(1043));
    stage(package);
    // The state a power cut leaves in mid-trial: the swap is done, but the new release has not
    // proved itself.
    pointLink(layout.currentLink(), "releases/1043");
    pointLink(layout.previousLink(), "releases/1042");
    GetParam().arrange(layout);
    // Read after the row's change, because one row points `current` elsewhere.
    const QString before = currentTarget();

    // The arguments of this start must be passed on to the previous release. The script joins them
    // with spaces, so "High St" reads as plain text in the log.
    EXPECT_EQ(platform::startPreviousForUnprovenRelease(layout.releaseDir(1043),
                  { QStringLiteral("--store"), QStringLiteral("High St") }),
        GetParam().goesBack);

    if (GetParam().goesBack) {
        EXPECT_EQ(currentTarget(), layout.releaseDir(1042));
        EXPECT_FALSE(QFileInfo(layout.previousLink()).isSymLink());
        EXPECT_TRUE(waitUntil([&] { return startLog() == "1042 --store High St\n"; }))
            << startLog().toStdString();
    } else {
        EXPECT_EQ(currentTarget(), before);
        // Nothing was started: the release that asked is expected to carry on by itself.
        EXPECT_EQ(startLog(), "");
    }
}

// The rows that stay put each take away one condition: the missing mark, the way back, being
// current, a way back to another build, or the absence of a live watcher.
INSTANTIATE_TEST_SUITE_P(Starts, UnprovenStartTest,
    ::testing::Values(UnprovenCase { "NeverStartedWell", [](const ReleaseLayout &) {}, true },
        UnprovenCase { "StartedWellBefore",
            [](const ReleaseLayout &l) { QFile(l.healthMark(1043)).open(QIODevice::WriteOnly); },
            false },
        UnprovenCase {
            "NoWayBack", [](const ReleaseLayout &l) { QFile::remove(l.previousLink()); }, false },
        UnprovenCase { "NotTheCurrentRelease",
            [](const ReleaseLayout &l) { pointLink(l.currentLink(), "releases/1042"); }, false },
        UnprovenCase { "WayBackToItself",
            [](const ReleaseLayout &l) { pointLink(l.previousLink(), "releases/1043"); }, false },
        UnprovenCase { "WatcherStillDeciding",
            [](const ReleaseLayout &l) {
                // The test's own process is certainly alive, so the trial counts as being decided
                // by a watcher.
                platform::markReleaseTrial(l, QCoreApplication::applicationPid());
            },
            false },
        UnprovenCase { "WatcherGoneWithThePower",
            [](const ReleaseLayout &l) {
                QProcess watcher;
                watcher.start(QStringLiteral("sleep"), { QStringLiteral("30") });
                ASSERT_TRUE(watcher.waitForStarted());
                platform::markReleaseTrial(l, watcher.processId());
                watcher.kill();
                // Collects the killed process, so that its id is really gone and does not linger
                // as a zombie that still looks alive.
                watcher.waitForFinished();
            },
            true }),
    testing_support::rowName);

TEST_F(ReleaseInstallTest, LayoutIsFoundOnlyAroundAReleaseFolder)
{
    // The link is resolved first, so the lookup gets the real release folder and not `current`.
    // The root is compared in canonical form because the temporary path may itself run through a
    // link.
    const auto found = ReleaseLayout::ofProgramDir(QDir(layout.currentLink()).canonicalPath());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->root, QDir(layout.root).canonicalPath());
    EXPECT_FALSE(ReleaseLayout::ofProgramDir(tempPath()).has_value());
    EXPECT_FALSE(ReleaseLayout::ofProgramDir(QString()).has_value());
    // The folder has the shape of releases/7 but nothing else of an install around it, so the path
    // alone must not be enough.
    QDir().mkpath(tempPath("plain/releases/7"));
    EXPECT_FALSE(ReleaseLayout::ofProgramDir(tempPath("plain/releases/7")).has_value());
}

} // namespace
