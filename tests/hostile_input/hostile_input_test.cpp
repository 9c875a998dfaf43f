// Every reader of outside input refuses a document built to exhaust it with its own failure, in
// bounded time and memory, and keeps what it can: a page keeps its other orders, an unreadable
// print ledger is moved aside whole.

#include "hostile_documents.h"
#include "input_readers.h"

#include "config/config_errors.h"
#include "peripheral/printing/print_delivery_store.h"
#include "server/dto/customer.h"
#include "server/dto/delivery_group.h"
#include "server/dto/driver_shift.h"
#include "server/dto/order.h"
#include "server/dto/user.h"
#include "server/error_texts.h"
#include "server/json/parsed_json.h"
#include "server/json/server_document.h"
#include "server/service_reading.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_recorder.h"

#include "ledger_texts.h"
#include "log_capture.h"
#include "row_name.h"

#include <QHash>

#include <gtest/gtest.h>

#include <functional>

using namespace hostile;
using input_readers::Reader;

namespace {

// Must equal the "scope" written by ledgerWithPayload, since the store is asked for the records of
// this scope.
const QString kScope = QStringLiteral("T1");

using testing_support::LedgerTexts;

// The order document as the orders channel pushes it.
Json frameOf(const Json &document)
{
    // The identifier is itself JSON text held in a string, while the body is nested as a real
    // object.
    return { { "identifier", R"({"channel":"OrdersChannel"})" },
        { "message", { { "body", document } } } };
}

// A ledger with one record that is complete except for its payload, where the marker stands until
// withValue swaps in the hostile value. withValue replaces the first quoted match, so the marker
// must not equal any other key or string in the document.
Json ledgerWithPayload(const char *marker)
{
    return { { "version", 1 },
        { "records",
            Json::array({ { { "scope", "T1" }, { "job", "j1" }, { "destination", "customer" },
                { "document", "Customer" }, { "order", "1042" }, { "payload", marker },
                { "target", "127.0.0.1" }, { "printerName", "Customer receipt" },
                { "status", "prepared" }, { "attempts", 0 },
                { "updated", "2026-03-01T09:05:07.042Z" } } }) } };
}

// Puts the marker in the order's notes. withValue replaces the marker together with its quotes, so
// arrays and objects can take the place of the text and the result is still well-formed JSON.
Json orderWithNotes(const char *marker)
{
    Json resource = order("1");
    resource["attributes"]["notes"] = marker;
    return { { "data", resource } };
}

struct HostileCase
{
    const char *name;
    Reader reader;
    // A function and not the bytes themselves, so the 100 MB texts are built when their row runs
    // and not while the table is being registered.
    std::function<QByteArray()> input;
    const char *failure; // a part of the failure's text
};

void PrintTo(const HostileCase &row, std::ostream *out)
{
    *out << row.name;
}

// Two different depths are told apart here: kTooDeep is for brackets nested in the JSON text,
// kNestedTooDeep for resources that reach each other through relationships, whose JSON text is
// itself shallow.
const char *const kTooDeep = "too deep";
const char *const kTooLong = "longer than the";
const char *const kTooManyReads = "read more than";
const char *const kNestedTooDeep = "nest deeper than";
// A damaged ledger never blocks printing: what can be read of it is kept, the rest dropped.
const char *const kLedgerReadWhatItCan = "read";

class HostileInputTest : public testing::TestWithParam<HostileCase>
{
};

// readAs turns a refusal into its message, so each row checks which limit stopped the document and
// not just that something failed. An exception of a kind readAs does not expect escapes it and
// fails the row.
TEST_P(HostileInputTest, IsRefusedWithTheReadersFailure)
{
    const HostileCase &row = GetParam();
    const std::string result = input_readers::readAs(row.reader, row.input());
    EXPECT_NE(result.find(row.failure), std::string::npos) << result;
}

// The graph rows are shaped to meet different limits. Twelve layers at four resources each are
// only 48 deep before the cycle closes, but every layer multiplies the paths by 4, so the number
// of reads runs out first. A hundred layers are about 400 deep, and the customer chain is
// thousands deep without any cycle, so both stop at the nesting limit.
INSTANTIATE_TEST_SUITE_P(Shapes, HostileInputTest,
    testing::Values(
        HostileCase { "order_arrays_10000_deep", Reader::orderPage,
            [] { return withValue(orderWithNotes("@"), "@", nestedArrays(kDeepNesting)); },
            kTooDeep },
        HostileCase { "order_objects_10000_deep", Reader::orderPage,
            [] { return withValue(orderWithNotes("@"), "@", nestedObjects(kDeepNesting)); },
            kTooDeep },
        HostileCase { "order_text_of_100_mb", Reader::orderPage,
            [] { return withValue(orderWithNotes("@"), "@", hugeText(kHugeTextBytes)); },
            kTooLong },
        HostileCase { "order_fan_out_cycle_of_12_layers_of_4", Reader::orderPage,
            [] { return dumpJson(fanOutCycle(12, 4)); }, kTooManyReads },
        HostileCase { "order_fan_out_cycle_of_100_layers", Reader::orderPage,
            [] { return dumpJson(fanOutCycle(100)); }, kNestedTooDeep },
        HostileCase { "order_chain_of_10000_customers", Reader::orderPage,
            [] { return dumpJson(customerChain(10000)); }, kNestedTooDeep },
        HostileCase { "frame_objects_10000_deep", Reader::pushFrame,
            [] {
                return withValue(frameOf(orderWithNotes("@")), "@", nestedObjects(kDeepNesting));
            },
            kTooDeep },
        HostileCase { "frame_text_of_100_mb", Reader::pushFrame,
            [] { return withValue(frameOf(orderWithNotes("@")), "@", hugeText(kHugeTextBytes)); },
            kTooLong },
        HostileCase { "frame_fan_out_cycle_of_12_layers_of_4", Reader::pushFrame,
            [] { return dumpJson(frameOf(fanOutCycle(12, 4))); }, kTooManyReads },
        HostileCase { "frame_chain_of_10000_customers", Reader::pushFrame,
            [] { return dumpJson(frameOf(customerChain(10000))); }, kNestedTooDeep },
        HostileCase { "ledger_arrays_10000_deep", Reader::printLedger,
            [] { return withValue(ledgerWithPayload("@"), "@", nestedArrays(kDeepNesting)); },
            kLedgerReadWhatItCan },
        HostileCase { "ledger_text_of_100_mb", Reader::printLedger,
            [] { return withValue(ledgerWithPayload("@"), "@", hugeText(kHugeTextBytes)); },
            kLedgerReadWhatItCan }),
    testing_support::rowName);

// Guards against limits so strict that they refuse ordinary shared references: the same two graph
// shapes, kept small, must come through complete.
TEST(HostileInputLimits, GraphsOfTheSameShapesWithinTheLimitsReadWhole)
{
    // Three layers: every path through the shared groups is read until the cycle closes.
    const ServerDocument fanOut = ServerDocument::parse(dumpJson(fanOutCycle(3)));
    const Order top = Order::fromJson(fanOut.resource(), fanOut.included());
    ASSERT_TRUE(top.deliveryGroup && top.deliveryGroup->driver);
    const User &driver = *top.deliveryGroup->driver;
    ASSERT_TRUE(driver.openShifts && driver.openShifts->size() == 1);
    const DriverShift &shift = driver.openShifts->at(0);
    ASSERT_TRUE(shift.unpaidOrders);
    // With the default width of 2, the shift of layer 0 lists both orders of layer 1, o1_0 and
    // o1_1.
    ASSERT_EQ(shift.unpaidOrders->size(), 2);
    EXPECT_EQ(shift.unpaidOrders->at(1).id, QStringLiteral("o1_1"));
    // o1_1 names the same group as its sibling o1_0. Having been read for the sibling must not
    // make it count as a cycle here.
    EXPECT_TRUE(shift.unpaidOrders->at(1).deliveryGroup);

    // Twenty distinct orders in a row, each reached through the previous one's customer.
    const ServerDocument chain = ServerDocument::parse(dumpJson(customerChain(20)));
    const Order first = Order::fromJson(chain.resource(), chain.included());
    // Starts at 1 for the first order and adds one per link followed. The last customer's
    // last_order is null, so 20 orders give 19 steps and end the loop.
    int length = 1;
    for (const Order *o = &first; o->customer && o->customer->lastOrder;
         o = o->customer->lastOrder.get()) {
        ++length;
    }
    EXPECT_EQ(length, 20);
}

// The readable order comes first on purpose. It has already been read when the runaway order
// fails, so it must survive; what happens to orders after the failure is checked in
// ACutPageIsReportedOnceWithItsPath.
TEST(HostileInputLimits, APageLeavesOutTheRunawayOrderAndKeepsTheOneReadBeforeIt)
{
    Json page = fanOutCycle(12, 4);
    Json plain = customerChain(2);
    page["data"] = Json::array({ plain["data"], page["data"] });
    // Order 0 finds its customer and that customer's last order through the page's included list,
    // so these have to be merged in. The ids of the two graphs do not clash: "0" and "c0" on one
    // side, "o0_0" and "dg0" on the other.
    for (const Json &resource : plain["included"]) {
        page["included"].push_back(resource);
    }
    const ServerDocument document = ServerDocument::parse(dumpJson(page));
    QStringList skipped;
    const QList<Order> orders = readResourceList(
        document,
        [](const Resource &resource, const Included &included) {
            return Order::fromJson(resource, included);
        },
        [&skipped](
            const Resource &resource, std::exception_ptr) { skipped << resource.id().text(); });
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders[0].id, QStringLiteral("0"));
    ASSERT_TRUE(orders[0].customer && orders[0].customer->lastOrder);
    EXPECT_EQ(skipped, QStringList { QStringLiteral("o0_0") });
}

// Many orders sharing one included customer read it once each: more reads than a fixed budget
// allowed, but few for a document of that size, and no order is lost to the budget.
TEST(HostileInputLimits, AManyOrderPageSharingOneCustomerReadsWhole)
{
    constexpr int kOrders = 12000;
    // Each order refers to two included resources, so 12,000 orders make 24,000 references to just
    // two distinct resources.
    Json data = Json::array();
    for (int i = 0; i < kOrders; ++i) {
        data.push_back(order(std::to_string(i),
            { { "customer", { { "data", linkage("customer", "c1") } } },
                { "order_source", { { "data", linkage("order_source", "web") } } } }));
    }
    const Json included = Json::array(
        { { { "id", "c1" }, { "type", "customer" }, { "attributes", { { "first_name", "Ann" } } },
              { "relationships", Json::object() } },
            { { "id", "web" }, { "type", "order_source" },
                { "attributes", { { "code", "web" }, { "name", "Web" } } },
                { "relationships", Json::object() } } });
    const ServerDocument document
        = ServerDocument::parse(dumpJson({ { "data", data }, { "included", included } }));
    const QList<Order> orders = service_reading::readLoggedList(
        document, QStringLiteral("order"), [](const Resource &resource, const Included &included) {
            return Order::fromJson(resource, included);
        });
    // readLoggedList leaves out what it cannot read instead of throwing, so the count is what
    // shows that no order was lost.
    ASSERT_EQ(orders.size(), kOrders);
    EXPECT_TRUE(orders.last().customer);
}

// A document whose reads run away cuts its page there: the orders after it are not dropped
// silently but reported once, naming the page's path, with how many were left out.
TEST(HostileInputLimits, ACutPageIsReportedOnceWithItsPath)
{
    Json page = fanOutCycle(12, 4);
    const Json plain = customerChain(4);
    // customerChain puts each order just before its customer, so the even indexes 0, 2 and 4 are
    // orders 0, 1 and 2. The page therefore holds a good order, the runaway one and two more good
    // ones behind it.
    page["data"] = Json::array(
        { plain["included"][0], page["data"], plain["included"][2], plain["included"][4] });
    for (const Json &resource : plain["included"]) {
        page["included"].push_back(resource);
    }
    ServerDocument document = ServerDocument::parse(dumpJson(page));
    // This is the path that the log line and the report's "path" hint are expected to name.
    document.setSource(QStringLiteral("orders"));
    // Staff see the failure's sentence and a report goes out, as on a terminal with logging on.
    QStringList toasts;
    utils::LoggingHooks hooks;
    hooks.configurationReady = [] { return true; };
    hooks.terminalLoggingEnabled = [] { return true; };
    hooks.staffMessage = [](const std::exception_ptr &error) { return posErrorMessage(error); };
    hooks.showErrorToast = [&toasts](const QString &text) { toasts.append(text); };
    utils::installLoggingHooks(hooks);
    platform::RecordingCrashReportClient recorder;
    platform::CrashReportClient::install(&recorder);
    // A shared_ptr runs its deleter even for a null pointer, so this clears the global hooks and
    // client on every way out, including a failed ASSERT. It is declared after toasts and recorder
    // and so runs before they are destroyed, which matters because the globals refer to both.
    const std::shared_ptr<void> uninstall(nullptr, [](void *) {
        platform::CrashReportClient::install(nullptr);
        utils::installLoggingHooks({});
    });

    testing_support::LogCapture log;
    const QList<Order> orders = service_reading::readLoggedList(
        document, QStringLiteral("order"), [](const Resource &resource, const Included &included) {
            return Order::fromJson(resource, included);
        });
    // Only order 0 is left. The two good orders behind the runaway one are given up with it, which
    // makes 3 of 4 left out.
    ASSERT_EQ(orders.size(), 1);
    const QStringList cut = log.linesWith(QStringLiteral("were left out"));
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut.first().contains(QStringLiteral("3 of 4 order records of \"orders\"")))
        << cut.first().toStdString();
    // The cut is reported as one event; a further line for each skipped record would repeat it.
    EXPECT_TRUE(log.linesWith(QStringLiteral("Skipped an unreadable")).isEmpty());
    EXPECT_EQ(toasts,
        QStringList { QStringLiteral("Part of a list could not be read (3 order records left out). "
                                     "Refresh to try again.") });
    ASSERT_EQ(recorder.events().size(), 1);
    EXPECT_EQ(
        recorder.events().first().hint.value(QStringLiteral("path")), QStringLiteral("orders"));
    EXPECT_EQ(recorder.events().first().hint.value(QStringLiteral("left_out")), 3);
}

TEST(HostileInputLimits, AnOversizedLedgerKeepsItsCopyAsUncertainWithoutItsBytes)
{
    // The payload alone is one byte over the limit, so the ledger is too long whatever the rest of
    // the record adds.
    const QByteArray text
        = withValue(ledgerWithPayload("@"), "@", hugeText(ParsedJson::kMaxBytes + 1));
    auto texts = std::make_shared<LedgerTexts>();
    const QString key = PrintDeliveryStore::storageKey(kScope);
    texts->texts.insert(key, QString::fromUtf8(text));
    PrintDeliveryStore store(texts);
    // Too long to read whole: the copy it names is kept, and nobody knows whether it printed.
    const QList<PrintDeliveryRecord> records = store.listNow(kScope);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].job, QStringLiteral("j1"));
    // The record was stored as "prepared". With its payload lost it can be neither printed again
    // nor taken as done, so it must not come back as prepared.
    EXPECT_EQ(records[0].status, PrintDeliveryStatus::uncertain);
    EXPECT_FALSE(records[0].payload.has_value());
}

} // namespace
