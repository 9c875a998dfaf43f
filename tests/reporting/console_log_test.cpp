#include "reporting_fixture.h"

#include "log_capture.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include "platform/log_categories.h"

#include "row_name.h"

#include <QLoggingCategory>

namespace {

using reporting_test::ReportingTest;
using testing_support::LogCapture;

// ---- console prefixes --------------------------------------------------------------------------

struct PrefixCase
{
    const char *name;
    const QLoggingCategory &(*category)();
    QtMsgType type;
    QString message;
    QString line;
};

void PrintTo(const PrefixCase &c, std::ostream *os)
{
    *os << c.name;
}

// Where Qt itself and libraries write.
const QLoggingCategory &qtDefault()
{
    return *QLoggingCategory::defaultCategory();
}

class ConsolePrefixTest : public ::testing::TestWithParam<PrefixCase>
{
};

// Support reads these prefixes; call sites never type them.
TEST_P(ConsolePrefixTest, ComesFromTheCategory)
{
    const PrefixCase &c = GetParam();
    LogCapture capture;
    switch (c.type) {
    case QtDebugMsg:
        qCDebug(c.category).noquote() << c.message;
        break;
    case QtWarningMsg:
        qCWarning(c.category).noquote() << c.message;
        break;
    default:
        qCInfo(c.category).noquote() << c.message;
        break;
    }
    EXPECT_EQ(capture.lines(), QStringList { c.line });
}

INSTANTIATE_TEST_SUITE_P(Categories, ConsolePrefixTest,
    ::testing::Values(PrefixCase { "config", lcConfig, QtInfoMsg, "Loaded terminal: id=t1",
                          "[AppConfig] Loaded terminal: id=t1" },
        PrefixCase { "config_warning_keeps_its_text", lcConfig, QtWarningMsg,
            "The API key cannot be read", "[AppConfig] The API key cannot be read" },
        PrefixCase { "startup", lcStartup, QtWarningMsg, "initFirebase failed",
            "[Startup] initFirebase failed" },
        PrefixCase { "store_status", lcStoreStatus, QtWarningMsg, "probe failed",
            "[StoreStatus] probe failed" },
        PrefixCase {
            "orders", lcOrders, QtInfoMsg, "getOrders: 3 orders", "[KDS:API] getOrders: 3 orders" },
        PrefixCase { "records_debug", lcRecords, QtDebugMsg, "Unknown order_status from API: x",
            "[DTO] Unknown order_status from API: x" },
        PrefixCase { "printer", lcPrinter, QtInfoMsg, "Kitchen printer online",
            "[PRINTER] Kitchen printer online" },
        PrefixCase { "printer_diag", lcPrinterDiag, QtInfoMsg, "status {online: true}",
            "[PRINTER-DIAG] status {online: true}" },
        PrefixCase { "memory", lcMemory, QtWarningMsg, "system memory pressure",
            "[Memory] system memory pressure" },
        PrefixCase { "push_names_itself", lcPush, QtInfoMsg, "WebSocket: Heartbeat ping sent",
            "WebSocket: Heartbeat ping sent" },
        PrefixCase { "mobile_names_itself", lcMobile, QtInfoMsg,
            "Firebase initialized with default options",
            "Firebase initialized with default options" },
        PrefixCase { "platform_credentials", platform::lcCredentials, QtWarningMsg,
            "The credentials file is damaged; ignoring it",
            "[Credentials] The credentials file is damaged; ignoring it" },
        PrefixCase { "platform_crash_report", platform::lcCrashReport, QtInfoMsg,
            "reporting is off", "[CRASH-REPORT] reporting is off" },
        PrefixCase { "qt_default", qtDefault, QtWarningMsg,
            "QObject::connect: invalid nullptr parameter",
            "QObject::connect: invalid nullptr parameter" }),
    testing_support::rowName);

// The level marks of the general log operations, and their records unchanged beside them.
TEST_F(ReportingTest, LogOperationsPrintTheirLevelAndStillSendTheRecord)
{
    enableLogging = true;
    LogCapture capture;
    utils::logInfo(QStringLiteral("Order 12 fired"), { { QStringLiteral("order"), 12 } });
    utils::logWarning(QStringLiteral("Printer slow"));
    utils::logSuccess(QStringLiteral("Shift closed"));
    EXPECT_EQ(capture.lines(),
        QStringList(
            { "[INFO] Order 12 fired", "[WARNING] Printer slow", "[SUCCESS] Shift closed" }));
    ASSERT_EQ(recorder.logs().size(), 3);
    EXPECT_EQ(recorder.logs()[0].body, QStringLiteral("Order 12 fired"));
}

// ---- secrets -----------------------------------------------------------------------------------

const QString kRegisteredKey = QStringLiteral("sk_live_console_9f8e7d6c");

struct SecretCase
{
    const char *name;
    QString line;
    QString printed;
};

void PrintTo(const SecretCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConsoleSecretsTest : public ::testing::TestWithParam<SecretCase>
{
protected:
    void SetUp() override { utils::protectSecret(kRegisteredKey); }
};

TEST_P(ConsoleSecretsTest, NeverReachALine)
{
    const SecretCase &c = GetParam();
    EXPECT_EQ(utils::consoleLine(QtInfoMsg, lcHttp().categoryName(), c.line),
        QStringLiteral("[HTTP] ") + c.printed);
}

INSTANTIATE_TEST_SUITE_P(Lines, ConsoleSecretsTest,
    ::testing::Values(
        SecretCase { "registered_key_anywhere", "sending with sk_live_console_9f8e7d6c now",
            "sending with [Filtered] now" },
        SecretCase { "api_key_assignment", "retry api_key=abc123, attempt 2",
            "retry api_key=[Filtered], attempt 2" },
        SecretCase { "key_header", "X-API-Key: k-998877", "X-API-Key: [Filtered]" },
        SecretCase { "staff_pin_in_a_body", R"(body {"user_pin":"7351"})",
            R"(body {"user_pin":"[Filtered]"})" },
        SecretCase { "pairing_code_in_a_body", R"(POST pair {"pin": "739154"})",
            R"(POST pair {"pin": "[Filtered]"})" },
        SecretCase { "pin_in_free_text", "sign-in with pin: 4821 refused",
            "sign-in with pin: [Filtered] refused" },
        SecretCase { "client_secret", "client_secret=pi_secret_xyz", "client_secret=[Filtered]" },
        SecretCase { "query_string", "GET https://api.example.test/api/v3/orders?page=2&token=z",
            "GET https://api.example.test/api/v3/orders" },
        SecretCase { "socket_address_with_key",
            "WebSocket: Creating new connection to wss://api.example.test/cable?x-api-key=abc",
            "WebSocket: Creating new connection to wss://api.example.test/cable" },
        // A text a component already filtered prints as it is, so it can be compared with the
        // failure it came from.
        SecretCase { "already_filtered", R"(source was "x-api-key=[Filtered]&x-client=pos")",
            R"(source was "x-api-key=[Filtered]&x-client=pos")" },
        SecretCase {
            "masked_by_its_component", "x-api-key=***&x-client=pos", "x-api-key=***&x-client=pos" },
        SecretCase { "stars_in_a_value_are_not_a_mask", "api_key=**abc", "api_key=[Filtered]" },
        SecretCase { "ordinary_words_stay", "pinned: true, pin_required: false, printerId=p1",
            "pinned: true, pin_required: false, printerId=p1" }),
    testing_support::rowName);

// The installed handler is the one the whole program prints through: a raw Qt line is filtered
// on its way to standard output too.
TEST(ConsoleHandlerTest, PrintsFilteredLinesOnStandardOutput)
{
    testing::internal::CaptureStdout();
    qCWarning(lcConfig) << "pairing refused for pin=4821";
    qWarning("raw line with api_key=abc123");
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(out,
        QStringLiteral("[AppConfig] pairing refused for pin=[Filtered]\n"
                       "raw line with api_key=[Filtered]\n"));
}

// ---- categories that can be switched off -------------------------------------------------------

class CategoryRulesTest : public ReportingTest
{
protected:
    void TearDown() override
    {
        QLoggingCategory::setFilterRules(QString());
        ReportingTest::TearDown();
    }
};

TEST_F(CategoryRulesTest, EveryCategoryPrintsInfoUnlessARuleSilencesIt)
{
    for (const auto category : { lcLog, lcLogSuccess, lcConfig, lcStartup, lcStoreStatus, lcOrders,
             lcRecords, lcHttp, lcPush, lcPrinter, lcPrinterDiag, lcMemory, lcMobile, lcUi,
             platform::lcCredentials, platform::lcCrashReport }) {
        EXPECT_TRUE(category().isInfoEnabled()) << category().categoryName();
        EXPECT_TRUE(category().isDebugEnabled()) << category().categoryName();
    }

    enableLogging = true;
    QLoggingCategory::setFilterRules(QStringLiteral("pos.push.info=false\npos.log.success=false"));
    LogCapture capture;
    qCInfo(lcPush) << "WebSocket: Heartbeat ping sent";
    qCWarning(lcPush) << "WebSocket error: closed";
    qCInfo(lcConfig) << "Loaded kitchen printer IPs: {}";
    utils::logSuccess(QStringLiteral("Shift closed"));
    EXPECT_EQ(capture.lines(),
        QStringList({ "WebSocket error: closed", "[AppConfig] Loaded kitchen printer IPs: {}" }));
    // A silenced console line still reaches the crash-report log.
    ASSERT_EQ(recorder.logs().size(), 1);
    EXPECT_EQ(recorder.logs()[0].body, QStringLiteral("Shift closed"));
}

} // namespace
