/*
 * Checks how Company is read from the company.json fixture, which wrong inputs fail the whole
 * read, which ones fall back to a default or to none, and what the flat written form looks like.
 * Two tests use the fixture as it stands. The rest are rows of a table: the parameterised test
 * loads the fixture, lets the row's function edit it, and then expects either a failure or a
 * company that passes the row's own check. Reading goes through readCompany throughout.
 */
#include "row_name.h"
#include "server/dto/company.h"
#include "store_fixtures.h"

#include <gtest/gtest.h>

using namespace store_fixtures;

namespace {

Company readCompany(const Json &document)
{
    // Must stay alive while fromJson runs, as both arguments come from it. The included list
    // matters here: the kiosk values are read from an included setting and not from the company's
    // own attributes.
    const ServerDocument doc = toDocument(document);
    return Company::fromJson(doc.resource(), doc.included());
}

TEST(CompanyTest, ReadsTheFixture)
{
    const Company c = readCompany(fixtureJson("company.json"));
    EXPECT_EQ(c.id, QStringLiteral("co-1"));
    EXPECT_EQ(c.name, QStringLiteral("Slice Ltd"));
    EXPECT_EQ(c.homePageMessage, QStringLiteral("Welcome"));
    EXPECT_EQ(c.cartMessage, std::nullopt);
    EXPECT_EQ(c.description, QStringLiteral("Pizza and more"));
    // Stops the test when there is no logo, since the next line dereferences the optional.
    ASSERT_TRUE(c.logo);
    EXPECT_EQ(c.logo->url, QStringLiteral("https://img.example/company.png"));
    EXPECT_FALSE(c.whiteLabel); // "yes" is not the boolean true
    EXPECT_TRUE(c.deliveryStoresAvailable);
    EXPECT_FALSE(c.collectionStoresAvailable);
    EXPECT_FALSE(c.tableServiceStoresAvailable);
    // Colours are 32-bit values with ff in the top byte, so 0xff1a2b3c is the opaque form of
    // 1a2b3c. A colour without a value stays nullopt and does not become 0, which would be
    // transparent black.
    EXPECT_EQ(c.appColor1, 0xff1a2b3cu);
    EXPECT_EQ(c.appColor2, std::nullopt);
    EXPECT_EQ(c.appColor3, 0xffffffffu);
    EXPECT_EQ(c.currencySymbol, QStringLiteral("€"));
    EXPECT_EQ(c.currency, QStringLiteral("EUR"));
    // The setting is found under the relationship's own type, whatever the reference says.
    EXPECT_EQ(c.kioskWelcomeImages, QStringList({ "https://img.example/k1.png" }));
    EXPECT_EQ(c.kioskSlideshowInterval, 6);
}

TEST(CompanyTest, WritesTheFlatFormWithArgbColours)
{
    const Company c = readCompany(fixtureJson("company.json"));
    Json out = c.toJson();
    EXPECT_EQ(out["logo"], c.logo->toJson());
    // The logo was compared on its own above, so a short marker can replace its nested form and
    // the rest can be checked as one text. The key keeps its place between "description" and
    // "white_label". The kiosk values read from the fixture have no key in this form.
    out["logo"] = "IMAGE_SET";
    EXPECT_EQ(dumpJson(out).toStdString(),
        R"({"id":"co-1","name":"Slice Ltd","home_page_message":"Welcome",)"
        R"("cart_message":null,"description":"Pizza and more","logo":"IMAGE_SET",)"
        R"("white_label":false,"delivery_stores_available":true,)"
        R"("collection_stores_available":false,"table_service_stores_available":false,)"
        R"("app_color1":"ff1a2b3c","app_color2":null,"app_color3":"ffffffff",)"
        R"("currency_symbol":"€","currency":"EUR"})");
}

// One row of the table: an edit to the fixture document and the outcome it must lead to.
struct CompanyCase
{
    const char *name;
    std::function<void(Json &)> change;
    Failure failure;
    // Text the failure message must contain, normally the record and the key. It is empty for
    // invalidType rows, where expectOutcome compares the whole message instead, and for rows that
    // succeed.
    const char *mentions;
    // Must be set when failure is none, because the test then calls it, and calling an empty
    // std::function throws std::bad_function_call. Failing rows leave it empty.
    std::function<void(const Company &)> check = {};
};

// GoogleTest finds this overload by argument lookup and uses it to print the row, so a failing
// case shows its name and not a dump of the struct's bytes.
void PrintTo(const CompanyCase &c, std::ostream *os)
{
    *os << c.name;
}

class CompanyReadingRules : public ::testing::TestWithParam<CompanyCase>
{
};

TEST_P(CompanyReadingRules, FailSkipOrAbsorbAsTheRecordSays)
{
    const CompanyCase &c = GetParam();
    // Loaded afresh for each row, so edits do not carry over and rows can run alone or in another
    // order.
    Json document = fixtureJson("company.json");
    c.change(document);
    if (c.failure != Failure::none) {
        expectOutcome([&] { readCompany(document); }, c.failure, QString::fromUtf8(c.mentions));
        return;
    }
    c.check(readCompany(document));
}

// The kind of failure separates a value of the wrong JSON kind from text that cannot be parsed:
// the number 0xffffff as a colour is a type failure, while "#1A2", with three digits, and
// "#12345G", with a letter outside hex, are format failures. Rows that edit an included setting or
// store show that its failure becomes the company's.
const CompanyCase kCompanyCases[] = {
    { "WrongType", [](Json &d) { d["data"]["type"] = "store"; }, Failure::invalidType, "" },
    { "NoAttributes", [](Json &d) { d["data"].erase("attributes"); }, Failure::type,
        "company: \"attributes\"" },
    { "NoRelationships", [](Json &d) { d["data"].erase("relationships"); }, Failure::type,
        "company: \"relationships\"" },
    { "NoName", [](Json &d) { attributes(d).erase("name"); }, Failure::type, "company: \"name\"" },
    { "CurrencySymbolNumber", [](Json &d) { attributes(d)["currency_symbol"] = 1; }, Failure::type,
        "company: \"currency_symbol\"" },
    { "DeliveryFlagAsText", [](Json &d) { attributes(d)["delivery_stores_available"] = "true"; },
        Failure::type, "company: \"delivery_stores_available\"" },
    { "ColourWithThreeDigits", [](Json &d) { attributes(d)["app_color1"] = "#1A2"; },
        Failure::format, "company: \"app_color1\"" },
    { "ColourNotHex", [](Json &d) { attributes(d)["app_color2"] = "#12345G"; }, Failure::format,
        "company: \"app_color2\"" },
    { "ColourAsNumber", [](Json &d) { attributes(d)["app_color3"] = 0xffffff; }, Failure::type,
        "company: \"app_color3\"" },
    { "LogoAsText", [](Json &d) { attributes(d)["logo"] = "logo.png"; }, Failure::type,
        "company: \"logo\"" },
    { "KioskImagesAsMap",
        [](Json &d) {
            // An empty map is not accepted as an empty list.
            includedById(d, "9")["attributes"]["kiosk_welcome_images"] = Json::object();
        },
        Failure::type, "online_setting: \"kiosk_welcome_images\"" },
    { "KioskImageUrlNumber",
        [](Json &d) { includedById(d, "9")["attributes"]["kiosk_welcome_images"][0]["url"] = 3; },
        Failure::type, "\"url\"" },
    { "KioskIntervalDecimal",
        [](Json &d) { includedById(d, "9")["attributes"]["kiosk_slideshow_interval"] = 6.5; },
        Failure::type, "online_setting: \"kiosk_slideshow_interval\"" },
    { "OnlineSettingImageAsText",
        [](Json &d) { includedById(d, "9")["attributes"]["favicon"] = "f.ico"; }, Failure::type,
        "online_setting: \"favicon\"" },
    { "OnlineSettingTextAsNumber",
        [](Json &d) { includedById(d, "9")["attributes"]["meta_title"] = 1; }, Failure::type,
        "online_setting: \"meta_title\"" },
    { "DomainSettingTextAsNumber",
        [](Json &d) { includedById(d, "d-1")["attributes"]["google_tracking_id"] = 1; },
        Failure::type, "domain_setting: \"google_tracking_id\"" },
    { "IncludedStoreThatFails", [](Json &d) { includedById(d, "s-1")["attributes"].erase("logo"); },
        Failure::type, "store: \"logo\"" },
    { "StoresDataAsMap",
        [](Json &d) {
            // An empty map under "data" is not taken as "no stores": the read fails and names the
            // relationship's key.
            relationships(d)["table_service_stores_available"]["data"] = Json::object();
        },
        Failure::type, "company: \"table_service_stores_available\"" },
    { "DefaultsForCurrency",
        [](Json &d) {
            // One key is missing and the other is null, and both lead to the default. A value of
            // the wrong kind does not, as CurrencySymbolNumber shows.
            attributes(d).erase("currency");
            attributes(d)["currency_symbol"] = nullptr;
        },
        Failure::none, "",
        [](const Company &c) {
            EXPECT_EQ(c.currencySymbol, QStringLiteral("£"));
            EXPECT_EQ(c.currency, QStringLiteral("GBP"));
        } },
    { "WhiteLabelTrue", [](Json &d) { attributes(d)["white_label"] = true; }, Failure::none, "",
        [](const Company &c) { EXPECT_TRUE(c.whiteLabel); } },
    { "OnlineSettingNotIncluded",
        [](Json &d) { relationships(d)["online_setting"]["data"]["id"] = "404"; }, Failure::none,
        "",
        [](const Company &c) {
            // A reference that finds nothing among the included resources only leaves the kiosk
            // values unset; the company's own attributes are still read.
            EXPECT_FALSE(c.kioskWelcomeImages);
            EXPECT_FALSE(c.kioskSlideshowInterval);
            EXPECT_EQ(c.name, QStringLiteral("Slice Ltd"));
            EXPECT_EQ(c.appColor1, 0xff1a2b3cu);
        } },
    // Without a setting its keys are not looked at, so a bad one cannot fail the company.
    { "BadSettingNotReferenced",
        [](Json &d) {
            // Both edits are needed. With the reference still in place, the number 1 where a list
            // belongs would fail the read, as the map does in KioskImagesAsMap.
            relationships(d).erase("online_setting");
            includedById(d, "9")["attributes"]["kiosk_welcome_images"] = 1;
        },
        Failure::none, "", [](const Company &c) { EXPECT_FALSE(c.kioskWelcomeImages); } },
    { "NoLogo", [](Json &d) { attributes(d)["logo"] = nullptr; }, Failure::none, "",
        [](const Company &c) { EXPECT_FALSE(c.logo); } },
};

// The last argument generates the test name for each row. GoogleTest needs those names to be
// unique and made of letters, digits and underscores, so keep to that when naming new rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompanyReadingRules, ::testing::ValuesIn(kCompanyCases), testing_support::rowName);

} // namespace
