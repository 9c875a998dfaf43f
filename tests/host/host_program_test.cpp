#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QUrl>

namespace {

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

} // namespace
