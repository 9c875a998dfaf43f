// The preferences file on a disk that fills up: the printed-receipt records and the terminal's
// registration are refused with an error, and after a restart the earlier file is whole.
#include "config/app_config.h"
#include "config/config_errors.h"
#include "config/preferences_store.h"
#include "peripheral/track_receipts_controller.h"
#include "server/dto/terminal_details.h"

#include "await.h"
#include "config_asset.h"
#include "manual_clock.h"
#include "row_name.h"
#include "temp_dir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace full_disk_preferences_test {

using testing_support::awaitTask;

// While it lives, no file of the process may grow past `bytes`: a full disk, as the writer
// meets it (a short write, then a refused one).
class FileSizeLimit
{
public:
    // Growing a file past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. The
    // signal is ignored first, in the initialiser, so the write fails with an error that the code
    // under test can report.
    explicit FileSizeLimit(qint64 bytes)
        : m_previousSignal(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Only the soft limit is lowered. The hard limit stays as it was, because a process
        // without privileges could not raise it again in the destructor.
        const rlimit full { rlim_t(bytes), m_previous.rlim_max };
        ::setrlimit(RLIMIT_FSIZE, &full);
    }
    // Lifts the limit before the signal's earlier handling returns, so the default action is never
    // in force while files are still limited.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousSignal);
    }
    // A copy would put the old limit back when it died, while the first object still counts on the
    // lowered one.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous {};
    void (*m_previousSignal)(int);
};

class FullDiskPreferences : public testing_support::TempDirTest
{
public:
    // Also used by the rows of the table below.
    QString prefsPath() const { return tempPath("preferences.ini"); }

    // The store and the records as a (re)started terminal reads them.
    std::shared_ptr<SettingsPreferencesStore> openPrefs()
    {
        // Each call makes a new store on the same path. Dropping the old one and calling this
        // again is how the tests play a restart.
        return std::make_shared<SettingsPreferencesStore>(prefsPath());
    }
    std::shared_ptr<TrackReceiptsController> loadRecords(std::shared_ptr<PreferencesStore> prefs)
    {
        auto records = std::make_shared<TrackReceiptsController>(std::move(prefs));
        // Records load asynchronously; asked before this, they would answer as if nothing had
        // printed.
        awaitTask(records->ready());
        return records;
    }
    std::shared_ptr<AppConfig> loadConfig(std::shared_ptr<PreferencesStore> prefs)
    {
        // The credential store belongs to the fixture and outlives each config made here, so a
        // config loaded after a restart meets the same credentials.
        return testing_support::configFromAsset(tempPath("production.json"),
            R"({"apiUrl":"https://api.example.test/","useWebSockets":true})", std::move(prefs),
            credentials);
    }
    static std::shared_ptr<TerminalDetails> terminal(const QString &id, int padding = 0)
    {
        auto t = std::make_shared<TerminalDetails>();
        t->id = id;
        t->apiKey = QStringLiteral("key");
        // A long name makes a document too large for the room left.
        t->name = QString(padding, QLatin1Char('n'));
        return t;
    }
    // Pads with zeros to six digits, so 39 gives "order-000039".
    static QString orderId(int i) { return QStringLiteral("order-%1").arg(i, 6, 10, QChar('0')); }

    testing_support::ManualClock clock;
    std::shared_ptr<platform::InMemoryCredentialStore> credentials
        = std::make_shared<platform::InMemoryCredentialStore>();
};

// What is written while the disk is full.
struct FullDiskRow
{
    const char *name;
    // Writes what no longer fits; answers whether the writer reported success.
    std::function<bool(FullDiskPreferences &, std::shared_ptr<SettingsPreferencesStore>)> write;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// object's raw bytes.
inline void PrintTo(const FullDiskRow &row, std::ostream *out)
{
    *out << row.name;
}

// Parameters are added in a subclass so that the plain TEST_F cases below can use the base fixture
// without them.
class FullDiskWrite : public FullDiskPreferences, public ::testing::WithParamInterface<FullDiskRow>
{
};

TEST_P(FullDiskWrite, IsRefusedAndTheEarlierFileIsWholeAfterARestart)
{
    {
        // The block ends the first run: its store and records are gone before the file is read as
        // the reference.
        const auto prefs = openPrefs();
        // The temporary config lives until the end of the full expression, so it is still there
        // while the registration is awaited.
        awaitTask(loadConfig(prefs)->registerTerminal(terminal(QStringLiteral("31"))));
        const auto records = loadRecords(prefs);
        for (int i = 0; i < 40; ++i) {
            records->mark(orderId(i), PrintType::Kitchen, PrintSource::Auto);
        }
        ASSERT_TRUE(records->saveToStorage());
    }
    QFile before(prefsPath());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray whole = before.readAll();
    before.close();

    {
        const auto prefs = openPrefs();
        bool reported = true;
        {
            // Leaves 4096 bytes beyond the earlier size: rewriting the old content would fit, the
            // rows' additions do not. The limit covers the whole process, so its block holds
            // nothing but the write.
            const FileSizeLimit full(whole.size() + 4096);
            reported = GetParam().write(*this, prefs);
        }
        EXPECT_FALSE(reported) << "a write the disk cut short is never reported as saved";
        // Compares the live store with one newly opened on the file. In the registration row, a
        // store that kept the refused terminal "32" in memory would differ here.
        EXPECT_EQ(prefs->text(AppConfig::kRegisteredTerminal),
            openPrefs()->text(AppConfig::kRegisteredTerminal))
            << "the store answers what the file holds";
    }

    QFile after(prefsPath());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), whole);
    const auto prefs = openPrefs();
    const auto config = loadConfig(prefs);
    ASSERT_NE(config->terminalDetails(), nullptr) << "still paired after the restart";
    EXPECT_EQ(config->terminalDetails()->id, QStringLiteral("31"));
    const auto records = loadRecords(prefs);
    // Orders 0 to 39 were saved before the disk filled; a larger count would mean that refused
    // marks reached the file.
    EXPECT_EQ(records->orders().size(), 40);
    EXPECT_TRUE(records->has(orderId(39), PrintType::Kitchen, PrintSource::Auto));
    EXPECT_EQ(QDir(tempPath()).entryList({ "preferences.ini.tmp-*" }, QDir::Files | QDir::Hidden),
        QStringList())
        << "nothing half-written is left beside the file";
}

INSTANTIATE_TEST_SUITE_P(Table, FullDiskWrite,
    ::testing::Values(
        FullDiskRow { "printed_receipt_records",
            [](FullDiskPreferences &, std::shared_ptr<SettingsPreferencesStore> prefs) {
                auto records = std::make_shared<TrackReceiptsController>(prefs);
                awaitTask(records->ready());
                // Starts after the 40 saved orders, so all 3960 marks are new. Their 12-character
                // ids alone come to 47,520 characters, far over the 4096 bytes left.
                for (int i = 40; i < 4000; ++i) {
                    records->mark(QStringLiteral("order-%1").arg(i, 6, 10, QChar('0')),
                        PrintType::Customer, PrintSource::Auto);
                }
                return records->saveToStorage();
            } },
        FullDiskRow { "terminal_registration",
            [](FullDiskPreferences &self, std::shared_ptr<SettingsPreferencesStore> prefs) {
                const auto config = self.loadConfig(prefs);
                // A refused registration arrives as a StateError, not as a return value, and is
                // turned into the row's false. Any other exception escapes and fails the test.
                try {
                    awaitTask(config->registerTerminal(
                        FullDiskPreferences::terminal(QStringLiteral("32"), 200'000)));
                } catch (const StateError &) {
                    return false;
                }
                return true;
            } },
        FullDiskRow { "a_single_large_value",
            [](FullDiskPreferences &, std::shared_ptr<SettingsPreferencesStore> prefs) {
                // A single value of 200,000 characters exceeds the room left by itself, whatever
                // else the file holds.
                return prefs->setText(QStringLiteral("large"), QString(200'000, QLatin1Char('x')));
            } }),
    testing_support::rowName);

// Values of every form the terminal stores read back as written, also after a restart.
TEST_F(FullDiskPreferences, ValuesReadBackAfterARestart)
{
    {
        const auto prefs = openPrefs();
        // Quotes, the equals sign, the semicolon and the line break can all carry meaning in an
        // INI file, so they must be escaped to survive.
        ASSERT_TRUE(prefs->setText("text", "a = \"b\"; c\nd"));
        ASSERT_TRUE(prefs->setFlag("flag", true));
        ASSERT_TRUE(prefs->setTextList("list", { "x", "y" }));
        // A list of one must come back as a list, not as plain text, and the empty one below as an
        // empty list.
        ASSERT_TRUE(prefs->setTextList("one", { "x" }));
        ASSERT_TRUE(prefs->setTextList("none", {}));
        ASSERT_TRUE(prefs->setValue("columns/10.0.0.1", 42));
        ASSERT_TRUE(prefs->setText("gone", "soon"));
        ASSERT_TRUE(prefs->remove("gone"));
    }
    const auto prefs = openPrefs();
    EXPECT_EQ(prefs->text("text"), QStringLiteral("a = \"b\"; c\nd"));
    EXPECT_EQ(prefs->flag("flag"), true);
    EXPECT_EQ(prefs->textList("list"), QStringList({ "x", "y" }));
    EXPECT_EQ(prefs->textList("one"), QStringList({ "x" }));
    EXPECT_EQ(prefs->textList("none"), QStringList());
    EXPECT_EQ(prefs->value("columns/10.0.0.1").toInt(), 42);
    EXPECT_FALSE(prefs->contains("gone"));
    // The mask keeps just the group and other read bits; both must be clear, so only the owner may
    // read the file.
    EXPECT_EQ(QFileInfo(prefsPath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
        QFile::Permissions());
}

// Two stores of the one file (the sign-out clean-up opens its own) never undo each other.
TEST_F(FullDiskPreferences, TwoStoresOfOneFileKeepEachOthersWrites)
{
    // Both stores are opened before either writes, so neither has seen the other's values at
    // opening.
    const auto first = openPrefs();
    const auto second = openPrefs();
    ASSERT_TRUE(first->setText("a", "1"));
    ASSERT_TRUE(second->setText("b", "2"));
    // The first store writes again after the second one did. Saving only what it knew itself would
    // drop "b" from the file.
    ASSERT_TRUE(first->setText("c", "3"));
    // A third store shows what the file holds, not what either writer remembers.
    const auto fresh = openPrefs();
    EXPECT_EQ(fresh->text("a"), QStringLiteral("1"));
    EXPECT_EQ(fresh->text("b"), QStringLiteral("2"));
    EXPECT_EQ(fresh->text("c"), QStringLiteral("3"));
}

} // namespace full_disk_preferences_test
