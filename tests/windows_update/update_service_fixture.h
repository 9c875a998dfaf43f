/*
 * Gives the updater's tests an installed terminal and a release host to point a
 * WindowsUpdateService at. SetUp fills config and trusts the loopback server's root; a test then
 * publishes a build or prepares a ready one, changes config or timings if it needs to, and only
 * then calls makeService, which passes both on as they stand. The helpers at the end read the
 * outcome back from the server's request list, the recorder and the updates folder. TearDown
 * undoes the global changes.
 */
#pragma once

#include "services/windows_update/windows_update_files.h"
#include "services/windows_update/windows_update_service.h"
#include "shared/utils/trusted_roots/trusted_roots.h"

#include "platform/crash_report_recorder.h"

#include "await.h"
#include "fake_back_office.h"
#include "hand_timers.h"
#include "loopback_tls.h"
#include "manual_clock.h"
#include "release_key.h"
#include "temp_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSslConfiguration>

#include <memory>

namespace update_testing {

using testing_support::FakeBackOffice;
using testing_support::FakeResponse;

inline QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the caller.
inline QByteArray readAllOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, so a test can write into the updates folder, which SetUp names
// but does not create. A failed mkpath shows up as the failed open, which throws.
inline void writeFileAt(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    file.write(bytes);
}

// An installed terminal at build 1042 whose release feed is a loopback HTTPS server, trusted
// through the bundled roots as the running program trusts its release host. The process's default
// trust, crash-report client and clock are global: every test here puts them back.
class UpdateServiceTest : public testing_support::TempDirTest
{
protected:
    static constexpr qint64 kInstalled = 1042;

    void SetUp() override
    {
        TempDirTest::SetUp();
        // Saved before the first change, because gtest runs TearDown even when the ASSERT below
        // ends SetUp early.
        m_savedTrust = QSslConfiguration::defaultConfiguration();
        platform::CrashReportClient::install(&recorder);
        writeFileAt(tempPath(QStringLiteral("roots.pem")), testing_support::loopbackRootPem());
        ASSERT_EQ(testing_support::awaitTask(
                      trusted_roots_io::trustBundledRoots(tempPath(QStringLiteral("roots.pem")))),
            1);
        // Drops whatever was recorded while the roots were set up, so that a test sees only its
        // own breadcrumbs.
        recorder.clear();
        config.feed = office.baseUrl().resolved(QUrl(QStringLiteral("releases/feed.json")));
        config.build = kInstalled;
        config.updatesDir = tempPath(QStringLiteral("updates"));
        config.publicKey = releaseKey.publicKey();
    }
    void TearDown() override
    {
        // The service goes first, while the recorder is still installed and the test's trust still
        // stands. The client is uninstalled here because recorder, a member, is destroyed soon
        // after.
        service.reset();
        platform::CrashReportClient::install(nullptr);
        QSslConfiguration::setDefaultConfiguration(m_savedTrust);
    }

    // A second call builds the new service before the old one is destroyed; a reference from the
    // earlier call then dangles.
    WindowsUpdateService &makeService(WindowsUpdateOperations operations = {})
    {
        service = std::make_unique<WindowsUpdateService>(
            config, timings, std::move(operations), timers);
        return *service;
    }

    // The feed names "Orvanta-POS-Setup-<build>.exe" beside itself, signed by the release key as
    // that build unless another signature is given.
    void publish(qint64 build, const QByteArray &package, const QString &digest = {},
        const QString &signature = {})
    {
        const QString name = windows_update::packageFileName(build);
        // The first arg() fills both %1 places, so build 1043 gives version 4.1043; the second
        // fills %2 to %4 in one pass. A digest or signature passed by the test goes in unchecked,
        // which lets the feed disagree with the package served below.
        office.on("GET", QStringLiteral("/releases/feed.json"),
            FakeResponse::json(QStringLiteral(
                R"({"version": "4.%1", "build": %1, "file": "%2", "sha256": "%3", "signature": "%4"})")
                                   .arg(build)
                                   .arg(name, digest.isEmpty() ? sha256Of(package) : digest,
                                       signature.isEmpty() ? releaseKey.signRelease(build, package)
                                                           : signature)
                                   .toStdString()));
        office.on("GET", QStringLiteral("/releases/") + name,
            FakeResponse::text(package, 200, "application/octet-stream"));
    }

    QString updatesPath(const QString &name) const
    {
        return QDir(config.updatesDir).filePath(name);
    }
    QString packagePath(qint64 build) const
    {
        return updatesPath(windows_update::packageFileName(build));
    }

    // Counts by path prefix, so requests for the feed are left out and packages of different
    // builds add up together.
    int packageRequests() const
    {
        int count = 0;
        for (const auto &request : office.requests()) {
            count
                += request.path.startsWith(QStringLiteral("/releases/Orvanta-POS-Setup-")) ? 1 : 0;
        }
        return count;
    }

    // The updater's breadcrumbs, oldest first.
    QStringList crumbs() const
    {
        QStringList messages;
        for (const platform::Breadcrumb &crumb : recorder.breadcrumbs()) {
            if (crumb.category == QStringLiteral("windows_update")) {
                messages << crumb.message;
            }
        }
        return messages;
    }

    // A verified package of `build` with its ready marker, as a finished check leaves them.
    ReadyUpdate prepareReady(qint64 build, const QByteArray &package = "package bytes")
    {
        writeFileAt(packagePath(build), package);
        ReadyUpdate ready;
        ready.build = build;
        ready.version = QStringLiteral("4.%1").arg(build);
        ready.file = packagePath(build);
        // Digest and signature come from the same bytes that were written, so the marker fits its
        // package until a test changes one of them.
        ready.sha256 = sha256Of(package);
        ready.signature = releaseKey.signRelease(build, package);
        writeFileAt(updatesPath(QStringLiteral("ready.json")), ready.toJson());
        return ready;
    }

    testing_support::ReleaseKey releaseKey;
    platform::RecordingCrashReportClient recorder;
    testing_support::ManualClock clock;
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    FakeBackOffice office { testing_support::loopbackTlsIdentity() };
    WindowsUpdateConfig config;
    WindowsUpdateTimings timings;
    std::unique_ptr<WindowsUpdateService> service;

private:
    QSslConfiguration m_savedTrust;
};

} // namespace update_testing
