/*
 * Drives AppConfig through its whole life against a temporary folder: loading from a JSON asset, a
 * preferences store and a credential store, then changing settings, registering a terminal and
 * loading again as a restart would. The fixture owns the asset, the credential store and the list
 * of reported ids, so these outlast an AppConfig and carry state from one load to the next. Tests
 * that need failing writes or write counts pass in their own preferences store, while the rest use
 * a real INI file. Registration touches two stores in order, the document first and the key
 * second, so several tests stop it between the two and check what is left behind.
 */
#include "config/api_urls.h"
#include "config/app_config.h"
#include "config/config_errors.h"
#include "config/preferences_store.h"
#include "server/dto/terminal_details.h"
#include "server/json/json_errors.h"
#include "server/json/parsed_json.h"
#include "server/json/server_document.h"
#include "services/terminal_settings_safety.h"

#include "await.h"
#include "log_capture.h"
#include "temp_dir.h"

#include "platform/credential_store.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

using testing_support::awaitTask;

namespace {

// Asset with which each fixture test starts. The address is https because a plain http address on
// a host like this one is refused, as the bad asset cases show.
const QByteArray kAsset
    = R"({"apiUrl":"https://api.example.test/","useWebSockets":true,"sentryDsn":"https://key@crash.example.test/1"})";

// A pairing answer as the back office sends it: the terminal, its printers and its store, the
// terminal's and the store's API keys among the attributes.
const QByteArray kPairingAnswer = R"({
  "data": {"id": "t1", "type": "terminal",
           "attributes": {"name": "Till 1", "kitchen": true, "auto_fire_web_orders": false,
                          "api_key": "secret-key", "enable_logging": true},
           "relationships": {"kitchen_printers": {"data": [{"id": "k1", "type": "kitchen_printer"}]},
                             "label_printers": {"data": [{"id": "l1", "type": "label_printer"}]},
                             "store": {"data": {"id": "s1", "type": "store"}}}},
  "included": [
    {"id": "k1", "type": "kitchen_printer", "attributes": {"name": "Hot", "duplicate": false}},
    {"id": "l1", "type": "label_printer", "attributes": {"name": "Labels"}},
    {"id": "s1", "type": "store", "attributes": {"name": "High St", "logo": {"url": "https://img.example/logo.png", "thumb": {"url": "https://img.example/logo_t.png"}}, "telephone": "0123", "vat_registration_no": "GB123456789", "api_key": "store-key", "collection_time_eta": 15, "collection_temp_disabled": false, "delivery_time_eta": 40, "delivery_temp_disabled": false, "advance_orders": 2, "cash_payment": true, "updated_at": "2024-01-05T10:00:00+01:00", "held_timer": 0, "held_minutes": 5, "active_minutes": 7.9, "paid_timer": "no", "paid_minutes": "5", "opening_time": "2024-01-05T09:00:00Z", "closing_time": null, "opening_hours_schema": [{"day": "mon", "open": "09:00", "close": 22.5}], "structured_address": {"street": "1 High St", "geo": {"lat": 51.5}}, "geo_coordinates": {"lat": 51.5, "lng": -0.12}, "canonical_url": "https://shop.example", "og_image": null, "serves_cuisine": ["pizza", "kebab"], "price_range": "\u00a3\u00a3", "offers_delivery": true, "offers_takeaway": true, "dine_in_available": false, "accepts_reservations": null, "discount_templates": [{"id": 12, "name": "Staff", "pricing_type": "percentage_off", "pricing_value": "2.50", "pin_required": true}, 7, {"id": "t-2", "name": "Fiver", "pricing_type": "price_off", "pricing_value": 3}]}, "relationships": {"reciept": {"data": {"type": "reciept", "id": "r-1"}}, "loyalty_rule": {"data": {"type": "loyalty_rule", "id": "31"}}, "address": {"data": {"type": "address", "id": "88"}}, "online_setting": {"data": {"type": "online_setting", "id": "os-1"}}}},
    {"id": "s2", "type": "store", "attributes": {"name": "Other", "logo": {"url": "https://img.example/logo.png", "thumb": {"url": "https://img.example/logo_t.png"}}, "telephone": "01234 567890", "vat_registration_no": "GB123456789", "collection_time_eta": 20, "collection_temp_disabled": false, "delivery_time_eta": 45, "delivery_temp_disabled": false, "advance_orders": 2, "cash_payment": true, "updated_at": "2024-01-05T10:00:00+01:00", "held_timer": 0, "held_minutes": 5, "active_minutes": 7.9, "paid_timer": "no", "paid_minutes": "5", "opening_time": "2024-01-05T09:00:00Z", "closing_time": null, "opening_hours_schema": [{"day": "mon", "open": "09:00", "close": 22.5}], "structured_address": {"street": "1 High St", "geo": {"lat": 51.5}}, "geo_coordinates": {"lat": 51.5, "lng": -0.12}, "canonical_url": "https://shop.example", "og_image": null, "serves_cuisine": ["pizza", "kebab"], "price_range": "\u00a3\u00a3", "offers_delivery": true, "offers_takeaway": true, "dine_in_available": false, "accepts_reservations": null, "discount_templates": [{"id": 12, "name": "Staff", "pricing_type": "percentage_off", "pricing_value": "2.50", "pin_required": true}, 7, {"id": "t-2", "name": "Fiver", "pricing_type": "price_off", "pricing_value": 3}]}, "relationships": {"reciept": {"data": {"type": "reciept", "id": "r-1"}}, "loyalty_rule": {"data": {"type": "loyalty_rule", "id": "31"}}, "address": {"data": {"type": "address", "id": "88"}}, "online_setting": {"data": {"type": "online_setting", "id": "os-1"}}}},
    {"id": "r-1", "type": "reciept", "attributes": {"customer_logo": {"url": "https://img.example/receipt.png"}, "show_sales_receipt": true, "sales_receipt": "Sales", "show_store_name": true, "store_name": "High Street Pizza", "show_address": true, "address": "1 High St", "show_city": false, "city": "Leeds", "show_postcode": true, "postcode": "LS1 1AA", "show_telephone_no": true, "telephone_no": "01234 567890", "show_webaddress": null, "webaddress": "shop.example", "remove_cashier_name": false, "show_service_charges": false, "service_charges": "10%", "show_tax_calculations": true, "show_vat": true, "message": "Thank you!", "duplicate_kitchen": true, "show_default_option_values": false, "kitchen_sort_by_category": true}},
    {"id": "31", "type": "loyalty_rule", "attributes": {"discount_amount": "5.00", "discount_points": "100", "earn_points_on_redeemed": false, "enabled": true, "min_cart_amount": "15.00", "min_delivery_required": true, "order_greater_than_amount": "10", "order_greater_than_points": "1", "points_new_registration": "50", "redeem_points_with_deals": false, "redeem_slogan": "Redeem now", "teaser": "Earn points"}},
    {"id": "88", "type": "address", "attributes": {"addr_type": "store", "line1": "1 High St", "line2": null, "city": "Leeds", "post_code": "LS1 1AA", "country_code": "GB", "lat": 53.8, "lng": -1.55}},
    {"id": "os-0", "type": "online_setting", "attributes": {"kiosk_slideshow_interval": 99}},
    {"id": "os-1", "type": "online_setting", "attributes": {"kiosk_welcome_image": {"url": "https://img.example/welcome.png"}, "kiosk_welcome_images": [{"url": "https://img.example/a.png"}, {"url": null}, "bare", {"url": "https://img.example/b.png"}], "kiosk_slideshow_interval": 8}}
  ]})";

// Keeps what must survive a restart outside AppConfig. Calling load() twice in one test gives two
// configurations over the same INI file and the same credential store, so whatever the second one
// knows must have been stored by the first.
class AppConfigTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because writeAsset() below already needs the temporary
        // folder behind tempPath().
        TempDirTest::SetUp();
        writeAsset(kAsset);
        credentials = std::make_shared<platform::InMemoryCredentialStore>();
    }

    // Replaces the whole asset, so a test can call it again with other bytes before its next
    // load(). The file is flushed and closed when the QFile goes out of scope, which means a load
    // that follows sees complete contents. A failed ASSERT here leaves this helper but does not
    // stop the calling test.
    void writeAsset(const QByteArray &bytes)
    {
        QFile asset(tempPath("production.json"));
        ASSERT_TRUE(asset.open(QIODevice::WriteOnly | QIODevice::Truncate));
        asset.write(bytes);
    }

    QString prefsPath() const { return tempPath("prefs/preferences.ini"); }

    // Each load opens the preferences afresh, as a restart would.
    std::shared_ptr<AppConfig> load(std::shared_ptr<PreferencesStore> prefs = nullptr)
    {
        // Without a store from the caller, the INI file under the temporary folder is used. A test
        // that passes its own store keeps a pointer to it, and can make writes fail or inspect the
        // raw values after loading.
        if (!prefs) {
            prefs = std::make_shared<SettingsPreferencesStore>(prefsPath());
        }
        // The last source is a callback that receives the terminal id. Recording each call lets
        // tests check the number and order of reports as well as the latest value. It captures the
        // fixture, so a configuration must not report after the fixture is gone.
        AppConfigSources s { tempPath("production.json"), prefs, credentials,
            [this](const QString &id) { tags.append(id); } };
        // Runs the asynchronous load to its end. An exception from the load comes out of this
        // call, which the tests for bad assets depend on.
        return awaitTask(AppConfig::forEnvironment(s));
    }

    // Builds the record from the same bytes that a test then hands to registerTerminal(), so
    // record and document agree. The included resources are passed along because the printers and
    // the store are there, while the terminal itself holds just their ids and types.
    static std::shared_ptr<TerminalDetails> readTerminal(const QByteArray &document)
    {
        const ServerDocument doc = ServerDocument::parse(document);
        return std::make_shared<TerminalDetails>(
            TerminalDetails::fromJson(doc.resource(), doc.included()));
    }

    std::shared_ptr<platform::InMemoryCredentialStore> credentials;
    // Ids in the order they were reported; "unknown" stands for having no registered terminal.
    QStringList tags;
};

TEST_F(AppConfigTest, EmptyPreferencesGiveTheDefaults)
{
    const auto c = load();
    EXPECT_EQ(c->apiUrl(), QStringLiteral("https://api.example.test/"));
    EXPECT_TRUE(c->useWebSockets());
    // The web socket address is not in the asset. It is derived from apiUrl by changing the
    // scheme, so https becomes wss and the rest stays.
    EXPECT_EQ(c->webSocketUrl(), QStringLiteral("wss://api.example.test/"));
    EXPECT_EQ(c->terminalDetails(), nullptr);
    EXPECT_TRUE(c->kitchenPrinterIps().isEmpty());
    EXPECT_EQ(c->dispatchPrinterIp(), std::nullopt);
    EXPECT_TRUE(c->silentPrinters().isEmpty());
    EXPECT_FALSE(c->companyWhiteLabel());
    EXPECT_EQ(c->cardReaderSelection(), std::nullopt);
    EXPECT_EQ(c->idleIntervalSeconds(), 5);
    EXPECT_TRUE(c->settingsSafety().isSafe());
    EXPECT_TRUE(c->loadWarnings().isEmpty());
    // Comparing the whole list also proves that loading reports exactly once, even with no
    // terminal.
    EXPECT_EQ(tags, QStringList { "unknown" });
    // The DSN is read straight from the asset by a static call, with no AppConfig involved.
    EXPECT_EQ(awaitTask(AppConfig::loadSentryDsn(tempPath("production.json"))),
        QStringLiteral("https://key@crash.example.test/1"));
}

TEST_F(AppConfigTest, EverySettingSurvivesARestart)
{
    {
        // The inner scope frees this configuration and its preferences store before the file is
        // examined, so the checks below cannot lean on values held in memory.
        const auto c = load();
        awaitTask(c->setKitchenPrinterIp("k1", QStringLiteral("10.0.0.5")));
        // A printer known to have no address is different from an unknown printer: k2 must come
        // back as an entry holding nothing, not vanish from the map.
        awaitTask(c->setKitchenPrinterIp("k2", std::nullopt));
        awaitTask(c->setLabelPrinterIp("l1", QStringLiteral("10.0.0.7")));
        awaitTask(c->setDispatchPrinter(QStringLiteral("10.0.0.8")));
        awaitTask(c->setCustomerPrinter(QStringLiteral("10.0.0.9")));
        // Set and then cleared, to show that clearing overwrites the earlier address. The cleared
        // value is kept as the JSON text null.
        awaitTask(c->setLabelPrinter(QStringLiteral("10.0.0.7")));
        awaitTask(c->setLabelPrinter(std::nullopt));
        awaitTask(c->setPrinterBeeps("10.0.0.9", false));
        // Silencing the same address twice must leave one entry, which the stored list below
        // confirms.
        awaitTask(c->setPrinterBeeps("10.0.0.10", false));
        awaitTask(c->setPrinterBeeps("10.0.0.10", false));
        awaitTask(c->setSelectedVirtualBrand("b2"));
        awaitTask(c->setCompanyBranding(true, true));
        CardReaderSelection sel;
        sel.mode = QStringLiteral("viva");
        sel.readerId = QStringLiteral("r1");
        awaitTask(c->setCardReaderSelection(sel));
    }
    // How the values are kept: JSON texts for the printer settings, a sorted list, plain texts.
    QSettings raw(prefsPath(), QSettings::IniFormat);
    EXPECT_EQ(raw.value("kitchenPrinterIps").toString(), R"({"k1":"10.0.0.5","k2":null})");
    EXPECT_EQ(raw.value("dispatchPrinterIp").toString(), R"("10.0.0.8")");
    EXPECT_EQ(raw.value("labelPrinterIp").toString(), "null");
    EXPECT_EQ(raw.value("silentPrinters").toStringList(), QStringList({ "10.0.0.10", "10.0.0.9" }));
    EXPECT_EQ(raw.value("selectedVirtualBrandId").toString(), "b2");
    EXPECT_EQ(raw.value("cardReaderSelection").toString(),
        R"({"mode":"viva","readerId":"r1","readerLabel":null})");

    const auto c = load();
    EXPECT_TRUE(c->loadWarnings().isEmpty()) << c->loadWarnings().join('\n').toStdString();
    EXPECT_EQ(c->kitchenPrinterIps(),
        (PrinterAddressMap { { "k1", QStringLiteral("10.0.0.5") }, { "k2", std::nullopt } }));
    EXPECT_EQ(
        c->labelPrinterIpById(), (PrinterAddressMap { { "l1", QStringLiteral("10.0.0.7") } }));
    EXPECT_EQ(c->dispatchPrinterIp(), QStringLiteral("10.0.0.8"));
    EXPECT_EQ(c->customerPrinterIp(), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(c->labelPrinterIp(), std::nullopt);
    EXPECT_EQ(c->silentPrinters(), (QSet<QString> { "10.0.0.9", "10.0.0.10" }));
    EXPECT_FALSE(c->printerBeeps("10.0.0.9"));
    // An address that was not silenced beeps, so the stored list needs to name just the
    // exceptions.
    EXPECT_TRUE(c->printerBeeps("10.0.0.5"));
    EXPECT_EQ(c->selectedVirtualBrandId(), QStringLiteral("b2"));
    EXPECT_TRUE(c->companyHasLogo());
    EXPECT_TRUE(c->companyWhiteLabel());
    // ASSERT rather than EXPECT, because the lines after it dereference the optional.
    ASSERT_TRUE(c->cardReaderSelection());
    EXPECT_TRUE(c->cardReaderSelection()->isViva());
    EXPECT_TRUE(c->cardReaderSelection()->isServerDriven());
    EXPECT_EQ(c->cardReaderSelection()->readerLabel, std::nullopt);
}

TEST_F(AppConfigTest, ValuesAsAnotherProcessReadsThemBack)
{
    // A fresh process gets booleans and one-element lists back from the INI file as plain texts.
    QFile file(prefsPath());
    // No store has been opened yet, and QFile does not create missing folders, so the prefs folder
    // has to be made by hand.
    QDir().mkpath(QFileInfo(prefsPath()).absolutePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is written as bytes to bypass the store's own writing. A list with one element has
    // no comma in INI form, so it reads back as a single text and must still become a set of one.
    // The bytes c2 a3 are the UTF-8 form of the pound sign and must be read as one character.
    file.write("[General]\ncompanyWhiteLabel=true\ncompanyHasLogo=false\nsilentPrinters=10.0.0.9\n"
               "currencySymbol=\xc2\xa3\ncurrencyCode=GBP\n");
    // Closing flushes the buffered text; a load before this point could find the file empty.
    file.close();
    const auto c = load();
    EXPECT_TRUE(c->companyWhiteLabel());
    EXPECT_FALSE(c->companyHasLogo());
    EXPECT_EQ(c->silentPrinters(), QSet<QString> { "10.0.0.9" });
    EXPECT_EQ(c->currencySymbol(), QStringLiteral("£"));
    EXPECT_EQ(c->currencyCode(), QStringLiteral("GBP"));
}

TEST_F(AppConfigTest, RegisteringKeepsTheKeyOutOfThePreferences)
{
    const auto c = load();
    const auto terminal = readTerminal(kPairingAnswer);
    // The original bytes go in beside the record. They are what gets stored, after the keys have
    // been taken out.
    awaitTask(c->registerTerminal(terminal, kPairingAnswer));

    EXPECT_EQ(credentials->entries().value(AppConfig::kApiKeyCredential), "secret-key");
    EXPECT_EQ(tags.last(), "t1");
    EXPECT_EQ(c->apiKey(), "secret-key");
    QFile ini(prefsPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // Searching the raw file rather than one preference catches a key under whatever name it was
    // stored. The check for the attribute name shows that the entry is removed and not merely
    // blanked.
    const QByteArray stored = ini.readAll();
    EXPECT_FALSE(stored.contains("secret-key"));
    EXPECT_FALSE(stored.contains("store-key"));
    EXPECT_FALSE(stored.contains("api_key"));

    // After a restart the key comes from the credential store.
    const auto again = load();
    // Stops the test here if nothing was restored, since the following lines go through this
    // pointer.
    ASSERT_NE(again->terminalDetails(), nullptr);
    EXPECT_EQ(again->terminalDetails()->id, QStringLiteral("t1"));
    EXPECT_EQ(again->apiKey(), "secret-key");
    EXPECT_EQ(again->terminalDetails()->store->name, "High St");
    ASSERT_TRUE(again->terminalDetails()->kitchenPrinters);
    EXPECT_EQ(again->terminalDetails()->kitchenPrinters->first().name, "Hot");
    // Writing and reading back must not alter the document: the restarted configuration holds the
    // same text as the one that registered it.
    EXPECT_EQ(again->terminalDocument(), c->terminalDocument());
}

TEST_F(AppConfigTest, RefreshPatchesOnlyTheStoresFourFields)
{
    const auto c = load();
    awaitTask(c->registerTerminal(readTerminal(kPairingAnswer), kPairingAnswer));
    // This is the object the configuration itself holds, not a copy. Editing it and passing the
    // same pointer back without a document is what selects patching of the stored document; a
    // different object leads to a rebuild, as the next test shows.
    const auto current = c->terminalDetails();
    current->store->deliveryTempDisabled = true;
    current->store->deliveryTimeEta = 55;
    awaitTask(c->registerTerminal(current));

    const ParsedJson before = ParsedJson::parse(kPairingAnswer);
    const ParsedJson after = ParsedJson::parse(*c->terminalDocument());
    // The included list keeps the server's order: k1 is at 0, l1 at 1, s1 at 2 and s2 at 3. The
    // terminal's relationship names s1, so the patch must land at index 2.
    const JsonValue s1 = after.root()["included"].at(2)["attributes"];
    EXPECT_TRUE(s1["delivery_temp_disabled"].toBool());
    // Changed from 40 to 55 through the record, while collection_time_eta keeps the 15 it was sent
    // with.
    EXPECT_EQ(s1["delivery_time_eta"].toInt(), 55);
    EXPECT_EQ(s1["collection_time_eta"].toInt(), 15);
    EXPECT_EQ(s1["telephone"].text(), "0123");
    // The other store and everything else stay as the server sent them.
    EXPECT_FALSE(after.root()["included"].at(3)["attributes"]["delivery_temp_disabled"].toBool());
    EXPECT_EQ(after.root()["data"]["attributes"]["name"].text(), "Till 1");
    // An equal count shows that patching neither drops nor adds resources, including those the
    // record does not refer to.
    EXPECT_EQ(after.root()["included"].size(), before.root()["included"].size());
}

TEST_F(AppConfigTest, AnEqualButDistinctRecordRebuildsTheDocument)
{
    const auto c = load();
    awaitTask(c->registerTerminal(readTerminal(kPairingAnswer), kPairingAnswer));
    // The copy has the same contents but another address, and no document is passed with it. There
    // is then nothing to patch, so the document is made afresh from the record.
    auto copy = std::make_shared<TerminalDetails>(*c->terminalDetails());
    copy->store->deliveryTempDisabled = true;
    awaitTask(c->registerTerminal(copy));
    const ParsedJson doc = ParsedJson::parse(*c->terminalDocument());
    const JsonValue included = doc.root()["included"];
    // A rebuilt document carries the two printers and no store resource, whereas the original had
    // eight included resources. The size is asserted first because the next lines index into the
    // list.
    ASSERT_EQ(included.size(), 2);
    EXPECT_EQ(included.at(0)["type"].text(), "kitchen_printer");
    EXPECT_EQ(included.at(1)["type"].text(), "label_printer");
    EXPECT_TRUE(doc.root()["data"]["attributes"]["api_key"].isMissing());
    // Compares pointers: the configuration must now hold the very object it was given.
    EXPECT_EQ(c->terminalDetails(), copy);
}

TEST_F(AppConfigTest, RefusedWritesChangeNothing)
{
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    const auto c = load(prefs);
    // Loading has already reported "unknown". Clearing the list means that an empty list later
    // proves the failed registration reported nothing.
    tags.clear();
    // Fails the first of the two writes, that of the document. The key must then not reach the
    // credential store, and the record in memory must stay unset.
    prefs->setFailWritesOf(AppConfig::kRegisteredTerminal);
    try {
        awaitTask(c->registerTerminal(readTerminal(kPairingAnswer), kPairingAnswer));
        FAIL() << "a refused write was reported as success";
    } catch (const StateError &e) {
        EXPECT_STREQ(e.what(), "terminal_settings_persistence_failed");
    }
    EXPECT_EQ(c->terminalDetails(), nullptr);
    EXPECT_EQ(c->terminalDocument(), std::nullopt);
    EXPECT_TRUE(credentials->entries().isEmpty());
    EXPECT_TRUE(tags.isEmpty());

    // The credential store refusing the key puts the previous document back.
    prefs->setFailWritesOf(QString());
    // This registration has to succeed, so that there is a previous document to return to when the
    // next one fails.
    awaitTask(c->registerTerminal(readTerminal(kPairingAnswer), kPairingAnswer));
    const QVariant stored = prefs->value(AppConfig::kRegisteredTerminal);
    credentials->setFailWrites(true);
    // Both the id and the key differ from the registered ones, so a half-finished registration
    // would show up in the document, the record or the credential store.
    auto other = std::make_shared<TerminalDetails>(*c->terminalDetails());
    other->id = QStringLiteral("t2");
    other->apiKey = QStringLiteral("new-key");
    EXPECT_THROW(awaitTask(c->registerTerminal(other)), StateError);
    // The document had been written by the time the key was refused. Finding the earlier value
    // here means that it was restored, and the record and the key must match it.
    EXPECT_EQ(prefs->value(AppConfig::kRegisteredTerminal), stored);
    EXPECT_EQ(c->terminalDetails()->id, QStringLiteral("t1"));
    EXPECT_EQ(credentials->entries().value(AppConfig::kApiKeyCredential), "secret-key");

    // Other setters say so too, and keep the value in memory.
    prefs->setFailWrites(true);
    // A plain setting behaves differently from a registration: the error reaches the caller, but
    // the new address stays in use for this run.
    EXPECT_THROW(
        awaitTask(c->setDispatchPrinter(QStringLiteral("10.0.0.1"))), PreferenceWriteError);
    EXPECT_EQ(c->dispatchPrinterIp(), QStringLiteral("10.0.0.1"));
}

// Preferences that store every value but refuse to take one away again.
class KeepingPreferencesStore final : public PreferencesStore
{
public:
    QVariant value(const QString &key) const override { return m_values.value(key); }
    bool contains(const QString &key) const override { return m_values.contains(key); }
    bool setValue(const QString &key, const QVariant &value) override
    {
        m_values.insert(key, value);
        return true;
    }
    bool remove(const QString &) override { return false; }

private:
    QMap<QString, QVariant> m_values;
};

// When the credential store refuses the key and the document cannot be taken back either, the
// caller still sees the persistence failure, and the log says what went wrong on the way back.
TEST_F(AppConfigTest, AFailedPutBackIsLoggedBesideTheRefusal)
{
    // The store starts empty, so the put-back has to go through remove(). Writing the document
    // succeeds and refusing the key comes next, which is the order needed to reach the failure
    // being tested.
    const auto c = load(std::make_shared<KeepingPreferencesStore>());
    credentials->setFailWrites(true);
    testing_support::LogCapture log;
    try {
        awaitTask(c->registerTerminal(readTerminal(kPairingAnswer), kPairingAnswer));
        FAIL() << "a refused key was reported as success";
    } catch (const StateError &e) {
        EXPECT_STREQ(e.what(), "terminal_settings_persistence_failed");
    }
    EXPECT_EQ(c->terminalDetails(), nullptr);
    // Comparing the full list requires exactly one such line. Its text names the cause, because
    // the exception the caller sees carries just the general persistence code.
    EXPECT_EQ(log.linesWith(QStringLiteral("put back")),
        QStringList { QStringLiteral(
            "[AppConfig] The previous terminal document could not be put back after the "
            "credential store refused the key (the credential store refused the write)") });
}

TEST_F(AppConfigTest, AnIniFileThatCannotBeWrittenRefusesWrites)
{
    // A folder where the file should be: every write fails, and the store still answers reads.
    QDir().mkpath(tempPath("blocked/preferences.ini"));
    auto prefs = std::make_shared<SettingsPreferencesStore>(tempPath("blocked/preferences.ini"));
    EXPECT_FALSE(prefs->setText("a", "b"));
    // A refused value must not linger in the store, where a later read would take it for a saved
    // one.
    EXPECT_FALSE(prefs->contains("a"));
    const auto c = load(prefs);
    EXPECT_THROW(awaitTask(c->setSelectedVirtualBrand("b1")), PreferenceWriteError);
    // The same failed write surfaces as StateError from a registration and as PreferenceWriteError
    // from the setter above, so callers have to handle the two separately.
    EXPECT_THROW(
        awaitTask(c->registerTerminal(readTerminal(kPairingAnswer), kPairingAnswer)), StateError);
    EXPECT_TRUE(credentials->entries().isEmpty());
}

TEST_F(AppConfigTest, AnEnvelopeWhoseDataIsNotAMapFailsBeforeWriting)
{
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    const auto c = load(prefs);
    // The record comes from a valid answer and only the document is malformed, so the error must
    // come from checking the document itself. That check has to run before either store is
    // touched, which the zero write count confirms.
    EXPECT_THROW(awaitTask(c->registerTerminal(readTerminal(kPairingAnswer), R"({"data": []})")),
        JsonTypeError);
    EXPECT_EQ(prefs->writeCount(), 0);
    EXPECT_TRUE(credentials->entries().isEmpty());
}

TEST_F(AppConfigTest, UnregisterForgetsTerminalAndKey)
{
    const auto c = load();
    awaitTask(c->registerTerminal(readTerminal(kPairingAnswer), kPairingAnswer));
    awaitTask(c->unregisterTerminal());
    EXPECT_EQ(c->terminalDetails(), nullptr);
    EXPECT_EQ(c->terminalDocument(), std::nullopt);
    EXPECT_EQ(tags.last(), "unknown");
    EXPECT_TRUE(credentials->entries().isEmpty());
    // A fresh load from the INI file shows that the document is gone from disk as well as from
    // memory.
    EXPECT_EQ(load()->terminalDetails(), nullptr);
}

TEST_F(AppConfigTest, AnOlderDocumentsKeyMovesToTheCredentialStore)
{
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    // Places a document that still contains its keys directly in the store, as if it had been
    // saved before keys were kept apart. The credential store is empty at this point.
    prefs->setText(AppConfig::kRegisteredTerminal, QString::fromUtf8(kPairingAnswer));
    const auto c = load(prefs);
    EXPECT_EQ(c->apiKey(), "secret-key");
    EXPECT_EQ(credentials->entries().value(AppConfig::kApiKeyCredential), "secret-key");
    EXPECT_FALSE(prefs->value(AppConfig::kRegisteredTerminal).toString().contains("api_key"));
    EXPECT_EQ(c->terminalDetails()->store->name, "High St");

    // A document whose only key is an included store's loses it too; the terminal's key stays in
    // the credential store.
    QByteArray storeKeyOnly = kPairingAnswer;
    // The removed text takes in the trailing comma and space, so the remaining JSON stays valid.
    storeKeyOnly.replace(R"("api_key": "secret-key", )", "");
    prefs->setText(AppConfig::kRegisteredTerminal, QString::fromUtf8(storeKeyOnly));
    const auto again = load(prefs);
    // Finding no key in the document must not clear the credential store: the key moved there by
    // the first load is still the one in use.
    EXPECT_EQ(again->apiKey(), "secret-key");
    EXPECT_FALSE(prefs->value(AppConfig::kRegisteredTerminal).toString().contains("store-key"));
    EXPECT_FALSE(again->terminalDocument()->contains("store-key"));
}

TEST_F(AppConfigTest, DamagedPreferencesAreDroppedWithAWarningAndKept)
{
    struct Case
    {
        const char *key;
        // A QVariant rather than a text, so that a case can store a value of the wrong type, such
        // as the number 42 for a list.
        QVariant stored;
    };
    // The cases cover text that is not JSON, JSON of the wrong shape, and the right shape with a
    // wrong inner type. For example, {"k1": 5} is a map as required, but 5 is neither an address
    // text nor null.
    const QList<Case> cases = {
        { "registeredTerminal", "{not json" },
        { "registeredTerminal", R"({"data": [1, 2]})" },
        { "registeredTerminal", R"({"data": {"type": "store", "id": "1"}})" },
        { "kitchenPrinterIps", R"({"k1": 5})" },
        { "kitchenPrinterIps", R"(["10.0.0.1"])" },
        { "labelPrinterIpById", R"({"l1": {"ip": "x"}})" },
        { "dispatchPrinterIp", "12" },
        { "customerPrinterIp", "not json" },
        { "cardReaderSelection", R"({"mode": 3})" },
        { "companyWhiteLabel", "maybe" },
        { "silentPrinters", QVariant(42) },
    };
    for (const Case &k : cases) {
        auto prefs = std::make_shared<MemoryPreferencesStore>();
        prefs->setValue(k.key, k.stored);
        std::shared_ptr<AppConfig> c;
        // Damage to one preference must not keep the terminal from starting. The assignment sits
        // inside the macro so that the result can be examined afterwards.
        ASSERT_NO_THROW(c = load(prefs)) << k.key;
        ASSERT_EQ(c->loadWarnings().size(), 1) << k.key;
        EXPECT_TRUE(c->loadWarnings().first().contains(QString("\"%1\"").arg(k.key)))
            << c->loadWarnings().first().toStdString();
        EXPECT_EQ(prefs->value(k.key), k.stored) << k.key;
        // The single write is the setValue() above. A higher count would mean that loading had
        // overwritten or rewritten the damaged value, which is to be kept as found.
        EXPECT_EQ(prefs->writeCount(), 1) << k.key;
    }
}

TEST_F(AppConfigTest, BadAssetsFailNamingTheKey)
{
    struct Case
    {
        QByteArray asset;
        // A fragment that must occur in the error text: the quoted key for a wrong type, or the
        // broken rule for a bad address.
        const char *mentions;
    };
    const QList<Case> cases = {
        { "{\"apiUrl\": ", "not valid JSON" },
        { "[1]", "JSON object" },
        { R"({"apiUrl": 5, "useWebSockets": true})", "\"apiUrl\"" },
        { R"({"apiUrl": "ftp://x.test/", "useWebSockets": true})",
            "must use the http or https scheme" },
        { R"({"apiUrl": "https:///", "useWebSockets": true})", "must include a host" },
        { R"({"apiUrl": "http://api.example.test/", "useWebSockets": true})", "must use https" },
        { R"({"apiUrl": "https://api.example.test/", "useWebSockets": "yes"})",
            "\"useWebSockets\"" },
        { R"({"apiUrl": "https://api.example.test/", "useWebSockets": true, "sentryDsn": 1})",
            "\"sentryDsn\"" },
    };
    for (const Case &k : cases) {
        writeAsset(k.asset);
        auto prefs = std::make_shared<MemoryPreferencesStore>();
        // An unmoved key is planted on purpose. If the asset were checked after the key is moved,
        // a failed load would already have changed both stores.
        prefs->setText(AppConfig::kRegisteredTerminal, QString::fromUtf8(kPairingAnswer));
        try {
            load(prefs);
            ADD_FAILURE() << "accepted " << k.asset.toStdString();
        } catch (const std::exception &e) {
            EXPECT_NE(std::string(e.what()).find(k.mentions), std::string::npos)
                << e.what() << " for " << k.asset.toStdString();
        }
        // The older document's key was not moved: nothing stored changed.
        EXPECT_EQ(prefs->writeCount(), 1);
        // The credential store is shared by the whole loop, so a key leaked in one case would fail
        // this check in the later ones too.
        EXPECT_TRUE(credentials->entries().isEmpty());
    }
    // Plain http is accepted for the loopback address, although it was refused for a named host
    // above. The port is carried over into the ws address, and an asset without a DSN is valid and
    // yields none.
    writeAsset(R"({"apiUrl": "http://127.0.0.1:8080/", "useWebSockets": false})");
    const auto local = load(std::make_shared<MemoryPreferencesStore>());
    EXPECT_EQ(local->webSocketUrl(), QStringLiteral("ws://127.0.0.1:8080/"));
    EXPECT_EQ(awaitTask(AppConfig::loadSentryDsn(tempPath("production.json"))), std::nullopt);
}

TEST(ApiUrls, Derivations)
{
    EXPECT_EQ(webSocketUrlFromApiUrl("https://api.example.test/"), "wss://api.example.test/");
    EXPECT_EQ(webSocketUrlFromApiUrl("http://localhost:3000/root/"), "ws://localhost:3000/root/");
    // A missing trailing slash is not added; apart from the scheme, the address passes through as
    // it was.
    EXPECT_EQ(webSocketUrlFromApiUrl("https://api.example.test"), "wss://api.example.test");
    const QList<QPair<QString, QString>> failures = {
        { "ftp://api.example.test/", "must use the http or https scheme" },
        { "api.example.test", "must use the http or https scheme" },
        { "ftp:///", "must use the http or https scheme" },
        { "https:///", "must include a host" },
    };
    for (const auto &[url, message] : failures) {
        try {
            webSocketUrlFromApiUrl(url);
            ADD_FAILURE() << "accepted " << url.toStdString();
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.name(), "apiUrl");
            EXPECT_EQ(e.message(), message) << url.toStdString();
        }
    }
    // The staging prefix of the API host is carried over to the back office host. An address
    // without it, or one that cannot be parsed, gives the plain back office address instead of an
    // error.
    EXPECT_EQ(backOfficeUrlFromApiUrl("https://staging-api.orvanta.example/"),
        "https://staging-backoffice.orvanta.example");
    EXPECT_EQ(
        backOfficeUrlFromApiUrl("https://api.example.test/"), "https://backoffice.orvanta.example");
    EXPECT_EQ(backOfficeUrlFromApiUrl("::not a url"), "https://backoffice.orvanta.example");
}

TEST_F(AppConfigTest, BrandsAndSelection)
{
    const auto c = load();
    EXPECT_EQ(c->selectedVirtualBrand(), std::nullopt);
    EXPECT_FALSE(c->hasMultipleBrands());
    // A selection is accepted before the brands are known and is not checked against them. Once
    // the brands arrive, b9 matches neither, so the selected brand stays empty until b2 is chosen.
    awaitTask(c->setSelectedVirtualBrand("b9"));
    c->setVirtualBrands({ VirtualBrand { "b1", "One", true, "One", {}, {} },
        VirtualBrand { "b2", "Two", false, "Two", {}, {} } });
    EXPECT_TRUE(c->hasMultipleBrands());
    EXPECT_EQ(c->selectedVirtualBrand(), std::nullopt);
    awaitTask(c->setSelectedVirtualBrand("b2"));
    EXPECT_EQ(c->selectedVirtualBrand()->name, "Two");
}

} // namespace
