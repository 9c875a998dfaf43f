/*
 * Checks what the logging operations let through to the crash-report client, the staff's toasts
 * and the last-status store. A typical test sets the fields that the fixture's hooks read, calls
 * one operation and then looks at the toasts, the last status and the recorder. Whether something
 * is reported depends on the environment, on the terminal being configured and on its logging
 * flag, so the tests vary these one at a time. The recorder keeps log records and events in
 * separate lists, and printer messages land in the first while errors and printer diagnostics land
 * in the second.
 */
#include "reporting_fixture.h"

#include "await.h"
#include "utils/logging.h"

#include "row_name.h"

using reporting_test::failure;
using reporting_test::IgnoredFailure;
using reporting_test::RawHttpFailure;
using reporting_test::ReportingTest;
using testing_support::awaitTask;

namespace {

// ---- log filter ------------------------------------------------------------------------------

struct LogFilterCase
{
    const char *name;
    QString environment;
    bool configured;
    bool enableLogging;
    bool kept;
};

// GoogleTest finds this overload through the argument's type and prints the row's name in failures
// instead of the struct's raw bytes.
void PrintTo(const LogFilterCase &c, std::ostream *os)
{
    *os << c.name;
}

class LogFilterTest : public ReportingTest, public ::testing::WithParamInterface<LogFilterCase>
{
};

TEST_P(LogFilterTest, KeepsRecordsOnlyWhenTheTerminalAsks)
{
    const LogFilterCase &c = GetParam();
    // Replaces the production environment that SetUp chose; TearDown puts production back, so a
    // staging row does not leak into later tests.
    utils::setEnvironment(c.environment);
    configured = c.configured;
    enableLogging = c.enableLogging;

    utils::logInfo(QStringLiteral("Order 12 fired"), { { QStringLiteral("order"), 12 } });
    utils::logWarning(QStringLiteral("Printer slow"));
    utils::logSuccess(QStringLiteral("Shift closed"));

    // The count must stop the test when it is wrong, because the checks below index into the list.
    ASSERT_EQ(recorder.logs().size(), c.kept ? 3 : 0);
    if (c.kept) {
        EXPECT_EQ(recorder.logs()[0].body, QStringLiteral("Order 12 fired"));
        EXPECT_EQ(
            recorder.logs()[0].attributes.value(QStringLiteral("order")), QStringLiteral("12"));
        EXPECT_EQ(recorder.logs()[1].level, platform::ReportLevel::Warning);
        // Success has no level of its own in the record: it arrives as Info.
        EXPECT_EQ(recorder.logs()[2].level, platform::ReportLevel::Info);
    }
}

// Production obeys the flag in both directions. Staging keeps all three records although the flag
// is off, and so does a production terminal that has no configuration yet.
INSTANTIATE_TEST_SUITE_P(Switch, LogFilterTest,
    ::testing::Values(LogFilterCase { "on", "production", true, true, true },
        LogFilterCase { "off", "production", true, false, false },
        LogFilterCase { "staging_off", "staging", true, false, true },
        LogFilterCase { "before_configuration", "production", false, false, true }),
    testing_support::rowName);

TEST_F(ReportingTest, OptionsFollowTheEnvironment)
{
    // SetUp left the environment at production, which samples a fifth of the traces; the same call
    // gives 1.0 once staging is set, so the options must be built after the environment is chosen.
    EXPECT_DOUBLE_EQ(utils::crashReportOptions("x").tracesSampleRate, 0.2);
    utils::setEnvironment(utils::kStagingEnvironment);
    const platform::CrashReportOptions staging = utils::crashReportOptions("dsn");
    EXPECT_DOUBLE_EQ(staging.tracesSampleRate, 1.0);
    EXPECT_EQ(staging.environment, utils::kStagingEnvironment);
    EXPECT_TRUE(staging.enableLogs);
    EXPECT_FALSE(staging.debug);
    EXPECT_TRUE(staging.release.startsWith(QStringLiteral("orvanta-pos@")));
}

TEST(TextFormTest, WritesValuesAsAttributesCarryThem)
{
    EXPECT_EQ(utils::textForm(QVariant()), "null");
    EXPECT_EQ(utils::textForm(3), "3");
    EXPECT_EQ(utils::textForm(2.5), "2.5");
    EXPECT_EQ(utils::textForm(true), "true");
    // Strings lose their quotes inside containers too, and an invalid QVariant is written as null
    // rather than left out.
    EXPECT_EQ(utils::textForm(QVariantList { 1, "a", QVariant() }), "[1, a, null]");
    EXPECT_EQ(utils::textForm(QVariantMap { { "k", 1 }, { "m", QVariantMap { { "x", "y" } } } }),
        "{k: 1, m: {x: y}}");
}

// ---- logError --------------------------------------------------------------------------------

TEST_F(ReportingTest, IgnoredFailureLeavesNoTrace)
{
    // The switch is on, so the missing event can only be due to the error being ignored, not to
    // reporting being off.
    enableLogging = true;
    utils::logError(failure<IgnoredFailure>());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(lastStatus.has_value());
    EXPECT_TRUE(recorder.events().isEmpty());
}

TEST_F(ReportingTest, StoreDisabledSilencesTheSink)
{
    enableLogging = true;
    // This is the same kind of failure that otherwise records a status, shows a toast and sends an
    // event, so all three checks below depend on this flag.
    storeDisabled = true;
    utils::logError(failure<RawHttpFailure>(502, QStringLiteral("Bad Gateway")));
    EXPECT_FALSE(lastStatus.has_value());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(recorder.events().isEmpty());
}

TEST_F(ReportingTest, RecordsTheStatusOnlyOfRawHttpFailures)
{
    // The fixture's rawHttpAnswer hook matches only RawHttpFailure and yields nullopt for this
    // error, so there is no status to record.
    utils::logError(std::make_exception_ptr(std::runtime_error("mapped elsewhere")));
    EXPECT_FALSE(lastStatus.has_value());

    utils::logError(failure<RawHttpFailure>(409, QStringLiteral("Conflict")));
    ASSERT_TRUE(lastStatus.has_value());
    EXPECT_EQ(lastStatus->code, 409);
    EXPECT_EQ(lastStatus->message, QStringLiteral("Conflict"));
}

TEST_F(ReportingTest, ShowsTheStaffTextAndReportsUnderTheSwitch)
{
    // The fixture starts with the flag off: the toast is shown regardless, and only the report is
    // held back.
    utils::logError(std::make_exception_ptr(std::runtime_error("boom")));
    EXPECT_EQ(toasts, QStringList { staffText });
    EXPECT_TRUE(recorder.events().isEmpty()) << "the terminal does not ask for reports";

    enableLogging = true;
    // The first call left one toast here; without clearing it, the check for withoutToast() could
    // not pass.
    toasts.clear();
    utils::logError(std::make_exception_ptr(std::runtime_error("boom")),
        utils::LogErrorOptions().withStackTrace(QStringLiteral("#0 main")).withoutToast());
    EXPECT_TRUE(toasts.isEmpty());
    ASSERT_EQ(recorder.events().size(), 1);
    // value(0) yields a default exception when the list is empty, so a missing entry fails the
    // comparisons instead of reading out of range.
    const platform::ReportException &e = recorder.events()[0].exceptions.value(0);
    EXPECT_EQ(e.type, QStringLiteral("std::runtime_error"));
    EXPECT_EQ(e.value, QStringLiteral("boom"));
    EXPECT_EQ(e.stackTrace, QStringLiteral("#0 main"));

    utils::logError(std::make_exception_ptr(std::runtime_error("quiet")),
        utils::LogErrorOptions().withoutReport());
    // Still the one event from the call before: withoutReport() wins over the enabled switch.
    EXPECT_EQ(recorder.events().size(), 1);
}

TEST_F(ReportingTest, EmptyStaffTextIsNotShownButStillReported)
{
    enableLogging = true;
    // An empty text means there is nothing to tell the staff, which must not be mistaken for
    // nothing to report.
    staffText.clear();
    utils::logError(std::make_exception_ptr(std::runtime_error("boom")));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(recorder.events().size(), 1);
}

TEST_F(ReportingTest, WithoutTerminalOnlyFrameworkErrorsAreReported)
{
    configured = false;
    enableLogging = true; // a stale flag must not count before the configuration exists
    utils::logError(std::make_exception_ptr(std::runtime_error("early")));
    // The handler returns true, meaning the error was dealt with, even though nothing is reported
    // for it.
    EXPECT_TRUE(utils::platformErrorHandler(std::make_exception_ptr(std::logic_error("late"))));
    EXPECT_TRUE(recorder.events().isEmpty());

    // The fatal path ignores both the missing configuration and the switch, and marks its
    // exception as unhandled.
    utils::logFatalError(std::make_exception_ptr(std::logic_error("paint")), QStringLiteral("#0"));
    ASSERT_EQ(recorder.events().size(), 1);
    const platform::ReportEvent &fatal = recorder.events()[0];
    EXPECT_EQ(fatal.level, platform::ReportLevel::Fatal);
    EXPECT_FALSE(fatal.exceptions[0].handled);
    EXPECT_EQ(fatal.hint.value(QStringLiteral("fatal")), QVariant(true));
    EXPECT_EQ(fatal.hint.value(QStringLiteral("location")), utils::kFrameworkErrorHook);
}

TEST_F(ReportingTest, UncaughtAsyncFailuresAreHandledAndReportedUnderTheSwitch)
{
    enableLogging = true;
    EXPECT_TRUE(utils::platformErrorHandler(std::make_exception_ptr(std::logic_error("timer"))));
    ASSERT_EQ(recorder.events().size(), 1);
    // Unlike the fatal path above, an error that arrives here counts as handled.
    EXPECT_TRUE(recorder.events()[0].exceptions[0].handled);
    EXPECT_EQ(recorder.events()[0].hint.value(QStringLiteral("error")), QStringLiteral("timer"));
}

TEST_F(ReportingTest, FailingHooksNeverEscapeTheSink)
{
    enableLogging = true;
    // Starts from the hooks the fixture installed and replaces just two, so the switch and the
    // recognition of HTTP failures keep working.
    utils::LoggingHooks hooks = utils::loggingHooks();
    hooks.recordLastStatus = [](const utils::HttpAnswerStatus &) { throw std::runtime_error("x"); };
    hooks.showErrorToast = [](const QString &) { throw std::runtime_error("no screen"); };
    utils::installLoggingHooks(hooks);

    // A RawHttpFailure is needed to reach the status hook; a plain runtime_error would leave that
    // throwing step untried.
    EXPECT_NO_THROW(utils::logError(failure<RawHttpFailure>(500, QStringLiteral("Server Error"))));
    EXPECT_EQ(recorder.events().size(), 1) << "the report still goes after the status step failed";
}

// ---- printer operations ----------------------------------------------------------------------

TEST_F(ReportingTest, PrinterMessageIsALogRecordWithTextAttributes)
{
    enableLogging = true;
    const QString id = awaitTask(utils::capturePrinterMessage(QStringLiteral("Kitchen ticket sent"),
        { { QStringLiteral("printer"), QStringLiteral("Kitchen") }, { QStringLiteral("copies"), 2 },
            { QStringLiteral("ip"), QVariant() },
            { QStringLiteral("component"), QStringLiteral("kitchen-printer") } }));
    // A log record is not an event and has no id, so the result is the empty id here as well as
    // for the dropped message below; callers cannot tell the two apart by it.
    EXPECT_EQ(id, QString::fromLatin1(platform::kEmptyEventId));
    ASSERT_EQ(recorder.logs().size(), 1);
    const auto &attributes = recorder.logs()[0].attributes;
    EXPECT_EQ(attributes.value("component"), "kitchen-printer");
    EXPECT_EQ(attributes.value("copies"), "2");
    EXPECT_EQ(attributes.value("ip"), "null");
    // The caller did not pass log_time; the operation adds it, in ISO form with milliseconds.
    EXPECT_TRUE(QDateTime::fromString(attributes.value("log_time"), Qt::ISODateWithMs).isValid());

    enableLogging = false;
    EXPECT_EQ(awaitTask(utils::capturePrinterMessage(QStringLiteral("dropped"))),
        QString::fromLatin1(platform::kEmptyEventId));
    EXPECT_EQ(recorder.logs().size(), 1);
}

TEST_F(ReportingTest, PrinterExceptionIsSentOnlyWithTelemetry)
{
    const auto error = std::make_exception_ptr(std::runtime_error("printer offline"));
    utils::PrinterReportOptions options;
    options.tags
        = QMap<QString, QString> { { QStringLiteral("printer_ip"), QStringLiteral("10.0.0.9") } };
    options.contexts = QVariantMap { { QStringLiteral("model"), QStringLiteral("TM-30") } };
    options.fingerprint = QStringList { QStringLiteral("printer"), QStringLiteral("offline") };

    awaitTask(utils::capturePrinterException(error, QStringLiteral("#0"), options));
    // The fixture's defaults, production with the flag off, hold the report back.
    EXPECT_TRUE(recorder.events().isEmpty());

    utils::setEnvironment(utils::kStagingEnvironment); // staging sends whatever the terminal says
    awaitTask(utils::capturePrinterException(error, QStringLiteral("#0"), options));
    ASSERT_EQ(recorder.events().size(), 1);
    const platform::ReportEvent &event = recorder.events()[0];
    // The fingerprint passes through unchanged, while the caller's contexts are nested under the
    // key "printer".
    EXPECT_EQ(event.fingerprint, *options.fingerprint);
    EXPECT_EQ(event.tags.value(QStringLiteral("printer_ip")), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(event.contexts.value(QStringLiteral("printer")), *options.contexts);
}

TEST_F(ReportingTest, PrinterDiagnosticCarriesItsDataAsExtras)
{
    const QVariantMap data { { QStringLiteral("queue"), 3 } };
    awaitTask(utils::capturePrinterDiagnostic(QStringLiteral("queue backed up"), data));
    // The first call is dropped because the flag is off, so the single event counted below comes
    // from the second call.
    EXPECT_TRUE(recorder.events().isEmpty());

    enableLogging = true;
    awaitTask(utils::capturePrinterDiagnostic(
        QStringLiteral("queue backed up"), data, platform::ReportLevel::Warning));
    ASSERT_EQ(recorder.events().size(), 1);
    const platform::ReportEvent &event = recorder.events()[0];
    EXPECT_EQ(event.message, QStringLiteral("queue backed up"));
    EXPECT_EQ(event.level, platform::ReportLevel::Warning);
    // The caller gave no tags; the component tag is added by the operation.
    EXPECT_EQ(event.tags.value(QStringLiteral("component")), QStringLiteral("printer"));
    EXPECT_EQ(event.extra, data);
}

TEST_F(ReportingTest, EventFilterRunsInTheClientPath)
{
    enableLogging = true;
    // A runtime_error with the text "boom" is reported under these same settings in the tests
    // above, so it is the text that gets this one dropped.
    utils::logError(std::make_exception_ptr(std::runtime_error("syscall")));
    EXPECT_TRUE(recorder.events().isEmpty());
}

} // namespace
