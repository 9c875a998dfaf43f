/*
 * Checks how a terminal's details are read from a server document, written as a resource and read
 * back again. Settings come from the attributes, while printers and the store are references
 * resolved against the included records. Writing leaves out the API key and the store, and gives
 * printers as references only, so a round trip needs the printer records added separately. The
 * rule tests change one thing in the fixture and expect either a named failure or a field without
 * a value.
 */
#include "row_name.h"
#include "server/dto/terminal_details.h"
#include "store_fixtures.h"

#include <gtest/gtest.h>

using namespace store_fixtures;

namespace {

// The included records are passed along because the main resource holds only references to its
// printers and store.
TerminalDetails readTerminal(const Json &document)
{
    const ServerDocument doc = toDocument(document);
    return TerminalDetails::fromJson(doc.resource(), doc.included());
}

// Turns each printer into one short text, such as "kp-2/Bar/2" for a duplicate and "kp-1/Grill/1"
// otherwise, so that order and content are compared in one step. An absent list and an empty one
// both give no names, so tests that must tell them apart look at the optional itself.
QStringList printerNames(const std::optional<QList<KitchenPrinter>> &printers)
{
    QStringList out;
    for (const KitchenPrinter &p : printers.value_or(QList<KitchenPrinter>())) {
        out << p.id + QLatin1Char('/') + p.name + (p.duplicate ? QStringLiteral("/2") : "/1");
    }
    return out;
}

TEST(TerminalDetailsTest, ReadsTheFixtureIntoItsSettingsPrintersAndStore)
{
    const TerminalDetails t = readTerminal(fixtureJson("terminal.json"));
    EXPECT_EQ(t.id, QStringLiteral("term-7"));
    EXPECT_EQ(t.macAddress, QStringLiteral("00:1a:2b:3c:4d:5e"));
    EXPECT_EQ(t.name, QStringLiteral("Front till"));
    EXPECT_EQ(t.isPrimary, true);
    EXPECT_EQ(t.ipAddress, QStringLiteral("192.168.1.20"));
    // Asserted first because the next line dereferences the optional.
    ASSERT_TRUE(t.lastSynced);
    // Parsed with milliseconds so that the .250 takes part in the comparison.
    EXPECT_EQ(*t.lastSynced, QDateTime::fromString("2024-03-01T12:30:45.250Z", Qt::ISODateWithMs));
    EXPECT_EQ(t.pushNotifications, false);
    EXPECT_EQ(t.customerReceipt, true);
    EXPECT_EQ(t.kitchen, true);
    EXPECT_EQ(t.kitchenAutoPrint, true);
    // A switch without a value is distinct from one that is off; compare labelPrinter on the next
    // line.
    EXPECT_EQ(t.kitchenAutoSelect, std::nullopt);
    EXPECT_EQ(t.labelPrinter, false);
    EXPECT_EQ(t.dispatchPrinter, true);
    EXPECT_EQ(t.kickCashDrawer, true);
    EXPECT_EQ(t.customerDisplay, std::nullopt);
    EXPECT_EQ(t.fullScreenMode, true);
    EXPECT_EQ(t.quickOrderSource, false);
    EXPECT_EQ(t.autoDiscount, false);
    EXPECT_EQ(t.callerId, true);
    EXPECT_EQ(t.callerIdType, QStringLiteral("modem"));
    EXPECT_EQ(t.callerIdPopup, false);
    EXPECT_EQ(t.automaticallyLogout, QStringLiteral("never"));
    EXPECT_EQ(t.trainingMode, false);
    EXPECT_EQ(t.resetDevice, false);
    EXPECT_EQ(t.apiKey, QStringLiteral("tk_live_secret_123"));
    EXPECT_EQ(t.autoFireWebOrders, true);
    EXPECT_EQ(t.autoPrintWebOrdersInstantly, false);
    EXPECT_EQ(t.enableLogging, true);
    // In relationship order; the reference that is not included is skipped.
    EXPECT_EQ(printerNames(t.kitchenPrinters), QStringList({ "kp-2/Bar/2", "kp-1/Grill/1" }));
    // Both the optional and the size must hold before the first printer is accessed.
    ASSERT_TRUE(t.labelPrinters);
    ASSERT_EQ(t.labelPrinters->size(), 1);
    EXPECT_EQ(t.labelPrinters->at(0), (LabelPrinter { "lp-1", "Labels", false }));
    // The id comes from the reference itself and the store from the included record, so the id can
    // be present without the store.
    EXPECT_EQ(t.storeId, QStringLiteral("12"));
    ASSERT_TRUE(t.store);
    EXPECT_EQ(t.store->name, QStringLiteral("High Street"));
}

TEST(TerminalDetailsTest, WritesTheResourceFormWithoutTheKeyOrTheStore)
{
    const TerminalDetails t = readTerminal(fixtureJson("terminal.json"));
    const Json written = t.toJson();
    const QByteArray text = dumpJson(written);
    // The search runs over the whole text, so the key is caught at any depth and under any name.
    // The search for "store" matches values as well as keys, so the fixture's written values must
    // not contain that word.
    EXPECT_FALSE(text.contains("api_key")) << text.constData();
    EXPECT_FALSE(text.contains("tk_live_secret_123"));
    EXPECT_FALSE(text.contains("store")) << text.constData();

    // The keys are collected in iteration order and compared as a sequence, so a change of order
    // fails as well as a missing or added key.
    std::vector<std::string> keys;
    for (const auto &[key, value] : written.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string> { "id", "type", "attributes", "relationships" }));
    std::vector<std::string> attributeKeys;
    for (const auto &[key, value] : written["attributes"].items()) {
        attributeKeys.push_back(key);
    }
    // This is the complete list of written attributes. An attribute added to toJson has to be
    // added here at the same position.
    const std::vector<std::string> expectedKeys { "mac_address", "name", "is_primary", "ip_address",
        "last_synced", "push_notifications", "customer_receipt", "kitchen", "kitchen_auto_print",
        "kitchen_auto_select", "label_printer", "dispatch_printer", "kick_cash_drawer",
        "customer_display", "full_screen_mode", "quick_order_source", "auto_discount", "caller_id",
        "caller_id_type", "caller_id_popup", "automatically_logout", "training_mode",
        "reset_device", "auto_fire_web_orders", "auto_print_web_orders_instantly",
        "enable_logging" };
    EXPECT_EQ(attributeKeys, expectedKeys);
    EXPECT_EQ(written["attributes"]["last_synced"], "2024-03-01T12:30:45.250Z");
    // A setting without a value keeps its key and is written as null.
    EXPECT_TRUE(written["attributes"]["kitchen_auto_select"].is_null());
    // The printers keep the order in which they were read, "kp-2" before "kp-1". The reference
    // that could not be resolved on reading is gone from the written form, and each entry holds
    // just an id and a type, not the name.
    EXPECT_EQ(dumpJson(written["relationships"]),
        QByteArray(R"({"kitchen_printers":{"data":[{"id":"kp-2","type":"kitchen_printer"},)"
                   R"({"id":"kp-1","type":"kitchen_printer"}]},)"
                   R"("label_printers":{"data":[{"id":"lp-1","type":"label_printer"}]}})"));
}

TEST(TerminalDetailsTest, ReadsBackWhatItWritesWithItsPrintersButNoKeyOrStore)
{
    const TerminalDetails original = readTerminal(fixtureJson("terminal.json"));
    Json document = Json::object();
    document["data"] = original.toJson();
    document["included"] = Json::array();
    // The written terminal refers to its printers by id only. Without their records among the
    // included ones, the references would be skipped on reading and the lists would come back
    // empty.
    for (const KitchenPrinter &p : *original.kitchenPrinters) {
        document["included"].push_back(p.toJson());
    }
    for (const LabelPrinter &p : *original.labelPrinters) {
        document["included"].push_back(p.toJson());
    }
    const TerminalDetails back = readTerminal(document);
    // Comparing the two written forms covers the attributes in one step. The checks below add the
    // parts that this form reduces or omits.
    EXPECT_EQ(dumpJson(back.toJson()), dumpJson(original.toJson()));
    EXPECT_EQ(back.lastSynced, original.lastSynced);
    EXPECT_EQ(back.kitchenPrinters, original.kitchenPrinters);
    EXPECT_EQ(back.labelPrinters, original.labelPrinters);
    // The key, the store id and the store are not written, so they cannot come back. Code that
    // restores a terminal from this form has to get them elsewhere.
    EXPECT_EQ(back.apiKey, std::nullopt);
    EXPECT_EQ(back.storeId, std::nullopt);
    EXPECT_FALSE(back.store);
}

TEST(TerminalDetailsTest, NoPrinterListsAreWrittenAsEmptyListsAndReadBackEmpty)
{
    // A terminal built in code starts without printer lists, which is not the same as having empty
    // ones.
    TerminalDetails t;
    t.id = QStringLiteral("t-1");
    const Json written = t.toJson();
    EXPECT_EQ(dumpJson(written["relationships"]),
        QByteArray(R"({"kitchen_printers":{"data":[]},"label_printers":{"data":[]}})"));
    EXPECT_TRUE(written["attributes"]["last_synced"].is_null());
    Json document = Json::object();
    // The document has no included records at all, which is accepted here because there are no
    // references to resolve.
    document["data"] = written;
    const TerminalDetails back = readTerminal(document);
    // The round trip turns an absent list into an empty one, because toJson writes both as an
    // empty "data" array.
    EXPECT_EQ(back.kitchenPrinters, QList<KitchenPrinter>());
    EXPECT_EQ(back.labelPrinters, QList<LabelPrinter>());
}

// As with the table cases, a row expecting a failure gives the text to be mentioned, and a row
// with Failure::none must set the check, because the default one is empty and would throw when
// called.
struct TerminalCase
{
    const char *name;
    std::function<void(Json &)> change;
    Failure failure;
    const char *mentions;
    std::function<void(const TerminalDetails &)> check = {};
};

void PrintTo(const TerminalCase &c, std::ostream *os)
{
    *os << c.name;
}

class TerminalReadingRules : public ::testing::TestWithParam<TerminalCase>
{
};

TEST_P(TerminalReadingRules, FailSkipOrAbsorbAsTheRecordSays)
{
    const TerminalCase &c = GetParam();
    // A fresh copy of the fixture for each case, since the change edits it in place.
    Json document = fixtureJson("terminal.json");
    c.change(document);
    if (c.failure != Failure::none) {
        expectOutcome([&] { readTerminal(document); }, c.failure, QString::fromUtf8(c.mentions));
        // The check is empty for failure rows and must not be reached.
        return;
    }
    const TerminalDetails t = readTerminal(document);
    c.check(t);
}

// A terminal must have a "relationships" map, though the map may be empty. A bad included record
// is reported under its own name, such as "kitchen_printer", while a malformed reference is
// reported as a fault of the terminal. A reference to a record that is not included is no failure,
// and neither is a time that cannot be parsed.
const TerminalCase kTerminalCases[] = {
    { "WrongType", [](Json &d) { d["data"]["type"] = "terminals"; }, Failure::invalidType, "" },
    { "NoRelationships", [](Json &d) { d["data"].erase("relationships"); }, Failure::type,
        "terminal: \"relationships\"" },
    { "NoAttributes", [](Json &d) { d["data"].erase("attributes"); }, Failure::type,
        "terminal: \"attributes\"" },
    { "ApiKeyNumber", [](Json &d) { attributes(d)["api_key"] = 42; }, Failure::type,
        "terminal: \"api_key\"" },
    { "KitchenSwitchAsText", [](Json &d) { attributes(d)["kitchen"] = "yes"; }, Failure::type,
        "terminal: \"kitchen\"" },
    { "NumericId", [](Json &d) { d["data"]["id"] = 7; }, Failure::type, "terminal: \"id\"" },
    { "KitchenPrintersDataObject",
        [](Json &d) { relationships(d)["kitchen_printers"]["data"] = Json::object(); },
        Failure::type, "terminal: \"kitchen_printers\"" },
    { "IncludedKitchenPrinterWithoutDuplicate",
        [](Json &d) { includedById(d, "kp-1")["attributes"].erase("duplicate"); }, Failure::type,
        "kitchen_printer: \"duplicate\"" },
    { "IncludedPrinterWithoutName",
        [](Json &d) { includedById(d, "lp-1")["attributes"].erase("name"); }, Failure::type,
        "label_printer: \"name\"" },
    { "IncludedStoreWithoutName",
        [](Json &d) { includedById(d, "12")["attributes"].erase("name"); }, Failure::type,
        "store: \"name\"" },
    { "StoreReferenceWithNumericId", [](Json &d) { relationships(d)["store"]["data"]["id"] = 12; },
        Failure::type, "terminal: \"store\"" },
    { "EmptyRelationships", [](Json &d) { relationships(d) = Json::object(); }, Failure::none, "",
        [](const TerminalDetails &t) {
            // Without the relationship key there is no list at all. An empty "data" array gives an
            // empty list instead, as the next case shows.
            EXPECT_FALSE(t.kitchenPrinters);
            EXPECT_FALSE(t.labelPrinters);
            EXPECT_FALSE(t.store);
            EXPECT_FALSE(t.storeId);
        } },
    { "EmptyPrinterData",
        [](Json &d) { relationships(d)["kitchen_printers"]["data"] = Json::array(); },
        Failure::none, "",
        [](const TerminalDetails &t) { EXPECT_EQ(t.kitchenPrinters, QList<KitchenPrinter>()); } },
    { "NullPrinterData", [](Json &d) { relationships(d)["label_printers"]["data"] = nullptr; },
        Failure::none, "", [](const TerminalDetails &t) { EXPECT_FALSE(t.labelPrinters); } },
    { "StoreNotIncluded", [](Json &d) { relationships(d)["store"]["data"]["id"] = "99"; },
        Failure::none, "",
        [](const TerminalDetails &t) {
            // The id is kept even though no record was found for it, so the terminal still tells
            // which store it belongs to.
            EXPECT_EQ(t.storeId, QStringLiteral("99"));
            EXPECT_FALSE(t.store);
        } },
    { "UnparsableLastSynced", [](Json &d) { attributes(d)["last_synced"] = "yesterday"; },
        Failure::none, "", [](const TerminalDetails &t) { EXPECT_FALSE(t.lastSynced); } },
    { "NullsLeaveFieldsNone",
        [](Json &d) {
            // Null and missing are treated alike: both leave the field without a value. This holds
            // for the id too, whereas a number in its place is a failure.
            attributes(d)["caller_id"] = nullptr;
            attributes(d).erase("name");
            d["data"]["id"] = nullptr;
        },
        Failure::none, "",
        [](const TerminalDetails &t) {
            EXPECT_FALSE(t.callerId);
            EXPECT_FALSE(t.name);
            EXPECT_FALSE(t.id);
        } },
};

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalReadingRules, ::testing::ValuesIn(kTerminalCases), testing_support::rowName);

} // namespace
