#include "platform/release_install.h"

#include "platform/release_archive.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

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
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw ReleaseInstallError(QStringLiteral("Cannot write %1").arg(path));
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

QCoro::Task<ReleaseWatchOutcome> rollBack(ReleaseWatch watch)
{
    switchCurrentRelease(watch.layout, watch.previousBuild);
    writeTextFile(watch.skipFile, QByteArray::number(watch.newBuild) + '\n');
    startProgram(watch.layout, watch.previousBuild);
    co_return ReleaseWatchOutcome::rolledBack;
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
    if (::symlink(target.constData(), localPath(next).constData()) != 0
        || ::rename(localPath(next).constData(), localPath(layout.currentLink()).constData())
            != 0) {
        ::unlink(localPath(next).constData());
        throw ReleaseInstallError(
            QStringLiteral("Cannot point %1 at release %2").arg(layout.currentLink()).arg(build));
    }
}

QStringList ReleaseWatch::toArguments() const
{
    return { QString::fromLatin1(kOption), layout.root, QString::number(previousBuild),
        QString::number(newBuild), skipFile };
}

std::optional<ReleaseWatch> ReleaseWatch::fromArguments(const QStringList &arguments)
{
    if (arguments.size() != 5 || arguments[0] != QLatin1String(kOption)) {
        return std::nullopt;
    }
    bool previousOk = false;
    bool newOk = false;
    ReleaseWatch watch;
    watch.layout.root = arguments[1];
    watch.previousBuild = arguments[2].toLongLong(&previousOk);
    watch.newBuild = arguments[3].toLongLong(&newOk);
    watch.skipFile = arguments[4];
    if (!previousOk || !newOk || watch.layout.root.isEmpty() || watch.skipFile.isEmpty()) {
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
    ReleaseWatch watch { m_layout, m_runningBuild, build, m_skipFile };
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
    QElapsedTimer waited;
    waited.start();
    while (!lockIsFree(lockPath)) {
        if (std::chrono::milliseconds(waited.elapsed()) >= timings.oldProgramEnd) {
            co_return ReleaseWatchOutcome::oldStillRunning;
        }
        co_await QCoro::sleepFor(timings.poll);
    }
    switchCurrentRelease(watch.layout, watch.newBuild);
    QFile::remove(watch.layout.healthMark(watch.newBuild));
    const std::optional<qint64> pid = startProgram(watch.layout, watch.newBuild);
    if (!pid) {
        co_return co_await rollBack(watch);
    }
    waited.restart();
    while (!QFileInfo::exists(watch.layout.healthMark(watch.newBuild))) {
        if (!processRuns(*pid)) {
            co_return co_await rollBack(watch);
        }
        if (std::chrono::milliseconds(waited.elapsed()) >= timings.health) {
            ::kill(pid_t(*pid), SIGTERM); // a silent release must not keep the terminal
            co_return co_await rollBack(watch);
        }
        co_await QCoro::sleepFor(timings.poll);
    }
    co_return ReleaseWatchOutcome::kept;
}

} // namespace platform
