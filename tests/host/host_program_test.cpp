#include "single_instance.h"

#include "platform/release_install.h"

#include "await.h"
#include "row_name.h"
#include "tar_package.h"
#include "temp_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <signal.h>

using namespace std::chrono_literals;

namespace {

// The processes running `program` (its resolved path).
QList<qint64> processesOf(const QString &program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    QList<qint64> found;
    // A process whose program cannot be resolved is nobody's: never a match for a missing one.
    if (wanted.isEmpty()) {
        return found;
    }
    QDirIterator proc(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (proc.hasNext()) {
        const QString dir = proc.next();
        bool isPid = false;
        const qint64 pid = QFileInfo(dir).fileName().toLongLong(&isPid);
        if (isPid && QFileInfo(dir + QStringLiteral("/exe")).canonicalFilePath() == wanted) {
            found << pid;
        }
    }
    return found;
}

// Whether the process runs (a zombie nobody reaped has ended).
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The host program is run as a user would: from a folder laid out like an installed terminal,
// with a stand-in application library and a session folder of its own.
class HostProgramTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(tempPath(QStringLiteral("runtime"))));
        QFile::setPermissions(tempPath(QStringLiteral("runtime")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString installPos(bool withApplication)
    {
        const QString target = tempPath(QStringLiteral("pos"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(POS_BINARY_DIR "/pos"), target));
        if (withApplication) {
            EXPECT_TRUE(QDir().mkpath(tempPath(QStringLiteral("data"))));
            EXPECT_TRUE(QFile::copy(
                QStringLiteral(POS_HOST_APP_STUB), tempPath(QStringLiteral("data/libapp.so"))));
        }
        return target;
    }

    QProcessEnvironment environment() const
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tempPath(QStringLiteral("runtime")));
        env.remove(QStringLiteral("POS_STUB_FAIL"));
        return env;
    }

    struct Run
    {
        int exitCode = -1;
        QString stdoutText;
        QString stderrText;
    };

    Run run(const QString &program, const QProcessEnvironment &env, const QStringList &args = {})
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(30000)) << "pos did not exit";
        return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError()) };
    }

    // Waits for a line holding `text` on the process's output (or its errors).
    static bool waitForLine(QProcess &p, QString *seen, const QString &text,
        QProcess::ProcessChannel channel = QProcess::StandardOutput)
    {
        p.setReadChannel(channel);
        while (!seen->contains(text)) {
            if (!p.canReadLine() && !p.waitForReadyRead(15000)) {
                return false;
            }
            while (p.canReadLine()) {
                *seen += QString::fromUtf8(p.readLine());
            }
        }
        return true;
    }

    // Starts the program and waits until its window shows; the shown line is returned.
    QString startShown(QProcess &p, const QStringList &args = {})
    {
        p.setProcessEnvironment(environmentWithShot());
        p.start(tempPath(QStringLiteral("pos")), args);
        QString out;
        EXPECT_TRUE(waitForLine(p, &out, QStringLiteral("shown ")))
            << out.toStdString() << p.readAllStandardError().toStdString();
        return out;
    }

    QProcessEnvironment environmentWithShot() const
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("POS_STUB_SHOT"), tempPath(QStringLiteral("shot.png")));
        return env;
    }

    static void stop(QProcess &p)
    {
        p.terminate();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(10000);
        }
    }
};

TEST_F(HostProgramTest, MissingApplicationLibraryExitsWithOneNamingTheFile)
{
    const QString pos = installPos(false);
    const Run r = run(pos, environment());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.stderrText.contains(tempPath(QStringLiteral("data/libapp.so"))))
        << r.stderrText.toStdString();
}

TEST_F(HostProgramTest, NoDisplayExplainsHowToRun)
{
    const QString pos = installPos(false);
    auto env = environment();
    for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" }) {
        env.remove(QString::fromLatin1(name));
    }
    const Run r = run(pos, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("xvfb-run")));
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("QT_QPA_PLATFORM=offscreen")));
}

TEST_F(HostProgramTest, AnApplicationThatCannotBuildItsWindowEndsTheProgramWithOne)
{
    const QString pos = installPos(true);
    auto env = environment();
    env.insert(QStringLiteral("POS_STUB_FAIL"), QStringLiteral("1"));
    const Run r = run(pos, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.stdoutText.contains(QStringLiteral("shown"))) << r.stdoutText.toStdString();
}

TEST_F(HostProgramTest, ShowsTheWindowMaximisedFromItsGivenPlaceWithTheApplicationDrawn)
{
    installPos(true);
    QProcess first;
    const QString out = startShown(first);
    // Placed at (10, 10) 1280 × 720, then maximised once the first frame was drawn.
    EXPECT_TRUE(out.contains(QStringLiteral("normal 10 10 1280 720 maximized 1")))
        << out.toStdString();
    const QImage shot(tempPath(QStringLiteral("shot.png")));
    ASSERT_FALSE(shot.isNull());
    // The stand-in screen fills the window inside the layout's margin.
    const QColor blue(0x1f, 0x6f, 0xeb);
    EXPECT_EQ(shot.pixelColor(40, 40), blue) << "the stand-in screen is not drawn";
    EXPECT_NE(shot.pixelColor(0, 0), blue) << "the picture is one colour";
    stop(first);
}

TEST_F(HostProgramTest, ASecondStartRaisesTheFirstAndExitsWithZero)
{
    installPos(true);
    QProcess first;
    startShown(first);

    const Run second = run(tempPath(QStringLiteral("pos")), environment());
    EXPECT_EQ(second.exitCode, 0) << second.stderrText.toStdString();
    EXPECT_FALSE(second.stdoutText.contains(QStringLiteral("shown")))
        << "the second start opened a window";

    QString errors;
    EXPECT_TRUE(waitForLine(first, &errors, QStringLiteral("raise"), QProcess::StandardError))
        << errors.toStdString();
    stop(first);
}

TEST_F(HostProgramTest, ArgumentsReachTheApplicationInOrder)
{
    installPos(true);
    QProcess first;
    const QStringList args { QStringLiteral("--store"), QStringLiteral("High St"),
        QStringLiteral("caf\u00e9"), QString() };
    const QString out = startShown(first, args);
    stop(first);
    QStringList received;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("arg "))) {
            received << QUrl::fromPercentEncoding(line.mid(4).toLatin1());
        }
    }
    EXPECT_EQ(received, args);
}

// Started by the release it replaces, the program watches without a window: once no terminal
// holds the session's lock it points `current` at the new release, which starts well and stays.
TEST_F(HostProgramTest, WatchModeSwapsInANewReleaseThatStartsWell)
{
    const QString root = tempPath(QStringLiteral("install"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/releases/1042")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/releases/1043")));
    const QString watcher = root + QStringLiteral("/releases/1042/pos");
    ASSERT_TRUE(QFile::copy(QStringLiteral(POS_BINARY_DIR "/pos"), watcher));
    QFile next(root + QStringLiteral("/releases/1043/pos"));
    ASSERT_TRUE(next.open(QIODevice::WriteOnly));
    next.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/health.mark\"\nexec sleep 5\n");
    next.close();
    next.setPermissions(next.permissions() | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(QStringLiteral("releases/1042"), root + QStringLiteral("/current")));

    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("POS_RELEASE_WATCH_GRACE_MS"), QStringLiteral("500"));
    const Run watched = run(watcher, env,
        { QStringLiteral("--watch-release"), root, QStringLiteral("1042"), QStringLiteral("1043"),
            tempPath(QStringLiteral("updates/skip_build.txt")), QStringLiteral("0") });

    EXPECT_EQ(watched.exitCode, 0) << watched.stderrText.toStdString();
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/current")).symLinkTarget(),
        root + QStringLiteral("/releases/1043"));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/releases/1043/health.mark")));
    EXPECT_FALSE(QFile::exists(tempPath(QStringLiteral("updates/skip_build.txt"))));
}

// A release laid out under "<root>/releases/<build>": the real program with the stand-in
// application, or a stand-in script.
class ReleaseProgramTest : public HostProgramTest
{
protected:
    void TearDown() override
    {
        // Whatever a watcher started outlives it: the test ends what is left.
        for (const qint64 pid : std::as_const(m_toEnd)) {
            if (processRuns(pid)) {
                ::kill(pid_t(pid), SIGKILL);
            }
        }
        HostProgramTest::TearDown();
    }

    QString root() const { return tempPath(QStringLiteral("install")); }
    QString release(qint64 build) const
    {
        return root() + QStringLiteral("/releases/") + QString::number(build);
    }

    void installRealRelease(qint64 build)
    {
        ASSERT_TRUE(QDir().mkpath(release(build) + QStringLiteral("/data")));
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(POS_BINARY_DIR "/pos"), release(build) + QStringLiteral("/pos")));
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(POS_HOST_APP_STUB), release(build) + QStringLiteral("/data/libapp.so")));
    }
    void installScriptRelease(qint64 build, const QByteArray &script)
    {
        ASSERT_TRUE(QDir().mkpath(release(build)));
        QFile program(release(build) + QStringLiteral("/pos"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n" + script);
        program.close();
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    }
    void pointLink(const QString &name, qint64 build)
    {
        ASSERT_TRUE(QFile::link(QStringLiteral("releases/") + QString::number(build),
            root() + QStringLiteral("/") + name));
    }
    // Release 1043, the real program, swapped in over 1042, a stand-in noting its starts in
    // "started.log"; 1043 has not reached its health mark and the way back is laid.
    void swappedInWithoutItsMark()
    {
        installRealRelease(1043);
        installScriptRelease(
            1042, "echo \"1042 $*\" >> " + quoted(tempPath(QStringLiteral("started.log"))) + "\n");
        pointLink(QStringLiteral("current"), 1043);
        pointLink(QStringLiteral(".current.previous"), 1042);
    }
    QString currentTarget() const
    {
        return QFileInfo(root() + QStringLiteral("/current")).symLinkTarget();
    }
    QByteArray quoted(const QString &path) const { return "'" + QFile::encodeName(path) + "'"; }

    // Ends, at the end of the test, whatever runs the release's program or has the process id
    // written in `pidFile`.
    void endAtTheEnd(qint64 build)
    {
        m_toEnd << processesOf(release(build) + QStringLiteral("/pos"));
    }
    void endAtTheEnd(const QString &pidFile)
    {
        QFile file(pidFile);
        if (file.open(QIODevice::ReadOnly)) {
            m_toEnd << file.readAll().trimmed().toLongLong();
        }
    }

private:
    QList<qint64> m_toEnd;
};

// The new release takes the session's lock and then hangs before it starts well, deaf to the
// request to end: the watcher ends it for good, and the previous release (the real program) runs.
TEST_F(ReleaseProgramTest, WatchModeEndsASilentReleaseAndThePreviousOneRuns)
{
    installRealRelease(1042);
    const QString lock = SingleInstance(tempPath(QStringLiteral("runtime"))).lockPath();
    const QString pidFile = tempPath(QStringLiteral("1043.pid"));
    installScriptRelease(1043,
        "exec 9>" + quoted(lock) + "\nflock 9\necho $$ > " + quoted(pidFile)
            + "\ntrap '' TERM\nexec sleep 30\n");
    pointLink(QStringLiteral("current"), 1042);
    QProcessEnvironment env = environmentWithShot();
    env.insert(QStringLiteral("POS_RELEASE_WATCH_HEALTH_MS"), QStringLiteral("1500"));
    env.insert(QStringLiteral("POS_RELEASE_WATCH_KILL_MS"), QStringLiteral("500"));

    // What the watcher starts writes where it writes: into files that outlive the watcher.
    QProcess watcher;
    watcher.setProcessEnvironment(env);
    watcher.setStandardOutputFile(tempPath(QStringLiteral("watcher.out")));
    watcher.setStandardErrorFile(tempPath(QStringLiteral("watcher.err")));
    watcher.start(release(1042) + QStringLiteral("/pos"),
        { QStringLiteral("--watch-release"), root(), QStringLiteral("1042"), QStringLiteral("1043"),
            tempPath(QStringLiteral("updates/skip_build.txt")), QStringLiteral("0") });
    ASSERT_TRUE(watcher.waitForFinished(30000));
    endAtTheEnd(pidFile);

    EXPECT_EQ(watcher.exitCode(), 2) << "rolled back";
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return QFile::exists(tempPath(QStringLiteral("shot.png"))); }, 20s))
        << "the previous release did not show its window";
    endAtTheEnd(1042);
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    EXPECT_FALSE(processRuns(pid.readAll().trimmed().toLongLong())) << "the silent release runs on";
    EXPECT_EQ(currentTarget(), release(1042));
    EXPECT_EQ(processesOf(release(1042) + QStringLiteral("/pos")).size(), 1);
}

// The machine went down while the new release was on trial: started again at boot, a release that
// never started well gives way to the one it replaced, with the arguments it was given.
TEST_F(ReleaseProgramTest, AStartOfAReleaseThatNeverStartedWellStartsThePreviousOne)
{
    swappedInWithoutItsMark();

    const Run boot = run(root() + QStringLiteral("/current/pos"), environmentWithShot(),
        { QStringLiteral("--store"), QStringLiteral("High St") });
    endAtTheEnd(1043);

    EXPECT_EQ(boot.exitCode, 0) << boot.stderrText.toStdString();
    EXPECT_FALSE(boot.stdoutText.contains(QStringLiteral("shown")))
        << boot.stdoutText.toStdString();
    EXPECT_TRUE(testing_support::waitUntil([&] {
        QFile log(tempPath(QStringLiteral("started.log")));
        return log.open(QIODevice::ReadOnly) && log.readAll() == "1042 --store High St\n";
    }));
    EXPECT_EQ(currentTarget(), release(1042));
}

// The power went while a watcher had 1043 on trial, before 1043 took the till: at the next boot the
// watcher's marker is left behind with nobody behind it, and the start goes back to 1042 at once.
// Only while the watcher lives does a start wait for it.
struct LeftMarkerCase
{
    const char *name;
    std::chrono::milliseconds watcherLivesOn; // after the start; 0: gone before it
};

void PrintTo(const LeftMarkerCase &row, std::ostream *out)
{
    *out << row.name;
}

class TrialMarkerAtStartTest : public ReleaseProgramTest,
                               public ::testing::WithParamInterface<LeftMarkerCase>
{
};

TEST_P(TrialMarkerAtStartTest, OnlyALiveWatcherHoldsTheStartBack)
{
    swappedInWithoutItsMark();
    QProcess watcher;
    watcher.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(watcher.waitForStarted());
    platform::markReleaseTrial(platform::ReleaseLayout { root() }, watcher.processId());
    const auto dies = [&watcher] {
        watcher.kill();
        watcher.waitForFinished();
    };
    if (GetParam().watcherLivesOn == 0ms) {
        dies();
    } else {
        QTimer::singleShot(GetParam().watcherLivesOn, dies);
    }

    QProcess boot;
    boot.setProcessEnvironment(environmentWithShot());
    boot.start(root() + QStringLiteral("/current/pos"), { QStringLiteral("--store") });
    const auto wentBack
        = [&] { return bytesOf(tempPath(QStringLiteral("started.log"))) == "1042 --store\n"; };
    if (GetParam().watcherLivesOn > 0ms) {
        // A pause, never stretched by a slow build's wait scale: the watcher dies on the clock.
        testing_support::spin(GetParam().watcherLivesOn / 2);
        EXPECT_FALSE(wentBack()) << "went back under a live watcher";
        EXPECT_EQ(currentTarget(), release(1043));
    }
    EXPECT_TRUE(testing_support::waitUntil(wentBack, 15s))
        << bytesOf(tempPath(QStringLiteral("started.log"))).constData();
    EXPECT_EQ(currentTarget(), release(1042));
    EXPECT_TRUE(boot.state() == QProcess::NotRunning || boot.waitForFinished(10000));
    EXPECT_EQ(boot.exitCode(), 0);
    endAtTheEnd(1043);
}

INSTANTIATE_TEST_SUITE_P(Markers, TrialMarkerAtStartTest,
    ::testing::Values(LeftMarkerCase { "WatcherGoneWithThePower", 0ms },
        LeftMarkerCase { "WatcherStillDeciding", 1500ms }),
    testing_support::rowName);

// While the new release is on trial it holds the session's lock: a second start by staff then
// raises it, as any second start does, and leaves the swap alone.
TEST_F(ReleaseProgramTest, ASecondStartDuringTheTrialLeavesTheSwapAlone)
{
    swappedInWithoutItsMark();
    const QString lock = SingleInstance(tempPath(QStringLiteral("runtime"))).lockPath();
    QProcess onTrial;
    onTrial.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"),
            QStringLiteral("exec 9>\"$1\"; flock 9; touch \"$1.held\"; exec sleep 30"),
            QStringLiteral("sh"), lock });
    ASSERT_TRUE(onTrial.waitForStarted());
    ASSERT_TRUE(testing_support::waitUntil([&] { return QFile::exists(lock + ".held"); }));

    const Run second = run(root() + QStringLiteral("/current/pos"), environment());
    stop(onTrial);

    EXPECT_EQ(second.exitCode, 0) << second.stderrText.toStdString();
    EXPECT_EQ(currentTarget(), release(1043));
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/.current.previous")).isSymLink());
    EXPECT_FALSE(QFile::exists(tempPath(QStringLiteral("started.log"))));
}

// The running release 1042 installs 1043 as the updater does, then closes; both are the real
// program with the stand-in application. 1043 takes half a second before its program starts (a
// slow disk, a busy machine), so that a start by staff can be put into each moment of the
// hand-over. The application's updater writes a release's health mark once it runs; here the test
// writes 1043's once 1043 holds the till.
struct MomentCase
{
    const char *name;
    const char *moment; // "close", "swap" or "trial": when staff start the program
};

void PrintTo(const MomentCase &row, std::ostream *out)
{
    *out << row.name;
}

class UpdateHandOverTest : public ReleaseProgramTest
{
protected:
    void SetUp() override
    {
        ReleaseProgramTest::SetUp();
        installRealRelease(1042);
        QFile(release(1042) + QStringLiteral("/health.mark")).open(QIODevice::WriteOnly);
        pointLink(QStringLiteral("current"), 1042);
        // The watcher the installer starts inherits this process's environment.
        for (const auto &[name, value] : { std::pair { "XDG_RUNTIME_DIR", tempPath("runtime") },
                 std::pair { "QT_QPA_PLATFORM", QStringLiteral("offscreen") },
                 std::pair { "POS_RELEASE_WATCH_HEALTH_MS", QStringLiteral("8000") },
                 std::pair { "POS_RELEASE_WATCH_GRACE_MS", QStringLiteral("500") },
                 std::pair { "POS_RELEASE_WATCH_KILL_MS", QStringLiteral("1000") } }) {
            m_savedEnvironment.append({ name, qgetenv(name), qEnvironmentVariableIsSet(name) });
            qputenv(name, value.toLocal8Bit());
        }
    }
    void TearDown() override
    {
        for (const qint64 pid : everyProgramOfTheInstall()) {
            ::kill(pid_t(pid), SIGKILL);
        }
        for (const SavedVariable &v : std::as_const(m_savedEnvironment)) {
            if (v.was) {
                qputenv(v.name, v.value);
            } else {
                qunsetenv(v.name);
            }
        }
        ReleaseProgramTest::TearDown();
    }

    QString lock() const { return SingleInstance(tempPath(QStringLiteral("runtime"))).lockPath(); }
    QString skipFile() const { return tempPath(QStringLiteral("updates/skip_build.txt")); }
    QString startsOf1043() const { return tempPath(QStringLiteral("1043.starts")); }

    // What the running release's updater does: unpack 1043 beside it and start the watcher.
    void install1043()
    {
        TarPackage package;
        package.file("pos",
            "#!/bin/sh\necho $$ >> " + quoted(startsOf1043())
                + "\nsleep 0.5\nexec \"$(dirname \"$0\")/pos.bin\" \"$@\"\n",
            0755);
        package.file("pos.bin", bytesOf(QStringLiteral(POS_BINARY_DIR "/pos")), 0755);
        package.file("data/libapp.so", bytesOf(QStringLiteral(POS_HOST_APP_STUB)), 0755);
        package.save(tempPath(QStringLiteral("1043.tar")));
        platform::LinuxReleaseInstaller(platform::ReleaseLayout { root() }, 1042, skipFile())
            .install(tempPath(QStringLiteral("1043.tar")), 1043, R"({"build": 1043})");
    }

    // The running release (1042) is up, installs 1043 and closes for it.
    void handOverTo1043()
    {
        QProcess old;
        old.setProcessEnvironment(environment());
        old.start(root() + QStringLiteral("/current/pos"));
        QString shown;
        ASSERT_TRUE(waitForLine(old, &shown, QStringLiteral("shown "))) << shown.toStdString();
        install1043();
        stop(old);
    }

    // The build whose program holds the till; 0 when none does.
    qint64 buildHoldingTheTill() const
    {
        const std::optional<qint64> holder = platform::lockHolder(lock());
        const QString exe
            = QFileInfo(QStringLiteral("/proc/%1/exe").arg(holder.value_or(0))).canonicalFilePath();
        if (!holder || exe.isEmpty()) {
            return 0;
        }
        return QFileInfo(QFileInfo(exe).path()).fileName().toLongLong();
    }
    QList<qint64> watchers() const
    {
        QList<qint64> found;
        for (const qint64 pid : processesOf(release(1042) + QStringLiteral("/pos"))) {
            if (bytesOf(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains("--watch-release")) {
                found << pid;
            }
        }
        return found;
    }
    QList<qint64> everyProgramOfTheInstall() const
    {
        QList<qint64> found = processesOf(release(1042) + QStringLiteral("/pos"))
            + processesOf(release(1043) + QStringLiteral("/pos"))
            + processesOf(release(1043) + QStringLiteral("/pos.bin"));
        // A process id noted earlier may be another process's by now: only one of the install's.
        for (const QByteArray &pid : bytesOf(startsOf1043()).split('\n')) {
            if (!pid.isEmpty() && processRuns(pid.toLongLong())
                && bytesOf(QStringLiteral("/proc/%1/cmdline").arg(pid.toLongLong()))
                       .contains(QFile::encodeName(root()))) {
                found << pid.toLongLong();
            }
        }
        return found;
    }

    // Plays the update to its end: writes 1043's health mark once it holds the till, until the
    // watcher has gone.
    bool updatePlayedOut()
    {
        return testing_support::waitUntil(
            [&] {
                if (buildHoldingTheTill() == 1043) {
                    QFile(release(1043) + QStringLiteral("/health.mark"))
                        .open(QIODevice::WriteOnly);
                }
                return watchers().isEmpty()
                    && (QFile::exists(skipFile())
                        || QFile::exists(release(1043) + QStringLiteral("/health.mark")));
            },
            40s);
    }

private:
    struct SavedVariable
    {
        const char *name;
        QByteArray value;
        bool was;
    };
    QList<SavedVariable> m_savedEnvironment;
};

class StartDuringUpdateTest : public UpdateHandOverTest,
                              public ::testing::WithParamInterface<MomentCase>
{
};

// Staff (or a service manager that restarts the program when it exits) start the program while
// the running release hands over to the new one: the new release keeps the till, nothing is
// skipped, and `current` names it for the next boot.
TEST_P(StartDuringUpdateTest, TheNewReleaseKeepsTheTillAndIsNotSkipped)
{
    ASSERT_NO_FATAL_FAILURE(handOverTo1043());

    const QString moment = QString::fromLatin1(GetParam().moment);
    if (moment == QLatin1String("swap")) {
        ASSERT_TRUE(
            testing_support::waitUntil([&] { return currentTarget() == release(1043); }, 20s));
    } else if (moment == QLatin1String("trial")) {
        ASSERT_TRUE(testing_support::waitUntil([&] { return QFile::exists(startsOf1043()); }, 20s));
    }
    QProcess tap;
    tap.setProcessEnvironment(environment());
    tap.start(root() + QStringLiteral("/current/pos"));

    EXPECT_TRUE(updatePlayedOut()) << "the watcher still runs";
    EXPECT_FALSE(QFile::exists(skipFile())) << "skipped: " << bytesOf(skipFile()).constData();
    EXPECT_EQ(currentTarget().toStdString(), release(1043).toStdString());
    EXPECT_EQ(buildHoldingTheTill(), 1043);
    EXPECT_TRUE(tap.state() == QProcess::NotRunning || tap.waitForFinished(10000));
    EXPECT_EQ(tap.exitCode(), 0) << tap.readAllStandardError().toStdString();
    EXPECT_EQ(processesOf(release(1042) + QStringLiteral("/pos")), QList<qint64> {})
        << "release 1042 runs on beside 1043";
}

INSTANTIATE_TEST_SUITE_P(Moments, StartDuringUpdateTest,
    ::testing::Values(MomentCase { "AsTheOldProgramCloses", "close" },
        MomentCase { "AsTheWatcherSwaps", "swap" },
        MomentCase { "AsTheNewReleaseStarts", "trial" }),
    testing_support::rowName);

// Staff close the new release while the watcher still watches it, just after it started well: it
// is no crash, and the watcher starts it again rather than rolling it back.
TEST_F(UpdateHandOverTest, ClosingTheNewReleaseDuringItsTrialStartsItAgain)
{
    qputenv("POS_RELEASE_WATCH_GRACE_MS", "3000");
    ASSERT_NO_FATAL_FAILURE(handOverTo1043());
    ASSERT_TRUE(testing_support::waitUntil([&] { return buildHoldingTheTill() == 1043; }, 20s));
    QFile(release(1043) + QStringLiteral("/health.mark")).open(QIODevice::WriteOnly);
    testing_support::waitUntil([] { return false; }, 500ms);
    const qint64 first = platform::lockHolder(lock()).value_or(0);
    ASSERT_GT(first, 0);

    ::kill(pid_t(first), SIGTERM);

    EXPECT_TRUE(updatePlayedOut()) << "the watcher still runs";
    EXPECT_FALSE(QFile::exists(skipFile())) << "skipped: " << bytesOf(skipFile()).constData();
    EXPECT_EQ(currentTarget().toStdString(), release(1043).toStdString());
    EXPECT_EQ(buildHoldingTheTill(), 1043);
    EXPECT_NE(platform::lockHolder(lock()).value_or(first), first);
    EXPECT_FALSE(QFileInfo(root() + QStringLiteral("/.current.previous")).isSymLink());
}

// The power went while the watcher still watched 1043 after its health mark: at the next boot its
// trial is taken up again, and it stays once it has started well under a watcher.
TEST_F(UpdateHandOverTest, ABootAfterTheTrialWasCutShortPutsTheReleaseOnTrialAgain)
{
    installRealRelease(1043);
    QFile config(release(1043) + QStringLiteral("/windows_update.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(R"({"feed": "https://releases.example/feed.json", "build": 1043, )"
                                R"("updatesDir": "%1"})")
                     .arg(tempPath(QStringLiteral("updates")))
                     .toUtf8());
    config.close();
    QFile(release(1043) + QStringLiteral("/health.mark")).open(QIODevice::WriteOnly);
    QFile::remove(root() + QStringLiteral("/current"));
    pointLink(QStringLiteral("current"), 1043);
    pointLink(QStringLiteral(".current.previous"), 1042);

    QProcess boot;
    boot.setProcessEnvironment(environment());
    // What the boot starts writes where it writes: into files that outlive it.
    boot.setStandardOutputFile(tempPath(QStringLiteral("boot.out")));
    boot.setStandardErrorFile(tempPath(QStringLiteral("boot.err")));
    boot.start(root() + QStringLiteral("/current/pos"));
    ASSERT_TRUE(boot.waitForFinished(20000));
    EXPECT_EQ(boot.exitCode(), 0);
    EXPECT_EQ(watchers().size(), 1) << "no watcher took the trial up";
    ASSERT_TRUE(testing_support::waitUntil([&] { return buildHoldingTheTill() == 1043; }, 20s))
        << bytesOf(tempPath(QStringLiteral("boot.err"))).constData();
    QFile(release(1043) + QStringLiteral("/health.mark")).open(QIODevice::WriteOnly);

    EXPECT_TRUE(testing_support::waitUntil([&] { return watchers().isEmpty(); }, 20s));
    EXPECT_FALSE(QFile::exists(skipFile()));
    EXPECT_EQ(currentTarget().toStdString(), release(1043).toStdString());
    EXPECT_FALSE(QFileInfo(root() + QStringLiteral("/.current.previous")).isSymLink())
        << "the trial never ended";
    EXPECT_EQ(buildHoldingTheTill(), 1043);
}

// A start by staff got the till the watcher meant for the new release (an earlier build that
// keeps no trial marker, or a disk too full to write one): the release on trial ends it and
// takes the till; the previous release started again is an ordinary second start and leaves it.
struct HolderCase
{
    const char *name;
    const char *watchedAs;
    bool takesTheTill;
};

void PrintTo(const HolderCase &row, std::ostream *out)
{
    *out << row.name;
}

class WatchedStartWithTheTillTakenTest : public ReleaseProgramTest,
                                         public ::testing::WithParamInterface<HolderCase>
{
};

TEST_P(WatchedStartWithTheTillTakenTest, EndsAStartByStaffOnlyWhenOnTrial)
{
    installRealRelease(1042);
    installRealRelease(1043);
    pointLink(QStringLiteral("current"), 1043);
    QProcess byStaff;
    byStaff.setProcessEnvironment(environment());
    byStaff.start(release(1042) + QStringLiteral("/pos"));
    QString out;
    ASSERT_TRUE(waitForLine(byStaff, &out, QStringLiteral("shown "))) << out.toStdString();

    QProcess watched;
    QProcessEnvironment env = environment();
    env.insert(QString::fromLatin1(platform::kWatchedStartVariable),
        QString::fromLatin1(GetParam().watchedAs));
    watched.setProcessEnvironment(env);
    watched.start(release(1043) + QStringLiteral("/pos"));
    endAtTheEnd(1042);

    if (GetParam().takesTheTill) {
        QString seen;
        EXPECT_TRUE(waitForLine(watched, &seen, QStringLiteral("shown ")))
            << seen.toStdString() << watched.readAllStandardError().toStdString();
        EXPECT_TRUE(byStaff.state() == QProcess::NotRunning || byStaff.waitForFinished(10000));
        EXPECT_EQ(byStaff.exitStatus(), QProcess::NormalExit) << "asked to end, as its own exit";
        EXPECT_EQ(byStaff.exitCode(), 0);
        stop(watched);
    } else {
        // It waits for the till like any start that follows another, and takes nothing.
        EXPECT_FALSE(watched.waitForFinished(2000));
        EXPECT_EQ(byStaff.state(), QProcess::Running);
        EXPECT_FALSE(watched.readAllStandardOutput().contains("shown "));
        stop(watched);
        stop(byStaff);
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, WatchedStartWithTheTillTakenTest,
    ::testing::Values(HolderCase { "OnTrial", platform::kWatchedOnTrial, true },
        HolderCase { "PreviousStartedAgain", platform::kWatchedPrevious, false }),
    testing_support::rowName);

} // namespace
