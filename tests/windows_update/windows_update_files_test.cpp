/*
 * Checks the updater's small file helpers against real files in a temporary folder, and the
 * function that stamps a feed URL with a time. The URL and skip-file checks run from tables, a row
 * per input with the exact result expected, while the clean-up check fills a folder and compares
 * what is left.
 */
#include "services/windows_update/windows_update_files.h"

#include "row_name.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using windows_update::cacheBusted;

struct BustCase
{
    const char *name;
    const char *url;
    const char *expected;
};

// Found by gtest through the argument's namespace; without it a failing row would be printed as
// raw bytes.
void PrintTo(const BustCase &row, std::ostream *out)
{
    *out << row.name;
}

class CacheBustedTest : public ::testing::TestWithParam<BustCase>
{
};

TEST_P(CacheBustedTest, SetsOnlyTheNewTime)
{
    const QUrl busted = cacheBusted(QUrl(QString::fromUtf8(GetParam().url)), 1765800000123);

    // Comparing the whole text also fixes the order: from t=5&channel=beta&t=6 both old times go,
    // and the new one comes last.
    EXPECT_EQ(busted.toString(), QString::fromUtf8(GetParam().expected));
    EXPECT_EQ(QUrlQuery(busted).allQueryItemValues(QStringLiteral("t")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Feeds, CacheBustedTest,
    ::testing::Values(BustCase { "NoQuery", "https://r.example/feed.json",
                          "https://r.example/feed.json?t=1765800000123" },
        BustCase { "OtherParametersKept", "https://r.example/feed.json?channel=beta",
            "https://r.example/feed.json?channel=beta&t=1765800000123" },
        BustCase { "OldTimeReplaced", "https://r.example/feed.json?t=5&channel=beta&t=6",
            "https://r.example/feed.json?channel=beta&t=1765800000123" }),
    testing_support::rowName);

class UpdateFilesTest : public testing_support::TempDirTest
{
protected:
    // When the open fails, the ASSERT leaves only this helper, not the test that called it.
    void touch(const QString &name, const QByteArray &bytes = "x")
    {
        QFile file(tempPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(UpdateFilesTest, DeleteOldDownloadsKeepsTheNewPackageFoldersAndOtherFiles)
{
    touch(QStringLiteral("Orvanta-POS-Setup-1041.exe"));
    touch(QStringLiteral("Orvanta-POS-Setup-1042.exe.part"));
    touch(QStringLiteral("Orvanta-POS-Setup-1043.exe"));
    touch(QStringLiteral("install.log"));
    touch(QStringLiteral("skip_build.txt"));
    ASSERT_TRUE(QDir(tempPath()).mkdir(QStringLiteral("Orvanta-POS-Setup-old")));

    windows_update::deleteOldDownloads(tempPath(), tempPath(windows_update::packageFileName(1043)));

    // AllEntries lists folders too, so the folder named like a package is seen to survive.
    QStringList left = QDir(tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // This sort is case-sensitive, which puts the names with a capital O first.
    left.sort();
    EXPECT_EQ(left,
        QStringList({ "Orvanta-POS-Setup-1043.exe", "Orvanta-POS-Setup-old", "install.log",
            "skip_build.txt" }));
}

struct SkipCase
{
    const char *name;
    std::optional<QByteArray> text; // none: no file
    std::optional<qint64> build;
};

void PrintTo(const SkipCase &row, std::ostream *out)
{
    *out << row.name;
}

// WithParamInterface adds the row alone; TestWithParam would bring in a second testing::Test base
// beside the fixture's.
class SkippedBuildTest : public UpdateFilesTest, public ::testing::WithParamInterface<SkipCase>
{
};

TEST_P(SkippedBuildTest, ReadsTheBuildOrNone)
{
    if (GetParam().text) {
        touch(QStringLiteral("skip_build.txt"), *GetParam().text);
    }
    EXPECT_EQ(windows_update::readSkippedBuild(tempPath(QStringLiteral("skip_build.txt"))),
        GetParam().build);
}

// White space around the number is allowed, but "build 1043" gives none: digits are not picked out
// of other text.
INSTANTIATE_TEST_SUITE_P(SkipFile, SkippedBuildTest,
    ::testing::Values(SkipCase { "Plain", QByteArray("1043"), 1043 },
        SkipCase { "WhiteSpaceAround", QByteArray(" 1043\r\n"), 1043 },
        SkipCase { "NotANumber", QByteArray("build 1043"), std::nullopt },
        SkipCase { "Empty", QByteArray(""), std::nullopt },
        SkipCase { "NoFile", std::nullopt, std::nullopt }),
    testing_support::rowName);

} // namespace
