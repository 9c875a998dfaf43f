/*
 * Checks the order filter popover without showing it: the chips and apply label built from the
 * criteria, the local matching of orders against them, and where the panel is placed. Each toggle
 * returns new criteria, which the tests feed into the next toggle, the model or the matcher, so a
 * result that isn't assigned back is lost. The placement cases are separate and work on plain
 * rectangles.
 */
#include "hub_test_orders.h"

#include "pages/order_hub/model/pos_filter_popover_model.h"
#include "pages/order_hub/widgets/order_filter_panel.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace {

using hub_test::HubOrder;
using hub_test::readHubOrder;
namespace panel = order_filter_panel;

OrderSource hubSource(const char *code, const char *name)
{
    OrderSource s;
    s.id = QString::fromLatin1(code);
    s.code = QString::fromLatin1(code);
    s.name = QString::fromLatin1(name);
    return s;
}

// Joins the chip labels in order and marks a selected one with a star, so one string comparison
// covers wording, order and selection: "Web,Delivery platforms*" means the second chip is on.
std::string labels(const QList<PosFilterChipModel> &chips)
{
    QStringList out;
    for (const PosFilterChipModel &c : chips) {
        out << c.label + (c.selected ? QStringLiteral("*") : QString());
    }
    return out.join(QLatin1Char(',')).toStdString();
}

TEST(FilterPopover, PlatformSourcesShareOneChipThatTogglesTheServerValue)
{
    // Neither platform source has a code that spells its platform; the names do, in mixed case and
    // amid other words. Both must fold into the one chip.
    const QList<OrderSource> sources { hubSource("web", "Web"),
        hubSource("dlv", "My DELIVERECT feed"), hubSource("hr", "HubRise") };
    OrderFilterCriteria c;
    PosFilterPopoverModel m = panel::model(c, sources, false, std::nullopt);
    EXPECT_EQ(labels(m.sourceChips), "Web,Delivery platforms");
    EXPECT_EQ(labels(m.typeChips), "Delivery,Collection,Take away,Table,Eat in");
    EXPECT_EQ(labels(m.paymentChips), "Paid,Unpaid,Refunded,Partially refunded");
    EXPECT_EQ(m.applyLabel().toStdString(), "Show orders");

    c = panel::toggleSourceKey(c, panel::kDeliveryPlatformsKey);
    // The criteria hold the server's value, not the codes "dlv" and "hr" of the listed sources.
    EXPECT_EQ(c.webOrderSourceCodes, OrderedSet<QString> { QStringLiteral("hubrise") });
    EXPECT_EQ(labels(panel::model(c, sources, false, std::nullopt).sourceChips),
        "Web,Delivery platforms*");
    c = panel::toggleSourceKey(c, panel::kDeliveryPlatformsKey);
    EXPECT_TRUE(c.webOrderSourceCodes.isEmpty());

    c = panel::toggleTypeKey(c, QStringLiteral("takeAway"));
    c = panel::togglePaymentKey(c, QStringLiteral("partiallyRefunded"));
    // An empty list differs from nullopt: with no list the button gives no count, with an empty
    // one it says 0.
    m = panel::model(c, sources, false, QList<Order>());
    EXPECT_EQ(labels(m.typeChips), "Delivery,Collection,Take away*,Table,Eat in");
    EXPECT_EQ(labels(m.paymentChips), "Paid,Unpaid,Refunded,Partially refunded*");
    EXPECT_EQ(m.applyLabel().toStdString(), "Show 0 orders") << "an empty cached list";
    EXPECT_TRUE(m.hasActiveFilters);
    EXPECT_FALSE(OrderFilterCriteria::empty().hasActiveFilters());
}

TEST(FilterPopover, WithoutPlatformsOrWhileLoadingNoPlatformChip)
{
    // The platform choice is on in the criteria, yet the chip depends on the sources listed, so it
    // stays away here.
    OrderFilterCriteria c = panel::toggleDeliveryPlatforms({});
    EXPECT_EQ(
        labels(panel::model(c, QList<OrderSource> { hubSource("web", "Web") }, false, std::nullopt)
                   .sourceChips),
        "Web");
    const PosFilterPopoverModel loading = panel::model(c, std::nullopt, true, std::nullopt);
    EXPECT_TRUE(loading.sourcesLoading);
    EXPECT_TRUE(loading.sourceChips.isEmpty());
}

TEST(FilterPopover, TheLocalPreviewMatchesTypeSourceOrPlatformAndPayment)
{
    OrderFilterCriteria c = panel::toggleOrderType({}, OrderType::delivery);
    c = panel::toggleDeliveryPlatforms(c);

    HubOrder collection;
    collection.type = "collection";
    collection.remoteSystemId = "r-1";
    HubOrder platform;
    platform.type = "delivery";
    platform.remoteSystemId = "r-2";
    platform.sourceName = "Other";
    platform.sourceCode = "other";
    HubOrder plain;
    plain.type = "delivery";
    plain.sourceName = "Web";
    plain.sourceCode = "web";
    // The checks below go by position: 0 fails on type despite its remote id, 1 passes both tests,
    // 2 has the right type but a source not yet chosen.
    const QList<Order> orders { readHubOrder(collection), readHubOrder(platform),
        readHubOrder(plain) };
    EXPECT_FALSE(PosTrackDialogMapper::matches(orders[0], c));
    EXPECT_TRUE(PosTrackDialogMapper::matches(orders[1], c));
    EXPECT_FALSE(PosTrackDialogMapper::matches(orders[2], c));
    // Sources widen each other while type and payment narrow: adding web lets the plain delivery
    // in beside the platform one, giving 2.
    c = panel::toggleOrderSource(c, QStringLiteral("web"));
    EXPECT_EQ(PosTrackDialogMapper::countMatching(orders, c), 2);
    c = panel::togglePaymentStatus(c, PaymentStatus::paid);
    EXPECT_EQ(PosTrackDialogMapper::countMatching(orders, c), 0) << "both are unpaid";
    PosFilterPopoverModel one;
    one.matchCount = 1;
    EXPECT_EQ(one.applyLabel().toStdString(), "Show 1 order");
}

} // namespace

namespace {

struct PlacementCase
{
    const char *name;
    QRect anchor;
    QSize screen;
    QRect expected;
};

// Found by GoogleTest through the type's namespace, so a failure shows the case name instead of
// raw bytes.
void PrintTo(const PlacementCase &c, std::ostream *os)
{
    *os << c.name;
}

class FilterPopoverPlacement : public testing::TestWithParam<PlacementCase>
{
};

TEST_P(FilterPopoverPlacement, StaysInsideTheScreen)
{
    const PlacementCase &c = GetParam();
    // 500 is the height asked for; the result may be shorter when the screen leaves less room.
    EXPECT_EQ(OrderFilterPanel::placement(c.anchor, c.screen, 500), c.expected);
}

// The panel's right edge lines up with the anchor's, 700 + 100 - 360 = 440, and its top sits 6
// below, 100 + 40 + 6 = 146. A margin of 16 holds at the sides: 1280 - 16 - 360 = 904 is the
// furthest left value near the right edge. Low down, the top stops at 600 and the height shrinks
// to 800 - 16 - 600 = 184. On the 380 wide screen both margins cannot hold, and the left one wins.
INSTANTIATE_TEST_SUITE_P(Table, FilterPopoverPlacement,
    testing::Values(PlacementCase { "under the tool", QRect(700, 100, 100, 40), QSize(1280, 800),
                        QRect(440, 146, 360, 500) },
        PlacementCase { "near the left edge", QRect(0, 100, 100, 40), QSize(1280, 800),
            QRect(16, 146, 360, 500) },
        PlacementCase { "near the right edge", QRect(1270, 100, 100, 40), QSize(1280, 800),
            QRect(904, 146, 360, 500) },
        PlacementCase { "low on the screen", QRect(700, 780, 100, 40), QSize(1280, 800),
            QRect(440, 600, 360, 184) },
        PlacementCase {
            "narrow screen", QRect(100, 0, 100, 4), QSize(380, 600), QRect(16, 16, 360, 500) }),
    testing_support::rowName);

} // namespace
