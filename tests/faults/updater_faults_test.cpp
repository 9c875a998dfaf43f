// The updater domain of the fault suite, two worlds played one after the other by each seed.
// The release world: a new release is staged beside the running one and the real release watcher
// swaps to it, while the seed decides what the new release does when it starts (starts well;
// exits; crashes just after its health mark; stays silent until its limit, ending at once, slowly
// or not at all when told) and whether the disk runs out of inodes while it runs. Releases are
// real child processes that take the session lock as the program does.
// The hand-over world (drawn by some seeds): every release is the real program with a stand-in
// application; the running release installs the new one as the updater does and closes, and the
// watcher it started hands the till over, while staff start and close the program at moments of
// the hand-over and the power may go at any moment; then the terminal is booted once more.
#include "fault_schedule.h"

#include "platform/release_archive.h"
#include "platform/release_install.h"

#include "await.h"
#include "small_disk.h"
#include "tar_package.h"
#include "temp_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <set>

namespace updater_faults {

using faults::Schedule;
using faults::Violations;
using platform::ReleaseWatchOutcome;
using testing_support::awaitTask;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// Whether the process is one of the run's, whose files lie under `root`: it runs a program from
// there, works there, or names it on its command line.
bool ofRun(qint64 pid, const QString &root)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (pid <= 0 || canonicalRoot.isEmpty()) {
        return false;
    }
    for (const char *link : { "exe", "cwd" }) {
        if (QFileInfo(proc + QLatin1String(link)).canonicalFilePath().startsWith(canonicalRoot)) {
            return true;
        }
    }
    QFile cmdline(proc + QStringLiteral("cmdline"));
    return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(QFile::encodeName(root));
}

// What a release does once it holds the session lock.
struct Behaviour
{
    const char *kind; // none: a release that starts well
    const char *text;
    const char *script;
    bool works; // it serves the till
};

// Adding a way a release behaves is a row here.
const Behaviour kBehaviours[] = {
    { nullptr, "starts well", "touch \"$(dirname \"$0\")/health.mark\"\nexec sleep 60\n", true },
    { "updater.release_exits", "exits at once", "exit 1\n", false },
    { "updater.release_crashes_after_mark", "crashes just after its health mark",
        "touch \"$(dirname \"$0\")/health.mark\"\nsleep 0.3\nexit 1\n", false },
    { "updater.silent_release", "stays silent and ignores the request to end",
        "trap '' TERM\nexec sleep 60\n", false },
    { "updater.silent_release", "stays silent and takes 2 s to end when told",
        // Its waits are child processes: they do not inherit the lock, as the program's own
        // children do not (the program's lock is closed on exec).
        "trap 'sleep 2 9>&-; exit 0' TERM\nwhile :; do sleep 0.1 9>&-; done\n", false },
};

const char *outcomeName(ReleaseWatchOutcome o)
{
    switch (o) {
    case ReleaseWatchOutcome::kept:
        return "kept";
    case ReleaseWatchOutcome::rolledBack:
        return "rolled back";
    case ReleaseWatchOutcome::swapFailed:
        return "swap failed";
    case ReleaseWatchOutcome::oldStillRunning:
        return "old program still running";
    }
    return "?";
}

// The world of one seed: an install root running release 1042, release 1043 staged, and the
// watcher run over them.
class UpdaterWorld final : public testing_support::TempDirTest
{
public:
    explicit UpdaterWorld(Schedule &run)
        : m_run(run)
    {
        TempDirTest::SetUp();
        std::vector<const Behaviour *> ways { &kBehaviours[0] };
        for (std::size_t i = 1; i < std::size(kBehaviours); ++i) {
            if (run.has(kBehaviours[i].kind, 0.3)) {
                ways.push_back(&kBehaviours[i]);
            }
        }
        newRelease = ways.at(std::size_t(run.dice().between(0, int(ways.size()) - 1)));
        if (newRelease->kind) {
            run.use(newRelease->kind);
        }
        noInodes = run.has("updater.no_inode_while_new_runs", 0.15);
        if (noInodes) {
            run.use("updater.no_inode_while_new_runs");
        }
        layout.root = tempPath(QStringLiteral("install"));
        lockPath = tempPath(QStringLiteral("lock"));
        skipFile = tempPath(QStringLiteral("updates/skip_build.txt"));
        TarPackage old;
        old.release(program(1042, kBehaviours[0]));
        old.save(tempPath(QStringLiteral("old.tar")));
        platform::unpackReleaseArchive(
            tempPath(QStringLiteral("old.tar")), layout.releaseDir(1042));
        if (::symlink("releases/1042", QFile::encodeName(layout.currentLink()).constData()) != 0) {
            throw std::runtime_error("cannot point current at 1042");
        }
        TarPackage next;
        next.release(program(1043, *newRelease));
        next.save(tempPath(QStringLiteral("new.tar")));
        platform::LinuxReleaseInstaller(layout, 1042, skipFile)
            .stage(tempPath(QStringLiteral("new.tar")), 1043, R"({"build": 1043})");
        m_run.trail().add({},
            QStringLiteral("release 1043 %1%2")
                .arg(QLatin1String(newRelease->text),
                    noInodes ? QStringLiteral("; the disk runs out of inodes "
                                              "while it runs")
                             : QString()));
    }

    ~UpdaterWorld() override
    {
        // Every release this run started ends with it (a process id noted earlier may be another
        // process's by now: only one of this run's).
        for (const QString &line : log().split('\n')) {
            const qint64 pid
                = line.startsWith(QLatin1String("pid ")) ? line.mid(4).toLongLong() : 0;
            if (pid > 0 && ofRun(pid, layout.root)) {
                ::kill(pid_t(pid), SIGKILL);
            }
        }
    }

    void TestBody() override { }

    void run()
    {
        m_run.trail().setStep(1);
        platform::ReleaseWatchTimings timings;
        // Long enough for a release that starts well to say so on a loaded machine, and for one
        // that crashes 0.3 s after its mark to be seen crashing.
        timings.health = 3s;
        timings.afterHealth = 3s;
        timings.killAfter = 1000ms;
        timings.poll = 20ms;
        testing_support::SmallDisk disk(1 << 30);
        // The disk loses its last inode once the new release holds the till.
        QTimer watchDisk;
        if (noInodes) {
            QObject::connect(&watchDisk, &QTimer::timeout, [&] {
                if (log().contains(QLatin1String("1043 holds"))) {
                    disk.failLinks = true;
                }
            });
            watchDisk.start(5);
        }
        outcome = awaitTask(
            platform::watchRelease({ layout, 1042, 1043, skipFile, 0 }, lockPath, timings), 60s);
        watchDisk.stop();
        disk.failLinks = false;
        m_run.trail().add({}, QStringLiteral("the watcher ends: %1").arg(outcomeName(outcome)));
        // What runs once the dust settles: the release rolled back to has started, or was refused.
        const QString expected = outcome == ReleaseWatchOutcome::kept ? QStringLiteral("1043")
                                                                      : QStringLiteral("1042");
        waitUntil(
            [&] {
                return log().contains(expected + QStringLiteral(" holds"))
                    || log().contains(expected + QStringLiteral(" refused"));
            },
            10s);
        for (const QString &line : log().split('\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith(QLatin1String("pid "))) {
                m_run.trail().add({}, QStringLiteral("log: ") + line);
            }
        }
        holder = lockHolder();
        current = QFileInfo(layout.currentLink()).symLinkTarget();
        m_run.trail().add({},
            QStringLiteral("the session lock is held by %1; current names %2")
                .arg(holder ? QString::number(*holder) : QStringLiteral("nobody"),
                    QFileInfo(current).fileName()));
    }

    // The build whose program holds the session lock now; none when it is free.
    std::optional<qint64> lockHolder() const
    {
        const int fd
            = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            return std::nullopt;
        }
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (free) {
            return std::nullopt;
        }
        std::optional<qint64> last;
        for (const QString &line : log().split('\n')) {
            if (line.endsWith(QLatin1String(" holds"))) {
                last = line.section(' ', 0, 0).toLongLong();
            }
        }
        return last;
    }

    bool works(qint64 build) const { return build == 1042 || newRelease->works; }

    QString log() const
    {
        QFile file(QDir(layout.root).filePath(QStringLiteral("started.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    const Behaviour *newRelease = nullptr;
    bool noInodes = false;
    platform::ReleaseLayout layout;
    ReleaseWatchOutcome outcome = ReleaseWatchOutcome::oldStillRunning;
    std::optional<qint64> holder;
    QString current;

private:
    // A release program: notes its process, takes the session lock as the program does (a
    // second instance finds it taken and exits), then behaves.
    QByteArray program(qint64 build, const Behaviour &b) const
    {
        const QString log = QDir(layout.root).filePath(QStringLiteral("started.log"));
        return QStringLiteral("echo \"pid $$\" >> '%2'\n"
                              "exec 9>'%3'\n"
                              "if ! flock -n 9; then echo \"%1 refused\" >> '%2'; exit 0; fi\n"
                              "echo \"%1 holds\" >> '%2'\n")
                   .arg(build)
                   .arg(log, lockPath)
                   .toUtf8()
            + b.script;
    }

    Schedule &m_run;
    QString lockPath;
    QString skipFile;
};

const faults::Invariants<UpdaterWorld> &invariants()
{
    static const auto kInvariants
        = faults::Invariants<UpdaterWorld>()
              .add("a_working_program_runs",
                  [](const UpdaterWorld &w, const char *name, Violations &out) {
                      if (!w.holder || !w.works(*w.holder)) {
                          out.push_back({ name, {},
                              QStringLiteral("after the watcher's %1, %2")
                                  .arg(QLatin1String(outcomeName(w.outcome)),
                                      w.holder ? QStringLiteral("release %1, which does not work, "
                                                                "holds the till")
                                                     .arg(*w.holder)
                                               : QStringLiteral("no program runs")) });
                      }
                  })
              .add("next_start_runs_a_working_release",
                  [](const UpdaterWorld &w, const char *name, Violations &out) {
                      const qint64 build = QFileInfo(w.current).fileName().toLongLong();
                      if (!w.works(build)) {
                          out.push_back({ name, {},
                              QStringLiteral("current names release %1, which does not work")
                                  .arg(build) });
                      }
                  });
    return kInvariants;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the process runs (a zombie nobody reaped has ended).
bool running(qint64 pid)
{
    const QByteArray stat = bytesOf(QStringLiteral("/proc/%1/stat").arg(pid));
    return pid > 0 && !stat.isEmpty() && stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z";
}

// The process holding the lock file's lock, as the kernel's table of locks names it; 0 for none.
qint64 lockHolderOf(const QString &lockPath)
{
    struct stat lock = {};
    if (::stat(QFile::encodeName(lockPath).constData(), &lock) != 0) {
        return 0;
    }
    const QByteArray file = QByteArray::number(major(lock.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor(lock.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(qulonglong(lock.st_ino));
    for (const QByteArray &line : bytesOf(QStringLiteral("/proc/locks")).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == file) {
            return fields[4].toLongLong();
        }
    }
    return 0;
}

// What the new release of the hand-over world does; its program is the real one, the application
// a stand-in, and the rest is played by the world: the application's updater writes the health
// mark once the release holds the till, a crash is a kill, a program that stops answering is a
// stopped process.
struct HandOverBehaviour
{
    const char *kind; // none: a release that starts well
    const char *text;
    bool failsToStart; // the application does not start: the program exits
    bool marks; // reaches its health mark
    bool crashesAfterMark;
    bool hangs; // stops answering once it holds the till
    bool works;
};

const HandOverBehaviour kHandOverBehaviours[] = {
    { nullptr, "starts well", false, true, false, false, true },
    { "updater.release_exits", "exits at once", true, false, false, false, false },
    { "updater.release_crashes_after_mark", "crashes just after its health mark", false, true, true,
        false, false },
    { "updater.silent_release", "stays silent", false, false, false, false, false },
    { "updater.silent_release", "stays silent and stops answering", false, false, false, true,
        false },
};

// The moments of a hand-over at which staff act or the power goes.
enum Moment { oldClosed, swapped, newStarting, newMarked, watcherDone, kMoments };

const char *const kMomentNames[kMoments]
    = { "as the old program closes", "as current moves", "as the new release starts",
          "after the new release's health mark", "after the watcher decided" };

struct StaffAction
{
    bool start; // staff start the program; otherwise they close the one holding the till
    Moment moment;
    int delayMs;
    bool done = false;
};

class HandOverWorld final : public testing_support::TempDirTest
{
public:
    explicit HandOverWorld(Schedule &run)
        : m_run(run)
    {
        TempDirTest::SetUp();
        std::vector<const HandOverBehaviour *> ways { &kHandOverBehaviours[0] };
        for (std::size_t i = 1; i < std::size(kHandOverBehaviours); ++i) {
            if (run.has(kHandOverBehaviours[i].kind, 0.3)) {
                ways.push_back(&kHandOverBehaviours[i]);
            }
        }
        newRelease = ways.at(std::size_t(run.dice().between(0, int(ways.size()) - 1)));
        if (newRelease->kind) {
            run.use(newRelease->kind);
        }
        run.use("updater.staff_during_update");
        m_startDelayMs = run.dice().between(0, 600);
        const int actions = run.dice().between(1, 3);
        for (int i = 0; i < actions; ++i) {
            StaffAction a;
            a.start = run.dice().chance(0.6);
            a.moment = Moment(run.dice().between(0, newMarked));
            a.delayMs = run.dice().between(0, 80);
            m_actions.push_back(a);
        }
        if (run.has("updater.power_loss", 0.3)) {
            run.use("updater.power_loss");
            m_power = StaffAction { false, Moment(run.dice().between(0, watcherDone)),
                run.dice().between(0, 1500) };
        }
        layout.root = tempPath(QStringLiteral("install"));
        m_runtime = tempPath(QStringLiteral("runtime"));
        QDir().mkpath(m_runtime);
        QFile::setPermissions(
            m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_lock = QDir(m_runtime).filePath(QStringLiteral("OrvantaPOS-SingleInstance.lock"));
        skipFile = tempPath(QStringLiteral("updates/skip_build.txt"));
        QDir().mkpath(layout.releaseDir(1042) + QStringLiteral("/data"));
        copy(QStringLiteral(POS_BINARY_DIR "/pos"), layout.program(1042));
        copy(QStringLiteral(POS_HOST_APP_STUB), layout.releaseDir(1042) + "/data/libapp.so");
        QFile(layout.healthMark(1042)).open(QIODevice::WriteOnly);
        if (::symlink("releases/1042", QFile::encodeName(layout.currentLink()).constData()) != 0) {
            throw std::runtime_error("cannot point current at 1042");
        }
        // The new release's program starts after a while (a slow disk, a busy machine).
        TarPackage next;
        next.file("pos",
            QStringLiteral(
                "#!/bin/sh\necho $$ >> '%1'\nsleep %2\n%3exec \"$(dirname \"$0\")/pos.bin\" "
                "\"$@\"\n")
                .arg(starts())
                .arg(m_startDelayMs / 1000.0, 0, 'f', 3)
                .arg(newRelease->failsToStart
                        ? QStringLiteral("POS_STUB_FAIL=\"$(cd \"$(dirname \"$0\")\" && pwd -P)\" ")
                        : QString())
                .toUtf8(),
            0755);
        next.file("pos.bin", bytesOf(QStringLiteral(POS_BINARY_DIR "/pos")), 0755);
        next.file("data/libapp.so", bytesOf(QStringLiteral(POS_HOST_APP_STUB)), 0755);
        next.save(tempPath(QStringLiteral("new.tar")));
        // The watcher the installer starts inherits this process's environment.
        for (const auto &[name, value] : { std::pair { "XDG_RUNTIME_DIR", m_runtime },
                 std::pair { "QT_QPA_PLATFORM", QStringLiteral("offscreen") },
                 std::pair { "POS_RELEASE_WATCH_HEALTH_MS", QStringLiteral("4000") },
                 std::pair { "POS_RELEASE_WATCH_GRACE_MS", QStringLiteral("1000") },
                 std::pair { "POS_RELEASE_WATCH_KILL_MS", QStringLiteral("500") } }) {
            m_saved.push_back({ name, qgetenv(name), qEnvironmentVariableIsSet(name) });
            qputenv(name, value.toLocal8Bit());
        }
        QStringList plan;
        for (const StaffAction &a : m_actions) {
            plan << QStringLiteral("staff %1 the program %2 (+%3 ms)")
                        .arg(a.start ? QStringLiteral("start") : QStringLiteral("close"),
                            QLatin1String(kMomentNames[a.moment]))
                        .arg(a.delayMs);
        }
        if (m_power) {
            plan << QStringLiteral("the power goes %1 (+%2 ms)")
                        .arg(QLatin1String(kMomentNames[m_power->moment]))
                        .arg(m_power->delayMs);
        }
        m_run.trail().add({},
            QStringLiteral(
                "hand-over to release 1043, which %1 (its program starts after %2 ms); %3")
                .arg(QLatin1String(newRelease->text))
                .arg(m_startDelayMs)
                .arg(plan.join(QStringLiteral("; "))));
    }

    ~HandOverWorld() override
    {
        powerOff();
        for (const Saved &v : m_saved) {
            if (v.was) {
                qputenv(v.name, v.value);
            } else {
                qunsetenv(v.name);
            }
        }
    }

    void TestBody() override { }

    void run()
    {
        m_run.trail().setStep(2);
        m_clock.start();
        start(QStringLiteral("the old program starts"));
        if (!testing_support::waitUntil([&] { return tillBuild() == 1042; }, 30s)) {
            note(QStringLiteral("release 1042 never took the till"));
        }
        // The release's update settings name the folder of the skip file, as the updater writes
        // them: a trial cut short by the power is taken up again from them.
        platform::LinuxReleaseInstaller(layout, 1042, skipFile)
            .install(tempPath(QStringLiteral("new.tar")), 1043,
                QStringLiteral(R"({"build": 1043, "updatesDir": "%1"})")
                    .arg(QFileInfo(skipFile).path())
                    .toUtf8());
        m_watcher = findWatcher();
        note(QStringLiteral("the old program installs 1043 and closes"));
        // The program that was just seen holding the till: one look at the kernel's table may
        // miss it, and an old program never told to close never hands over.
        m_oldPid = tillHolder();
        if (m_oldPid > 0) {
            ::kill(pid_t(m_oldPid), SIGTERM);
        }
        // Well inside the minute after which a watcher ends the process that installed (this one).
        const bool handedOver = testing_support::waitUntil([&] { return tick(); }, 40s);
        if (!handedOver) {
            note(QStringLiteral("the hand-over did not settle in 40 s"));
        }
        // A program handing the till to another (the watched start taking it over from a start by
        // staff) leaves it free for a moment: the till runs what holds it within two seconds.
        testing_support::waitUntil([&] { return tillBuild() != 0; }, 2s);
        till = tillBuild();
        tillProven = till != 0 && QFileInfo::exists(layout.healthMark(till));
        current
            = QFileInfo(QFileInfo(layout.currentLink()).symLinkTarget()).fileName().toLongLong();
        skipped = bytesOf(skipFile).trimmed();
        note(
            QStringLiteral("the till runs %1%2; current names %3; the skip file %4")
                .arg(till != 0 ? QStringLiteral("release %1").arg(till) : QStringLiteral("nothing"),
                    tillProven ? QStringLiteral(" (proven)") : QString())
                .arg(current)
                .arg(skipped.isEmpty() ? QStringLiteral("is empty")
                                       : QStringLiteral("names ") + QString::fromUtf8(skipped)));
        // The next boot.
        powerOff();
        start(QStringLiteral("the terminal boots"));
        m_settleFrom = -1;
        testing_support::waitUntil(
            [&] {
                playTheApplication();
                return settled();
            },
            30s);
        testing_support::waitUntil([&] { return tillBuild() != 0; }, 2s);
        nextBoot = tillBuild();
        note(QStringLiteral("the next boot runs %1")
                 .arg(nextBoot != 0 ? QStringLiteral("release %1").arg(nextBoot)
                                    : QStringLiteral("nothing")));
    }

    bool works(qint64 build) const { return build == 1042 || (build == 1043 && newRelease->works); }
    // The power went before the new release could prove itself: going back at the next start is
    // then the design.
    bool powerBeforeProof() const
    {
        return m_powerAt >= 0 && (m_markedAt < 0 || m_powerAt < m_markedAt);
    }

    const HandOverBehaviour *newRelease = nullptr;
    platform::ReleaseLayout layout;
    QString skipFile;
    qint64 till = 0;
    bool tillProven = false;
    qint64 current = 0;
    QByteArray skipped;
    qint64 nextBoot = 0;

private:
    struct Saved
    {
        const char *name;
        QByteArray value;
        bool was;
    };

    QString starts() const { return tempPath(QStringLiteral("1043.starts")); }
    qint64 now() const { return m_clock.elapsed(); }
    void note(const QString &text)
    {
        m_run.trail().add({}, QStringLiteral("%1 ms: %2").arg(now()).arg(text));
    }

    static void copy(const QString &from, const QString &to)
    {
        if (!QFile::copy(from, to)) {
            throw std::runtime_error("cannot copy " + from.toStdString());
        }
    }

    qint64 buildOf(qint64 pid) const
    {
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
        if (pid <= 0 || exe.isEmpty()
            || QFileInfo(QFileInfo(exe).path()).path()
                != QFileInfo(layout.releasesDir()).canonicalFilePath()) {
            return 0;
        }
        return QFileInfo(QFileInfo(exe).path()).fileName().toLongLong();
    }
    // The process holding the till. A start that only looks whether the lock is free (a watcher
    // waiting for the old program, a start deciding what to run) takes it for an instant: a holder
    // counts once it has held it 150 ms, with no other seen between: about when a program that
    // took the lock has its window up, so that staff can close it and its updater marks it.
    // The kernel's table is looked at every 25 ms at most: each read of it holds up every file
    // lock of the machine (the print ledger's of a printing world beside this one among them).
    qint64 tillHolder()
    {
        if (m_holderLookedAt < 0 || now() >= m_holderLookedAt + 25) {
            m_holderLookedAt = now();
            const qint64 pid = lockHolderOf(m_lock);
            if (pid != m_seenHolder) {
                m_seenHolder = pid;
                m_seenHolderAt = now();
            }
        }
        return m_seenHolder > 0 && now() >= m_seenHolderAt + 150 ? m_seenHolder : 0;
    }
    qint64 tillBuild() { return buildOf(tillHolder()); }

    // Every process of the install: the programs of its releases (the watcher among them) and the
    // new release's program before it has become the real one.
    QList<qint64> processes() const
    {
        QList<qint64> found;
        QDirIterator proc(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (proc.hasNext()) {
            bool isPid = false;
            const qint64 pid = QFileInfo(proc.next()).fileName().toLongLong(&isPid);
            if (isPid && buildOf(pid) != 0) {
                found << pid;
            }
        }
        // A process id noted earlier may be another process's by now: only one of the install's.
        for (const QByteArray &pid : bytesOf(starts()).split('\n')) {
            if (!pid.isEmpty() && running(pid.toLongLong()) && !found.contains(pid.toLongLong())
                && ofRun(pid.toLongLong(), layout.root)) {
                found << pid.toLongLong();
            }
        }
        return found;
    }
    qint64 findWatcher() const
    {
        for (const qint64 pid : processes()) {
            if (bytesOf(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains("--watch-release")) {
                return pid;
            }
        }
        return 0;
    }

    void start(const QString &why)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(layout.root + QStringLiteral("/current/pos"));
        note(QStringLiteral("%1 (current names %2)")
                 .arg(why, QFileInfo(QFileInfo(layout.currentLink()).symLinkTarget()).fileName()));
        m_started.push_back(std::move(process));
    }

    void powerOff()
    {
        // A start just asked for may not show among the install's processes yet: the power takes
        // it too.
        for (const auto &process : m_started) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
            }
        }
        for (int round = 0; round < 3; ++round) {
            for (const qint64 pid : processes()) {
                ::kill(pid_t(pid), SIGKILL);
            }
        }
        for (const auto &process : m_started) {
            process->waitForFinished(2000);
        }
        m_crashPid = 0;
    }

    // What the stand-in application leaves to the world: the updater's health mark once the new
    // release holds the till, and the new release's faults.
    void playTheApplication()
    {
        if (m_crashPid != 0 && now() >= m_crashAt) {
            ::kill(pid_t(m_crashPid), SIGKILL);
            note(QStringLiteral("release 1043 crashes"));
            m_crashPid = 0;
        }
        const qint64 holder = tillHolder();
        if (buildOf(holder) != 1043) {
            return;
        }
        if (newRelease->hangs && m_stopped.insert(holder).second) {
            ::kill(pid_t(holder), SIGSTOP);
            note(QStringLiteral("release 1043 (process %1) stops answering").arg(holder));
        }
        // Each start of the release writes the mark anew, as the program does once it is up.
        if (newRelease->marks && m_marked.insert(holder).second) {
            QFile::remove(layout.healthMark(1043));
            QFile(layout.healthMark(1043)).open(QIODevice::WriteOnly);
            note(QStringLiteral("release 1043 (process %1) writes its health mark").arg(holder));
            if (m_markedAt < 0) {
                m_markedAt = now();
            }
        }
        // Each start of a release that crashes after its mark crashes.
        if (newRelease->crashesAfterMark && m_crashPid != holder
            && m_crashed.insert(holder).second) {
            m_crashPid = holder;
            m_crashAt = now() + 300;
        }
    }

    // One look at the hand-over; true once it has settled.
    bool tick()
    {
        playTheApplication();
        const bool watcherGone = !running(m_watcher);
        const std::array<bool, kMoments> reached { !running(m_oldPid),
            QFileInfo(layout.currentLink()).symLinkTarget() == layout.releaseDir(1043),
            QFileInfo::exists(starts()), QFileInfo::exists(layout.healthMark(1043)), watcherGone };
        for (int m = 0; m < kMoments; ++m) {
            if (reached[std::size_t(m)] && m_reachedAt[std::size_t(m)] < 0) {
                m_reachedAt[std::size_t(m)] = now();
            }
        }
        const auto due = [&](const StaffAction &a) {
            const qint64 at = m_reachedAt[std::size_t(a.moment)];
            return !a.done && m_powerAt < 0 && at >= 0 && now() >= at + a.delayMs;
        };
        for (StaffAction &a : m_actions) {
            if (!due(a)) {
                continue;
            }
            a.done = true;
            if (a.start) {
                start(QStringLiteral("staff start the program %1").arg(kMomentNames[a.moment]));
                m_closedLast = false;
            } else if (const qint64 holder = tillHolder();
                       buildOf(holder) != 0 && m_closing.insert(holder).second) {
                // Staff close the program's window: a program already closing has none left to
                // close (a second signal would be a kill, which no staff action sends).
                ::kill(pid_t(holder), SIGTERM);
                note(QStringLiteral("staff close release %1 %2")
                         .arg(buildOf(holder))
                         .arg(QLatin1String(kMomentNames[a.moment])));
                m_closedLast = true;
            }
        }
        if (m_power && due(*m_power)) {
            m_power->done = true;
            note(QStringLiteral("the power goes %1").arg(kMomentNames[m_power->moment]));
            powerOff();
            m_powerAt = now();
            start(QStringLiteral("the terminal boots"));
            m_closedLast = false;
        }
        if (!watcherGone && m_powerAt < 0) {
            return false;
        }
        if (aWatcherRuns()) {
            m_settleFrom = -1;
            return false;
        }
        if (m_settleFrom < 0) {
            m_settleFrom = now();
        }
        // Staff who closed the till open it again.
        if (m_closedLast && tillBuild() == 0 && now() >= m_settleFrom + 500) {
            m_closedLast = false;
            start(QStringLiteral("staff start the program again"));
        }
        const bool pending
            = std::any_of(m_actions.begin(), m_actions.end(),
                  [&](const StaffAction &a) {
                      return !a.done && m_powerAt < 0 && m_reachedAt[std::size_t(a.moment)] >= 0;
                  })
            || (m_power && !m_power->done && m_reachedAt[std::size_t(m_power->moment)] >= 0);
        return !pending && settled();
    }

    // Settled once no watcher runs (one started at a boot among them) and the till has a program
    // that stays (a crash after the mark is seen) with no other start of the install still on its
    // way (the watched start that takes the till over from a start by staff), or nothing has come
    // for a while.
    bool settled()
    {
        if (aWatcherRuns() || m_crashPid != 0) {
            m_settleFrom = -1;
            return false;
        }
        if (m_settleFrom < 0) {
            m_settleFrom = now();
        }
        const qint64 holder = tillHolder();
        return (buildOf(holder) != 0 && !anotherStartRuns(holder)
                   && now() >= std::max(m_settleFrom, m_seenHolderAt) + 300)
            || now() >= m_settleFrom + 6000;
    }

    // The install's processes, looked up at most every 100 ms.
    void lookAtInstall()
    {
        if (m_installLookedAt < 0 || now() >= m_installLookedAt + 100) {
            m_installLookedAt = now();
            m_installProcesses = processes();
            m_watcherRuns
                = std::any_of(m_installProcesses.begin(), m_installProcesses.end(), [](qint64 pid) {
                      return bytesOf(QStringLiteral("/proc/%1/cmdline").arg(pid))
                          .contains("--watch-release");
                  });
        }
    }
    bool aWatcherRuns()
    {
        lookAtInstall();
        return m_watcherRuns;
    }
    bool anotherStartRuns(qint64 holder)
    {
        lookAtInstall();
        return std::any_of(m_installProcesses.begin(), m_installProcesses.end(),
            [&](qint64 pid) { return pid != holder && running(pid); });
    }

    Schedule &m_run;
    QString m_runtime;
    QString m_lock;
    int m_startDelayMs = 0;
    std::vector<StaffAction> m_actions;
    std::optional<StaffAction> m_power;
    std::vector<Saved> m_saved;
    std::vector<std::unique_ptr<QProcess>> m_started;
    QElapsedTimer m_clock;
    qint64 m_watcher = 0;
    qint64 m_oldPid = 0;
    std::array<qint64, kMoments> m_reachedAt { -1, -1, -1, -1, -1 };
    qint64 m_powerAt = -1;
    qint64 m_markedAt = -1;
    qint64 m_settleFrom = -1;
    bool m_watcherRuns = false;
    qint64 m_crashPid = 0;
    qint64 m_crashAt = 0;
    bool m_closedLast = false;
    std::set<qint64> m_stopped;
    std::set<qint64> m_marked;
    std::set<qint64> m_closing;
    qint64 m_seenHolder = 0;
    qint64 m_holderLookedAt = -1;
    qint64 m_installLookedAt = -1;
    QList<qint64> m_installProcesses;
    qint64 m_seenHolderAt = 0;
    std::set<qint64> m_crashed;
};

const faults::Invariants<HandOverWorld> &handOverInvariants()
{
    static const auto kInvariants
        = faults::Invariants<HandOverWorld>()
              .add("a_working_program_runs_after_the_hand_over",
                  [](const HandOverWorld &w, const char *name, Violations &out) {
                      if (!w.works(w.till)) {
                          out.push_back({ name, {},
                              w.till != 0 ? QStringLiteral(
                                  "release %1, which does not work, holds the till")
                                                .arg(w.till)
                                          : QStringLiteral("no program runs") });
                      }
                  })
              .add("a_good_build_is_never_skipped",
                  [](const HandOverWorld &w, const char *name, Violations &out) {
                      if (w.newRelease->works && w.skipped == "1043") {
                          out.push_back({ name, {},
                              QStringLiteral("release 1043 starts well and is in the skip file") });
                      }
                  })
              .add("a_good_build_is_never_rolled_back",
                  [](const HandOverWorld &w, const char *name, Violations &out) {
                      if (w.newRelease->works && !w.powerBeforeProof()
                          && (w.till != 1043 || w.current != 1043)) {
                          out.push_back({ name, {},
                              QStringLiteral("release 1043 starts well, yet the till runs %1 and "
                                             "current names %2")
                                  .arg(w.till)
                                  .arg(w.current) });
                      }
                  })
              .add("the_next_boot_never_goes_back",
                  [](const HandOverWorld &w, const char *name, Violations &out) {
                      if (w.tillProven && w.nextBoot < w.till) {
                          out.push_back({ name, {},
                              QStringLiteral("the till ran release %1, proven; the next boot runs "
                                             "%2")
                                  .arg(w.till)
                                  .arg(w.nextBoot) });
                      }
                      if (!w.works(w.nextBoot)) {
                          out.push_back({ name, {},
                              QStringLiteral("the next boot runs %1, which does not work")
                                  .arg(w.nextBoot) });
                      }
                  });
    return kInvariants;
}

// Kept seeds that once broke an invariant: 5 (a silent release), 19 (no inode at the rollback);
// in the hand-over, 195 (staff start the program as the old one closes: the new release never got
// the till) and 165 (staff start it as current moves: current went back under the new release,
// and closing that just after its health mark skipped it), 12698 (staff closed the new release
// after its health mark; started again, slow to come up, it was kept on that old mark and crashed
// once kept).
const std::vector<std::uint64_t> kFixedSeeds = faults::firstSeeds(6, { 5, 19, 195, 165, 12698 });

TEST(FaultSuite, Updater)
{
    faults::runSeeds("updater", kFixedSeeds, [](Schedule &run) {
        Violations found;
        {
            UpdaterWorld world(run);
            world.run();
            found = invariants().check(world);
        }
        if (run.has("updater.staff_during_update", 0.3)) {
            HandOverWorld world(run);
            world.run();
            const Violations more = handOverInvariants().check(world);
            found.insert(found.end(), more.begin(), more.end());
        }
        return found;
    });
}

} // namespace updater_faults
