/*
 * Checks that upsell offers travelling with the product options cannot spoil the sides. Each case
 * applies its changes to a document holding every offer and asks checkOffers which part did not
 * read. The same bytes are then served to MenuService, which must give both sides whatever the
 * check said.
 */
#include "menu_services_fixture.h"

#include "server/json/server_document.h"
#include "server/menu_service.h"
#include "server/upsell_reading.h"

#include "row_name.h"

namespace {

using namespace std::chrono_literals;

using http_test::HttpFixture;
using testing_support::awaitTask;
using testing_support::Change;
using testing_support::changed;
using testing_support::FakeResponse;

// The product options fixture with every kind of upsell offer an answer can carry.
Json optionsWithOffers()
{
    Json document = menu_services_test::fixtureJson(QStringLiteral("menu/product_options.json"));
    const Json upsell = menu_services_test::fixtureJson(QStringLiteral("menu/upsell.json"));
    // The offers' resources are appended after the fixture's own, so the existing ones keep their
    // index and the suggestion has a fixed place that the rows can point to.
    for (const Json &resource : upsell["included"]) {
        document["included"].push_back(resource);
    }
    document["meta"] = upsell["meta"];
    // Set after "meta" has been copied, as that assignment replaces the whole value.
    document["meta"]["upsell_impression_id"] = "imp-77";
    document["upsell_upgrades"] = upsell["upsell_upgrades"];
    return document;
}

// A change pairs a JSON pointer with the new value as JSON text, so R"("note")" is a text and "3"
// a number. Rows about something missing pass nullptr instead.
struct UpsellCase
{
    const char *name;
    std::vector<Change> changes;
    const char *failingPart; // "" when every offer reads
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter instead
// of its raw bytes.
void PrintTo(const UpsellCase &c, std::ostream *os)
{
    *os << c.name;
}

// The index of the suggestion in optionsWithOffers' "included" (after the fixture's resources).
const char *const kSuggestion = "/included/8";

class UpsellOffersTest : public HttpFixture, public ::testing::WithParamInterface<UpsellCase>
{
};

// Whatever the offers hold, the call gives the sides; the check names the part that did not read.
TEST_P(UpsellOffersTest, TheSidesComeThroughAndOnlyTheBadPartIsNamed)
{
    const UpsellCase &c = GetParam();
    Json document = optionsWithOffers();
    // The index 8 depends on how many resources the fixtures hold. If that number changes, the
    // test stops here instead of altering some other resource. It must run before the changes,
    // since one row replaces this very type.
    ASSERT_EQ(document.at(Json::json_pointer(kSuggestion))["type"], "upsell_suggestion");
    document = changed(document, c.changes);
    const QByteArray bytes = dumpJson(document);

    const QStringList reasons = upsell_reading::checkOffers(ServerDocument::parse(bytes));
    if (QByteArray(c.failingPart).isEmpty()) {
        EXPECT_TRUE(reasons.isEmpty()) << reasons.join(QStringLiteral("; ")).toStdString();
    } else {
        // Exactly one reason: a broken part must neither be reported twice nor drag the other
        // offers down with it.
        ASSERT_EQ(reasons.size(), 1) << reasons.join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE(reasons.at(0).startsWith(QLatin1String(c.failingPart)))
            << reasons.at(0).toStdString();
    }

    // The argument true below asks for an attribute's options, hence pa_5.
    server.on("GET", "/api/v3/product_options/pa_5", FakeResponse::json(bytes));
    MenuService menu(sharedHttp());
    const QList<Side> sides = awaitTask(menu.getProductOptions(true, QStringLiteral("5")));
    ASSERT_EQ(sides.size(), 2);
    EXPECT_EQ(sides.at(0).id, QStringLiteral("s1"));
    EXPECT_EQ(sides.at(1).id, QStringLiteral("s2"));
}

// Absent offers are not failures, so the row that takes them all away expects no reason. It hides
// the suggestion by changing its type to "note". A "meta" that is a text counts as having no
// offers in it, while a wrong value inside a proper "meta" is named. One bad upgrade makes the
// whole upsell_upgrades part fail.
INSTANTIATE_TEST_SUITE_P(Table, UpsellOffersTest,
    ::testing::Values(UpsellCase { "all offers read", {}, "" },
        UpsellCase { "no offers at all",
            { { "/meta", nullptr }, { "/upsell_upgrades", nullptr },
                { "/included/8/type", R"("note")" } },
            "" },
        UpsellCase { "upgrades not a list", { { "/upsell_upgrades", R"({"type":"size"})" } },
            "upsell_upgrades" },
        UpsellCase { "an upgrade without its attribute",
            { { "/upsell_upgrades/0/attribute_id", nullptr } }, "upsell_upgrades" },
        UpsellCase {
            "an upgrade that is not a map", { { "/upsell_upgrades/0", "3" } }, "upsell_upgrades" },
        UpsellCase { "platform config not a map", { { "/meta/upsell_platform_config", "[]" } },
            "upsell_platform_config" },
        UpsellCase { "platform config without max_visible",
            { { "/meta/upsell_platform_config/max_visible", nullptr } }, "upsell_platform_config" },
        UpsellCase { "impression id not a text", { { "/meta/upsell_impression_id", "77" } },
            "upsell_impression_id" },
        UpsellCase { "meta not a map", { { "/meta", R"("x")" } }, "" },
        UpsellCase { "suggestion whose product is not included",
            { { "/included/8/relationships/product/data/id", R"("p-gone")" } },
            "upsell_suggestion" }),
    testing_support::rowName);

} // namespace
