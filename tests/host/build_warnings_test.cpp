// How the program's sources are compiled: a plain CMake build (the usual way to build a CMake
// project, and the benchmarks' natural build) only warns, so a newer compiler's new or false
// warning never stops it; the project's own builds (scripts/build.sh, and so CI) keep warnings as
// errors.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Configured
{
    bool ok = false;
    QByteArray output;
    QByteArray commands; // compile_commands.json
};

Configured configure(const QString &buildDir, const QStringList &extra)
{
    Configured result;
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral("cmake"),
        QStringList { QStringLiteral("-S"), QStringLiteral(POS_SOURCE_DIR), QStringLiteral("-B"),
            buildDir, QStringLiteral("-G"), QStringLiteral("Ninja"),
            QStringLiteral("-DCMAKE_BUILD_TYPE=Release"), QStringLiteral("-DPOS_TESTS=OFF") }
            + extra);
    result.ok = cmake.waitForFinished(180'000) && cmake.exitCode() == 0;
    result.output = cmake.readAll();
    QFile commands(buildDir + QStringLiteral("/compile_commands.json"));
    if (commands.open(QIODevice::ReadOnly)) {
        result.commands = commands.readAll();
    }
    return result;
}

TEST(BuildWarnings, OnlyTheProjectsOwnBuildMakesWarningsErrors)
{
    if (QStandardPaths::findExecutable(QStringLiteral("cmake")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("ninja")).isEmpty()) {
        GTEST_SKIP() << "cmake and ninja are needed to configure a build";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const Configured plain = configure(dir.filePath(QStringLiteral("plain")), {});
    ASSERT_TRUE(plain.ok) << plain.output.toStdString();
    ASSERT_TRUE(plain.commands.contains("app_core.dir"));
    EXPECT_TRUE(plain.commands.contains("-Wall"));
    EXPECT_FALSE(plain.commands.contains("-Werror"));

    const Configured strict
        = configure(dir.filePath(QStringLiteral("strict")), { QStringLiteral("-DPOS_WERROR=ON") });
    ASSERT_TRUE(strict.ok) << strict.output.toStdString();
    EXPECT_TRUE(strict.commands.contains("-Werror"));
}

} // namespace
