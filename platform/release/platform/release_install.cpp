#include "platform/release_install.h"

#include "platform/release_archive.h"
#include "platform/verified_file.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kProgram[] = "pos";

QByteArray localPath(const QString &path)
{
    return QFile::encodeName(path);
}

// True when nobody holds the lock (a missing lock file counts as free).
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

void writeTextFile(const QString &path, const QByteArray &bytes)
{
    try {
        writeFileVerified(path, bytes);
    } catch (const FileWriteError &e) {
        throw ReleaseInstallError(QString::fromUtf8(e.what()));
    }
}

std::optional<qint64> startProgram(
    const ReleaseLayout &layout, qint64 build, const QStringList &arguments = {})
{
    qint64 pid = 0;
    if (!QProcess::startDetached(
            layout.program(build), arguments, layout.releaseDir(build), &pid)) {
        return std::nullopt;
    }
    return pid;
}

// Starts the previous release again. Pointing `current` back and noting the skipped build are
// tried each on its own: a full disk failing them must not keep the previous release from running.
ReleaseWatchOutcome rollBack(const ReleaseWatch &watch)
{
    try {
        switchCurrentRelease(watch.layout, watch.previousBuild);
    } catch (const ReleaseInstallError &e) {
        qWarning("Rolling back: %s", e.what());
    }
    try {
        writeTextFile(watch.skipFile, QByteArray::number(watch.newBuild) + '\n');
    } catch (const ReleaseInstallError &e) {
        qWarning("Rolling back: %s", e.what());
    }
    if (!startProgram(watch.layout, watch.previousBuild)) {
        qWarning(
            "Rolling back: cannot start %s", qPrintable(watch.layout.program(watch.previousBuild)));
    }
    return ReleaseWatchOutcome::rolledBack;
}

// Waits until the lock is free or the time is up; true when it came free.
QCoro::Task<bool> lockFreed(
    QString lockPath, std::chrono::milliseconds limit, std::chrono::milliseconds poll)
{
    QElapsedTimer waited;
    waited.start();
    while (!lockIsFree(lockPath)) {
        if (std::chrono::milliseconds(waited.elapsed()) >= limit) {
            co_return false;
        }
        co_await QCoro::sleepFor(poll);
    }
    co_return true;
}

// True once the old program has ended. One that does not end in time is hung (it was told to end
// when it started the watcher): it is told again, then killed, so that a release runs after all.
QCoro::Task<bool> oldProgramEnded(ReleaseWatch watch, QString lockPath, ReleaseWatchTimings timings)
{
    const bool ended = co_await lockFreed(lockPath, timings.oldProgramEnd, timings.poll);
    if (ended) {
        co_return true;
    }
    if (watch.oldPid <= 0 || !processRuns(watch.oldPid)) {
        co_return false; // someone else holds the lock: a program runs
    }
    qWarning("The program being replaced (process %lld) did not end; ending it",
        static_cast<long long>(watch.oldPid));
    ::kill(pid_t(watch.oldPid), SIGTERM);
    const bool endedWhenTold = co_await lockFreed(lockPath, timings.oldProgramKill, timings.poll);
    if (endedWhenTold) {
        co_return true;
    }
    ::kill(pid_t(watch.oldPid), SIGKILL);
    const bool killed = co_await lockFreed(lockPath, timings.oldProgramKill, timings.poll);
    co_return killed;
}

// Watches the started release: until its health mark, then for the time after it. True when it
// passed both; otherwise it has ended or (silent) has been told to end.
QCoro::Task<bool> startedWell(ReleaseWatch watch, qint64 pid, ReleaseWatchTimings timings)
{
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(watch.layout.healthMark(watch.newBuild))) {
        if (!processRuns(pid)) {
            co_return false;
        }
        if (std::chrono::milliseconds(waited.elapsed()) >= timings.health) {
            ::kill(pid_t(pid), SIGTERM); // a silent release must not keep the terminal
            co_return false;
        }
        co_await QCoro::sleepFor(timings.poll);
    }
    waited.restart();
    while (std::chrono::milliseconds(waited.elapsed()) < timings.afterHealth) {
        if (!processRuns(pid)) {
            co_return false;
        }
        co_await QCoro::sleepFor(timings.poll);
    }
    co_return true;
}

} // namespace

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
    if (!startProgram(m_layout, m_runningBuild, watch.toArguments())) {
        throw ReleaseInstallError(
            QStringLiteral("Cannot start the watcher %1").arg(m_layout.program(m_runningBuild)));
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
    const bool oldEnded = co_await oldProgramEnded(watch, lockPath, timings);
    if (!oldEnded) {
        co_return ReleaseWatchOutcome::oldStillRunning;
    }
    try {
        switchCurrentRelease(watch.layout, watch.newBuild);
    } catch (const ReleaseInstallError &e) {
        // `current` still names the previous release: it is started again as it was.
        qWarning("The new release could not be put in place: %s", e.what());
        if (!startProgram(watch.layout, watch.previousBuild)) {
            qWarning("Cannot start %s", qPrintable(watch.layout.program(watch.previousBuild)));
        }
        co_return ReleaseWatchOutcome::swapFailed;
    }
    QFile::remove(watch.layout.healthMark(watch.newBuild));
    const std::optional<qint64> pid = startProgram(watch.layout, watch.newBuild);
    if (!pid) {
        co_return rollBack(watch);
    }
    const bool wentWell = co_await startedWell(watch, *pid, timings);
    if (!wentWell) {
        co_return rollBack(watch);
    }
    co_return ReleaseWatchOutcome::kept;
}

} // namespace platform
