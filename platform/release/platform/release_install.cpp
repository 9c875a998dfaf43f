#include "platform/release_install.h"

#include "platform/release_archive.h"
#include "platform/verified_file.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kProgram[] = "pos";

QByteArray localPath(const QString &path)
{
    return QFile::encodeName(path);
}

// Whether the process still runs; a zombie nobody reaped has ended.
bool processRuns(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0) {
        return false;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

// What tells a process apart from a later one given the same id: when it started (in clock ticks
// since boot) and the boot it runs in. Empty once it has ended.
QByteArray processIdentity(qint64 pid)
{
    if (pid <= 0) {
        return {};
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!stat.open(QIODevice::ReadOnly) || !boot.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // After the name: the state (field 3) ... the start time (field 22).
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (close < 0 || fields.size() < 20 || fields[0] == "Z") {
        return {};
    }
    return fields[19] + ' ' + boot.readAll().trimmed();
}

// A program of this install (not a watcher) runs as that process.
bool runsProgramOfInstall(qint64 pid, const ReleaseLayout &layout)
{
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    const QString releases = QFileInfo(layout.releasesDir()).canonicalFilePath();
    if (exe.isEmpty() || releases.isEmpty()
        || QFileInfo(QFileInfo(exe).path()).path() != releases) {
        return false;
    }
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QList<QByteArray> arguments = cmdline.readAll().split('\0');
    return arguments.size() < 2 || arguments[1] != ReleaseWatch::kOption;
}

bool trialUnderway(const ReleaseLayout &layout)
{
    QFile marker(layout.trialMarker());
    if (!marker.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = marker.readAll().trimmed();
    const qsizetype space = text.indexOf(' ');
    if (space <= 0) {
        return false;
    }
    const QByteArray identity = processIdentity(text.left(space).toLongLong());
    return !identity.isEmpty() && identity == text.mid(space + 1);
}

// Clears the trial marker when the watcher is done, whichever way it ends.
class TrialMarked
{
public:
    explicit TrialMarked(ReleaseLayout layout)
        : m_layout(std::move(layout))
    {
        try {
            markReleaseTrial(m_layout, ::getpid());
        } catch (const ReleaseInstallError &e) {
            qWarning("A start by staff may cross the swap: %s", e.what());
        }
    }
    ~TrialMarked() { clearReleaseTrial(m_layout, ::getpid()); }
    TrialMarked(const TrialMarked &) = delete;
    TrialMarked &operator=(const TrialMarked &) = delete;

private:
    ReleaseLayout m_layout;
};

void writeTextFile(const QString &path, const QByteArray &bytes)
{
    try {
        writeFileVerified(path, bytes);
    } catch (const FileWriteError &e) {
        throw ReleaseInstallError(QString::fromUtf8(e.what()));
    }
}

// Starts a release's program detached. One started by the watcher is told so in its environment,
// and which start it is (`watchedAs`).
std::optional<qint64> startProgram(const ReleaseLayout &layout, qint64 build,
    const QStringList &arguments = {}, const char *watchedAs = nullptr)
{
    QProcess process;
    process.setProgram(layout.program(build));
    process.setArguments(arguments);
    process.setWorkingDirectory(layout.releaseDir(build));
    if (watchedAs != nullptr) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(
            QString::fromLatin1(kWatchedStartVariable), QString::fromLatin1(watchedAs));
        process.setProcessEnvironment(environment);
    }
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        return std::nullopt;
    }
    return pid;
}

std::optional<qint64> startOnTrial(const ReleaseLayout &layout, qint64 build)
{
    return startProgram(layout, build, {}, kWatchedOnTrial);
}

std::optional<qint64> startPreviousAgain(const ReleaseLayout &layout, qint64 build)
{
    return startProgram(layout, build, {}, kWatchedPrevious);
}

// Lays the way back to the previous release while the disk still has room for a link.
void layWayBack(const ReleaseLayout &layout, qint64 previousBuild)
{
    const QByteArray path = localPath(layout.previousLink());
    ::unlink(path.constData());
    const QByteArray target = "releases/" + QByteArray::number(previousBuild);
    if (FileWriteLayer::current().symlink(target.constData(), path.constData()) != 0) {
        const int error = errno;
        throw ReleaseInstallError(QStringLiteral("Cannot keep the way back to release %1: %2")
                                      .arg(previousBuild)
                                      .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
}

// Points `current` back at the previous release: the way back laid at the swap is renamed over
// it, which needs no free inode; without it, a new link is tried.
void pointCurrentBack(const ReleaseWatch &watch)
{
    if (::rename(localPath(watch.layout.previousLink()).constData(),
            localPath(watch.layout.currentLink()).constData())
        == 0) {
        return;
    }
    qWarning("Rolling back: the way back %s is gone (%s); making a new link",
        qPrintable(watch.layout.previousLink()), std::strerror(errno));
    switchCurrentRelease(watch.layout, watch.previousBuild);
}

// Starts the previous release again. Pointing `current` back and noting the skipped build are
// tried each on its own: a full disk failing them must not keep the previous release from running.
// A release that was never judged (staff kept closing it before it started well) is not skipped.
ReleaseWatchOutcome rollBack(const ReleaseWatch &watch, bool skip = true)
{
    try {
        pointCurrentBack(watch);
    } catch (const ReleaseInstallError &e) {
        qWarning("Rolling back: %s", e.what());
    }
    try {
        if (skip) {
            writeTextFile(watch.skipFile, QByteArray::number(watch.newBuild) + '\n');
        }
    } catch (const ReleaseInstallError &e) {
        qWarning("Rolling back: %s", e.what());
    }
    if (!startPreviousAgain(watch.layout, watch.previousBuild)) {
        qWarning(
            "Rolling back: cannot start %s", qPrintable(watch.layout.program(watch.previousBuild)));
    }
    return ReleaseWatchOutcome::rolledBack;
}

// Waits until the lock is free and the process (when one is named) has ended, or the time is up;
// true when both came true.
QCoro::Task<bool> programGone(
    qint64 pid, QString lockPath, std::chrono::milliseconds limit, std::chrono::milliseconds poll)
{
    QElapsedTimer waited;
    waited.start();
    while (!lockIsFree(lockPath) || (pid > 0 && processRuns(pid))) {
        if (std::chrono::milliseconds(waited.elapsed()) >= limit) {
            co_return false;
        }
        co_await QCoro::sleepFor(poll);
    }
    co_return true;
}

// Ends a program for good: it is told to end (SIGTERM), then killed when it is not gone with the
// lock in time. True once it is gone and the lock is free.
QCoro::Task<bool> endProgram(qint64 pid, QString lockPath, ReleaseWatchTimings timings)
{
    ::kill(pid_t(pid), SIGTERM);
    const bool endedWhenTold = co_await programGone(pid, lockPath, timings.killAfter, timings.poll);
    if (endedWhenTold) {
        co_return true;
    }
    ::kill(pid_t(pid), SIGKILL);
    const bool killed = co_await programGone(pid, lockPath, timings.killAfter, timings.poll);
    co_return killed;
}

// True once the old program has ended. One that does not end in time is hung (it was told to end
// when it started the watcher): it is told again, then killed, so that a release runs after all.
QCoro::Task<bool> oldProgramEnded(ReleaseWatch watch, QString lockPath, ReleaseWatchTimings timings)
{
    const bool ended = co_await programGone(0, lockPath, timings.oldProgramEnd, timings.poll);
    if (ended) {
        co_return true;
    }
    if (watch.oldPid <= 0 || !processRuns(watch.oldPid)) {
        co_return false; // someone else holds the lock: a program runs
    }
    qWarning("The program being replaced (process %lld) did not end; ending it",
        static_cast<long long>(watch.oldPid));
    const bool killed = co_await endProgram(watch.oldPid, lockPath, timings);
    co_return killed;
}

enum class Trial { wentWell, failed, closed };

// When the mark was last written; none while there is none.
std::optional<QDateTime> markTime(const QString &path)
{
    const QFileInfo mark(path);
    return mark.exists() ? std::optional<QDateTime>(mark.lastModified()) : std::nullopt;
}

// How often the release on trial is started when staff keep closing it.
constexpr int kTrialStarts = 5;

// Watches the started release: until its health mark, then for the time after it. Went well when it
// passed both; closed when it ended noting that it was closed; otherwise it has ended, or (silent)
// it has been ended, so that it no longer holds the session's lock when the previous release
// starts.
QCoro::Task<Trial> startedWell(ReleaseWatch watch, qint64 pid, QString lockPath,
    ReleaseWatchTimings timings, std::optional<QDateTime> markedBefore)
{
    // A mark left by an earlier start (one staff closed) says nothing of this one, which may be
    // slow to come up and crash once up: only a mark written since counts.
    const auto marked = [&] {
        const std::optional<QDateTime> at = markTime(watch.layout.healthMark(watch.newBuild));
        return at && (!markedBefore || *at > *markedBefore);
    };
    const auto ended = [&] {
        return QFileInfo::exists(watch.layout.closedMark(watch.newBuild)) ? Trial::closed
                                                                          : Trial::failed;
    };
    QElapsedTimer waited;
    waited.start();
    while (!marked()) {
        if (!processRuns(pid)) {
            co_return ended();
        }
        if (std::chrono::milliseconds(waited.elapsed()) >= timings.health) {
            qWarning("Release %lld did not start well in time; ending it",
                static_cast<long long>(watch.newBuild));
            const bool gone = co_await endProgram(pid, lockPath, timings);
            if (!gone) {
                qWarning("Release %lld could not be ended", static_cast<long long>(watch.newBuild));
            }
            co_return Trial::failed;
        }
        co_await QCoro::sleepFor(timings.poll);
    }
    waited.restart();
    while (std::chrono::milliseconds(waited.elapsed()) < timings.afterHealth) {
        if (!processRuns(pid)) {
            co_return ended();
        }
        co_await QCoro::sleepFor(timings.poll);
    }
    co_return Trial::wentWell;
}

// The build of a release folder ("<root>/releases/<build>"); none for another name.
std::optional<qint64> buildOfReleaseDir(const QString &dir)
{
    bool ok = false;
    const qint64 build = QFileInfo(dir).fileName().toLongLong(&ok);
    return ok ? std::optional<qint64>(build) : std::nullopt;
}

} // namespace

bool lockIsFree(const QString &lockPath)
{
    const int fd = ::open(localPath(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd); // closing drops a lock this check took
    return !taken;
}

std::optional<qint64> lockHolder(const QString &lockPath)
{
    struct stat lock = {};
    if (::stat(localPath(lockPath).constData(), &lock) != 0) {
        return std::nullopt;
    }
    // The kernel's table of locks names the process holding each: "1: FLOCK ADVISORY WRITE
    // <pid> <major>:<minor>:<inode> 0 EOF" (major and minor in hexadecimal).
    const QByteArray file = QByteArray::number(major(lock.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor(lock.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(qulonglong(lock.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == file) {
            return fields[4].toLongLong();
        }
    }
    return std::nullopt;
}

QString ReleaseLayout::releasesDir() const
{
    return QDir(root).filePath(QStringLiteral("releases"));
}

QString ReleaseLayout::releaseDir(qint64 build) const
{
    return QDir(releasesDir()).filePath(QString::number(build));
}

QString ReleaseLayout::currentLink() const
{
    return QDir(root).filePath(QStringLiteral("current"));
}

QString ReleaseLayout::previousLink() const
{
    return QDir(root).filePath(QStringLiteral(".current.previous"));
}

QString ReleaseLayout::trialMarker() const
{
    return QDir(root).filePath(QStringLiteral(".current.trial"));
}

QString ReleaseLayout::closedMark(qint64 build) const
{
    return QDir(releaseDir(build)).filePath(QString::fromLatin1(kReleaseClosedMark));
}

QString ReleaseLayout::program(qint64 build) const
{
    return QDir(releaseDir(build)).filePath(QString::fromLatin1(kProgram));
}

QString ReleaseLayout::healthMark(qint64 build) const
{
    return QDir(releaseDir(build)).filePath(QString::fromLatin1(kReleaseHealthMark));
}

std::optional<ReleaseLayout> ReleaseLayout::ofProgramDir(const QString &programDir)
{
    const QDir release(QFileInfo(programDir).canonicalFilePath());
    QDir releases = release;
    if (programDir.isEmpty() || !releases.cdUp()
        || releases.dirName() != QLatin1String("releases")) {
        return std::nullopt;
    }
    QDir root = releases;
    if (!root.cdUp()) {
        return std::nullopt;
    }
    ReleaseLayout layout { root.absolutePath() };
    if (!QFileInfo(layout.currentLink()).isSymLink()) {
        return std::nullopt;
    }
    return layout;
}

void switchCurrentRelease(const ReleaseLayout &layout, qint64 build)
{
    const QString next = QDir(layout.root).filePath(QStringLiteral(".current.next"));
    ::unlink(localPath(next).constData());
    const QByteArray target = "releases/" + QByteArray::number(build);
    if (FileWriteLayer::current().symlink(target.constData(), localPath(next).constData()) != 0
        || ::rename(localPath(next).constData(), localPath(layout.currentLink()).constData())
            != 0) {
        const int error = errno;
        ::unlink(localPath(next).constData());
        throw ReleaseInstallError(QStringLiteral("Cannot point %1 at release %2: %3")
                                      .arg(layout.currentLink())
                                      .arg(build)
                                      .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
}

QStringList ReleaseWatch::toArguments() const
{
    return { QString::fromLatin1(kOption), layout.root, QString::number(previousBuild),
        QString::number(newBuild), skipFile, QString::number(oldPid) };
}

std::optional<ReleaseWatch> ReleaseWatch::fromArguments(const QStringList &arguments)
{
    if (arguments.size() != 6 || arguments[0] != QLatin1String(kOption)) {
        return std::nullopt;
    }
    bool previousOk = false;
    bool newOk = false;
    bool pidOk = false;
    ReleaseWatch watch;
    watch.layout.root = arguments[1];
    watch.previousBuild = arguments[2].toLongLong(&previousOk);
    watch.newBuild = arguments[3].toLongLong(&newOk);
    watch.skipFile = arguments[4];
    watch.oldPid = arguments[5].toLongLong(&pidOk);
    if (!previousOk || !newOk || !pidOk || watch.layout.root.isEmpty()
        || watch.skipFile.isEmpty()) {
        return std::nullopt;
    }
    return watch;
}

LinuxReleaseInstaller::LinuxReleaseInstaller(
    ReleaseLayout layout, qint64 runningBuild, QString skipFile)
    : m_layout(std::move(layout))
    , m_runningBuild(runningBuild)
    , m_skipFile(std::move(skipFile))
{ }

void LinuxReleaseInstaller::stage(
    const QString &package, qint64 build, const QByteArray &releaseConfig) const
{
    if (build == m_runningBuild) {
        throw ReleaseInstallError(QStringLiteral("Release %1 is the one running").arg(build));
    }
    const QString staging = QDir(m_layout.root).filePath(QStringLiteral("staging-%1").arg(build));
    QDir(staging).removeRecursively();
    try {
        unpackReleaseArchive(package, staging);
        const QFileInfo program(QDir(staging).filePath(QString::fromLatin1(kProgram)));
        if (!program.isFile() || !program.isExecutable()
            || !QFileInfo(QDir(staging).filePath(QStringLiteral("data/libapp.so"))).isFile()) {
            throw ReleaseInstallError(
                QStringLiteral("The package of build %1 has no program or no data/libapp.so")
                    .arg(build));
        }
        writeTextFile(QDir(staging).filePath(QStringLiteral("windows_update.json")), releaseConfig);
        const QString target = m_layout.releaseDir(build);
        QDir(target).removeRecursively();
        if (!QDir().mkpath(m_layout.releasesDir()) || !QDir().rename(staging, target)) {
            throw ReleaseInstallError(
                QStringLiteral("Cannot move release %1 into place").arg(build));
        }
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }
}

void LinuxReleaseInstaller::install(
    const QString &package, qint64 build, const QByteArray &releaseConfig)
{
    stage(package, build, releaseConfig);
    ReleaseWatch watch { m_layout, m_runningBuild, build, m_skipFile, qint64(::getpid()) };
    const std::optional<qint64> watcher
        = startProgram(m_layout, m_runningBuild, watch.toArguments());
    if (!watcher) {
        throw ReleaseInstallError(
            QStringLiteral("Cannot start the watcher %1").arg(m_layout.program(m_runningBuild)));
    }
    // Marked before this program lets go of the session's lock, so that no start by staff in the
    // moment it closes finds the lock free and the trial not yet begun.
    try {
        markReleaseTrial(m_layout, *watcher);
    } catch (const ReleaseInstallError &e) {
        qWarning("A start by staff may cross the swap: %s", e.what());
    }
}

void RecordingReleaseInstaller::install(
    const QString &package, qint64 build, const QByteArray &releaseConfig)
{
    calls.append({ package, build, releaseConfig });
    if (!failure.isEmpty()) {
        throw ReleaseInstallError(failure);
    }
}

QCoro::Task<ReleaseWatchOutcome> watchRelease(
    ReleaseWatch watch, QString lockPath, ReleaseWatchTimings timings)
{
    // Marked already by the installer that started this watcher; marked again for a watcher started
    // otherwise. Cleared once everything this watcher starts has been started.
    const TrialMarked marked(watch.layout);
    const bool oldEnded = co_await oldProgramEnded(watch, lockPath, timings);
    if (!oldEnded) {
        co_return ReleaseWatchOutcome::oldStillRunning;
    }
    try {
        layWayBack(watch.layout, watch.previousBuild);
        switchCurrentRelease(watch.layout, watch.newBuild);
    } catch (const ReleaseInstallError &e) {
        // `current` still names the previous release: it is started again as it was.
        qWarning("The new release could not be put in place: %s", e.what());
        ::unlink(localPath(watch.layout.previousLink()).constData());
        if (!startPreviousAgain(watch.layout, watch.previousBuild)) {
            qWarning("Cannot start %s", qPrintable(watch.layout.program(watch.previousBuild)));
        }
        co_return ReleaseWatchOutcome::swapFailed;
    }
    QFile::remove(watch.layout.healthMark(watch.newBuild));
    // Staff closing the release on trial is no crash, and proves nothing either way: the trial goes
    // on with the release started again, so that the till runs a program that is judged on its own.
    // Closed time and again, it is let be: kept once it started well, otherwise the previous
    // release runs and the build is not skipped.
    Trial trial = Trial::closed;
    for (int start = 0; trial == Trial::closed; ++start) {
        if (start == kTrialStarts) {
            if (!QFileInfo::exists(watch.layout.healthMark(watch.newBuild))) {
                co_return rollBack(watch, false);
            }
            break;
        }
        if (start > 0) {
            qWarning("Release %lld was closed during its trial; starting it again",
                static_cast<long long>(watch.newBuild));
        }
        QFile::remove(watch.layout.closedMark(watch.newBuild));
        // The mark stays, so that a start after a power cut knows the release once started well;
        // this start proves itself by marking it anew.
        const std::optional<QDateTime> markedBefore
            = markTime(watch.layout.healthMark(watch.newBuild));
        const std::optional<qint64> pid = startOnTrial(watch.layout, watch.newBuild);
        if (!pid) {
            co_return rollBack(watch);
        }
        trial = co_await startedWell(watch, *pid, lockPath, timings, markedBefore);
    }
    if (trial == Trial::failed) {
        co_return rollBack(watch);
    }
    QFile::remove(watch.layout.closedMark(watch.newBuild));
    ::unlink(localPath(watch.layout.previousLink()).constData());
    co_return ReleaseWatchOutcome::kept;
}

namespace {

// The current release a start no watcher watches runs, while the way back to the release it
// replaced is still laid (its trial never ended) and no watcher's trial is underway.
struct TrialLeftOpen
{
    ReleaseLayout layout;
    QString release; // its folder
    qint64 build = 0;
    qint64 previous = 0; // the release the way back leads to, whose program can run
    bool marked = false; // it reached its health mark
};

std::optional<TrialLeftOpen> trialLeftOpen(const QString &programDir)
{
    const std::optional<ReleaseLayout> layout = ReleaseLayout::ofProgramDir(programDir);
    if (!layout) {
        return std::nullopt;
    }
    const QString release = QFileInfo(programDir).canonicalFilePath();
    const std::optional<qint64> build = buildOfReleaseDir(release);
    const QFileInfo wayBack(layout->previousLink());
    if (!build || QFileInfo(layout->currentLink()).canonicalFilePath() != release
        || !wayBack.isSymLink() || trialUnderway(*layout)) {
        return std::nullopt;
    }
    const std::optional<qint64> previous = buildOfReleaseDir(wayBack.symLinkTarget());
    if (!previous || *previous == *build || !QFileInfo(layout->program(*previous)).isExecutable()) {
        return std::nullopt;
    }
    return TrialLeftOpen { *layout, release, *build, *previous,
        QFileInfo::exists(layout->healthMark(*build)) };
}

} // namespace

bool startPreviousForUnprovenRelease(const QString &programDir, const QStringList &arguments)
{
    const std::optional<TrialLeftOpen> open = trialLeftOpen(programDir);
    if (!open || open->marked) {
        return false;
    }
    qWarning("Release %lld never started well; going back to release %lld",
        static_cast<long long>(open->build), static_cast<long long>(open->previous));
    if (::rename(localPath(open->layout.previousLink()).constData(),
            localPath(open->layout.currentLink()).constData())
        != 0) {
        qWarning("Cannot point %s back: %s", qPrintable(open->layout.currentLink()),
            std::strerror(errno));
    }
    if (!startProgram(open->layout, open->previous, arguments)) {
        qWarning("Cannot start %s", qPrintable(open->layout.program(open->previous)));
        return false;
    }
    return true;
}

bool resumeCutShortTrial(const QString &programDir)
{
    const std::optional<TrialLeftOpen> open = trialLeftOpen(programDir);
    if (!open || !open->marked) {
        return false;
    }
    QFile config(QDir(open->release).filePath(QStringLiteral("windows_update.json")));
    QString updatesDir;
    if (config.open(QIODevice::ReadOnly)) {
        const QByteArray text = config.readAll();
        const nlohmann::json document
            = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        const auto found = document.is_object() ? document.find("updatesDir") : document.end();
        if (found != document.end() && found->is_string()) {
            updatesDir = QString::fromStdString(found->get<std::string>());
        }
    }
    if (updatesDir.isEmpty()) {
        return false;
    }
    qWarning("Release %lld was still on trial when the terminal went down; taking it up again",
        static_cast<long long>(open->build));
    const ReleaseWatch watch { open->layout, open->previous, open->build,
        QDir(updatesDir).filePath(QString::fromLatin1(kReleaseSkipFile)), 0 };
    const std::optional<qint64> watcher
        = startProgram(open->layout, open->previous, watch.toArguments());
    if (!watcher) {
        qWarning("Cannot start the watcher %s", qPrintable(open->layout.program(open->previous)));
        return false;
    }
    try {
        markReleaseTrial(open->layout, *watcher);
    } catch (const ReleaseInstallError &e) {
        qWarning("A start by staff may cross the swap: %s", e.what());
    }
    return true;
}

void markReleaseTrial(const ReleaseLayout &layout, qint64 watcherPid)
{
    const QByteArray identity = processIdentity(watcherPid);
    if (identity.isEmpty()) {
        throw ReleaseInstallError(
            QStringLiteral("The watcher (process %1) has already ended").arg(watcherPid));
    }
    writeTextFile(layout.trialMarker(), QByteArray::number(watcherPid) + ' ' + identity + '\n');
}

void clearReleaseTrial(const ReleaseLayout &layout, qint64 watcherPid)
{
    QFile marker(layout.trialMarker());
    if (marker.open(QIODevice::ReadOnly)
        && marker.readAll().startsWith(QByteArray::number(watcherPid) + ' ')) {
        marker.close();
        ::unlink(localPath(layout.trialMarker()).constData());
    }
}

bool releaseTrialUnderway(const QString &programDir)
{
    const std::optional<ReleaseLayout> layout = ReleaseLayout::ofProgramDir(programDir);
    return layout && trialUnderway(*layout);
}

TrialWait waitOutReleaseTrial(
    const QString &programDir, const QString &lockPath, std::chrono::milliseconds limit)
{
    const std::optional<ReleaseLayout> layout = ReleaseLayout::ofProgramDir(programDir);
    if (!layout) {
        return TrialWait::none;
    }
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (;;) {
        if (!trialUnderway(*layout)) {
            return TrialWait::none;
        }
        if (!lockIsFree(lockPath)) {
            return TrialWait::lockTaken;
        }
        if (std::chrono::milliseconds(waited.elapsed()) >= limit) {
            return TrialWait::gaveUp;
        }
        if (!told) {
            qWarning("A new release is being put in place; leaving the till to it");
            told = true;
        }
        // Before the event loop runs: nothing else of this program waits on this thread yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void noteClosedOnTrial(const QString &programDir)
{
    try {
        writeTextFile(
            QDir(programDir).filePath(QString::fromLatin1(kReleaseClosedMark)), "closed\n");
    } catch (const ReleaseInstallError &e) {
        qWarning("%s", e.what());
    }
}

TrialLockTakeover::TrialLockTakeover(
    QString programDir, QString lockPath, std::chrono::milliseconds killAfter)
    : m_programDir(std::move(programDir))
    , m_lockPath(std::move(lockPath))
    , m_killAfter(killAfter)
{ }

void TrialLockTakeover::operator()()
{
    const std::optional<qint64> holder = lockHolder(m_lockPath);
    const std::optional<ReleaseLayout> layout = ReleaseLayout::ofProgramDir(m_programDir);
    if (!holder || *holder <= 0 || *holder == qint64(::getpid()) || !layout
        || !runsProgramOfInstall(*holder, *layout)) {
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_asked != *holder) {
        qWarning("Another start of this terminal (process %lld) took the till the release on "
                 "trial was handed; ending it",
            static_cast<long long>(*holder));
        ::kill(pid_t(*holder), SIGTERM);
        m_asked = *holder;
        m_askedAtMs = now;
    } else if (now - m_askedAtMs >= m_killAfter.count()) {
        qWarning("Process %lld did not end; killing it", static_cast<long long>(*holder));
        ::kill(pid_t(*holder), SIGKILL);
    }
}

} // namespace platform
