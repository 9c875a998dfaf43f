// What the README's commands build: `scripts/run.sh` (and `--demo`) builds only what it starts,
// the program with its library and assets and the demo back office, never the tests; a plain
// `scripts/build.sh` (as `scripts/test.sh` runs it) builds everything. Run on a copy of the scripts
// with CMake, the package check and the programs stood in for, so nothing is built or installed.
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

class RunScript : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (const char *script : { "run.sh", "build.sh" }) {
            const QString name = QStringLiteral("scripts/") + QLatin1String(script);
            ASSERT_TRUE(QDir().mkpath(tempPath(QStringLiteral("scripts"))));
            ASSERT_TRUE(QFile::copy(QStringLiteral(POS_SOURCE_DIR "/") + name, tempPath(name)));
        }
        for (const char *folder : { "app", "platform", "tests", "host", "build/data/assets" }) {
            ASSERT_TRUE(QDir().mkpath(tempPath(QLatin1String(folder))));
        }
        write("scripts/deps.sh", "exit 0\n");
        // CMake writes down how it was called.
        write("bin/cmake", "echo \"$*\" >> \"$CMAKE_CALLS\"\n");
        write("build/pos", "exit 0\n");
        // The demo back office writes the terminal's configuration and waits to be ended.
        write("build/pos-demo-backoffice",
            "while [ $# -gt 0 ]; do\n"
            "  if [ \"$1\" = --config-out ]; then mkdir -p \"$(dirname \"$2\")\"; echo '{}' > "
            "\"$2\"; fi\n"
            "  shift\n"
            "done\n"
            "exec sleep 30\n");
    }

    void write(const QString &path, const QByteArray &body)
    {
        QDir().mkpath(QFileInfo(tempPath(path)).absolutePath());
        QFile file(tempPath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    // The script's run; the builds CMake was asked for (what follows "--build <folder>"), one a
    // line.
    std::string builds(const QString &script, const QStringList &arguments)
    {
        QFile::remove(tempPath(QStringLiteral("calls")));
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"),
            tempPath(QStringLiteral("bin")) + QLatin1Char(':') + environment.value("PATH"));
        environment.insert(QStringLiteral("CMAKE_CALLS"), tempPath(QStringLiteral("calls")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("POS_BUILD_DIR"));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("bash"), QStringList { tempPath(script) } + arguments);
        EXPECT_TRUE(run.waitForFinished(30'000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
        QFile calls(tempPath(QStringLiteral("calls")));
        EXPECT_TRUE(calls.open(QIODevice::ReadOnly));
        QStringList found;
        for (const QByteArray &line : calls.readAll().split('\n')) {
            if (line.startsWith("--build")) {
                found << QString::fromUtf8(line).section(QLatin1Char(' '), 2);
            }
        }
        return found.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_F(RunScript, StartingBuildsOnlyWhatItStartsAndTheTestsBuildEverything)
{
    EXPECT_EQ(builds(QStringLiteral("scripts/run.sh"), { QStringLiteral("--demo") }),
        "--target pos pos-demo-backoffice");
    EXPECT_EQ(builds(QStringLiteral("scripts/run.sh"), {}), "--target pos");
    EXPECT_EQ(builds(QStringLiteral("scripts/build.sh"), { QStringLiteral("-DPOS_TESTS=ON") }), "");
}

} // namespace
