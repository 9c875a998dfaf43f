/*
 * Checks the small records that hang off a store: discount templates, loyalty rules, the two kinds
 * of printer and virtual brands. Three helpers turn edited JSON into a record, by the path that
 * suits its form: readMap and readTemplate parse a plain map, while readPrinter wraps a resource
 * in a document. The tests pin down which keys are required, which fall back to a default and
 * which kinds are refused. For templates, printers and brands they also read the written form back
 * and compare it with the start.
 */
#include "server/dto/discount_template.h"
#include "server/dto/kitchen_printer.h"
#include "server/dto/loyalty_rule.h"
#include "server/dto/virtual_brand.h"
#include "store_fixtures.h"

#include "server/json/parsed_json.h"

#include <gtest/gtest.h>

using namespace store_fixtures;

namespace {

template<class Record> Record readMap(const Json &map)
{
    // The JSON is written to bytes and parsed again because the records read from ParsedJson and
    // not from Json. The parsed value is a named local so that it lives until fromJson has
    // returned.
    const ParsedJson parsed = ParsedJson::parse(dumpJson(map));
    return Record::fromJson(parsed.root());
}

// Same path as readMap, but templates are read by fromInlineJson, so the generic helper does not
// fit.
DiscountTemplate readTemplate(const Json &map)
{
    const ParsedJson parsed = ParsedJson::parse(dumpJson(map));
    return DiscountTemplate::fromInlineJson(parsed.root());
}

template<class Printer> Printer readPrinter(const Json &resource)
{
    Json document = Json::object();
    // A printer is read as the main resource of a document, so the bare resource goes under
    // "data". No included list is needed.
    document["data"] = resource;
    const ServerDocument doc = toDocument(document);
    return Printer::fromJson(doc.resource());
}

TEST(DiscountTemplateTest, ReadsIdsInTextFormAndPricesLeniently)
{
    // The number 12 becomes the text "12", the price " 2.50 " loses its spaces and becomes 2.5,
    // and the missing "pin_required" gives false.
    const DiscountTemplate a = readTemplate(Json::parse(
        R"({"id": 12, "name": "Staff", "pricing_type": "price_off", "pricing_value": " 2.50 "})"));
    EXPECT_EQ(a, (DiscountTemplate { "12", "Staff", "price_off", 2.5, false }));
    // A decimal id is kept as text too, and a price given as the number 3 is read like one given
    // as text.
    const DiscountTemplate b = readTemplate(Json::parse(
        R"({"id": 1.5, "name": "Half", "pricing_type": "percentage_off", "pricing_value": 3, "pin_required": true})"));
    EXPECT_EQ(b, (DiscountTemplate { "1.5", "Half", "percentage_off", 3.0, true }));
    expectOutcome(
        [] {
            readTemplate(
                Json::parse(R"({"name": "x", "pricing_type": "y", "pin_required": "yes"})"));
        },
        Failure::type, "discount_template: \"pin_required\"");
    // With a list in place of the map there is no key to blame, so only the record's name is
    // looked for.
    expectOutcome([] { readTemplate(Json::parse("[]")); }, Failure::type, "discount_template");
}

TEST(DiscountTemplateTest, RoundTripsThroughItsWrittenForm)
{
    // The rows cover a set price, a missing price and a whole one. The id "null" is the text a
    // template gets when it is read without an id; it is written and read back as ordinary text.
    for (const DiscountTemplate &t :
        { DiscountTemplate { "12", "Staff", "percentage_off", 2.5, true },
            DiscountTemplate { "null", "Plain", "price_off", std::nullopt, false },
            DiscountTemplate { "7", "Whole", "price_off", 3.0, false } }) {
        const Json written = t.toJson();
        EXPECT_EQ(readTemplate(written), t) << dumpJson(written).constData();
    }
    // A whole price keeps its decimal point, 3.0 and not 3. The id stays text here, unlike in the
    // inline form of a loyalty rule.
    EXPECT_EQ(dumpJson(DiscountTemplate { "7", "Whole", "price_off", 3.0, false }.toJson()),
        QByteArray(R"({"id":"7","name":"Whole","pricing_type":"price_off",)"
                   R"("pricing_value":3.0,"pin_required":false})"));
}

TEST(LoyaltyRuleTest, InlineFormWritesPointsAsTextAndFailsOnANonIntegerId)
{
    LoyaltyRule rule;
    rule.id = QStringLiteral("31");
    // Points are held as a number but written as text, so 2.5 becomes "2.5". The other unset
    // fields come out as JSON null.
    rule.discountPoints = 2.5;
    EXPECT_EQ(dumpJson(rule.toInlineJson()),
        QByteArray(R"({"id":31,"discount_amount":null,"discount_points":"2.5",)"
                   R"("earn_points_on_redeemed":null,"enabled":null,"minCartAmount":null,)"
                   R"("minDeliveryRequired":null,"redeemSlogan":null})"));
    rule.discountPoints.reset();
    // Unset points give the four-letter text "null", not a JSON null as the other fields do.
    EXPECT_EQ(rule.toInlineJson()["discount_points"], "null");
    rule.id = QStringLiteral("abc");
    expectOutcome([&] { rule.toInlineJson(); }, Failure::format, "loyalty_rule: \"id\"");
}

TEST(PrinterTest, DuplicateIsRequiredForKitchenAndDefaultsForLabels)
{
    const Json noDuplicate
        = Json::parse(R"({"id": "p", "type": "kitchen_printer", "attributes": {"name": "Grill"}})");
    expectOutcome([&] { readPrinter<KitchenPrinter>(noDuplicate); }, Failure::type,
        "kitchen_printer: \"duplicate\"");
    // For a kitchen printer an explicit null counts as missing, so it fails in the same way.
    Json nullDuplicate = noDuplicate;
    nullDuplicate["attributes"]["duplicate"] = nullptr;
    expectOutcome([&] { readPrinter<KitchenPrinter>(nullDuplicate); }, Failure::type,
        "kitchen_printer: \"duplicate\"");

    Json label = noDuplicate;
    label["type"] = "label_printer";
    // A label printer without the key reads as false.
    EXPECT_EQ(readPrinter<LabelPrinter>(label), (LabelPrinter { "p", "Grill", false }));
    // The default covers a missing key only; text in its place is still refused.
    label["attributes"]["duplicate"] = "yes";
    expectOutcome(
        [&] { readPrinter<LabelPrinter>(label); }, Failure::type, "label_printer: \"duplicate\"");

    // The resource still says "kitchen_printer", so reading it as a label printer fails on the
    // type.
    expectOutcome([&] { readPrinter<LabelPrinter>(noDuplicate); }, Failure::invalidType);
    Json noAttributes = Json::parse(R"({"id": "p", "type": "kitchen_printer"})");
    expectOutcome([&] { readPrinter<KitchenPrinter>(noAttributes); }, Failure::type,
        "kitchen_printer: \"attributes\"");
}

TEST(PrinterTest, RoundTripsThroughTheResourceForm)
{
    const KitchenPrinter k { "kp-1", "Grill", true };
    EXPECT_EQ(dumpJson(k.toJson()),
        QByteArray(R"({"id":"kp-1","type":"kitchen_printer",)"
                   R"("attributes":{"name":"Grill","duplicate":true}})"));
    // Reading the written form back needs toJson to include "type", which fromJson checks.
    EXPECT_EQ(readPrinter<KitchenPrinter>(k.toJson()), k);
    const LabelPrinter l { "lp-1", "Labels", false };
    EXPECT_EQ(dumpJson(l.toJson()),
        QByteArray(R"({"id":"lp-1","type":"label_printer",)"
                   R"("attributes":{"name":"Labels","duplicate":false}})"));
    EXPECT_EQ(readPrinter<LabelPrinter>(l.toJson()), l);
}

TEST(VirtualBrandTest, ReadsTheFixtureBrandList)
{
    // Copies the list out, as the fixture document is a temporary that ends with this statement.
    // The entries are then picked by position, so their order in the fixture matters.
    const Json list = fixtureJson("virtual_brands.json")["data"];
    const VirtualBrand numeric = readMap<VirtualBrand>(list[0]);
    EXPECT_EQ(numeric,
        (VirtualBrand { "7", "Burger Co", true, "Burger Co", "burger.example", std::nullopt }));
    const VirtualBrand textual = readMap<VirtualBrand>(list[1]);
    EXPECT_EQ(
        textual, (VirtualBrand { "vb-2", "", false, "Wings Only", std::nullopt, std::nullopt }));
    const VirtualBrand noId = readMap<VirtualBrand>(list[2]);
    // A brand without an id gets the text "null" and still reads, rather than failing.
    EXPECT_EQ(noId.id, QStringLiteral("null"));
    EXPECT_EQ(noId.posStoreName, QStringLiteral("Nameless"));
}

TEST(VirtualBrandTest, RejectsWrongKindsAndRoundTrips)
{
    expectOutcome([] { readMap<VirtualBrand>(Json::parse(R"({"id": 1, "name": 5})")); },
        Failure::type, "virtual_brand: \"name\"");
    expectOutcome([] { readMap<VirtualBrand>(Json::parse(R"({"id": 1, "posStoreName": false})")); },
        Failure::type, "virtual_brand: \"posStoreName\"");
    expectOutcome([] { readMap<VirtualBrand>(Json::parse(R"({"id": 1, "posLogoUrl": {}})")); },
        Failure::type, "virtual_brand: \"posLogoUrl\"");

    // The members are set by position, so reordering them in VirtualBrand would change what this
    // line means.
    const VirtualBrand b { "7", "Burger Co", true, "Burgers", "burger.example", "https://l.png" };
    EXPECT_EQ(dumpJson(b.toJson()),
        QByteArray(R"({"id":"7","name":"Burger Co","default":true,"posStoreName":"Burgers",)"
                   R"("posWebAddress":"burger.example","posLogoUrl":"https://l.png"})"));
    EXPECT_EQ(readMap<VirtualBrand>(b.toJson()), b);
}

} // namespace
