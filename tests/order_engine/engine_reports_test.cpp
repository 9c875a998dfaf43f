// What the engine tells the crash-report service and the log: the hints, tags and contexts of
// its failure reports, the attributes of its records, and its console lines.
#include "printing_fixture.h"

#include "platform/crash_report_recorder.h"

#include "log_capture.h"
#include "row_name.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace engine_reports_test {

using namespace order_engine_test;
using namespace std::chrono_literals;

// A distinctive text, so that finding it anywhere in a serialised report can only mean that the
// key leaked into it.
const QString kSecretKey = QStringLiteral("sekret-api-4242");
const std::string kServerError = R"({"errors":[{"detail":"Server error"}]})";

// An order of the scheduled tab, due in the kitchen a minute after the fixture's clock.
std::string dueOrder(const char *status)
{
    // The order names neither a source nor whether it is a web order, which is why the firing test
    // below expects "unknown" for those attributes.
    return std::string(R"({"data":[{"id":"k7","type":"order","attributes":{"order_id":7,)")
        + R"("created_at":"2026-01-05T10:00:00Z","order_status":")" + status
        + R"(","payment_status":"paid","kitchen_send_time":"2026-01-05T12:01:00Z"},)"
        + R"("relationships":{}}]})";
}

// Puts a recorder in the place of the process-wide crash-report client, so that tests can read
// back the events and log records the engine sends. Tests register a terminal first, then start
// the engine, trigger work and wait for its visible effect before reading the recorder.
class EngineReportsTest : public PrintingFixture
{
protected:
    EngineReportsTest() { platform::CrashReportClient::install(&recorder); }
    // Uninstalled here because the recorder is a member and dies before the base destructors run,
    // and those still stop the engine and turn the event loop.
    ~EngineReportsTest() override { platform::CrashReportClient::install(nullptr); }

    // The caller's changes run last, so they can override the two settings made here. The key set
    // here belongs to the terminal's record; the fixture's own apiKey, which the tests set or
    // clear separately, decides whether the push channel opens.
    void registerWith(bool logging, std::function<void(TerminalDetails &)> more = {})
    {
        registerTerminal([logging, more](TerminalDetails &t) {
            t.enableLogging = logging;
            t.apiKey = kSecretKey;
            if (more) {
                more(t);
            }
        });
    }

    // The exception reports whose hint names this location.
    QList<platform::ReportEvent> reportsAt(const QString &location) const
    {
        QList<platform::ReportEvent> out;
        for (const platform::ReportEvent &event : recorder.events()) {
            // The location may sit in the hint or in the order_processing context, and an event
            // that has it in both is still added once. A missing entry reads as an empty string,
            // so it matches no real location. The comparison is exact, which keeps "processOrder"
            // apart from "processOrders".
            if (event.hint.value(QStringLiteral("location")).toString() == location
                || event.contexts.value(QStringLiteral("order_processing"))
                        .value(QStringLiteral("location"))
                        .toString()
                    == location) {
                out.append(event);
            }
        }
        return out;
    }

    bool hasLog(const QString &body) const
    {
        const QList<platform::LogRecord> &logs = recorder.logs();
        return std::any_of(logs.begin(), logs.end(),
            [&body](const platform::LogRecord &r) { return r.body == body; });
    }

    // The attributes of the first log record with this text.
    QMap<QString, QString> logRecord(const QString &body) const
    {
        // A missing record marks the test as failed but does not end it: the caller gets an empty
        // map, and its checks on expected values then fail as well.
        for (const platform::LogRecord &record : recorder.logs()) {
            if (record.body == body) {
                return record.attributes;
            }
        }
        ADD_FAILURE() << "no log record " << body.toStdString();
        return {};
    }

    // Fires each retry wait of a confirmation as it is armed.
    void letConfirmationRetry()
    {
        // Two waits, 500 ms and then 1000 ms, separate three attempts. The second wait is armed
        // only after the second attempt has failed, so the timers have to be fired in this order,
        // each once it is seen armed. A failed assertion here leaves this helper but not the test
        // that called it.
        ASSERT_TRUE(waitUntil([&] { return timers->isArmed(500ms); }));
        timers->fire(500ms);
        ASSERT_TRUE(waitUntil([&] { return timers->isArmed(1000ms); }));
        timers->fire(1000ms);
    }

    // Flattens the whole map, nested values included, into one text, so that a search for the key
    // does not depend on the field it might be stored under.
    static QByteArray textOf(const QVariantMap &map)
    {
        return QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact);
    }

    platform::RecordingCrashReportClient recorder;
};

struct LoggingRow
{
    // Also serves as the suffix of the test's name, so it has to be unique in the table and made
    // of letters, digits and underscores.
    const char *name;
    bool logging;
};
// GoogleTest finds this overload by the argument's type and prints the row's name in its messages
// instead of the raw bytes of the struct.
inline void PrintTo(const LoggingRow &row, std::ostream *out)
{
    *out << row.name;
}

// The parameter comes from WithParamInterface rather than TestWithParam, because the fixture
// already derives from Test and also serves tests without parameters.
class ConfirmationReportsTest : public EngineReportsTest,
                                public ::testing::WithParamInterface<LoggingRow>
{
};

// A confirmation failing three times: the console says so, and, only when the terminal's logging
// is on, the confirmation and the pushed-order handler each report it with their own details.
TEST_P(ConfirmationReportsTest, AFailedConfirmationIsReportedByBothSteps)
{
    registerWith(GetParam().logging);
    const QString path = kOrdersPath + "/w1/confirm";
    // One failure for each attempt: the first one and the two that follow the retry waits.
    for (int i = 0; i < 3; ++i) {
        server.enqueue("POST", path, FakeResponse::json(kServerError, 500));
    }
    apiKey = QStringLiteral("key");
    testing_support::LogCapture console;
    startEngine();
    // The push is sent only once the engine has subscribed, as a broadcast before that would have
    // no receiver.
    ASSERT_TRUE(channelOpen());
    server.cable().broadcast(kOrdersChannel, pushed({ "w1", "unconfirmed" }));
    letConfirmationRetry();
    // The count goes up by one for the order, not for each attempt: three failed requests still
    // make 1. It also tells the test that the retries are over.
    ASSERT_TRUE(waitUntil([&] { return metric("consecutiveFailures") == 1; }));

    // The messages and reports name the order by its number, 1, while the request path uses its
    // id, w1.
    EXPECT_EQ(console.linesWith(QStringLiteral("Failed to confirm order 1: ")).size(), 1);
    EXPECT_EQ(console.linesWith(QStringLiteral("Error processing order 1: ")).size(), 1);
    // The console lines checked above are expected in both rows; the terminal's logging switch
    // governs only the reports. With it off there is nothing further to read.
    if (!GetParam().logging) {
        EXPECT_TRUE(recorder.events().isEmpty());
        return;
    }
    const QList<platform::ReportEvent> confirm = reportsAt(QStringLiteral("confirmOrder"));
    ASSERT_EQ(confirm.size(), 1);
    EXPECT_EQ(confirm[0].hint.value(QStringLiteral("orderId")).toString(), QStringLiteral("1"));

    const QList<platform::ReportEvent> handler
        = reportsAt(QStringLiteral("websocket_order_handler"));
    ASSERT_EQ(handler.size(), 1);
    EXPECT_EQ(handler[0].tags.value(QStringLiteral("order_id")), QStringLiteral("1"));
    EXPECT_EQ(handler[0].tags.value(QStringLiteral("terminal_id")), QStringLiteral("31"));
    const QVariantMap context = handler[0].contexts.value(QStringLiteral("order_processing"));
    EXPECT_EQ(context.value(QStringLiteral("order_id")).toString(), QStringLiteral("1"));
    EXPECT_EQ(context.value(QStringLiteral("order_type")).toString(), QStringLiteral("unknown"));
    EXPECT_EQ(context.value(QStringLiteral("consecutive_failures")).toInt(), 1);
    EXPECT_EQ(context.value(QStringLiteral("total_processed_orders")).toInt(), 0);
    // The presence of the entry is all that is checked here, since this run has no successful
    // order whose time could be compared.
    EXPECT_TRUE(context.contains(QStringLiteral("last_successful_processing")));
}

INSTANTIATE_TEST_SUITE_P(Table, ConfirmationReportsTest,
    ::testing::Values(LoggingRow { "logging_on", true }, LoggingRow { "logging_off", false }),
    testing_support::rowName);

// A failed fetch of the scheduled orders and a failure on one order of a pass: each reported with
// its location and the terminal's record, which never carries the API key.
TEST_F(EngineReportsTest, ReconciliationFailuresCarryTheTerminalWithoutItsKey)
{
    registerWith(true);
    // A queued answer is used up by one request, so this failure hits the first fetch and the
    // later pass gets the standing page set below.
    server.enqueue("GET", kOrdersPath, FakeResponse::json(kServerError, 500));
    testing_support::LogCapture console;
    startPrinting();
    awaitTask(engine->processOrders());
    EXPECT_EQ(console.linesWith(QStringLiteral("Error in _processOrders: ")).size(), 1);
    const QList<platform::ReportEvent> fetch = reportsAt(QStringLiteral("processOrders"));
    ASSERT_EQ(fetch.size(), 1);
    EXPECT_FALSE(fetch[0].hint.value(QStringLiteral("error")).toString().isEmpty());
    const QVariantMap terminal = fetch[0].hint.value(QStringLiteral("terminal")).toMap();
    // Checking the id first proves that the terminal's record is really there; on an empty map the
    // search for the key below would pass without showing anything.
    EXPECT_EQ(terminal.value(QStringLiteral("id")).toString(), QStringLiteral("31"));
    EXPECT_FALSE(textOf(terminal).contains(kSecretKey.toUtf8()));

    server.on("GET", kOrdersPath, FakeResponse::json(orderPage({ OrderDoc("r1", "unconfirmed") })));
    server.on("POST", kOrdersPath + "/r1/confirm", FakeResponse::json(kServerError, 500));
    // The task is kept instead of awaited at once: the pass stops at retry waits that end only
    // when the test fires the timers, so awaiting it here would block the very code that lets it
    // go on. It is awaited after both waits have been fired, and moved because a task cannot be
    // copied.
    QCoro::Task<void> pass = engine->processOrders();
    letConfirmationRetry();
    awaitTask(std::move(pass));
    const QList<platform::ReportEvent> order = reportsAt(QStringLiteral("processOrder"));
    ASSERT_EQ(order.size(), 1);
    EXPECT_EQ(order[0].hint.value(QStringLiteral("orderId")).toString(), QStringLiteral("1"));
    EXPECT_EQ(order[0].hint.value(QStringLiteral("terminal")).toMap().value(QStringLiteral("id")),
        QStringLiteral("31"));
}

class KitchenReportsTest : public EngineReportsTest
{
protected:
    void SetUp() override
    {
        // The first three switches let the engine fire due orders to the kitchen and print the
        // ticket; the last one adds the dispatch slip, so a full firing reaches both printers.
        registerWith(true, [](TerminalDetails &t) {
            t.kitchenAutoPrint = true;
            t.autoFireWebOrders = true;
            t.kitchen = true;
            t.dispatchPrinter = true;
        });
        setPrinterAddresses();
        server.on("GET", kOrdersPath, FakeResponse::json(dueOrder("toprepare")));
        // Without a key the channel cannot open, so no reconciliation pass starts from a
        // connection and the tests run the kitchen pass themselves. The failed connection leaves a
        // report of its own, which the firing test checks at its end.
        apiKey.clear();
        // Moves the clock from 12:00 to 12:02, past the order's send time of 12:01, so the first
        // kitchen pass finds it due.
        clock.advance(2min);
    }
};

// Every record of a firing carries the attributes staff and support read it by.
TEST_F(KitchenReportsTest, TheRecordsOfAFiringCarryTheirAttributes)
{
    // The answer already says "inkitchen", so a later record that still shows toPrepare must have
    // taken its status from before the change.
    server.on("PUT", kOrdersPath + "/k7",
        FakeResponse::json(R"({"data":)"
            + std::string(
                R"({"id":"k7","type":"order","attributes":{"order_id":7,"created_at":"2026-01-05T10:00:00Z","order_status":"inkitchen"},"relationships":{}})")
            + "}"));
    startPrinting();
    awaitTask(engine->processKitchenOrders());
    // The end of the pass is not taken as the end of the printing: each printer must have seen its
    // connection closed, and then the slip's success must be logged, before the records are read.
    ASSERT_TRUE(waitUntil([this] {
        return kitchen.closedConnectionCount() == 1 && dispatch.closedConnectionCount() == 1;
    }));
    ASSERT_TRUE(waitUntil([this] {
        return hasLog(QStringLiteral("Successfully printed dispatch receipt for order 7"));
    }));

    const QMap<QString, QString> processing
        = logRecord(QStringLiteral("Processing kitchen order 7"));
    // Settings of the terminal appear as "true", facts the order does not carry as "unknown". The
    // time of processing differs from run to run, so it is left out here and checked by its format
    // below.
    const QMap<QString, QString> expected { { "order_id", "7" }, { "receipt_type", "kitchen" },
        { "terminal_id", "31" }, { "is_web_order", "unknown" },
        { "customer_receipt_enabled", "unknown" }, { "auto_fire_web_orders", "true" },
        { "order_source", "unknown" }, { "order_status", "OrderStatus.toPrepare" },
        { "kitchen_enabled", "true" } };
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // Looking up each expected key allows the record to carry further attributes, while a
        // missing one reads as empty and fails, as no expected value is empty.
        EXPECT_EQ(processing.value(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_TRUE(
        QDateTime::fromString(processing.value("process_time"), Qt::ISODateWithMs).isValid());

    const QMap<QString, QString> updated
        = logRecord(QStringLiteral("Updated order 7 to inKitchen status"));
    // This attribute holds the bare status name, unlike order_status, whose values carry the
    // "OrderStatus." prefix.
    EXPECT_EQ(updated.value("status"), QStringLiteral("inKitchen"));
    EXPECT_TRUE(updated.contains("update_time"));

    const QMap<QString, QString> printing
        = logRecord(QStringLiteral("Printing kitchen receipt for order 7"));
    EXPECT_EQ(printing.value("print_source"), QStringLiteral("auto"));
    EXPECT_EQ(printing.value("platform"), QStringLiteral("non_web"));

    const QMap<QString, QString> ticket
        = logRecord(QStringLiteral("Successfully printed kitchen receipt for order 7"));
    EXPECT_EQ(ticket.value("order_status"), QStringLiteral("OrderStatus.toPrepare"))
        << "the status when the firing began";
    const QMap<QString, QString> slip
        = logRecord(QStringLiteral("Successfully printed dispatch receipt for order 7"));
    EXPECT_EQ(slip.value("receipt_type"), QStringLiteral("dispatch"));
    EXPECT_EQ(slip.value("platform"), QStringLiteral("non_web"));
    EXPECT_TRUE(reportsAt(QStringLiteral("processKitchenOrder")).isEmpty());
    // Without an API key the channel could not open: reported once, with the failure's text.
    const QList<platform::ReportEvent> channel = reportsAt(QStringLiteral("startConnection"));
    ASSERT_EQ(channel.size(), 1);
    EXPECT_FALSE(channel[0].hint.value(QStringLiteral("error")).toString().isEmpty());
}

// The server failing the status change: the firing ends, reported with its location.
TEST_F(KitchenReportsTest, AFailedFiringIsReportedWithItsLocation)
{
    // A standing answer, unlike a queued one: however often the change is sent, it fails.
    server.on("PUT", kOrdersPath + "/k7", FakeResponse::json(kServerError, 500));
    testing_support::LogCapture console;
    startPrinting();
    awaitTask(engine->processKitchenOrders());
    ASSERT_TRUE(
        waitUntil([this] { return !reportsAt(QStringLiteral("processKitchenOrder")).isEmpty(); }));
    // Taking the first report relies on the wait above, which has just made sure that the list is
    // not empty.
    const platform::ReportEvent report = reportsAt(QStringLiteral("processKitchenOrder")).first();
    EXPECT_EQ(report.hint.value(QStringLiteral("orderId")).toString(), QStringLiteral("7"));
    EXPECT_FALSE(textOf(report.hint.value(QStringLiteral("terminal")).toMap())
                     .contains(kSecretKey.toUtf8()));
    EXPECT_EQ(console.linesWith(QStringLiteral("Error firing order 7 to the kitchen")).size(), 1);
    // The status change comes before any printing, so when it fails neither printer is even
    // contacted.
    EXPECT_EQ(kitchen.connectionCount() + dispatch.connectionCount(), 0);
}

// Pushed orders: each arrival is logged with whether it is a repeat.
TEST_F(EngineReportsTest, ReceivedOrdersAreLoggedWithTheirDuplicateFlag)
{
    // Logging is off on purpose: the log records checked below are expected all the same, unlike
    // the exception reports, which need it on.
    registerWith(false);
    server.on(
        "POST", kOrdersPath + "/w1/confirm", FakeResponse::json(oneOrder({ "w1", "pending" })));
    apiKey = QStringLiteral("key");
    startEngine();
    ASSERT_TRUE(channelOpen());
    server.cable().broadcast(kOrdersChannel, pushed({ "w1", "unconfirmed" }));
    // The first push has to be counted before the second is sent, so that the second is a repeat
    // of a finished order and not of one still being confirmed.
    ASSERT_TRUE(waitUntil([&] { return metric("totalProcessedOrders") == 1; }));
    server.cable().broadcast(kOrdersChannel, pushed({ "w1", "unconfirmed" }));
    ASSERT_TRUE(waitUntil([&] { return hasLog(QStringLiteral("Skipping duplicate order 1")); }));

    // The flags are collected in the order of arrival, so the comparison below checks three things
    // at once: two arrivals were logged, the first as new and the second as a repeat.
    QStringList duplicates;
    for (const platform::LogRecord &record : recorder.logs()) {
        if (record.body == QStringLiteral("Received incoming order 1 (unknown)")) {
            duplicates.append(record.attributes.value("is_duplicate"));
            EXPECT_EQ(
                record.attributes.value("order_status"), QStringLiteral("OrderStatus.unconfirmed"));
            EXPECT_EQ(record.attributes.value("terminal_id"), QStringLiteral("31"));
            EXPECT_EQ(record.attributes.value("order_source"), QStringLiteral("unknown"));
        }
    }
    EXPECT_EQ(duplicates, QStringList({ "false", "true" }));
    const QMap<QString, QString> skipped = logRecord(QStringLiteral("Skipping duplicate order 1"));
    EXPECT_EQ(skipped.value("skip_reason"), QStringLiteral("duplicate_order"));
    const QMap<QString, QString> done = logRecord(QStringLiteral("Successfully processed order 1"));
    EXPECT_EQ(done.value("total_processed"), QStringLiteral("1"));
    EXPECT_EQ(done.value("consecutive_failures"), QStringLiteral("0"));
}

} // namespace engine_reports_test
