/*
 * Checks when a downloaded update is installed, when it is thrown away, and what the hand-over to
 * the next release leaves on disk. Most tests put a ready marker and a package in place, build the
 * service around a launcher that only records, and then call start, maybeInstallOvernight or
 * installReadyUpdate. The outcome is read from the recorded launches, the report events and the
 * files left behind. The hand-over tests at the end leave the launcher alone, so the service's own
 * install code runs against a release tree in the temporary directory.
 */
#include "update_service_fixture.h"

#include "row_name.h"
#include "tar_package.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <functional>

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeBackOffice;
using testing_support::FakeResponse;
using update_testing::writeFileAt;

namespace {

// Installs go to a recording launcher; the clock and the timers move by hand.
class UpdateInstallTest : public update_testing::UpdateServiceTest
{
protected:
    // Replaces only the launch step. The lambda captures the fixture, so the service must not
    // launch after the fixture is gone. The tests reach the same object later through service.
    WindowsUpdateService &makeInstaller()
    {
        WindowsUpdateOperations operations;
        operations.launchInstaller
            = [this](ReadyUpdate ready, WindowsUpdateConfig) { return launch(std::move(ready)); };
        return makeService(std::move(operations));
    }

    // A coroutine that takes the update by value, so its frame owns the data however long the task
    // lives.
    QCoro::Task<void> launch(ReadyUpdate ready)
    {
        // Recorded before the possible throw, so a failed attempt counts as a launch too.
        launched.append(ready);
        // The exception is kept in the task and thrown again where the task is awaited, just as
        // with a launcher that fails.
        if (!launchFailure.isEmpty()) {
            throw std::runtime_error(launchFailure.toStdString());
        }
        co_return;
    }

    // Leaves out events that carry an exception, so a test can count plain messages without the
    // failure reports.
    QList<platform::ReportEvent> messages() const
    {
        QList<platform::ReportEvent> found;
        for (const platform::ReportEvent &event : recorder.events()) {
            if (event.exceptions.isEmpty()) {
                found << event;
            }
        }
        return found;
    }

    // One fixed date in local time, so the cases differ only in hour and minute.
    static QDateTime localAt(int hour, int minute)
    {
        return QDateTime(QDate(2026, 3, 10), QTime(hour, minute));
    }

    QList<ReadyUpdate> launched;
    // Empty means the launch succeeds; other text becomes the message of the exception.
    QString launchFailure;
};

TEST_F(UpdateInstallTest, ReadyUpdateIsInstalledAtStart)
{
    // The marker has to be on disk before start, which looks for it. Build 1043 is one above the
    // running 1042.
    const ReadyUpdate ready = prepareReady(1043);

    awaitTask(makeInstaller().start());

    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0].file, ready.file);
    EXPECT_EQ(launched[0].build, 1043);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(
        messages()[0].message, QStringLiteral("Windows POS updating from build 1042 to 1043"));
    EXPECT_EQ(messages()[0].level, platform::ReportLevel::Info);
    EXPECT_EQ(messages()[0].tags.value(QStringLiteral("update_reason")), QStringLiteral("startup"));
    // The marker goes once the launch succeeded, so the same update is not picked up again at the
    // next start.
    EXPECT_FALSE(QFile::exists(updatesPath(QStringLiteral("ready.json"))));
    EXPECT_TRUE(service->isInstalling());
    EXPECT_TRUE(timers->armed().empty()) << "the program is ending: no check is armed";
    awaitTask(service->checkOnce());
    EXPECT_EQ(office.requestCount(), 0) << "no check once an install began";
}

TEST_F(UpdateInstallTest, WithoutReadyUpdateTheChecksAndTheNightWatchAreArmed)
{
    // The build is on the feed but no marker exists, so start has nothing to install.
    publish(1043, "package");
    awaitTask(makeInstaller().start());
    EXPECT_EQ(timers->armed(), (std::vector<std::chrono::milliseconds> { 120s, 60s }));

    ASSERT_TRUE(timers->fire(120s));
    // The download is not finished when fire returns, so the test waits for its breadcrumb before
    // looking at the result.
    ASSERT_TRUE(testing_support::waitUntil([&] { return crumbs().size() == 1; }));
    EXPECT_EQ(crumbs()[0], QStringLiteral("Build 1043 downloaded, ready to install"));
    EXPECT_TRUE(timers->isArmed(3600s));
    EXPECT_TRUE(launched.isEmpty()) << "a download waits for the next start or the night";
}

// The night install waits for 03:00 to 04:59 and ten quiet minutes.
struct NightCase
{
    const char *name;
    int hour;
    int minute;
    // Time between the last input and the install attempt.
    std::chrono::minutes sinceInput;
    bool installs;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NightCase.
void PrintTo(const NightCase &row, std::ostream *out)
{
    *out << row.name;
}

class NightInstallTest : public UpdateInstallTest, public ::testing::WithParamInterface<NightCase>
{
};

TEST_P(NightInstallTest, InstallsOnlyInTheQuietOfTheNight)
{
    const NightCase &row = GetParam();
    prepareReady(1043);
    const QDateTime at = localAt(row.hour, row.minute);
    // The service is created two hours before the attempt, longer than the longest quiet time in
    // the table, so that the input below decides and not the creation time. For 03:30 with nine
    // minutes: created at 01:30, input at 03:21, attempt at 03:30.
    clock.set(at.addSecs(-7200));
    WindowsUpdateService &updater = makeInstaller();
    clock.set(at - row.sinceInput);
    updater.onUserInput();
    clock.set(at);

    awaitTask(updater.maybeInstallOvernight());

    EXPECT_EQ(launched.size(), row.installs ? 1 : 0);
    // A postponed install keeps its marker, so a later attempt can still use it.
    EXPECT_EQ(QFile::exists(updatesPath(QStringLiteral("ready.json"))), !row.installs);
    if (row.installs) {
        EXPECT_EQ(messages().last().tags.value(QStringLiteral("update_reason")),
            QStringLiteral("overnight"));
    }
}

// Nine and eleven minutes lie on either side of the ten-minute limit, 04:59 and 05:00 on either
// side of the window's end. The 00:30 case has quiet enough, with its input at 23:30 the day
// before, but comes before the window opens.
INSTANTIATE_TEST_SUITE_P(Times, NightInstallTest,
    ::testing::Values(NightCase { "HalfPastThreeNineMinutesQuiet", 3, 30, 9min, false },
        NightCase { "HalfPastThreeElevenMinutesQuiet", 3, 30, 11min, true },
        NightCase { "TenToFiveLongQuiet", 4, 59, 60min, true },
        NightCase { "FiveLongQuiet", 5, 0, 60min, false },
        NightCase { "MidnightLongQuiet", 0, 30, 60min, false }),
    testing_support::rowName);

TEST_F(UpdateInstallTest, PointerInputOfTheApplicationPostponesTheNightInstall)
{
    // The three-argument form of arg fills all places in one pass, so a percent sign inside one
    // value is not taken for a placeholder.
    writeFileAt(tempPath(QStringLiteral("program/windows_update.json")),
        QStringLiteral(R"({"feed": "%1", "build": 1042, "updatesDir": "%2", "publicKey": "%3"})")
            .arg(config.feed.toString(), config.updatesDir, config.publicKey)
            .toUtf8());
    prepareReady(1043);
    WindowsUpdateSetup setup;
    setup.programDir = tempPath(QStringLiteral("program"));
    setup.timers = timers;
    setup.operations.launchInstaller
        = [this](ReadyUpdate ready, WindowsUpdateConfig) { return launch(std::move(ready)); };
    // Set before the service exists: at 03:29 it is 29 minutes old, so only the press at 03:20 can
    // hold the install back.
    clock.set(localAt(3, 0));
    service = WindowsUpdateService::forThisInstall(std::move(setup));
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(QFile::exists(tempPath(QStringLiteral("program/health.mark"))));
    EXPECT_EQ(service->config().build, 1042);

    // A plain object unknown to the service, so the press can only be noticed at the application
    // level.
    QObject anywhere;
    clock.set(localAt(3, 20));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&anywhere, &press);
    clock.set(localAt(3, 29));
    awaitTask(service->maybeInstallOvernight());
    EXPECT_TRUE(launched.isEmpty()) << "the press nine minutes ago counts";

    // Sent at 03:29. At 03:31 the key is two minutes old and the press eleven, so the install
    // would be postponed if keys counted.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&anywhere, &key);
    clock.set(localAt(3, 31));
    awaitTask(service->maybeInstallOvernight());
    EXPECT_EQ(launched.size(), 1) << "keys are not pointer input";

    // This directory has no windows_update.json, and without one no service is made.
    WindowsUpdateSetup noConfiguration;
    noConfiguration.programDir = tempPath(QStringLiteral("elsewhere"));
    EXPECT_EQ(WindowsUpdateService::forThisInstall(std::move(noConfiguration)), nullptr);
}

// A ready update that must not run goes, with its package, without being launched.
struct UnwantedCase
{
    const char *name;
    // Takes the base fixture because UnwantedReadyTest is declared only after this struct, which
    // is its parameter type.
    std::function<void(UpdateInstallTest &)> arrange;
    // True only where the marker names a file other than the package path of its build.
    bool packageStays;
};

void PrintTo(const UnwantedCase &row, std::ostream *out)
{
    *out << row.name;
}

// The using declarations make these fixture members public, because the lambdas in the table below
// are not members of the class.
class UnwantedReadyTest : public UpdateInstallTest,
                          public ::testing::WithParamInterface<UnwantedCase>
{
public:
    using UpdateServiceTest::config;
    using UpdateServiceTest::packagePath;
    using UpdateServiceTest::prepareReady;
    using UpdateServiceTest::releaseKey;
    using UpdateServiceTest::tempPath;
    using UpdateServiceTest::updatesPath;
};

// The cast is unchecked. It holds because arrange is called only from the body of an
// UnwantedReadyTest, with that test itself.
UnwantedReadyTest &unwanted(UpdateInstallTest &test)
{
    return static_cast<UnwantedReadyTest &>(test);
}

TEST_P(UnwantedReadyTest, IsDiscardedNotLaunched)
{
    GetParam().arrange(*this);
    // Read before the install removes the marker, since the package path is needed afterwards. It
    // also proves that the marker parses, so the refusal comes from its content and not from
    // broken JSON.
    const std::optional<ReadyUpdate> ready
        = ReadyUpdate::tryParse(update_testing::readAllOf(updatesPath("ready.json")));
    ASSERT_TRUE(ready.has_value());

    EXPECT_FALSE(awaitTask(makeInstaller().installReadyUpdate(QStringLiteral("startup"))));

    EXPECT_TRUE(launched.isEmpty());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_FALSE(QFile::exists(updatesPath(QStringLiteral("ready.json"))));
    EXPECT_EQ(QFile::exists(ready->file), GetParam().packageStays);
    EXPECT_FALSE(service->isInstalling());
}

INSTANTIATE_TEST_SUITE_P(Markers, UnwantedReadyTest,
    ::testing::Values(
        UnwantedCase { "AlreadyInstalled", [](auto &t) { unwanted(t).prepareReady(1042); }, false },
        UnwantedCase { "Skipped",
            [](auto &t) {
                unwanted(t).prepareReady(1043);
                // The file holds the number of the build to pass over, here the same as the ready
                // one.
                writeFileAt(unwanted(t).updatesPath(QStringLiteral("skip_build.txt")), "1043");
            },
            false },
        UnwantedCase { "PackageGone",
            [](auto &t) {
                unwanted(t).prepareReady(1043);
                QFile::remove(unwanted(t).packagePath(1043));
            },
            false },
        UnwantedCase { "ChangedAfterDownload",
            [](auto &t) {
                unwanted(t).prepareReady(1043);
                // The marker keeps the signature made for the earlier bytes.
                writeFileAt(unwanted(t).packagePath(1043), "changed bytes");
            },
            false },
        UnwantedCase { "SignedByAnotherKey",
            [](auto &t) {
                ReadyUpdate ready = unwanted(t).prepareReady(1043);
                // Right build and bytes, but signed with a fresh key that does not belong to the
                // configured public key.
                ready.signature = testing_support::ReleaseKey().signRelease(1043, "package bytes");
                writeFileAt(unwanted(t).updatesPath(QStringLiteral("ready.json")), ready.toJson());
            },
            false },
        UnwantedCase { "SignedWithoutItsBuild",
            [](auto &t) {
                ReadyUpdate ready = unwanted(t).prepareReady(1043);
                // Signed with the right key over the bytes alone, whereas signRelease also takes
                // in the build number.
                ready.signature = unwanted(t).releaseKey.sign("package bytes");
                writeFileAt(unwanted(t).updatesPath(QStringLiteral("ready.json")), ready.toJson());
            },
            false },
        // The marker was changed to name a newer build than the package was signed for.
        UnwantedCase { "SignedForAnotherBuild",
            [](auto &t) {
                ReadyUpdate ready = unwanted(t).prepareReady(1043);
                ready.build = 1050;
                ready.file = unwanted(t).packagePath(1050);
                // The package moves to the path that belongs to build 1050, so path and file agree
                // with the marker and only the signature still speaks for 1043.
                QFile::rename(unwanted(t).packagePath(1043), ready.file);
                writeFileAt(unwanted(t).updatesPath(QStringLiteral("ready.json")), ready.toJson());
            },
            false },
        UnwantedCase { "Unsigned",
            [](auto &t) {
                ReadyUpdate ready = unwanted(t).prepareReady(1043);
                ready.signature.clear();
                writeFileAt(unwanted(t).updatesPath(QStringLiteral("ready.json")), ready.toJson());
            },
            false },
        UnwantedCase { "InstallWithoutAKey",
            [](auto &t) {
                unwanted(t).prepareReady(1043);
                // Works because arrange runs before makeInstaller builds the service.
                unwanted(t).config.publicKey.clear();
            },
            false },
        UnwantedCase { "MarkerNamesAnotherFile",
            [](auto &t) {
                const QString elsewhere = unwanted(t).tempPath(QStringLiteral("elsewhere.exe"));
                // The same bytes the signature was made for, so the path is the only thing wrong.
                // The file is left alone, as a marker must not be able to have an arbitrary file
                // deleted.
                writeFileAt(elsewhere, "package bytes");
                ReadyUpdate ready = unwanted(t).prepareReady(1043);
                ready.file = elsewhere;
                writeFileAt(unwanted(t).updatesPath(QStringLiteral("ready.json")), ready.toJson());
            },
            true }),
    testing_support::rowName);

TEST_F(UpdateInstallTest, FailedLaunchIsReportedAndTheNextCheckDownloadsAgain)
{
    prepareReady(1043, "package");
    // Also on the feed, so the check after the failure has something to fetch.
    publish(1043, "package");
    launchFailure = QStringLiteral("Cannot start the watcher");

    EXPECT_FALSE(awaitTask(makeInstaller().installReadyUpdate(QStringLiteral("overnight"))));

    EXPECT_EQ(launched.size(), 1);
    EXPECT_FALSE(service->isInstalling());
    ASSERT_EQ(recorder.events().size(), 2);
    // The second event is the failure, carrying the launcher's own text.
    EXPECT_EQ(recorder.events()[1].exceptions.value(0).value, launchFailure);
    EXPECT_FALSE(QFile::exists(updatesPath(QStringLiteral("ready.json"))));
    awaitTask(service->checkOnce());
    // The package is requested again because the failed launch dropped the marker; afterwards a
    // new marker is in place.
    EXPECT_EQ(packageRequests(), 1);
    EXPECT_TRUE(QFile::exists(updatesPath(QStringLiteral("ready.json"))));
}

} // namespace

namespace {

// The running program's own install: the package goes into the release layout around the
// program, the running release is started as watcher and the program ends.
class ReleaseHandOverTest : public UpdateInstallTest
{
protected:
    // Sets no launcher, so the service's own one is used. Ending the program is only counted, as
    // really ending it would stop the test process.
    std::unique_ptr<WindowsUpdateService> forProgramIn(const QString &programDir)
    {
        writeFileAt(
            QDir(programDir).filePath(QStringLiteral("windows_update.json")), config.toJson());
        WindowsUpdateSetup setup;
        setup.programDir = programDir;
        setup.timers = timers;
        setup.endProgram = [this] { ++ended; };
        return WindowsUpdateService::forThisInstall(std::move(setup));
    }

    // Builds a real archive and returns its bytes, because prepareReady takes the package as
    // content and not as a path.
    QByteArray packageBytes()
    {
        TarPackage package;
        package.release("exit 0\n");
        package.save(tempPath(QStringLiteral("package.tar")));
        return update_testing::readAllOf(tempPath(QStringLiteral("package.tar")));
    }

    int ended = 0;
};

TEST_F(ReleaseHandOverTest, PackageBecomesTheNextReleaseAndTheWatcherTakesOver)
{
    const QString root = tempPath(QStringLiteral("install"));
    const QString log = QDir(root).filePath(QStringLiteral("started.log"));
    // A script takes the place of the running program and appends its arguments to the log, which
    // shows how the watcher was called.
    writeFileAt(root + QStringLiteral("/releases/1042/pos"),
        QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(log).toUtf8());
    // The release is started as a process, so the script needs the execute permission.
    QFile::setPermissions(root + QStringLiteral("/releases/1042/pos"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(QStringLiteral("releases/1042"), root + QStringLiteral("/current")));
    prepareReady(1043, packageBytes());
    service = forProgramIn(root + QStringLiteral("/releases/1042"));
    ASSERT_NE(service, nullptr);

    EXPECT_TRUE(awaitTask(service->installReadyUpdate(QStringLiteral("startup"))));

    EXPECT_EQ(ended, 1);
    // The new release gets its own configuration: the build is raised to 1043, while feed,
    // directory and key are carried over.
    const auto installed = WindowsUpdateConfig::tryParse(QString::fromUtf8(
        update_testing::readAllOf(root + QStringLiteral("/releases/1043/windows_update.json"))));
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(installed->build, 1043);
    EXPECT_EQ(installed->feed, config.feed);
    EXPECT_EQ(installed->updatesDir, config.updatesDir);
    EXPECT_EQ(installed->publicKey, config.publicKey) << "the next release trusts the same key";
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/releases/1043/pos")).isExecutable());
    // The watcher is a separate process and may write its line only after the install has
    // returned.
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return !update_testing::readAllOf(log).isEmpty(); }));
    // The first arg call fills %1 and %2 together and leaves %3 for the process id. The root is
    // compared in canonical form, because the temporary directory may itself be reached through a
    // link.
    EXPECT_EQ(QString::fromUtf8(update_testing::readAllOf(log)),
        QStringLiteral("--watch-release %1 1042 1043 %2 %3\n")
            .arg(QDir(root).canonicalPath(), updatesPath(QStringLiteral("skip_build.txt")))
            .arg(QCoreApplication::applicationPid()));
    // The install itself does not switch releases: current still leads to 1042 after the
    // hand-over.
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/current")).symLinkTarget(),
        QDir(root).canonicalPath() + QStringLiteral("/releases/1042"));
}

TEST_F(ReleaseHandOverTest, ProgramOutsideAReleaseLayoutKeepsRunningAndReports)
{
    prepareReady(1043, packageBytes());
    // The directory has a configuration, so a service is made, but it does not lie under releases,
    // so the install has no place for the next release and fails with a report.
    service = forProgramIn(tempPath(QStringLiteral("program")));
    ASSERT_NE(service, nullptr);

    EXPECT_FALSE(awaitTask(service->installReadyUpdate(QStringLiteral("startup"))));

    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(service->isInstalling());
    ASSERT_FALSE(recorder.events().isEmpty());
    EXPECT_TRUE(recorder.events().last().exceptions.value(0).value.contains(
        QStringLiteral("is not installed for updates")));
}

} // namespace
