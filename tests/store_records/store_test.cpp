/*
 * Checks Store, the record that gathers a receipt, an address, a loyalty rule, table timers, kiosk
 * values and discount templates from one document. storeDocument builds that document out of the
 * terminal fixture, readStore turns it into a Store, and the tests look at the fields, the flat
 * written form and the failures on writing. A table of edits then shows which wrong inputs fail
 * the whole store, which leave a part empty and which fall back to another value. The kiosk values
 * are the lenient part: trouble there leaves the rest of the store readable.
 */
#include "row_name.h"
#include "server/dto/store.h"
#include "store_fixtures.h"

#include <gtest/gtest.h>

using namespace store_fixtures;

namespace {

// The fixture's store as the document of its own answer (GET "store").
Json storeDocument()
{
    // Not const, because includedById takes and returns a mutable reference. It throws when the
    // fixture has no resource with id "12", so a changed fixture fails loudly here.
    Json terminal = fixtureJson("terminal.json");
    Json document = Json::object();
    document["data"] = includedById(terminal, "12");
    // The whole list is copied in its original order. That order matters: the kiosk fallback cases
    // expect values from the first online setting in it.
    document["included"] = terminal["included"];
    return document;
}

Store readStore(const Json &document)
{
    // Both arguments of fromJson come from this local, so it has to outlive the call. The returned
    // store is used after it is gone and must not refer back into it.
    const ServerDocument doc = toDocument(document);
    return Store::fromJson(doc.resource(), doc.included());
}

// Expects text ending in Z, as used throughout these tests. Without a zone Qt would read the text
// as local time, and the result would depend on the machine.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QLatin1String(iso), Qt::ISODate);
}

TEST(StoreTest, ReadsTheFixtureIntoEveryField)
{
    const Store s = readStore(storeDocument());
    EXPECT_EQ(s.id, QStringLiteral("12"));
    EXPECT_EQ(s.name, QStringLiteral("High Street"));
    EXPECT_EQ(s.logo.url, QStringLiteral("https://img.example/logo.png"));
    EXPECT_EQ(s.telephone, QStringLiteral("01234 567890"));
    EXPECT_EQ(s.vatRegistrationNo, QStringLiteral("GB123456789"));
    EXPECT_EQ(s.collectionTimeEta, 20);
    // These flags and numbers are optionals, so comparing with false also proves that a value was
    // read: an empty optional does not equal false.
    EXPECT_EQ(s.collectionTempDisabled, false);
    EXPECT_EQ(s.deliveryTimeEta, 45);
    EXPECT_EQ(s.deliveryTempDisabled, true);
    EXPECT_EQ(s.advanceOrders, 2);
    EXPECT_EQ(s.cashPayment, true);

    // Ends the test here if the receipt is missing, because the reference below dereferences the
    // optional.
    ASSERT_TRUE(s.receipt);
    const Receipt &r = *s.receipt;
    EXPECT_EQ(r.id, QStringLiteral("r-1"));
    ASSERT_TRUE(r.customerLogo);
    EXPECT_EQ(r.customerLogo->url, QStringLiteral("https://img.example/receipt.png"));
    EXPECT_EQ(r.showStoreName, true);
    EXPECT_EQ(r.storeName, QStringLiteral("High Street Pizza"));
    EXPECT_EQ(r.showAddress, true);
    EXPECT_EQ(r.address, QStringLiteral("1 High St"));
    EXPECT_EQ(r.showCity, false);
    EXPECT_EQ(r.city, QStringLiteral("Leeds"));
    EXPECT_EQ(r.showPostcode, true);
    EXPECT_EQ(r.postcode, QStringLiteral("LS1 1AA"));
    EXPECT_EQ(r.showTelephoneNo, true);
    EXPECT_EQ(r.telephoneNo, QStringLiteral("01234 567890"));
    // A flag without a value stays nullopt, distinct from showCity above, which was read as false.
    EXPECT_EQ(r.showWebaddress, std::nullopt);
    EXPECT_EQ(r.webaddress, QStringLiteral("shop.example"));
    EXPECT_EQ(r.showServiceCharges, false);
    EXPECT_EQ(r.showTaxCalculations, true);
    EXPECT_EQ(r.showVat, true);
    EXPECT_EQ(r.message, QStringLiteral("Thank you!"));

    ASSERT_TRUE(s.address);
    EXPECT_EQ(s.address->id, QStringLiteral("88"));
    EXPECT_EQ(s.address->line1, QStringLiteral("1 High St"));
    EXPECT_EQ(s.address->line2, std::nullopt);
    EXPECT_EQ(s.address->lat, 53.8);

    ASSERT_TRUE(s.loyaltyRule);
    const LoyaltyRule &l = *s.loyaltyRule;
    EXPECT_EQ(l.id, QStringLiteral("31"));
    // Amounts stay as the text they came in, "5.00" with both decimals, while the points next to
    // them are turned into a number.
    EXPECT_EQ(l.discountAmount, QStringLiteral("5.00"));
    EXPECT_EQ(l.discountPoints, 100.0);
    EXPECT_EQ(l.earnPointsOnRedeemed, false);
    EXPECT_EQ(l.enabled, true);
    EXPECT_EQ(l.minDeliveryRequired, true);
    EXPECT_EQ(l.minCartAmount, QStringLiteral("15.00"));
    EXPECT_EQ(l.redeemSlogan, QStringLiteral("Redeem now"));

    // Timer keys of the fixture: "held_timer" 0, "active_minutes" 7.9, "paid_timer" "no",
    // "paid_minutes" "5", no own update time but "updated_at" at +01:00.
    const TableOrderTimers &timers = s.tableOrderTimers;
    EXPECT_EQ(timers.version, 1);
    // "updated_at" is given at +01:00, so 10:00 there is 09:00 in UTC.
    EXPECT_EQ(timers.updatedAt, utc("2024-01-05T09:00:00Z"));
    // QDateTime compares instants and not zones, so the equality above would pass for a local time
    // too. The time spec is therefore checked separately.
    EXPECT_EQ(timers.updatedAt->timeSpec(), Qt::UTC);
    EXPECT_EQ(timers.held, (TableOrderTimerSetting { false, 5 }));
    // The fraction is cut off and not rounded: 7.9 minutes become 7.
    EXPECT_EQ(timers.active, (TableOrderTimerSetting { true, 7 }));
    // Neither text is read for its meaning. "no" still switches the timer on, and the text "5"
    // gives 0 minutes because it is not a number.
    EXPECT_EQ(timers.paid, (TableOrderTimerSetting { true, 0 }));

    ASSERT_TRUE(s.openingTime);
    EXPECT_EQ(*s.openingTime, utc("2024-01-05T09:00:00Z"));
    // Unlike the timers' update time, the opening time is converted to local time, though it is
    // the same instant.
    EXPECT_EQ(s.openingTime->timeSpec(), Qt::LocalTime);
    EXPECT_FALSE(s.closingTime);
    // Free-form values are held as JSON text, so nested content such as the decimal 22.5 survives
    // without a type of its own.
    EXPECT_EQ(s.openingHoursSchema, QByteArray(R"([{"day":"mon","open":"09:00","close":22.5}])"));
    EXPECT_EQ(s.structuredAddress, QByteArray(R"({"street":"1 High St","geo":{"lat":51.5}})"));
    EXPECT_EQ(s.geoCoordinates, QByteArray(R"({"lat":51.5,"lng":-0.12})"));
    EXPECT_EQ(s.canonicalUrl, QStringLiteral("https://shop.example"));
    EXPECT_EQ(s.ogImage, std::nullopt);
    EXPECT_EQ(s.servesCuisine, QStringList({ "pizza", "kebab" }));
    EXPECT_EQ(s.priceRange, QStringLiteral("££"));
    EXPECT_EQ(s.offersDelivery, true);
    EXPECT_EQ(s.offersTakeaway, true);
    EXPECT_EQ(s.dineInAvailable, false);
    EXPECT_EQ(s.acceptsReservations, std::nullopt);

    // The single image and the list are separate fields, and both are filled here. Table rows
    // below show cases where one goes missing without the other.
    EXPECT_EQ(s.kioskWelcomeImage, QStringLiteral("https://img.example/welcome.png"));
    EXPECT_EQ(s.kioskWelcomeImages,
        QStringList({ "https://img.example/a.png", "https://img.example/b.png" }));
    EXPECT_EQ(s.kioskSlideshowInterval, 8);

    // The number among the templates is skipped; ids in text form; "2.50" and 3 are decimals.
    ASSERT_TRUE(s.discountTemplates);
    EXPECT_EQ(*s.discountTemplates,
        (QList<DiscountTemplate> { { "12", "Staff", "percentage_off", 2.5, true },
            { "t-2", "Fiver", "price_off", 3.0, false } }));
}

TEST(StoreTest, WritesTheFlatFormWithoutItsSecretKey)
{
    const Store s = readStore(storeDocument());
    const Json out = s.toJson();
    const QByteArray text = dumpJson(out);
    // Searching the written text, and not just the top-level keys, also catches these names inside
    // nested records. The receipt is read into the store but is not written back, hence the check
    // on its key, spelled "reciept" as in the relationships.
    EXPECT_FALSE(text.contains("api_key")) << text.constData();
    EXPECT_FALSE(text.contains("store_secret_key"));
    EXPECT_FALSE(text.contains("reciept"));

    std::vector<std::string> keys;
    for (const auto &[key, value] : out.items()) {
        keys.push_back(key);
    }
    const std::vector<std::string> expected { "id", "name", "logo", "telephone",
        "vat_registration_no", "collection_time_eta", "collection_temp_disabled",
        "delivery_time_eta", "delivery_temp_disabled", "advance_orders", "cash_payment", "address",
        "loyalty_rule", "table_order_timers", "opening_time", "closing_time",
        "opening_hours_schema", "structured_address", "geo_coordinates", "canonical_url",
        "og_image", "serves_cuisine", "price_range", "offers_delivery", "offers_takeaway",
        "dine_in_available", "accepts_reservations", "kiosk_welcome_image", "kiosk_welcome_images",
        "kiosk_slideshow_interval", "discount_templates" };
    // Compares order as well as names, so adding, dropping or moving a key in toJson has to be
    // matched in this list.
    EXPECT_EQ(keys, expected);

    EXPECT_EQ(out["collection_time_eta"], 20);
    EXPECT_EQ(out["delivery_temp_disabled"], true);
    // The nested address uses its inline form, in which the text id "88" becomes the number 88.
    EXPECT_EQ(dumpJson(out["address"]),
        QByteArray(R"({"id":88,"addr_type":"store","line1":"1 High St","line2":null,)"
                   R"("city":"Leeds","post_code":"LS1 1AA","country_code":"GB",)"
                   R"("lat":53.8,"lng":-1.55})"));
    // Points read from text go out as text again, but by way of a number, so 100 is written as
    // "100.0".
    EXPECT_EQ(dumpJson(out["loyalty_rule"]),
        QByteArray(R"({"id":31,"discount_amount":"5.00","discount_points":"100.0",)"
                   R"("earn_points_on_redeemed":false,"enabled":true,)"
                   R"("minCartAmount":"15.00","minDeliveryRequired":true,)"
                   R"("redeemSlogan":"Redeem now"})"));
    // The update time is written in UTC with milliseconds and a Z, while the opening time below
    // carries no zone mark.
    EXPECT_EQ(dumpJson(out["table_order_timers"]),
        QByteArray(R"({"version":1,"updated_at":"2024-01-05T09:00:00.000Z",)"
                   R"("held":{"enabled":false,"threshold_minutes":5},)"
                   R"("active":{"enabled":true,"threshold_minutes":7},)"
                   R"("paid":{"enabled":true,"threshold_minutes":0}})"));
    // The expected text is worked out with the machine's own zone, so the test holds wherever it
    // runs. A fixed "09:00" would pass only where local time equals UTC on that date.
    const QString localOpening
        = utc("2024-01-05T09:00:00Z").toLocalTime().toString("yyyy-MM-ddTHH:mm:ss.zzz");
    EXPECT_EQ(out["opening_time"], localOpening.toStdString());
    EXPECT_TRUE(out["closing_time"].is_null());
    // Held values go back exactly as they came, decimals included.
    EXPECT_EQ(dumpJson(out["opening_hours_schema"]),
        QByteArray(R"([{"day":"mon","open":"09:00","close":22.5}])"));
    EXPECT_EQ(dumpJson(out["structured_address"]),
        QByteArray(R"({"street":"1 High St","geo":{"lat":51.5}})"));
    EXPECT_EQ(dumpJson(out["serves_cuisine"]), QByteArray(R"(["pizza","kebab"])"));
    EXPECT_EQ(dumpJson(out["kiosk_welcome_images"]),
        QByteArray(R"(["https://img.example/a.png","https://img.example/b.png"])"));
    EXPECT_EQ(out["kiosk_slideshow_interval"], 8);
    // Template ids stay text, so "12" is not turned into a number as the address and loyalty ids
    // are. That is why an id such as "t-2" can be written.
    EXPECT_EQ(dumpJson(out["discount_templates"]),
        QByteArray(R"([{"id":"12","name":"Staff","pricing_type":"percentage_off",)"
                   R"("pricing_value":2.5,"pin_required":true},)"
                   R"({"id":"t-2","name":"Fiver","pricing_type":"price_off",)"
                   R"("pricing_value":3.0,"pin_required":false}])"));
}

TEST(StoreTest, SettableFieldsTakeNewValuesAndNone)
{
    Store s = readStore(storeDocument());
    s.deliveryTempDisabled = false;
    // Clearing a field must still leave its key in the output, with the value null.
    s.collectionTimeEta = std::nullopt;
    const Json out = s.toJson();
    EXPECT_EQ(out["delivery_temp_disabled"], false);
    EXPECT_TRUE(out["collection_time_eta"].is_null());
}

TEST(StoreTest, AStoreWhoseAddressOrLoyaltyIdIsNotAnIntegerCannotBeWritten)
{
    Store s = readStore(storeDocument());
    // Reading accepts any text as this id, but the inline form needs an integer, so the failure
    // appears only on writing and takes the whole store with it.
    s.loyaltyRule->id = QStringLiteral("abc");
    expectOutcome([&] { s.toJson(); }, Failure::format, "loyalty_rule: \"id\"");
    // The rule is removed before the address is broken, so the next failure can come only from the
    // address.
    s.loyaltyRule.reset();
    s.address->id = QStringLiteral("A1");
    expectOutcome([&] { s.toJson(); }, Failure::format, "address: \"id\"");
}

// One row of the table: an edit to the store document and the result expected from reading it.
struct StoreCase
{
    const char *name;
    std::function<void(Json &)> change;
    Failure failure;
    // Must appear in the failure's text. Rows expecting invalidType leave it empty, since the
    // whole message is compared for that kind.
    const char *mentions;
    // Required in rows whose failure is none: the test calls it without looking whether it is set,
    // and an empty std::function throws when called.
    std::function<void(const Store &)> check = {};
};

// Lets GoogleTest print the row by name in failure output in place of its raw bytes.
void PrintTo(const StoreCase &c, std::ostream *os)
{
    *os << c.name;
}

class StoreReadingRules : public ::testing::TestWithParam<StoreCase>
{
};

// Runs one row: build a fresh document, edit it, then read it once. A failing row ends after
// expectOutcome, as there is no store to check; the others hand the store to the row's check.
TEST_P(StoreReadingRules, FailSkipOrAbsorbAsTheRecordSays)
{
    const StoreCase &c = GetParam();
    Json document = storeDocument();
    c.change(document);
    if (c.failure != Failure::none) {
        expectOutcome([&] { readStore(document); }, c.failure, QString::fromUtf8(c.mentions));
        return;
    }
    c.check(readStore(document));
}

// Removes the whole relationship entry, which is a different case from an entry whose "data" is
// null or points to a resource that is not included.
void dropRelationship(Json &d, const char *name)
{
    relationships(d).erase(name);
}

// Failures in included records count as the store's own, and the message names the inner record: a
// wrong "show_vat" is reported under "reciept". Even keys a receipt does not keep are checked for
// their kind. As with prices and points, text that should hold a decimal but does not, such as
// "lots", is a format failure, while the wrong JSON kind is a type failure.
const StoreCase kStoreCases[] = {
    { "WrongType", [](Json &d) { d["data"]["type"] = "shop"; }, Failure::invalidType, "" },
    { "NoAttributes", [](Json &d) { d["data"].erase("attributes"); }, Failure::type,
        "store: \"attributes\"" },
    { "NoRelationships", [](Json &d) { d["data"].erase("relationships"); }, Failure::type,
        "store: \"relationships\"" },
    { "NoLogo", [](Json &d) { attributes(d).erase("logo"); }, Failure::type, "store: \"logo\"" },
    { "NullLogo", [](Json &d) { attributes(d)["logo"] = nullptr; }, Failure::type,
        "store: \"logo\"" },
    { "NoName", [](Json &d) { attributes(d).erase("name"); }, Failure::type, "store: \"name\"" },
    { "NumericId", [](Json &d) { d["data"]["id"] = 12; }, Failure::type, "store: \"id\"" },
    { "CollectionEtaAsText", [](Json &d) { attributes(d)["collection_time_eta"] = "20"; },
        Failure::type, "store: \"collection_time_eta\"" },
    { "CollectionEtaAsDecimal", [](Json &d) { attributes(d)["collection_time_eta"] = 20.5; },
        Failure::type, "store: \"collection_time_eta\"" },
    { "ApiKeyNumber", [](Json &d) { attributes(d)["api_key"] = 5; }, Failure::type,
        "store: \"api_key\"" },
    { "OpeningHoursElementNotAMap",
        [](Json &d) { attributes(d)["opening_hours_schema"].push_back("mon"); }, Failure::type,
        "store: \"opening_hours_schema\"" },
    { "ServesCuisineElementNotText", [](Json &d) { attributes(d)["serves_cuisine"].push_back(3); },
        Failure::type, "store: \"serves_cuisine\"" },
    { "StructuredAddressAsText", [](Json &d) { attributes(d)["structured_address"] = "1 High St"; },
        Failure::type, "store: \"structured_address\"" },
    { "ReceiptShowVatAsText",
        [](Json &d) { includedById(d, "r-1")["attributes"]["show_vat"] = "yes"; }, Failure::type,
        "reciept: \"show_vat\"" },
    { "ReceiptDiscardedKeyOfWrongKind",
        [](Json &d) { includedById(d, "r-1")["attributes"]["kitchen_sort_by_category"] = 1; },
        Failure::type, "reciept: \"kitchen_sort_by_category\"" },
    { "ReceiptSpelledReceipt",
        [](Json &d) {
            // The reference and the included resource are renamed together so that they still
            // match. The receipt is then found, and it is its type, in the ordinary spelling, that
            // gets refused.
            relationships(d)["reciept"]["data"]["type"] = "receipt";
            includedById(d, "r-1")["type"] = "receipt";
        },
        Failure::invalidType, "" },
    { "LoyaltyPointsAsNumber",
        [](Json &d) { includedById(d, "31")["attributes"]["discount_points"] = 100; },
        Failure::type, "loyalty_rule: \"discount_points\"" },
    { "LoyaltyPointsNotADecimal",
        [](Json &d) { includedById(d, "31")["attributes"]["discount_points"] = "lots"; },
        Failure::format, "loyalty_rule: \"discount_points\"" },
    { "LoyaltyWithoutAttributes", [](Json &d) { includedById(d, "31").erase("attributes"); },
        Failure::type, "loyalty_rule: \"attributes\"" },
    { "AddressLatAsText", [](Json &d) { includedById(d, "88")["attributes"]["lat"] = "53.8"; },
        Failure::type, "address: \"lat\"" },
    { "TemplateWithoutName", [](Json &d) { attributes(d)["discount_templates"][0].erase("name"); },
        Failure::type, "discount_template: \"name\"" },
    { "TemplateWithoutPricingType",
        [](Json &d) { attributes(d)["discount_templates"][0].erase("pricing_type"); },
        Failure::type, "discount_template: \"pricing_type\"" },
    { "TemplatePriceNotADecimal",
        [](Json &d) { attributes(d)["discount_templates"][0]["pricing_value"] = "two"; },
        Failure::format, "discount_template: \"pricing_value\"" },
    { "RelationshipsNotIncludedGiveNone",
        [](Json &d) {
            // Three ways to have no related record, one per relationship: an id that is not
            // included, a null "data" and no entry at all. Each gives an empty optional and no
            // failure.
            relationships(d)["reciept"]["data"]["id"] = "r-9";
            relationships(d)["loyalty_rule"]["data"] = nullptr;
            dropRelationship(d, "address");
        },
        Failure::none, "",
        [](const Store &s) {
            EXPECT_FALSE(s.receipt);
            EXPECT_FALSE(s.loyaltyRule);
            EXPECT_FALSE(s.address);
        } },
    { "TemplatesAsAMapGiveNone",
        [](Json &d) { attributes(d)["discount_templates"] = Json::object(); }, Failure::none, "",
        [](const Store &s) { EXPECT_FALSE(s.discountTemplates); } },
    { "AddressLatAsIntegerIsADecimal",
        [](Json &d) { includedById(d, "88")["attributes"]["lat"] = 53; }, Failure::none, "",
        [](const Store &s) { EXPECT_EQ(s.address->lat, 53.0); } },
    { "TemplateWithNullIdAndOddPriceKind",
        [](Json &d) {
            // The id and the flag have fallbacks, and a price of an unexpected kind, here true, is
            // dropped. Price text that is no decimal is treated more strictly: "two" fails the
            // store in the row TemplatePriceNotADecimal.
            attributes(d)["discount_templates"][0].erase("id");
            attributes(d)["discount_templates"][0]["pricing_value"] = true;
            attributes(d)["discount_templates"][0]["pin_required"] = nullptr;
        },
        Failure::none, "",
        [](const Store &s) {
            const DiscountTemplate &t = s.discountTemplates->at(0);
            EXPECT_EQ(t.id, QStringLiteral("null"));
            EXPECT_EQ(t.pricingValue, std::nullopt);
            EXPECT_FALSE(t.pinRequired);
        } },
    // The kiosk values never fail the store.
    { "NoOnlineSettingRelationshipTakesTheFirstIncluded",
        [](Json &d) { dropRelationship(d, "online_setting"); }, Failure::none, "",
        [](const Store &s) {
            // The value 99 belongs to the first online setting in the included list, whereas the
            // one referenced in the fixture, "os-1", gives 8. The same fallback applies when the
            // referenced id is not included. A reference whose id is a number does not reach it:
            // the last row expects no interval at all, not 99.
            EXPECT_EQ(s.kioskSlideshowInterval, 99);
            EXPECT_FALSE(s.kioskWelcomeImages);
            EXPECT_FALSE(s.kioskWelcomeImage);
        } },
    { "OnlineSettingNotIncludedTakesTheFirstIncluded",
        [](Json &d) { relationships(d)["online_setting"]["data"]["id"] = "os-9"; }, Failure::none,
        "", [](const Store &s) { EXPECT_EQ(s.kioskSlideshowInterval, 99); } },
    { "EmptyKioskImageListGivesNone",
        [](Json &d) {
            includedById(d, "os-1")["attributes"]["kiosk_welcome_images"] = Json::array();
        },
        Failure::none, "",
        [](const Store &s) {
            // An empty list reads as none, so code using the store does not meet a list with no
            // images. The interval from the same setting is unaffected.
            EXPECT_FALSE(s.kioskWelcomeImages);
            EXPECT_EQ(s.kioskSlideshowInterval, 8);
        } },
    { "IntervalAsTextKeepsOnlyTheImages",
        [](Json &d) { includedById(d, "os-1")["attributes"]["kiosk_slideshow_interval"] = "5"; },
        Failure::none, "",
        [](const Store &s) {
            // An interval of the wrong kind loses the single image as well as itself, but the list
            // with its two images stays.
            EXPECT_EQ(s.kioskWelcomeImages->size(), 2);
            EXPECT_FALSE(s.kioskWelcomeImage);
            EXPECT_FALSE(s.kioskSlideshowInterval);
        } },
    { "BadImageUrlLeavesAllKioskValuesNone",
        [](Json &d) {
            includedById(d, "os-1")["attributes"]["kiosk_welcome_images"][0]["url"] = 5;
        },
        Failure::none, "",
        [](const Store &s) {
            // One bad URL clears the three kiosk values together, including the interval, which
            // was valid. The name shows that the store itself is still read.
            EXPECT_FALSE(s.kioskWelcomeImages);
            EXPECT_FALSE(s.kioskWelcomeImage);
            EXPECT_FALSE(s.kioskSlideshowInterval);
            EXPECT_EQ(s.name, QStringLiteral("High Street"));
        } },
    { "OnlineSettingReferenceWithNumericIdLeavesKioskValuesNone",
        [](Json &d) { relationships(d)["online_setting"]["data"]["id"] = 1; }, Failure::none, "",
        [](const Store &s) { EXPECT_FALSE(s.kioskSlideshowInterval); } },
};

// ValuesIn takes the whole array, so a row added to kStoreCases runs without a change here. Its
// name must differ from the others, because GoogleTest refuses duplicate names within a suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreReadingRules, ::testing::ValuesIn(kStoreCases), testing_support::rowName);

} // namespace
