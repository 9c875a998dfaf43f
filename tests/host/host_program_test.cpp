#include "single_instance.h"

#include "await.h"
#include "temp_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QUrl>

#include <signal.h>

using namespace std::chrono_literals;

namespace {

// The processes running `program` (its resolved path).
QList<qint64> processesOf(const QString &program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    QList<qint64> found;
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

} // namespace
