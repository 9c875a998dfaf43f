/*
 * Runs update checks against a local release host and judges them by what they leave: files in the
 * updates folder, requests at the host and breadcrumbs. A check reads the feed, compares builds,
 * downloads the package under a .part name, verifies digest and signature, and writes ready.json
 * last. Tests first arrange the host, the configuration and the disk, then call makeService and
 * await checkOnce. Table-driven suites cover failures, builds that need no download and bad
 * signatures, while two file-write layers watch on which thread and in what sizes the bytes are
 * written.
 */
#include "update_service_fixture.h"

#include "utils/completion_signal.h"

#include "await.h"
#include "row_name.h"
#include "small_disk.h"

#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <functional>

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeBackOffice;
using testing_support::FakeResponse;
using update_testing::readAllOf;
using update_testing::sha256Of;
using update_testing::writeFileAt;

namespace {

class UpdateCheckTest : public update_testing::UpdateServiceTest
{
};

// The folder starts with leftovers. The older package and the older part must go, while the log
// stays because its name is not a package's, and the folder stays although its name begins like
// one.
TEST_F(UpdateCheckTest, NewerBuildIsDownloadedVerifiedAndMarkedReady)
{
    const QByteArray package(300'000, 'p');
    publish(1043, package);
    writeFileAt(packagePath(1041), "older package");
    writeFileAt(updatesPath(QStringLiteral("Orvanta-POS-Setup-1040.exe.part")), "older part");
    writeFileAt(updatesPath(QStringLiteral("install.log")), "log");
    QDir().mkpath(updatesPath(QStringLiteral("Orvanta-POS-Setup-folder")));

    awaitTask(makeService().checkOnce());

    const auto feedGets = office.requestsTo("GET", QStringLiteral("/releases/feed.json"));
    ASSERT_EQ(feedGets.size(), 1);
    // The value is the fixture clock's time in milliseconds, so it can be foretold exactly. As it
    // changes with time, a cache on the way has no stored answer for the same address.
    EXPECT_EQ(feedGets[0].queryItem(QStringLiteral("t")),
        QString::number(clock.now().toMSecsSinceEpoch()));
    ASSERT_EQ(packageRequests(), 1);
    // The release host learns nothing of the terminal: none of its headers go there.
    for (const auto &request : office.requests()) {
        for (const auto &header : request.headers) {
            // HTTP header names ignore case, so they are lowered before they are compared.
            EXPECT_FALSE(header.first.toLower().contains("api")) << header.first.constData();
            EXPECT_NE(header.first.toLower(), "authorization");
        }
    }
    EXPECT_EQ(readAllOf(packagePath(1043)), package);
    EXPECT_FALSE(QFile::exists(packagePath(1043) + QStringLiteral(".part")));
    // Compared byte for byte, so the order of the keys and the absence of blanks count too. The
    // file entry is the full path on this disk, not the name the feed gave.
    EXPECT_EQ(readAllOf(updatesPath(QStringLiteral("ready.json"))),
        QStringLiteral(
            R"({"build":1043,"version":"4.1043","file":"%1","sha256":"%2","signature":"%3"})")
            .arg(packagePath(1043), sha256Of(package), releaseKey.signRelease(1043, package))
            .toUtf8());
    EXPECT_FALSE(QFile::exists(packagePath(1041)));
    EXPECT_FALSE(QFile::exists(updatesPath(QStringLiteral("Orvanta-POS-Setup-1040.exe.part"))));
    EXPECT_TRUE(QFile::exists(updatesPath(QStringLiteral("install.log"))));
    EXPECT_TRUE(QFileInfo(updatesPath(QStringLiteral("Orvanta-POS-Setup-folder"))).isDir());
    EXPECT_EQ(crumbs(), QStringList { QStringLiteral("Build 1043 downloaded, ready to install") });
    EXPECT_FALSE(service->isChecking());
}

TEST_F(UpdateCheckTest, WrongDigestDeletesThePartAndLeavesNothingReady)
{
    // The third argument replaces the digest in the feed. It belongs to other bytes, so the
    // download itself succeeds and the comparison afterwards fails.
    publish(1043, "tampered package", sha256Of("the published package").toUpper());

    awaitTask(makeService().checkOnce());

    EXPECT_EQ(packageRequests(), 1);
    // An empty list rules out the part, the finished package and the marker together.
    EXPECT_EQ(QDir(config.updatesDir).entryList(QDir::Files), QStringList());
    EXPECT_EQ(
        crumbs(), QStringList { QStringLiteral("Download of build 1043 failed its checksum") });

    // The next check downloads again, and a good package then becomes ready.
    publish(1043, "the published package");
    // Uses the same service object again, which shows that a failed check does not block the next
    // one. The request count runs on from the first check, hence 2.
    awaitTask(service->checkOnce());
    EXPECT_EQ(packageRequests(), 2);
    EXPECT_TRUE(QFile::exists(updatesPath(QStringLiteral("ready.json"))));
}

// A disk that notes the writes and flushes made on the thread that made it (the UI thread).
class ThreadNotingDisk final : public platform::FileWriteLayer
{
public:
    // Notes the call and then really writes, so the finished file can still be compared with the
    // package.
    ssize_t write(int fd, const char *data, size_t size) override
    {
        note();
        return ::write(fd, data, size);
    }
    int sync(int fd) override
    {
        note();
        return ::fsync(fd);
    }

    // Atomic, because the counts go up on the thread that writes and are read on the test's
    // thread.
    std::atomic<int> calls = 0;
    std::atomic<int> onUiThread = 0;

private:
    void note()
    {
        ++calls;
        if (QThread::currentThread() == m_uiThread) {
            ++onUiThread;
        }
    }

    // Holds whichever thread creates the disk, so the object has to be made in the test body and
    // not on a worker.
    QThread *m_uiThread = QThread::currentThread();
    // Keeps this layer in use for as long as the object lives. Declared last, it is set up after
    // the counters and the thread pointer and is gone before them, so no call meets a half-made
    // object.
    platform::ScopedFileWriteLayer m_active { this };
};

// Writing, flushing and reading back a package of many megabytes takes the best part of a second:
// none of it runs on the thread that draws the screen, nor does the ready marker's flush.
TEST_F(UpdateCheckTest, ThePackageAndItsMarkerAreWrittenOffTheUiThread)
{
    const QByteArray package(4 * 1024 * 1024, 'p');
    publish(1043, package);
    ThreadNotingDisk disk;

    awaitTask(makeService().checkOnce(), 20s);

    EXPECT_EQ(crumbs(), QStringList { QStringLiteral("Build 1043 downloaded, ready to install") });
    EXPECT_EQ(readAllOf(packagePath(1043)), package);
    // One write and one flush for each of the two files makes 4; a package written in several
    // pieces gives more. This also gives the zero below its meaning, since it proves that the
    // layer saw the calls.
    EXPECT_GE(disk.calls.load(), 4) << "the package and the marker, each written and flushed";
    EXPECT_EQ(disk.onUiThread.load(), 0);
}

// A disk whose first write stalls, as a busy disk does, noting the largest write it was given.
class StallingDisk final : public platform::FileWriteLayer
{
public:
    ssize_t write(int fd, const char *data, size_t size) override
    {
        // The count is raised after the comparison, so only the first write sleeps. Half a second
        // gives the network time to run ahead.
        if (calls++ == 0) {
            QThread::msleep(500);
        }
        // Keeps the size of the largest single write, which shows how large a piece was handed on
        // for writing.
        largest = qMax(largest.load(), size);
        return ::write(fd, data, size);
    }

    std::atomic<int> calls = 0;
    std::atomic<size_t> largest = 0;

private:
    platform::ScopedFileWriteLayer m_active { this };
};

// While the disk lags, the network runs ahead: what the UI thread takes from the reply at a time
// stays small, rather than everything received meanwhile in one copy.
TEST_F(UpdateCheckTest, ThePackageIsTakenFromTheNetworkInBoundedPieces)
{
    // Left unfilled because the loop below sets every byte.
    QByteArray package(24 * 1024 * 1024, Qt::Uninitialized);
    // The factor 7 makes a run that repeats every 256 bytes, and i / 4096 shifts it by one from
    // block to block: byte 0 is 0, byte 4096 is 1. Neighbouring blocks therefore differ, and one
    // written twice or swapped with the next shows in the comparison. The whole pattern comes
    // round after 1 MiB.
    for (qsizetype i = 0; i < package.size(); ++i) {
        package[i] = char(i * 7 + i / 4096);
    }
    publish(1043, package);
    StallingDisk disk;

    awaitTask(makeService().checkOnce(), 60s);

    EXPECT_EQ(crumbs(), QStringList { QStringLiteral("Build 1043 downloaded, ready to install") });
    EXPECT_EQ(readAllOf(packagePath(1043)), package);
    // The package is 24 times this limit, so writing in one go all that arrived during the stall
    // could go well past it.
    EXPECT_LE(disk.largest.load(), size_t(1024 * 1024))
        << "one piece held " << disk.largest.load() << " bytes";
}

// A check that fails in any way leaves one breadcrumb and nothing ready or half-written.
struct FailedCheckCase
{
    const char *name;
    // Runs before the service is made, so it may change the feed, the key, the time limits and the
    // disk for its row.
    std::function<void(update_testing::UpdateServiceTest &)> arrange;
    int expectedRequests; // reaching the release host at all
    const char *failureText; // part of the breadcrumb after "Update check failed: "
};

// Prints the name alone, since the row's function has no readable form.
void PrintTo(const FailedCheckCase &row, std::ostream *out)
{
    *out << row.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one from UpdateServiceTest. The using lines make the fixture's members public here,
// because the functions in the table are not members of the class.
class FailedCheckTest : public update_testing::UpdateServiceTest,
                        public ::testing::WithParamInterface<FailedCheckCase>
{
public:
    using UpdateServiceTest::config;
    using UpdateServiceTest::office;
    using UpdateServiceTest::publish;
    using UpdateServiceTest::timings;
    // A second host for the row that moves the feed elsewhere; null in the other rows.
    std::unique_ptr<FakeBackOffice> other;
    // Held by the fixture so that the limit set by arrange still applies while the check runs.
    std::unique_ptr<testing_support::SmallDisk> disk;
};

TEST_P(FailedCheckTest, LeavesOneBreadcrumbAndNothingReady)
{
    GetParam().arrange(*this);

    awaitTask(makeService().checkOnce(), 20s);

    const QStringList messages = crumbs();
    // Stops the test here when the count is wrong, as the lines below read messages[0].
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Update check failed: ")))
        << messages[0].toStdString();
    EXPECT_TRUE(
        messages[0].contains(QString::fromUtf8(GetParam().failureText), Qt::CaseInsensitive))
        << messages[0].toStdString();
    // Counts plain files only. The list is also empty when the check ended before the folder was
    // made.
    EXPECT_EQ(QDir(config.updatesDir).entryList(QDir::Files), QStringList());
    // Adds up both hosts, so a request to the wrong one would be noticed as well.
    EXPECT_EQ(
        office.requestCount() + (other ? other->requestCount() : 0), GetParam().expectedRequests);
    EXPECT_FALSE(service->isChecking());
}

// The table's functions receive the base fixture, and this gives them the derived one. The cast is
// not checked at run time: it holds because the test above passes itself, and a fixture of another
// class must not be passed in.
FailedCheckTest &failing(update_testing::UpdateServiceTest &test)
{
    return static_cast<FailedCheckTest &>(test);
}

// The number in each row tells how far the check got: 0 when it was refused before the feed was
// asked for, 1 when it ended at the feed, 2 when the package was requested too.
INSTANTIATE_TEST_SUITE_P(Checks, FailedCheckTest,
    ::testing::Values(FailedCheckCase { "PackageNotFound",
                          [](auto &t) {
                              failing(t).publish(1043, "package");
                              // Set after publish, so it takes the place of the package route
                              // while the feed stays good.
                              failing(t).office.on("GET",
                                  QStringLiteral("/releases/Orvanta-POS-Setup-1043.exe"),
                                  FakeResponse::text("missing", 404));
                          },
                          2, "404" },
        FailedCheckCase { "ConnectionEndsMidDownload",
            [](auto &t) {
                failing(t).publish(1043, "package");
                failing(t).office.on("GET", QStringLiteral("/releases/Orvanta-POS-Setup-1043.exe"),
                    FakeResponse::cutOff());
            },
            2, "" },
        FailedCheckCase { "PackageStalls",
            [](auto &t) {
                failing(t).publish(1043, "package");
                failing(t).office.on("GET", QStringLiteral("/releases/Orvanta-POS-Setup-1043.exe"),
                    FakeResponse::stall());
                // Long enough for the feed's own answer on a busy machine: only the package
                // stalls past it.
                failing(t).timings.http.receive = testing_support::stretched(1s);
            },
            2, "" },
        // The package fits on the disk, its ready marker does not: the package goes too, so the
        // next check starts afresh.
        FailedCheckCase { "DiskFillsAtTheReadyMarker",
            [](auto &t) {
                failing(t).publish(1043, QByteArray(50'000, 'p'));
                // The package takes 50,000 bytes and leaves 20. The marker's digest alone has 64
                // characters, so the marker cannot fit.
                failing(t).disk = std::make_unique<testing_support::SmallDisk>(50'000 + 20);
            },
            2, "ready.json: No space left on device" },
        FailedCheckCase { "DiskFullForThePackage",
            [](auto &t) {
                failing(t).publish(1043, QByteArray(50'000, 'p'));
                // Room for a fifth of the package, so the disk runs out during the download and
                // the marker is never reached.
                failing(t).disk = std::make_unique<testing_support::SmallDisk>(10'000);
            },
            2, "No space left on device" },
        FailedCheckCase { "DiskDropsThePackage",
            [](auto &t) {
                failing(t).publish(1043, QByteArray(50'000, 'p'));
                // 1 << 20 is 1,048,576 bytes, ample for the package, so lack of space cannot be
                // the cause. The loss comes to light only when the file is read back.
                failing(t).disk = std::make_unique<testing_support::SmallDisk>(1 << 20);
                failing(t).disk->losesBytes = true;
            },
            2, "read back" },
        FailedCheckCase { "UntrustedCertificate",
            [](auto &t) {
                FailedCheckTest &test = failing(t);
                test.other
                    = std::make_unique<FakeBackOffice>(testing_support::untrustedTlsIdentity());
                // The answer is never sent, since the connection fails on the certificate before a
                // request is made. Its contents therefore do not matter.
                test.other->on("GET", QStringLiteral("/releases/feed.json"),
                    FakeResponse::json(R"({"build": 1043, "file": "p.exe", "sha256": "%1"})"));
                test.config.feed
                    = test.other->baseUrl().resolved(QUrl(QStringLiteral("releases/feed.json")));
            },
            0, "" },
        FailedCheckCase { "PlainHttpToAnotherHost",
            [](auto &t) {
                // Names under .invalid never resolve, so no real host could be reached even if the
                // check did go ahead. It has to stop at the scheme.
                failing(t).config.feed = QUrl(QStringLiteral("http://updates.invalid/feed.json"));
            },
            0, "https" },
        FailedCheckCase { "PlainHttpPackageFromAnotherHost",
            [](auto &t) {
                // The feed comes from the usual host and the digest has the right form, 64
                // hexadecimal digits. That leaves the package's address as the reason for the
                // refusal.
                failing(t).office.on("GET", QStringLiteral("/releases/feed.json"),
                    FakeResponse::json(QStringLiteral(
                        R"({"build": 1043, "file": "http://updates.invalid/p.exe", "sha256": "%1"})")
                                           .arg(QString(64, QLatin1Char('a')))
                                           .toStdString()));
            },
            1, "https" },
        FailedCheckCase { "InstallWithoutAKey",
            [](auto &t) {
                failing(t).publish(1043, "package");
                // Without a key no package could ever be accepted, so the check ends before it
                // asks for the feed.
                failing(t).config.publicKey.clear();
            },
            0, "no release key" },
        FailedCheckCase { "PackageOnAnotherHost",
            [](auto &t) {
                FailedCheckTest &test = failing(t);
                QUrl elsewhere = test.office.baseUrl();
                // Both names lead to this machine, and the port and path stay the same. The
                // refusal shows that the host is compared by name, not by where it leads.
                elsewhere.setHost(QStringLiteral("localhost"));
                elsewhere.setPath(QStringLiteral("/releases/Orvanta-POS-Setup-1043.exe"));
                test.publish(1043, "package");
                // Replaces the feed that publish set up and leaves its package route in place, so
                // a download that went ahead would raise the count to 2.
                test.office.on("GET", QStringLiteral("/releases/feed.json"),
                    FakeResponse::json(
                        QStringLiteral(R"({"build": 1043, "file": "%1", "sha256": "%2"})")
                            .arg(elsewhere.toString(), sha256Of("package"))
                            .toStdString()));
            },
            1, "packages come only from 127.0.0.1" },
        FailedCheckCase { "FeedIsNotJson",
            [](auto &t) {
                failing(t).office.on("GET", QStringLiteral("/releases/feed.json"),
                    FakeResponse::text("<html>maintenance</html>"));
            },
            1, "not a valid" },
        FailedCheckCase { "FeedAnswersError",
            [](auto &t) {
                // The body is readable JSON, so it is the status 503 that must end the check.
                failing(t).office.on("GET", QStringLiteral("/releases/feed.json"),
                    FakeResponse::json(R"({"build": 1043})", 503));
            },
            1, "503" }),
    testing_support::rowName);

// Builds that are not wanted, or already downloaded, cost one feed request and nothing more.
struct NoDownloadCase
{
    const char *name;
    qint64 feedBuild;
    std::function<void(update_testing::UpdateServiceTest &)> arrange;
};

void PrintTo(const NoDownloadCase &row, std::ostream *out)
{
    *out << row.name;
}

// Opens up the two fixture members that the table's functions use, as they are not members of the
// class.
class NoDownloadTest : public update_testing::UpdateServiceTest,
                       public ::testing::WithParamInterface<NoDownloadCase>
{
public:
    using UpdateServiceTest::prepareReady;
    using UpdateServiceTest::updatesPath;
};

TEST_P(NoDownloadTest, RequestsTheFeedOnly)
{
    // Puts the skip file or the prepared package in place first, as it would be found by a check
    // that starts later.
    GetParam().arrange(*this);
    publish(GetParam().feedBuild, "package");

    awaitTask(makeService().checkOnce());

    EXPECT_EQ(office.requestsTo("GET", QStringLiteral("/releases/feed.json")).size(), 1);
    EXPECT_EQ(packageRequests(), 0);
    // Having nothing to fetch is not a failure, so no breadcrumb is left.
    EXPECT_EQ(crumbs(), QStringList());
}

// Builds 1042 and 1030 are not newer than the installed one. 1043 is newer, and is held back by
// the skip file in one row and by the package already prepared in the other.
INSTANTIATE_TEST_SUITE_P(Builds, NoDownloadTest,
    ::testing::Values(NoDownloadCase { "SameBuild", 1042, [](auto &) {} },
        NoDownloadCase { "OlderBuild", 1030, [](auto &) {} },
        NoDownloadCase { "SkippedBuild", 1043,
            [](auto &t) {
                // The blank before the number and the line break after it must not keep it from
                // being recognised.
                writeFileAt(
                    static_cast<NoDownloadTest &>(t).updatesPath(QStringLiteral("skip_build.txt")),
                    " 1043\n");
            } },
        NoDownloadCase { "AlreadyReady", 1043,
            [](auto &t) { static_cast<NoDownloadTest &>(t).prepareReady(1043); } }),
    testing_support::rowName);

TEST_F(UpdateCheckTest, OverlappingChecksSendOneOfEach)
{
    publish(1043, "package");
    auto release = std::make_shared<CompletionSignal>();
    // Serves a good feed but holds the answer back until release is finished, which keeps the
    // first check open for as long as the test needs.
    office.on("GET", QStringLiteral("/releases/feed.json"),
        FakeResponse::json(
            QStringLiteral(
                R"({"build": 1043, "file": "Orvanta-POS-Setup-1043.exe", "sha256": "%1", "signature": "%2"})")
                .arg(sha256Of("package"), releaseKey.signRelease(1043, "package"))
                .toStdString())
            .until(release));
    WindowsUpdateService &updater = makeService();

    auto first = updater.checkOnce();
    // The request has arrived but has no answer yet, so the second call is sure to meet a running
    // check.
    ASSERT_TRUE(testing_support::waitUntil([&] { return office.requestCount() == 1; }));
    awaitTask(updater.checkOnce()); // returns at once: a check is running
    // Has to come before the first check is awaited, as that check cannot end without the feed's
    // answer.
    release->finish();
    awaitTask(std::move(first));

    EXPECT_EQ(office.requestsTo("GET", QStringLiteral("/releases/feed.json")).size(), 1);
    EXPECT_EQ(packageRequests(), 1);
    EXPECT_EQ(crumbs(), QStringList { QStringLiteral("Build 1043 downloaded, ready to install") });
}

// Whoever answers for the feed host, a package is kept only with the release key's signature.
struct UnsignedCase
{
    const char *name;
    // Receives the key whose public half the service knows, and the bytes on offer, and returns
    // the signature to put into the feed. A row uses only what it needs.
    std::function<QString(const testing_support::ReleaseKey &installed, const QByteArray &package)>
        signature;
};

void PrintTo(const UnsignedCase &row, std::ostream *out)
{
    *out << row.name;
}

class UnsignedPackageTest : public update_testing::UpdateServiceTest,
                            public ::testing::WithParamInterface<UnsignedCase>
{
};

TEST_P(UnsignedPackageTest, IsDeletedAndNothingIsReady)
{
    const QByteArray package = "a package the feed host made";
    // The digest fits the package, so the checksum passes and only the signature can cause the
    // refusal.
    publish(1043, package, sha256Of(package), GetParam().signature(releaseKey, package));

    awaitTask(makeService().checkOnce());

    EXPECT_EQ(packageRequests(), 1);
    EXPECT_EQ(QDir(config.updatesDir).entryList(QDir::Files), QStringList());
    ASSERT_EQ(crumbs().size(), 1);
    EXPECT_TRUE(crumbs()[0].startsWith(
        QStringLiteral("Download of build 1043 failed its signature check: ")))
        << crumbs()[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signatures, UnsignedPackageTest,
    ::testing::Values(UnsignedCase { "SignedByAnotherKey",
                          [](const testing_support::ReleaseKey &, const QByteArray &package) {
                              // A key made on the spot, not the one the service was given.
                              return testing_support::ReleaseKey().signRelease(1043, package);
                          } },
        UnsignedCase { "SignatureOfAnotherPackage",
            [](const testing_support::ReleaseKey &installed, const QByteArray &) {
                // The right key and the right build, but made over other bytes than those served.
                return installed.signRelease(1043, "the real package");
            } },
        // An older release, genuinely signed, offered under a newer build number.
        UnsignedCase { "SignedForAnOlderBuild",
            [](const testing_support::ReleaseKey &installed, const QByteArray &package) {
                // The bytes and the key are right. The signature covers the build number too, so
                // one made for 1040 does not hold for 1043.
                return installed.signRelease(1040, package);
            } },
        UnsignedCase { "SignedWithoutItsBuild",
            [](const testing_support::ReleaseKey &installed, const QByteArray &package) {
                // Signs the bytes alone. Accepting it would let the feed put any build number on
                // the package.
                return installed.sign(package);
            } },
        UnsignedCase { "NotBase64",
            [](const testing_support::ReleaseKey &, const QByteArray &) {
                // Blanks and the exclamation mark are not in the Base64 alphabet, so the text
                // cannot pass as a signature.
                return QStringLiteral("not a signature!");
            } }),
    testing_support::rowName);

TEST_F(UpdateCheckTest, RedirectToPlainHttpIsRefused)
{
    publish(1043, "package");
    // The feed and its package address are in order, and only the answer to the download points
    // elsewhere. The rule therefore has to be applied again to the redirect's target, not just to
    // the address in the feed.
    office.on("GET", QStringLiteral("/releases/Orvanta-POS-Setup-1043.exe"),
        FakeResponse::empty(302).withHeader(
            "Location", "http://127.0.0.1:9/Orvanta-POS-Setup-1043.exe"));

    awaitTask(makeService().checkOnce());

    ASSERT_EQ(crumbs().size(), 1);
    EXPECT_TRUE(crumbs()[0].startsWith(QStringLiteral("Update check failed: Refused a redirect")))
        << crumbs()[0].toStdString();
    EXPECT_EQ(QDir(config.updatesDir).entryList(QDir::Files), QStringList());
}

} // namespace
