/*
 * Checks the two inputs of the demo back office: the seed folder and the command line. The shipped
 * seed is loaded as it stands, then copies of it are damaged one file at a time to see that
 * loadDemoSeed throws a SeedError. Option lists go to parseDemoOptions, which accepts them or
 * throws an OptionError. Both tables compare part of the message, so rewording an error in the
 * loader or the parser means changing its row here too.
 */
#include "demo_options.h"
#include "demo_seed.h"

#include "row_name.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using demo::DemoSeed;
using demo::loadDemoSeed;
using demo::SeedError;

// The macro must expand to a string literal, as QStringLiteral pastes a prefix onto it. The folder
// is both the source of the damaged copies and the default handed to the option parser.
const QString kSeed = QStringLiteral(POS_DEMO_SEED_DIR);

TEST(DemoSeedTest, TheShippedSeedHasAManagerAPairingCodeAndEveryDocument)
{
    const DemoSeed seed = loadDemoSeed(kSeed);
    EXPECT_FALSE(seed.pairingCode.isEmpty());
    EXPECT_FALSE(seed.terminalId.isEmpty());
    ASSERT_GE(seed.staff.size(), 2);
    // One member with the flag and one without are both needed: refunds ask for a manager's PIN,
    // and showing a refusal takes somebody who is not a manager.
    EXPECT_TRUE(std::any_of(seed.staff.begin(), seed.staff.end(),
        [](const demo::StaffMember &m) { return m.manager; }));
    EXPECT_TRUE(std::any_of(seed.staff.begin(), seed.staff.end(),
        [](const demo::StaffMember &m) { return !m.manager; }));
    QStringList paths;
    for (const demo::SeedRoute &route : seed.routes) {
        paths.append(route.path);
    }
    for (const char *path :
        { "/api/v3/companies", "/api/v3/store", "/api/v3/categories", "/api/v3/deals",
            "/api/v3/table_areas", "/api/v3/customers", "/api/v3/drivers", "/api/v3/orders" }) {
        EXPECT_TRUE(paths.contains(QLatin1String(path))) << path;
    }
}

// A hand edit gone wrong: one file of a copy of the seed is replaced; the error names the file and
// what is wrong with it.
struct BrokenSeedCase
{
    const char *name;
    const char *file;
    const char *content;
    const char *expected; // part of the message
};

class BrokenSeedTest : public testing_support::TempDirTest,
                       public ::testing::WithParamInterface<BrokenSeedCase>
{
};

TEST_P(BrokenSeedTest, IsRefusedWithTheFileAndTheProblem)
{
    const QDir source(kSeed);
    // The whole seed is copied first, so the file changed below is the one difference from the
    // shipped seed. QFile::copy returns false instead of overwriting, so a leftover file stops the
    // test.
    for (const QString &name : source.entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(source.filePath(name), tempPath(name)));
    }
    const BrokenSeedCase &c = GetParam();
    QFile file(tempPath(QString::fromLatin1(c.file)));
    // A null content stands for a missing file, which is a different case from an empty one.
    if (c.content != nullptr) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        // Closing flushes the buffered text, so the loader reads all of it from disk.
        file.close();
    } else {
        ASSERT_TRUE(file.remove());
    }
    try {
        loadDemoSeed(tempPath(QString()));
        // Reached when nothing was thrown. An exception of another type is not caught below and
        // fails the test as well.
        FAIL() << "the broken seed was accepted";
    } catch (const SeedError &e) {
        const QString message = QString::fromUtf8(e.what());
        // The file is checked apart from the problem, so a message with the right reason but the
        // wrong file still fails.
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.file))) << e.what();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.expected))) << e.what();
    }
}

// In the longer shop.json rows what comes before the fault is well formed, so the check meant is
// the one met. PinTooShort, for example, has a six-digit pairing code and a terminal, then the pin
// 12 with two digits where four are asked. ShopIsAList is valid JSON and has to fail for want of
// pairing_code instead.
INSTANTIATE_TEST_SUITE_P(Seeds, BrokenSeedTest,
    ::testing::Values(BrokenSeedCase { "ShopMissing", "shop.json", nullptr, "cannot be read" },
        BrokenSeedCase {
            "ShopNotJson", "shop.json", "{\"pairing_code\": \"X\",", "not valid JSON" },
        BrokenSeedCase { "ShopIsAList", "shop.json", "[]", "pairing_code" },
        BrokenSeedCase { "PairingCodeNumber", "shop.json", R"({"pairing_code": 42})",
            "\"pairing_code\" must be a text" },
        BrokenSeedCase { "PairingCodeWithLetters", "shop.json", R"({"pairing_code": "DEMO42"})",
            "must be 6 digits" },
        BrokenSeedCase { "PinTooShort", "shop.json",
            R"({"pairing_code": "135790", "terminal": "terminal.json",
                "staff": [{"id": "1", "name": "Ann", "pin": "12", "manager": true}]})",
            "must be 4 digits" },
        BrokenSeedCase { "StaffWithoutPin", "shop.json",
            R"({"pairing_code": "135790", "terminal": "terminal.json",
                "staff": [{"id": "1", "name": "Ann", "manager": true}]})",
            "\"pin\" must be a text" },
        BrokenSeedCase { "PinGivenTwice", "shop.json",
            R"({"pairing_code": "135790", "terminal": "terminal.json",
                "staff": [{"id": "1", "name": "Ann", "pin": "1111", "manager": true},
                          {"id": "2", "name": "Bo", "pin": "1111", "manager": false}]})",
            "given twice" },
        BrokenSeedCase { "ManagerAsText", "shop.json",
            R"({"pairing_code": "135790", "terminal": "terminal.json",
                "staff": [{"id": "1", "name": "Ann", "pin": "1111", "manager": "yes"}]})",
            "\"manager\" must be true or false" },
        BrokenSeedCase { "DocumentOutsideTheFolder", "shop.json",
            R"({"pairing_code": "135790", "terminal": "terminal.json",
                "staff": [{"id": "1", "name": "Ann", "pin": "1111", "manager": true}],
                "documents": [{"method": "GET", "path": "/api/v3/store",
                               "file": "../../secret.json"}]})",
            "inside the seed folder" },
        BrokenSeedCase { "TerminalWithoutId", "terminal.json",
            R"({"data": {"type": "terminal", "attributes": {}}})", "\"id\" must be a text" },
        BrokenSeedCase { "TerminalWithAKey", "terminal.json",
            R"({"data": {"id": "t", "type": "terminal", "attributes": {"api_key": "k"}}})",
            "api_key" },
        BrokenSeedCase { "StoreNotJson", "store.json", "{\"data\": ", "not valid JSON" },
        BrokenSeedCase { "MenuMissing", "categories.json", nullptr, "cannot be read" },
        BrokenSeedCase { "WebOrderWithoutAttributes", "web_order.json",
            R"({"data": {"id": "w", "type": "order"}})", "\"attributes\" must be a map" }),
    testing_support::rowName);

// The command line: only the loopback address may be named, and bad values are refused.
struct OptionCase
{
    const char *name;
    QStringList arguments;
    const char *error; // nullptr: accepted
};

class DemoOptionsTest : public ::testing::TestWithParam<OptionCase>
{
};

TEST_P(DemoOptionsTest, AcceptsOrRefuses)
{
    const OptionCase &c = GetParam();
    if (c.error == nullptr) {
        EXPECT_NO_THROW(demo::parseDemoOptions(c.arguments, kSeed));
        return;
    }
    try {
        demo::parseDemoOptions(c.arguments, kSeed);
        FAIL() << "accepted";
    } catch (const demo::OptionError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.error))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Options, DemoOptionsTest,
    ::testing::Values(OptionCase { "Loopback", { "--listen", "127.0.0.1" }, nullptr },
        OptionCase { "Localhost", { "--listen", "localhost" }, nullptr },
        OptionCase { "AnyAddress", { "--listen", "0.0.0.0" }, "127.0.0.1 only" },
        OptionCase { "LanAddress", { "--listen", "192.168.1.20" }, "127.0.0.1 only" },
        OptionCase { "OtherLoopbackSpelling", { "--listen", "::" }, "127.0.0.1 only" },
        OptionCase { "HostName", { "--listen", "till.example" }, "127.0.0.1 only" },
        OptionCase { "PushOff", { "--push-interval", "0" }, nullptr },
        OptionCase { "PushNegative", { "--push-interval", "-5" }, "whole number" },
        OptionCase { "PushNotANumber", { "--push-interval", "soon" }, "whole number" },
        OptionCase { "LostAnswers", { "--lose-payment-answers", "1" }, nullptr },
        OptionCase {
            "LostAnswersNegative", { "--lose-payment-answers", "-1" }, "whole number of payments" },
        OptionCase { "MissingValue", { "--seed" }, "needs a value" },
        OptionCase { "Unknown", { "--port", "80" }, "Unknown option" }),
    testing_support::rowName);

TEST(DemoOptionsTest, PushIntervalAndSeedAreTaken)
{
    // Nothing here creates /tmp/s, so the test relies on the parser keeping the path as text
    // without looking for the folder.
    const demo::DemoOptions options
        = demo::parseDemoOptions({ "--push-interval", "7", "--seed", "/tmp/s" }, kSeed);
    EXPECT_EQ(options.pushInterval, std::chrono::seconds(7));
    EXPECT_EQ(options.seedDir, QStringLiteral("/tmp/s"));
    EXPECT_EQ(demo::parseDemoOptions({}, kSeed).seedDir, kSeed);
}

} // namespace
