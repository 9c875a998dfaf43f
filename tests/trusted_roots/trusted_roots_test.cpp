/*
 * Checks how PEM text becomes trusted root certificates, first on a single QSslConfiguration
 * through addRootsTo, then for the whole process through trustBundledRoots. The process-wide tests
 * write an asset into a temporary folder, load it, and judge the result by real TLS requests to a
 * loopback server, by the default configuration and by the reports a recorder caught. That
 * configuration and the crash report client are global, so the fixture saves or installs them in
 * SetUp and undoes this in TearDown. The last test reads the asset in the source tree itself.
 */
#include "shared/utils/trusted_roots/trusted_roots.h"

#include "await.h"
#include "fake_back_office.h"
#include "loopback_tls.h"
#include "record_cases.h"
#include "row_name.h"
#include "temp_dir.h"

#include "platform/crash_report_recorder.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testing_support::awaitTask;
using testing_support::FakeBackOffice;
using testing_support::FakeResponse;
using testing_support::fixtureBytes;

QString pem(const char *fixture)
{
    // Trimming removes the final newline, so each case decides what stands between blocks, and a
    // block ends exactly with its END line.
    return QString::fromLatin1(fixtureBytes(QString::fromLatin1(fixture))).trimmed();
}
QString loopbackRoot()
{
    return pem("tls/loopback_cert.pem");
}
QString printerRoot()
{
    return pem("ipp/printer_cert.pem");
}
QString otherRoot()
{
    return pem("ipp/other_cert.pem");
}
// A block with both lines right whose body does not decode to a certificate.
QString corruptBlock()
{
    QString block = otherRoot();
    // The first newline ends the BEGIN line, so the body starts right after it. Forty 'A's are
    // valid base64 for thirty zero bytes, but a certificate has to open with a SEQUENCE tag, so
    // decoding succeeds and parsing fails.
    const qsizetype bodyAt = block.indexOf('\n') + 1;
    block.replace(bodyAt, 40, QString(40, QLatin1Char('A')));
    return block;
}

QSslCertificate certificateOf(const QString &block)
{
    return QSslCertificate(block.toLatin1(), QSsl::Pem);
}

// Order and duplicates do not matter, and an empty wanted list gives true.
bool containsAll(const QList<QSslCertificate> &list, const QList<QSslCertificate> &wanted)
{
    const QSet<QSslCertificate> present(list.cbegin(), list.cend());
    for (const QSslCertificate &c : wanted) {
        if (!present.contains(c)) {
            return false;
        }
    }
    return true;
}

// The texts are functions so that the fixture files are read when a test runs, not while
// GoogleTest registers the rows.
struct RootsCase
{
    const char *name;
    std::function<QString()> text;
    std::function<QStringList()> added; // the blocks that must be trusted afterwards
};

void PrintTo(const RootsCase &row, std::ostream *out)
{
    *out << row.name;
}

class AddRootsToTest : public ::testing::TestWithParam<RootsCase>
{
};

TEST_P(AddRootsToTest, CountsAndTrustsExactlyTheReadableBlocks)
{
    QSslConfiguration context;
    // Taken from the configuration before the call, so the test does not assume how many roots a
    // new one starts with.
    const int before = int(context.caCertificates().size());
    const QStringList added = GetParam().added();

    const int count = trusted_roots_io::addRootsTo(context, GetParam().text());

    EXPECT_EQ(count, added.size());
    const QList<QSslCertificate> trusted = context.caCertificates();
    for (const QString &block : added) {
        EXPECT_TRUE(trusted.contains(certificateOf(block)))
            << certificateOf(block).subjectDisplayName().toStdString();
    }
    EXPECT_FALSE(trusted.contains(certificateOf(otherRoot())) && !added.contains(otherRoot()))
        << "a refused or skipped block is not trusted";
    if (added.isEmpty()) {
        EXPECT_EQ(int(trusted.size()), before) << "nothing read, nothing changes";
    } else {
        // As soon as one block is added, the configuration must hold the system's roots too;
        // otherwise a bundle would replace them and ordinary servers would be refused.
        EXPECT_TRUE(containsAll(trusted, QSslConfiguration::systemCaCertificates()))
            << "the bundle adds to the system's roots";
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, AddRootsToTest,
    ::testing::Values(
        RootsCase { "ThreeBlocksOneCorrupt",
            [] { return loopbackRoot() + "\n" + corruptBlock() + "\n" + printerRoot() + "\n"; },
            [] {
                return QStringList { loopbackRoot(), printerRoot() };
            } },
        RootsCase { "NoBlockAtAll", [] { return QStringLiteral("just some text\n"); },
            [] { return QStringList {}; } },
        RootsCase { "OnlyOtherLabels",
            [] {
                // These blocks are no certificates, so they are passed over: the count is 0 and
                // the configuration stays as it was.
                return QString::fromLatin1(fixtureBytes(QStringLiteral("tls/loopback_key.pem")))
                    + "-----BEGIN X509 CRL-----\nAAAA\n-----END X509 CRL-----\n";
            },
            [] { return QStringList {}; } },
        RootsCase { "LabelsAreCaseSensitive",
            [] { return loopbackRoot().replace("CERTIFICATE", "certificate"); },
            [] { return QStringList {}; } },
        RootsCase { "CommentsBetweenBlocksIgnored",
            [] {
                return "# Deployment roots\n" + loopbackRoot() + "\n# the printers' root\n"
                    + printerRoot() + "\n# end\n";
            },
            [] {
                return QStringList { loopbackRoot(), printerRoot() };
            } },
        RootsCase { "UnterminatedBeginIsNoBlock",
            [] {
                QString open = printerRoot();
                // The trimmed block ends with this line, so cutting its length leaves a BEGIN line
                // and a body without an end. The complete block before it must still be read.
                open.chop(QStringLiteral("-----END CERTIFICATE-----").size());
                return loopbackRoot() + "\n" + open;
            },
            [] { return QStringList { loopbackRoot() }; } },
        RootsCase { "BackToBackBlocks", [] { return loopbackRoot() + printerRoot(); },
            [] {
                // With the newlines trimmed, the END line of the first block and the BEGIN line of
                // the second share one line, and both blocks must still be found.
                return QStringList { loopbackRoot(), printerRoot() };
            } }),
    testing_support::rowName);

// The process's default trust is global: every test here puts it back.
class TrustBundledRootsTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Saved before a test can change it. TearDown also runs after a failed assertion, so the
        // next test starts from the same trust.
        m_saved = QSslConfiguration::defaultConfiguration();
        platform::CrashReportClient::install(&recorder);
    }
    void TearDown() override
    {
        // The recorder is a member of this fixture, so the global client must let go of it before
        // the fixture is destroyed.
        platform::CrashReportClient::install(nullptr);
        QSslConfiguration::setDefaultConfiguration(m_saved);
    }

    QString writeAsset(const QString &text)
    {
        const QString path = tempPath(QStringLiteral("trusted_roots.pem"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        // The QFile closes, and so flushes, when it goes out of scope here; the caller gets the
        // path of a complete file.
        return path;
    }

    // The status of a GET over the process's default trust, or -1 when TLS refused the server.
    static int getStatus(const QUrl &url)
    {
        // A new manager for each call has no open connection to reuse, so every request makes its
        // own handshake under the default configuration of that moment.
        QNetworkAccessManager network;
        // Declared after the manager, so the reply is deleted first and the manager, its parent,
        // does not delete it again.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        bool tlsRefused = false;
        // Nothing calls ignoreSslErrors(), so Qt ends the request after this signal; the flag
        // tells that apart from other failures, which give 0 because no status was received.
        QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
            [&tlsRefused](const QList<QSslError> &) { tlsRefused = true; });
        testing_support::waitUntil([&reply] { return reply->isFinished(); });
        EXPECT_TRUE(reply->isFinished());
        return tlsRefused ? -1 : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    platform::RecordingCrashReportClient recorder;

private:
    QSslConfiguration m_saved;
};

TEST_F(TrustBundledRootsTest, BundledRootIsTrustedBesideTheSystemRoots)
{
    FakeBackOffice server(testing_support::loopbackTlsIdentity());
    server.on("GET", "/ping", FakeResponse::json("{}"));
    const QUrl url = server.baseUrl().resolved(QUrl(QStringLiteral("ping")));
    ASSERT_EQ(getStatus(url), -1) << "the test root is not trusted before the bundle is read";

    // The same server is asked before and after: -1 turns into 200, so the loaded root alone makes
    // the difference.
    const int added = awaitTask(trusted_roots_io::trustBundledRoots(
        writeAsset("# test deployment\n" + loopbackRoot() + "\n")));

    EXPECT_EQ(added, 1);
    EXPECT_EQ(getStatus(url), 200);
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    EXPECT_TRUE(containsAll(QSslConfiguration::defaultConfiguration().caCertificates(), system))
        << "a system root is still trusted";
    EXPECT_TRUE(recorder.events().isEmpty());
}

TEST_F(TrustBundledRootsTest, UntrustedServerStaysRefused)
{
    FakeBackOffice server(testing_support::untrustedTlsIdentity());
    server.on("GET", "/ping", FakeResponse::json("{}"));
    // Loads a valid root that did not sign this server, which shows that adding a root does not
    // loosen the check for other servers.
    awaitTask(trusted_roots_io::trustBundledRoots(writeAsset(loopbackRoot())));

    EXPECT_EQ(getStatus(server.baseUrl().resolved(QUrl(QStringLiteral("ping")))), -1);
}

TEST_F(TrustBundledRootsTest, CommentsAloneAddNothingAndReportNothing)
{
    const QList<QSslCertificate> before
        = QSslConfiguration::defaultConfiguration().caCertificates();

    // A readable asset without blocks is a normal state: it gives 0, like an unreadable one, but
    // without a report.
    EXPECT_EQ(awaitTask(trusted_roots_io::trustBundledRoots(writeAsset("# no roots yet\n"))), 0);

    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
    EXPECT_TRUE(recorder.events().isEmpty());
}

struct UnreadableCase
{
    const char *name;
    const char *path; // inside the test's folder
};

void PrintTo(const UnreadableCase &row, std::ostream *out)
{
    *out << row.name;
}

class UnreadableAssetTest : public TrustBundledRootsTest,
                            public ::testing::WithParamInterface<UnreadableCase>
{
};

TEST_P(UnreadableAssetTest, GivesZeroWithOneReportAndKeepsTheTrust)
{
    // Made for both rows. AFolder then names something that exists but cannot be opened as a file,
    // while Missing names a file that was never written.
    ASSERT_TRUE(QDir(tempPath()).mkpath(QStringLiteral("a_folder")));
    const QList<QSslCertificate> before
        = QSslConfiguration::defaultConfiguration().caCertificates();

    const int added = awaitTask(
        trusted_roots_io::trustBundledRoots(tempPath(QString::fromLatin1(GetParam().path))));

    EXPECT_EQ(added, 0);
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
    // Must be fatal, because the next line indexes the first event.
    ASSERT_EQ(recorder.events().size(), 1);
    EXPECT_TRUE(recorder.events()[0].exceptions.value(0).value.contains("trusted roots"));
}

INSTANTIATE_TEST_SUITE_P(Assets, UnreadableAssetTest,
    ::testing::Values(UnreadableCase { "Missing", "trusted_roots.pem" },
        UnreadableCase { "AFolder", "a_folder" }),
    testing_support::rowName);

// The shipped asset: every block is a root the TLS layer reads, and no test root is among them.
TEST(ShippedTrustedRootsTest, EveryBlockReadsAndNoTestRootShips)
{
    QFile asset(QStringLiteral(POS_SOURCE_DIR "/app/assets/trusted_roots.pem"));
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(asset.readAll());
    QSslConfiguration context;

    const int added = trusted_roots_io::addRootsTo(context, text);

    EXPECT_GT(added, 0);
    // Counts the BEGIN lines in the raw text, so a block that was skipped as unreadable makes the
    // two numbers differ.
    EXPECT_EQ(added, text.count(QStringLiteral("-----BEGIN CERTIFICATE-----")));
    for (const QString &testRoot : { loopbackRoot(), printerRoot(), otherRoot() }) {
        // Section 1 is the first line of the body. Comparing one line finds a test root even if
        // the line endings of the asset differ.
        EXPECT_FALSE(text.contains(testRoot.section('\n', 1, 1)));
    }
}

} // namespace
