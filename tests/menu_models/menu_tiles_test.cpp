/*
 * Checks how a menu record becomes a tile on the screen. Each table row builds a MenuItem, passes
 * it to PosMenu::tileFor with a MenuTileContext, and compares the tile field by field. Separate
 * tests vary the context: currency symbol, parent colour, missing offer counts, and a snooze
 * service that reads a fixed clock. The last fixture takes a longer path, in which a fake server
 * answers, the snooze service refreshes from it, and only then does PosMenu::gridModel take the
 * button's label from that service.
 */
#include "shared/components/menu/models/menu_counts.h"
#include "shared/components/menu/models/pos_menu.h"

#include "http_fixture.h"
#include "manual_clock.h"
#include "menu_records.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace {

using namespace menu_test;
using namespace std::chrono_literals;

const QString kDot = QString(QChar(0x00B7));

// Rows fill these fields by position. The last four have defaults, so a row may stop after color,
// but one that needs enabled or selected must also spell out icon and badge.
struct TileCase
{
    const char *name;
    std::function<MenuItem()> make;
    bool inDeal;
    PosMenuTileKind kind;
    std::optional<QString> subtitle;
    bool opensFurther;
    std::optional<ArgbColor> color;
    PosMenuIcon icon = PosMenuIcon::none;
    std::optional<QString> badge = std::nullopt;
    bool enabled = true;
    bool selected = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TileCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const TileCase &c, std::ostream *os)
{
    *os << c.name;
}

class MenuTileTest : public ::testing::TestWithParam<TileCase>
{
};

TEST_P(MenuTileTest, MapsTheItem)
{
    const TileCase &c = GetParam();
    MenuCounts counts;
    counts.remember(QStringLiteral("deals"), 3);
    // isFeatured is true for every row, so the product rows that expect no badge also show that
    // being on the featured level is not enough: the product needs a featureReason too.
    const MenuTileContext context { QStringLiteral("£"), nullptr, &counts, /*isFeatured*/ true,
        std::nullopt };
    const MenuItem item = c.make();
    const PosMenuTile tile = PosMenu::tileFor(item, context, c.inDeal);
    EXPECT_EQ(tile.id, item.itemId);
    EXPECT_EQ(tile.title, item.name);
    EXPECT_EQ(tile.kind, c.kind);
    EXPECT_EQ(tile.subtitle, c.subtitle);
    EXPECT_EQ(tile.opensFurther, c.opensFurther);
    EXPECT_EQ(tile.color, c.color);
    EXPECT_EQ(tile.icon, c.icon);
    EXPECT_EQ(tile.badge, c.badge);
    EXPECT_EQ(tile.enabled, c.enabled);
    EXPECT_EQ(tile.selected, c.selected);
    EXPECT_EQ(tile.snoozeLabel, std::nullopt); // no snooze service
}

// The zero price must be skipped, and the cheapest priced size is not the first: out of 0, 6 and
// 4.5 the tile takes 4.5 and reads "from £4.50", not the product's own 9.
const QList<ProductAttribute> kPricedSizes
    = { attribute("a0", "Kids", 0), attribute("a1", "Large", 6), attribute("a2", "Medium", 4.5) };
// No size has a price above zero, so the tile falls back to the product's own price and reads
// "from £8.00" for a product at 8.
const QList<ProductAttribute> kUnpricedSizes
    = { attribute("a0", "Small", 0), attribute("a1", "Large", 0) };

Product featuredProduct()
{
    Product p = product("p7", "Special", 7.25);
    p.featureReason = QStringLiteral("Chef's pick");
    return p;
}

// In a deal the price goes and the dot must go with it: "£6.00 · customise" shrinks to
// "customise", and a size without options is left with no subtitle. A deal description made only
// of spaces counts as none, so it gives std::nullopt and not an empty string.
INSTANTIATE_TEST_SUITE_P(Table, MenuTileTest,
    ::testing::Values(
        TileCase { "category",
            [] { return MenuItem::fromCategory(category("11", "Pizzas", 0xFF0A0A0Au)); }, false,
            PosMenuTileKind::category, std::nullopt, true, 0xFF0A0A0Au },
        TileCase { "featured category",
            [] { return MenuItem::fromCategory(category("featured", "Top", 0xFF0A0A0Au)); }, false,
            PosMenuTileKind::category, std::nullopt, true, 0xFFE0842Cu, PosMenuIcon::starOutline },
        TileCase { "product shows its price",
            [] { return MenuItem::fromProduct(product("p1", "Cola", 1.5)); }, false,
            PosMenuTileKind::item, QStringLiteral("£1.50"), false, 0xFF00AA00u },
        TileCase { "product with sizes starts from the cheapest priced size",
            [] { return MenuItem::fromProduct(product("p2", "Pizza", 9, false, kPricedSizes)); },
            false, PosMenuTileKind::item, QStringLiteral("from £4.50"), true, 0xFF00AA00u },
        TileCase { "product with unpriced sizes starts from its own price",
            [] { return MenuItem::fromProduct(product("p3", "Pizza", 8, false, kUnpricedSizes)); },
            false, PosMenuTileKind::item, QStringLiteral("from £8.00"), true, 0xFF00AA00u },
        TileCase { "product in a deal shows no price",
            [] {
                return MenuItem::fromProduct(
                    product("p4", "Pizza", 8, true), QStringLiteral("d"), true);
            },
            true, PosMenuTileKind::item, std::nullopt, true, 0xFF00AA00u },
        TileCase { "featured product shows why",
            [] { return MenuItem::fromProduct(featuredProduct()); }, false, PosMenuTileKind::item,
            QStringLiteral("£7.25"), false, 0xFF00AA00u, PosMenuIcon::none,
            QStringLiteral("Chef's pick") },
        TileCase { "size with options",
            [] { return MenuItem::fromProductAttribute(attribute("a1", "Large", 6, true)); }, false,
            PosMenuTileKind::item, QStringLiteral("£6.00 ") + kDot + QStringLiteral(" customise"),
            true, 0xFFF9F3D8u },
        TileCase { "size without options",
            [] { return MenuItem::fromProductAttribute(attribute("a1", "Large", 6)); }, false,
            PosMenuTileKind::item, QStringLiteral("£6.00"), false, 0xFFF9F3D8u },
        TileCase { "size with options in a deal",
            [] { return MenuItem::fromProductAttribute(attribute("a1", "Large", 6, true)); }, true,
            PosMenuTileKind::item, QStringLiteral("customise"), true, 0xFFF9F3D8u },
        TileCase { "size without options in a deal",
            [] { return MenuItem::fromProductAttribute(attribute("a1", "Large", 6)); }, true,
            PosMenuTileKind::item, std::nullopt, false, 0xFFF9F3D8u },
        TileCase { "deals entry counts its offers", [] { return MenuItem::dealsEntry(); }, false,
            PosMenuTileKind::category, QStringLiteral("3 offers"), true, 0xFF6B21A8u,
            PosMenuIcon::offerTag },
        TileCase { "deal shows its trimmed description",
            [] { return MenuItem::fromDeal(deal("d1", "Meal", "  Two pizzas and a drink \n")); },
            false, PosMenuTileKind::deal, QStringLiteral("Two pizzas and a drink"), true,
            std::nullopt },
        TileCase { "deal without description",
            [] { return MenuItem::fromDeal(deal("d2", "Meal", "   ")); }, false,
            PosMenuTileKind::deal, std::nullopt, true, std::nullopt },
        TileCase { "filled deal line not next in turn",
            [] {
                // The last two arguments say that the line is not next in turn but is already
                // filled. The tile is then disabled and still selected, so the two states have to
                // be set independently.
                return MenuItem::fromDealLine(dealLine("l1", "Drink"), std::nullopt, false, true);
            },
            false, PosMenuTileKind::dealLine, std::nullopt, true, std::nullopt, PosMenuIcon::none,
            std::nullopt, false, true },
        TileCase { "option group",
            [] {
                // The limits are minimum, then maximum. The minimum of 1 makes the group required
                // and so decides its colour, even though it has no values.
                return MenuItem::fromSide(side("s1", "Base", { 1, 1 }, {}));
            },
            false, PosMenuTileKind::item, std::nullopt, true, MenuItem::kRequiredGroupColour },
        TileCase { "option value",
            [] { return MenuItem::fromProductOptionCustomValue(value("7", "Ham", 1)); }, false,
            PosMenuTileKind::item, std::nullopt, false, 0xFFABCDEFu }),
    testing_support::rowName);

TEST(MenuTileContextTest, SymbolParentColourAndMissingCounts)
{
    const MenuTileContext euro { QStringLiteral("€"), nullptr, nullptr, false, 0xFF777777u };
    const PosMenuTile size
        = PosMenu::tileFor(MenuItem::fromProductAttribute(attribute("a1", "Large", 6)), euro);
    EXPECT_EQ(size.subtitle, QStringLiteral("€6.00"));
    EXPECT_EQ(size.color, 0xFF777777u); // the product's colour passes to its sizes
    // With no counts to ask, the entry drops its subtitle and does not claim "0 offers".
    EXPECT_EQ(PosMenu::tileFor(MenuItem::dealsEntry(), euro).subtitle, std::nullopt);
    Product p = featuredProduct();
    // Off the featured level there is no badge.
    EXPECT_EQ(PosMenu::tileFor(MenuItem::fromProduct(p), euro).badge, std::nullopt);
    MenuPanelContext unset;
    EXPECT_EQ(unset.symbol(), "£");
}

TEST(MenuTileSnooze, ASnoozedTileNamesWhenItIsBack)
{
    // Time stands still at 21:00, so 23:15 is ahead and 20:00 is past whenever the test runs. The
    // clock is declared before the service that receives its address, and so outlives it.
    testing_support::ManualClock clock(QDateTime(QDate(2026, 3, 6), QTime(21, 0), Qt::LocalTime));
    const MenuSnoozeService snooze(nullptr, &clock);
    ProductAttribute large = attribute("a1", "Large", 6);
    large.snoozed = true;
    large.snoozedUntil = QDateTime(QDate(2026, 3, 6), QTime(23, 15), Qt::LocalTime);
    const MenuTileContext context { QStringLiteral("£"), &snooze, nullptr, false, std::nullopt };
    EXPECT_EQ(PosMenu::tileFor(MenuItem::fromProductAttribute(large), context).snoozeLabel,
        QStringLiteral("Back 23:15"));
    // The snoozed flag is still true here, so the past end time alone removes the label.
    large.snoozedUntil = QDateTime(QDate(2026, 3, 6), QTime(20, 0), Qt::LocalTime); // passed
    EXPECT_EQ(
        PosMenu::tileFor(MenuItem::fromProductAttribute(large), context).snoozeLabel, std::nullopt);
}

// The snoozed button follows what the back office said on the last refresh.
class SnoozedButtonTest : public http_test::HttpFixture
{
protected:
    // The refresh has to finish before the model is built, because the label comes from what the
    // service knows at that moment.
    std::optional<QString> labelAfterRefresh(const char *answer)
    {
        // The same route is registered again on each call, and the test counts on the newest
        // answer being the one served.
        server.on("GET", "/api/v3/menu_availability", testing_support::FakeResponse::json(answer));
        testing_support::awaitTask(snooze.refresh(), 10s);
        return buildWithService().snoozedLabel;
    }

    PosMenuGridModel buildWithService()
    {
        MenuPanelContext context;
        context.snooze = &snooze;
        context.sheets.showSnoozedListSheet = [this] { ++lists; };
        return PosMenu::gridModel(MenuInputs {}, context);
    }

    // GoogleTest makes a new fixture for each test, so the service starts unloaded and then keeps
    // its last answer between calls within the test.
    MenuSnoozeService snooze { sharedHttp() };
    int lists = 0;
};

TEST_F(SnoozedButtonTest, CountsTheSnoozedItems)
{
    EXPECT_EQ(buildWithService().snoozedLabel, std::nullopt); // not loaded: not supported
    EXPECT_EQ(labelAfterRefresh(R"({"data":{"supported":false,"items":[]}})"), std::nullopt);
    EXPECT_EQ(
        labelAfterRefresh(R"({"data":{"supported":true,"items":[]}})"), QStringLiteral("Snoozed"));
    // Entries count whatever their type, here a product and an option value, and a null end time
    // does not exclude them. An empty list gives the bare word, with no "(0)".
    EXPECT_EQ(labelAfterRefresh(R"({"data":{"supported":true,"items":[
        {"type":"Product","id":"1","name":"Calzone","snoozed_until":null},
        {"type":"ProductOptionValue","id":"9","name":"Ham","snoozed_until":null}]}})"),
        QStringLiteral("Snoozed (2)"));
    const PosMenuGridModel model = buildWithService();
    ASSERT_TRUE(model.onSnoozed);
    model.onSnoozed();
    EXPECT_EQ(lists, 1);
}

} // namespace
