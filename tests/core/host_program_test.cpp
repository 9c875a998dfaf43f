/*
 * Starts the built host program as a separate process and checks that a start which cannot succeed
 * ends with exit code 1 and a useful message on standard error. The fixture copies the binary into
 * a temporary folder, and each test then prepares the environment before running it.
 */
#include "temp_dir.h"

#include <QFile>
#include <QProcess>

namespace {

// The host program is run as a user would: from a folder laid out like an installed terminal.
class HostProgramTest : public testing_support::TempDirTest
{
protected:
    // Copies the binary alone, so data/libapp.so is missing beside it.
    QString installPos()
    {
        const QString target = tempPath(QStringLiteral("pos"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(POS_BINARY_DIR "/pos"), target));
        return target;
    }

    struct Run
    {
        // Stays -1 unless a run fills it in.
        int exitCode = -1;
        QString stderrText;
    };

    Run run(const QString &program, const QProcessEnvironment &env)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {});
        EXPECT_TRUE(p.waitForFinished(30000)) << "pos did not exit";
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
    }
};

TEST_F(HostProgramTest, MissingApplicationLibraryExitsWithOneNamingTheFile)
{
    const QString pos = installPos();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Run r = run(pos, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.stderrText.contains(tempPath(QStringLiteral("data/libapp.so"))))
        << r.stderrText.toStdString();
}

TEST_F(HostProgramTest, NoDisplayExplainsHowToRun)
{
    const QString pos = installPos();
    auto env = QProcessEnvironment::systemEnvironment();
    // With these three gone, Qt is given neither a platform nor a display to connect to.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        env.remove(QString::fromLatin1(name));
    }
    const Run r = run(pos, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("xvfb-run")));
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("QT_QPA_PLATFORM=offscreen")));
}

} // namespace
