/*
 * Pins how the updater's three JSON records are read and written, and which URLs pass
 * isSecureOrLoopbackUrl. Each row of a table pairs an input with the result expected, and one
 * parameterized test runs the rows through the matching function; refused text has to come back as
 * an empty optional. Two plain tests go the other way: they compare toJson byte for byte and then
 * parse that text again, so that writer and reader cannot drift apart.
 */
#include "services/windows_update/windows_update_records.h"

#include "config/api_urls.h"

#include "row_name.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// 64 lower-case hex digits with letters among them, so that toUpper() further down makes a text
// that really differs.
const QString kDigest
    = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

struct ConfigCase
{
    const char *name;
    const char *text;
    std::optional<qint64> build; // none: the updater stays off
};

void PrintTo(const ConfigCase &row, std::ostream *out)
{
    *out << row.name;
}

class WindowsUpdateConfigTest : public ::testing::TestWithParam<ConfigCase>
{
};

TEST_P(WindowsUpdateConfigTest, ReadsOrStaysOff)
{
    const auto config = WindowsUpdateConfig::tryParse(QString::fromUtf8(GetParam().text));

    // This has to be the fatal ASSERT: if a text parsed where the row expects none, the row's
    // empty build would be dereferenced below.
    ASSERT_EQ(config.has_value(), GetParam().build.has_value());
    if (config) {
        EXPECT_EQ(config->build, *GetParam().build);
        EXPECT_EQ(config->feed, QUrl(QStringLiteral("https://releases.example/pos/feed.json")));
        EXPECT_EQ(config->updatesDir, QStringLiteral("C:/Orvanta/updates"));
    }
}

// Bare members without braces or commas, joined to the literals beside them at compile time. A row
// supplies the rest, and so can drop or spoil one member while the others stay right.
#define POS_FEED R"("feed": "https://releases.example/pos/feed.json")"
#define POS_DIR R"("updatesDir": "C:/Orvanta/updates")"

// The build may be a number or text here, so 300 and "300" both read, but 300.5 and "3OO", spelt
// with two capital letters O, leave the updater off. A feed address without a scheme is refused
// just as a missing one is.
INSTANTIATE_TEST_SUITE_P(Config, WindowsUpdateConfigTest,
    ::testing::Values(
        ConfigCase { "BuildAsNumber", "{" POS_FEED R"(, "build": 300, )" POS_DIR "}", 300 },
        ConfigCase { "BuildAsText", "{" POS_FEED R"(, "build": "300", )" POS_DIR "}", 300 },
        ConfigCase {
            "BuildWithFraction", "{" POS_FEED R"(, "build": 300.5, )" POS_DIR "}", std::nullopt },
        ConfigCase {
            "BuildNotANumber", "{" POS_FEED R"(, "build": "3OO", )" POS_DIR "}", std::nullopt },
        ConfigCase { "BuildMissing", "{" POS_FEED ", " POS_DIR "}", std::nullopt },
        ConfigCase { "FeedWithoutScheme",
            R"({"feed": "releases.example/pos/feed.json", "build": 300, )" POS_DIR "}",
            std::nullopt },
        ConfigCase { "FeedMissing", R"({"build": 300, )" POS_DIR "}", std::nullopt },
        ConfigCase { "FeedNotText", R"({"feed": 7, "build": 300, )" POS_DIR "}", std::nullopt },
        ConfigCase { "UpdatesDirMissing", "{" POS_FEED R"(, "build": 300})", std::nullopt },
        ConfigCase { "NotAnObject", "[1, 2]", std::nullopt },
        ConfigCase { "NotJson", "feed=https://releases.example", std::nullopt }),
    testing_support::rowName);

// The defaults let a refused row stop after build, and give an empty version to rows whose feed
// names none.
struct FeedCase
{
    const char *name;
    std::optional<QString> text;
    std::optional<qint64> build; // none: no feed
    QString file = {};
    QString sha256 = {};
    QString version = {};
};

void PrintTo(const FeedCase &row, std::ostream *out)
{
    *out << row.name;
}

class WindowsUpdateFeedTest : public ::testing::TestWithParam<FeedCase>
{
};

TEST_P(WindowsUpdateFeedTest, ReadsOrRefuses)
{
    // The folder and the query both matter: a bare file name takes the place of feed.json and
    // drops ?channel=a, giving /pos/stable/setup-301.exe on the same host.
    const QUrl feedUri(QStringLiteral("https://releases.example/pos/stable/feed.json?channel=a"));

    const auto feed = WindowsUpdateFeed::tryParse(GetParam().text, feedUri);

    ASSERT_EQ(feed.has_value(), GetParam().build.has_value());
    if (feed) {
        EXPECT_EQ(feed->build, *GetParam().build);
        EXPECT_EQ(feed->file.toString(), GetParam().file);
        EXPECT_EQ(feed->sha256, GetParam().sha256);
        EXPECT_EQ(feed->version, GetParam().version);
    }
}

QString feedText(const QString &members)
{
    return QLatin1Char('{') + members + QLatin1Char('}');
}

// Stricter than the config about the build: the text "301" is refused, and so is 301.0, although
// its value is whole. The version may be absent, but one that is not text spoils the entire feed.
// A digest needs exactly 64 hex digits, so one row is a digit short and another has the right
// length in the letter g.
INSTANTIATE_TEST_SUITE_P(Feed, WindowsUpdateFeedTest,
    ::testing::Values(
        FeedCase { "BareFileResolvesBesideTheFeed",
            feedText(QStringLiteral(
                R"("version": "3.1.0", "build": 301, "file": "setup-301.exe", "sha256": "%1")")
                         .arg(kDigest)),
            301, QStringLiteral("https://releases.example/pos/stable/setup-301.exe"), kDigest,
            QStringLiteral("3.1.0") },
        FeedCase { "AbsoluteFileKept",
            feedText(QStringLiteral(
                R"("build": 301, "file": "https://cdn.example/p/s.exe", "sha256": "%1")")
                         .arg(kDigest)),
            301, QStringLiteral("https://cdn.example/p/s.exe"), kDigest },
        FeedCase { "UpperCaseDigestKeptInLowerCase",
            feedText(QStringLiteral(R"("build": 301, "file": "s.exe", "sha256": "%1")")
                         .arg(kDigest.toUpper())),
            301, QStringLiteral("https://releases.example/pos/stable/s.exe"), kDigest },
        FeedCase { "DigestOf63Digits",
            feedText(QStringLiteral(R"("build": 301, "file": "s.exe", "sha256": "%1")")
                         .arg(kDigest.left(63))),
            std::nullopt },
        FeedCase { "DigestNotHex",
            feedText(QStringLiteral(R"("build": 301, "file": "s.exe", "sha256": "%1")")
                         .arg(QString(64, QLatin1Char('g')))),
            std::nullopt },
        FeedCase { "BuildAsText",
            feedText(
                QStringLiteral(R"("build": "301", "file": "s.exe", "sha256": "%1")").arg(kDigest)),
            std::nullopt },
        FeedCase { "BuildWithFraction",
            feedText(
                QStringLiteral(R"("build": 301.0, "file": "s.exe", "sha256": "%1")").arg(kDigest)),
            std::nullopt },
        FeedCase { "VersionNotText",
            feedText(
                QStringLiteral(R"("version": 3, "build": 301, "file": "s.exe", "sha256": "%1")")
                    .arg(kDigest)),
            std::nullopt },
        FeedCase { "FileMissing",
            feedText(QStringLiteral(R"("build": 301, "sha256": "%1")").arg(kDigest)),
            std::nullopt },
        FeedCase { "NoText", std::nullopt, std::nullopt },
        FeedCase { "NotJson", QStringLiteral("<html>maintenance</html>"), std::nullopt }),
    testing_support::rowName);

struct ReadyCase
{
    const char *name;
    const char *text;
    bool reads;
};

void PrintTo(const ReadyCase &row, std::ostream *out)
{
    *out << row.name;
}

class ReadyUpdateTest : public ::testing::TestWithParam<ReadyCase>
{
};

TEST_P(ReadyUpdateTest, ReadsOnlyACompleteMarker)
{
    EXPECT_EQ(ReadyUpdate::tryParse(QByteArray(GetParam().text)).has_value(), GetParam().reads);
}

// The same digits as kDigest, in a form that can be joined to other literals. The two must stay
// equal, because the round trip below writes kDigest and expects this text.
#define POS_READY_DIGEST "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"

// No row carries a signature and the complete one still reads, so the marker may lack it. The
// truncated row ends inside a string, as a file written only in part could.
INSTANTIATE_TEST_SUITE_P(Marker, ReadyUpdateTest,
    ::testing::Values(
        ReadyCase { "Complete",
            R"({"build": 301, "version": "3.1", "file": "/u/s.exe", "sha256": ")" POS_READY_DIGEST
            R"("})",
            true },
        ReadyCase {
            "WithoutDigest", R"({"build": 301, "version": "3.1", "file": "/u/s.exe"})", false },
        ReadyCase { "BuildAsText",
            R"({"build": "301", "file": "/u/s.exe", "sha256": ")" POS_READY_DIGEST R"("})", false },
        ReadyCase { "FileNotText",
            R"({"build": 301, "file": 1, "sha256": ")" POS_READY_DIGEST R"("})", false },
        ReadyCase { "Truncated", R"({"build": 301, "file": "/u/s.e)", false }),
    testing_support::rowName);

// gtest lists the table's rows under Marker/ReadyUpdateTest, so this plain test can use the same
// name without clashing with the fixture class.
TEST(ReadyUpdateTest, WritesItsKeysInOrderAndReadsBack)
{
    // Filled by position: swapping two text fields of ReadyUpdate would still compile and put the
    // wrong values here.
    const ReadyUpdate ready { 301, QStringLiteral("3.1"),
        QStringLiteral("/u/Orvanta-POS-Setup-301.exe"), kDigest, QString() };

    const QByteArray text = ready.toJson();

    // Compared as bytes, since a comparison of parsed objects would miss the key order, which is
    // not the alphabetical one that QJsonObject gives. The empty signature is left out, not
    // written as an empty member.
    EXPECT_EQ(text,
        QByteArray(
            R"({"build":301,"version":"3.1","file":"/u/Orvanta-POS-Setup-301.exe","sha256":")" POS_READY_DIGEST
            R"("})"));
    const auto back = ReadyUpdate::tryParse(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->build, 301);
    EXPECT_EQ(back->file, ready.file);
    EXPECT_EQ(back->sha256, kDigest);
}

TEST(WindowsUpdateConfigTest, WritesWhatANewReleaseReadsBack)
{
    WindowsUpdateConfig config;
    config.feed = QUrl(QStringLiteral("https://r.example/pos/feed.json?channel=beta"));
    config.build = 1043;
    // The quotes have to be escaped on the way out and come back plain; left as they are, they
    // would end the JSON string early.
    config.updatesDir = QStringLiteral("/var/lib/pos/updates \"odd\"");

    const QByteArray text = config.toJson();

    EXPECT_EQ(text,
        QByteArray(R"({"feed":"https://r.example/pos/feed.json?channel=beta","build":1043,)"
                   R"("updatesDir":"/var/lib/pos/updates \"odd\""})"));
    const auto back = WindowsUpdateConfig::tryParse(QString::fromUtf8(text));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->feed, config.feed);
    EXPECT_EQ(back->build, 1043);
    EXPECT_EQ(back->updatesDir, config.updatesDir);
}

struct SchemeCase
{
    const char *name;
    const char *url;
    bool allowed;
};

void PrintTo(const SchemeCase &row, std::ostream *out)
{
    *out << row.name;
}

class UpdateTransportTest : public ::testing::TestWithParam<SchemeCase>
{
};

TEST_P(UpdateTransportTest, HttpsOrLoopbackHttpOnly)
{
    EXPECT_EQ(isSecureOrLoopbackUrl(QUrl(QString::fromUtf8(GetParam().url))), GetParam().allowed);
}

// Plain http passes for localhost and for loopback addresses beyond the usual one, but not for
// another machine on a private network. ftp is refused even on loopback, so the scheme is judged
// as well as the host.
INSTANTIATE_TEST_SUITE_P(Schemes, UpdateTransportTest,
    ::testing::Values(SchemeCase { "Https", "https://releases.example/feed.json", true },
        SchemeCase { "HttpLoopback", "http://127.0.0.1:8080/feed.json", true },
        SchemeCase { "HttpLoopbackRange", "http://127.8.0.1/feed.json", true },
        SchemeCase { "HttpLocalhost", "http://localhost/feed.json", true },
        SchemeCase { "HttpElsewhere", "http://releases.example/feed.json", false },
        SchemeCase { "HttpPrivateNetwork", "http://192.168.1.20/feed.json", false },
        SchemeCase { "Ftp", "ftp://127.0.0.1/feed.json", false },
        SchemeCase { "File", "file:///tmp/feed.json", false }),
    testing_support::rowName);

} // namespace
