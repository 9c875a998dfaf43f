#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// How this machine installs a new release of the terminal, in place of a detached installer.
//
// An install laid out for updates:
//   <root>/releases/<build>/pos, data/..., windows_update.json   one folder per release
//   <root>/current -> releases/<build>                            the release that runs
// Installing unpacks the verified package into releases/<build> and hands over to a watcher (the
// running release's own program in watch mode). Once the old program has ended (or, hung, has been
// ended), the watcher points `current` at the new release, starts it and waits for its health mark,
// then keeps watching it a while; a new release that exits or stays silent is rolled back, its
// build written into the skip file and the old one started. Whatever fails on the way, the watcher
// leaves a program running: the new one, or the previous one started again.
//
// Before `current` moves, the way back is laid: `.current.previous` -> releases/<previous>, made
// while the disk has room, so that going back is a rename that needs no new inode. It stays until
// the new release has proved itself; a start of a release that never reached its health mark (its
// watcher died with the machine, or could not point `current` back) finds it and goes back.
namespace platform {

// The file a release writes into its own folder once its start-up went well.
inline constexpr char kReleaseHealthMark[] = "health.mark";
// The skip file, in the updates folder a release's update configuration names: the build written
// there is never installed again.
inline constexpr char kReleaseSkipFile[] = "skip_build.txt";
// The file the release on trial writes into its own folder when it ends by being closed (its
// window, or asked to end), not by a crash: staff closing it is no fault of the release.
inline constexpr char kReleaseClosedMark[] = "closed.mark";

// Set in the environment of a release the watcher starts: that start waits a while for the
// session's lock (the release it replaces may still be letting go of it) and leaves going back to
// the watcher. Its value says which start it is: the new release on trial, or the previous release
// started again.
inline constexpr char kWatchedStartVariable[] = "POS_STARTED_BY_RELEASE_WATCHER";
inline constexpr char kWatchedOnTrial[] = "trial";
inline constexpr char kWatchedPrevious[] = "previous";

struct ReleaseLayout
{
    QString root;

    QString releasesDir() const;
    QString releaseDir(qint64 build) const;
    QString currentLink() const;
    QString previousLink() const; // the way back while a new release is on trial
    QString trialMarker() const; // names the watcher from before the swap until it decides
    QString program(qint64 build) const; // releases/<build>/pos
    QString healthMark(qint64 build) const; // written by the release once it started well
    QString closedMark(qint64 build) const; // written by the release on trial when it was closed

    // The layout around a program folder that is "<root>/releases/<build>" with a `current` link
    // beside "releases"; none for any other install.
    static std::optional<ReleaseLayout> ofProgramDir(const QString &programDir);
};

// Points `current` at the release, atomically: a new link renamed over the old one.
void switchCurrentRelease(const ReleaseLayout &layout, qint64 build);

// True when nobody holds the lock file's lock (a missing file counts as free).
bool lockIsFree(const QString &lockPath);

// The process holding the lock file's lock; none when it is free (or nobody can be named).
std::optional<qint64> lockHolder(const QString &lockPath);

// For a start that no watcher watches, of the program in `programDir`: when that release is the
// current one, never reached its health mark and the way back to the release it replaced is still
// laid, `current` is pointed back and the previous release is started with `arguments`. True when
// it was started, and this start should end. Never while a watcher's trial is underway.
bool startPreviousForUnprovenRelease(const QString &programDir, const QStringList &arguments);

// For a start that no watcher watches, of the program in `programDir`: when that release is the
// current one and reached its health mark, but the way back is still laid (the power went while
// the watcher still watched it after its mark), its trial is taken up again: a watcher is started
// that starts it on trial, as after an install. The skip file is the one the release's update
// configuration names. True when the watcher was started, and this start should end.
bool resumeCutShortTrial(const QString &programDir);

// The trial marker: from before the old program lets go of the session's lock until the watcher
// has decided, `<root>/.current.trial` names the watcher's process (its id, when it started and
// the boot it runs in). While that process lives, `current` and the session's lock are the
// watcher's to hand out: a start by staff leaves them alone. A marker whose process is gone, or is
// of an earlier boot (the power went), counts for nothing.
// Throws ReleaseInstallError when the marker cannot be written.
void markReleaseTrial(const ReleaseLayout &layout, qint64 watcherPid);
// Removes the marker when it names that watcher.
void clearReleaseTrial(const ReleaseLayout &layout, qint64 watcherPid);
// True while a live watcher holds the trial marker of the install around `programDir`.
bool releaseTrialUnderway(const QString &programDir);

enum class TrialWait {
    none, // no watcher's trial is underway (or there never was one)
    lockTaken, // someone holds the session's lock: this start is a second one
    gaveUp, // the trial outlasted the wait
};

// For a start that no watcher watches, before it takes the session's lock: while a watcher's
// trial is underway and the lock is free (the watcher is about to start, or start again, the
// release that takes the till), waits, up to `limit`.
TrialWait waitOutReleaseTrial(
    const QString &programDir, const QString &lockPath, std::chrono::milliseconds limit);

// For the release on trial, as it ends by being closed: notes it beside its program.
void noteClosedOnTrial(const QString &programDir);

// For the watched start of the release on trial while the session's lock is taken: the lock is
// the watcher's to hand to it, so another start of this install that took it (staff starting the
// program as the old one closed, a service manager restarting it) is ended: asked at once, killed
// when it still holds the lock `killAfter` later. Each call is one look.
class TrialLockTakeover
{
public:
    TrialLockTakeover(QString programDir, QString lockPath,
        std::chrono::milliseconds killAfter = std::chrono::seconds(10));
    void operator()();

private:
    QString m_programDir;
    QString m_lockPath;
    std::chrono::milliseconds m_killAfter;
    qint64 m_asked = 0;
    qint64 m_askedAtMs = 0;
};

// What a watcher is told: the layout, the build it replaces, the build it installs, where the
// updater reads its skip file and the process of the program being replaced.
struct ReleaseWatch
{
    ReleaseLayout layout;
    qint64 previousBuild = 0;
    qint64 newBuild = 0;
    QString skipFile;
    qint64 oldPid = 0; // none when 0

    static constexpr char kOption[] = "--watch-release";
    QStringList toArguments() const; // kOption first
    // None unless the arguments are a watch request (kOption first).
    static std::optional<ReleaseWatch> fromArguments(const QStringList &arguments);
};

// Installs verified packages next to the running release.
class ReleaseInstaller
{
public:
    virtual ~ReleaseInstaller() = default;
    // Unpacks the package as release `build` with its own update configuration, then starts the
    // watcher that swaps releases once this program ends. Throws ReleaseInstallError; a refused
    // package moves nothing.
    virtual void install(const QString &package, qint64 build, const QByteArray &releaseConfig) = 0;
};

// The Linux installer over a release layout.
class LinuxReleaseInstaller final : public ReleaseInstaller
{
public:
    LinuxReleaseInstaller(ReleaseLayout layout, qint64 runningBuild, QString skipFile);
    void install(const QString &package, qint64 build, const QByteArray &releaseConfig) override;

    // Only unpacks: releases/<build> holds the package's tree and the configuration afterwards.
    void stage(const QString &package, qint64 build, const QByteArray &releaseConfig) const;

private:
    ReleaseLayout m_layout;
    qint64 m_runningBuild = 0;
    QString m_skipFile;
};

// Keeps what it was asked to install, for tests; throws `failure` when one is set.
class RecordingReleaseInstaller final : public ReleaseInstaller
{
public:
    struct Call
    {
        QString package;
        qint64 build = 0;
        QByteArray releaseConfig;
    };
    void install(const QString &package, qint64 build, const QByteArray &releaseConfig) override;

    QList<Call> calls;
    QString failure;
};

struct ReleaseWatchTimings
{
    std::chrono::milliseconds oldProgramEnd { 60'000 }; // how long the old program may take to end
    // How long a program being ended (a hung old one, or a new one that stayed silent) has after it
    // was told to end (SIGTERM) before it is killed, and again after that to be gone with its lock.
    std::chrono::milliseconds killAfter { 10'000 };
    std::chrono::milliseconds health { 120'000 }; // how long the new one has to start well
    // How long the new release is still watched after its health mark: ending in that time (a crash
    // just after start-up) rolls it back.
    std::chrono::milliseconds afterHealth { 60'000 };
    std::chrono::milliseconds poll { 200 };
};

enum class ReleaseWatchOutcome {
    kept, // the new release started well
    rolledBack, // it exited or stayed silent: the previous release runs again
    swapFailed, // `current` could not be pointed at it: the previous release runs again
    oldStillRunning, // the lock stayed taken even after the old program was ended: nothing swapped
};

// The watcher's work. `lockPath` is the single-instance lock that the old program holds while it
// runs. Throws nothing for what goes wrong in the swap: it starts the previous release instead.
QCoro::Task<ReleaseWatchOutcome> watchRelease(
    ReleaseWatch watch, QString lockPath, ReleaseWatchTimings timings = {});

} // namespace platform
