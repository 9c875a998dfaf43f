// The updater domain of the fault suite: a new release is staged beside the running one and the
// real release watcher swaps to it, while the seed decides what the new release does when it
// starts (starts well; exits; crashes just after its health mark; stays silent until its limit,
// ending at once, slowly or not at all when told) and whether the disk runs out of inodes while it
// runs. Releases are real child processes that take the session lock as the program does.
#include "fault_schedule.h"

#include "platform/release_archive.h"
#include "platform/release_install.h"

#include "await.h"
#include "small_disk.h"
#include "tar_package.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace updater_faults {

using faults::Schedule;
using faults::Violations;
using platform::ReleaseWatchOutcome;
using testing_support::awaitTask;
using testing_support::waitUntil;
using namespace std::chrono_literals;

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
        // Every release this run started ends with it.
        for (const QString &line : log().split('\n')) {
            if (line.startsWith(QLatin1String("pid "))) {
                ::kill(pid_t(line.mid(4).toLongLong()), SIGKILL);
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

// Kept seeds that once broke an invariant: 5 (a silent release), 19 (no inode at the rollback).
const std::vector<std::uint64_t> kFixedSeeds = faults::firstSeeds(6, { 5, 19 });

TEST(FaultSuite, Updater)
{
    faults::runWorlds<UpdaterWorld>("updater", kFixedSeeds, invariants());
}

} // namespace updater_faults
