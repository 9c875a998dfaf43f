#include "single_instance.h"

#include "temp_dir.h"

#include "await.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public testing_support::TempDirTest
{
};

TEST_F(SingleInstanceTest, ASecondStartFindsTheFirstAndAsksItToRaise)
{
    SingleInstance first(tempPath());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    SingleInstance second(tempPath());
    EXPECT_EQ(second.claim(), SingleInstance::Claim::alreadyRunning);
    ASSERT_TRUE(testing_support::waitForSignal(raised, std::chrono::seconds(5)));
    EXPECT_EQ(raised.count(), 1);
}

TEST_F(SingleInstanceTest, TheNextStartAfterTheFirstEndedRunsAsTheFirst)
{
    {
        SingleInstance first(tempPath());
        ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    }
    SingleInstance next(tempPath());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::first);
}

// A crashed terminal leaves its lock and socket files behind, possibly half written.
TEST_F(SingleInstanceTest, FilesLeftByACrashDoNotBlockTheStart)
{
    SingleInstance probe(tempPath());
    for (const QString &path : { probe.lockPath(), probe.socketPath() }) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("4242\npos\nsome-host\n\xff garbage");
    }
    SingleInstance start(tempPath());
    ASSERT_EQ(start.claim(), SingleInstance::Claim::first);

    // And it listens in place of the stale socket: a later start still reaches it.
    QSignalSpy raised(&start, &SingleInstance::raiseRequested);
    SingleInstance later(tempPath());
    EXPECT_EQ(later.claim(), SingleInstance::Claim::alreadyRunning);
    EXPECT_TRUE(testing_support::waitForSignal(raised, std::chrono::seconds(5)));
}

// A start that replaces a program still ending waits for its lock rather than leaving.
TEST_F(SingleInstanceTest, AWaitingStartTakesTheLockOnceTheProgramBeforeItEnds)
{
    SingleInstance probe(tempPath());
    QProcess before;
    before.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"),
            QStringLiteral("exec 9>\"$1\"; flock 9; touch \"$1.held\"; exec sleep 0.5"),
            QStringLiteral("sh"), probe.lockPath() });
    ASSERT_TRUE(before.waitForStarted());
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return QFile::exists(probe.lockPath() + ".held"); }));

    SingleInstance next(tempPath());
    EXPECT_EQ(next.claim(std::chrono::seconds(20)), SingleInstance::Claim::first);
    before.waitForFinished();
}

TEST_F(SingleInstanceTest, AnInstanceStillStartingIsLeftAloneAndTheSecondEnds)
{
    // Another process holds the lock but does not listen yet.
    SingleInstance probe(tempPath());
    const QByteArray path = QFile::encodeName(probe.lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    SingleInstance second(tempPath());
    EXPECT_EQ(second.claim(), SingleInstance::Claim::alreadyRunning);
    ::close(fd);
}

} // namespace

namespace {

// Only a start of ours, saying "raise", brings the window forward; other talk on the socket
// neither raises it nor stops it from hearing the next start.
TEST_F(SingleInstanceTest, OtherTalkOnTheSocketRaisesNothing)
{
    SingleInstance first(tempPath());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    QLocalSocket stranger;
    stranger.connectToServer(first.socketPath());
    ASSERT_TRUE(stranger.waitForConnected(5000));
    stranger.write("show\n");
    stranger.write(QByteArray(4096, 'x'));
    stranger.flush();
    QSignalSpy gone(&stranger, &QLocalSocket::disconnected);
    EXPECT_TRUE(testing_support::waitForSignal(gone, std::chrono::seconds(5)))
        << "an endless message was not cut off";
    EXPECT_EQ(raised.count(), 0);

    SingleInstance second(tempPath());
    EXPECT_EQ(second.claim(), SingleInstance::Claim::alreadyRunning);
    EXPECT_TRUE(testing_support::waitForSignal(raised, std::chrono::seconds(5)));
}

} // namespace
