/*
 * Checks what menu items carry when they are made from different kinds of menu record, and how
 * their snooze state is read. A table pairs ways of making an item with the expected ids, colours
 * and flags, and one test compares them, down to the reference used for snoozing. A second group
 * reads the snooze state with and without the service. There the clock is set by hand, so that an
 * end time is clearly passed or still to come. Records are prepared before an item is made from
 * them.
 */
#include "shared/components/menu/models/menu_item.h"

#include "manual_clock.h"
#include "menu_records.h"
#include "row_name.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace menu_test;

// One way of making an item, with what the item should then hold. The fields are filled by
// position in the table, so their order here must match the rows.
struct ConstructorCase
{
    const char *name;
    // A function, so the item is made while the test runs and not while the table is set up.
    std::function<MenuItem()> make;
    QString itemId;
    QString label;
    MenuItemType type;
    ArgbColor color;
    std::size_t dataKind; // index of the record in MenuItemData
    bool hasChildren;
    bool isDeal;
    std::optional<QString> dealId;
    std::optional<QString> dealLineId;
    bool enabled;
    bool dealLineSelected;
    bool opensOptions;
    // Left empty for items that cannot be snoozed; snoozeId is then not looked at.
    std::optional<QString> snoozeKind; // with the id below
    QString snoozeId;
};

// Prints the row's name in failure messages, found by GoogleTest through the argument's namespace.
void PrintTo(const ConstructorCase &c, std::ostream *os)
{
    *os << c.name;
}

// These follow the order of the alternatives in MenuItemData, as index() counts them. Moving an
// alternative there means changing the numbers here. 0 stands for an item without a record, such
// as the deals entry.
constexpr std::size_t kNone = 0, kCategory = 1, kProduct = 2, kAttribute = 3, kSide = 4, kValue = 5,
                      kDeal = 6, kDealLine = 7;
const QString kD1 = QStringLiteral("d1");
const QString kL1 = QStringLiteral("l1");

class MenuItemConstructorTest : public ::testing::TestWithParam<ConstructorCase>
{
};

// Runs once per row and uses EXPECT for the plain fields, so one run lists each field that
// differs.
TEST_P(MenuItemConstructorTest, SetsEveryFieldAndFlag)
{
    const ConstructorCase &c = GetParam();
    const MenuItem item = c.make();
    EXPECT_EQ(item.itemId, c.itemId);
    EXPECT_EQ(item.name, c.label);
    EXPECT_EQ(item.type, c.type);
    EXPECT_EQ(item.color, c.color);
    EXPECT_EQ(item.data.index(), c.dataKind);
    EXPECT_EQ(item.hasChildren, c.hasChildren);
    // isDeal and dealId do not go together: a deal has the flag but no dealId, while a product
    // chosen within a deal has both. The deals entry, which merely leads to the deals, has
    // neither.
    EXPECT_EQ(item.isDeal, c.isDeal);
    EXPECT_EQ(item.dealId, c.dealId);
    EXPECT_EQ(item.dealLineId, c.dealLineId);
    EXPECT_EQ(item.enabled, c.enabled);
    EXPECT_EQ(item.dealLineSelected, c.dealLineSelected);
    EXPECT_EQ(item.opensOptions(), c.opensOptions);
    // The reference's id need not be the item's own. The custom value "7" is snoozed as "v7", the
    // id of the option value inside it.
    const std::optional<MenuItemRef> ref = item.snoozeRef();
    // Must stop the test on a mismatch, because the lines below read both optionals.
    ASSERT_EQ(ref.has_value(), c.snoozeKind.has_value());
    if (ref) {
        EXPECT_EQ(ref->kind, *c.snoozeKind);
        EXPECT_EQ(ref->id, c.snoozeId);
    }
}

// Two sizes, of which "Large" has options and "Small" has none.
const QList<ProductAttribute> kSizes
    = { attribute("a1", "Small", 0), attribute("a2", "Large", 6, true) };

// Sizes come before options: a product with both has children but does not open its options, while
// one with options alone does. An empty size list counts as no sizes, so that product has no
// children. A group limited to { 1, 1 } gets the required colour, and one starting from 0 stays
// white. Categories, groups, deals and deal lines have no snooze reference. Row names contain
// spaces, so rowName has to make valid test names of them.
INSTANTIATE_TEST_SUITE_P(Table, MenuItemConstructorTest,
    ::testing::Values(
        ConstructorCase { "category", [] { return MenuItem::fromCategory(category("c1", "Pizzas", 0xFF111111u)); },
            "c1", "Pizzas", MenuItemType::category, 0xFF111111u, kCategory, true, false, {}, {},
            true, false, false, {}, {} },
        ConstructorCase { "product with options",
            [] { return MenuItem::fromProduct(product("p1", "Margherita", 8, true)); }, "p1",
            "Margherita", MenuItemType::product, 0xFF00AA00u, kProduct, true, false, {}, {}, true,
            false, true, QStringLiteral("Product"), "p1" },
        ConstructorCase { "plain product",
            [] { return MenuItem::fromProduct(product("p2", "Cola", 1.5)); }, "p2", "Cola",
            MenuItemType::product, 0xFF00AA00u, kProduct, false, false, {}, {}, true, false,
            false, QStringLiteral("Product"), "p2" },
        ConstructorCase { "product with sizes and options opens its sizes",
            [] { return MenuItem::fromProduct(product("p3", "Pizza", 0, true, kSizes)); }, "p3",
            "Pizza", MenuItemType::product, 0xFF00AA00u, kProduct, true, false, {}, {}, true,
            false, false, QStringLiteral("Product"), "p3" },
        ConstructorCase { "product with sizes",
            [] { return MenuItem::fromProduct(product("p4", "Pizza", 0, false, kSizes)); }, "p4",
            "Pizza", MenuItemType::product, 0xFF00AA00u, kProduct, true, false, {}, {}, true,
            false, false, QStringLiteral("Product"), "p4" },
        ConstructorCase { "product with an empty size list",
            [] { return MenuItem::fromProduct(product("p5", "Pizza", 0, false, QList<ProductAttribute> {})); },
            "p5", "Pizza", MenuItemType::product, 0xFF00AA00u, kProduct, false, false, {}, {},
            true, false, false, QStringLiteral("Product"), "p5" },
        ConstructorCase { "product in a deal",
            [] { return MenuItem::fromProduct(product("p6", "Cola", 1.5), kD1, true); }, "p6",
            "Cola", MenuItemType::product, 0xFF00AA00u, kProduct, false, true, kD1, {}, true,
            false, false, QStringLiteral("Product"), "p6" },
        ConstructorCase { "size with options in a deal",
            [] { return MenuItem::fromProductAttribute(attribute("a2", "Large", 6, true), kD1, kL1, true); },
            "a2", "Large", MenuItemType::attribute, 0xFFF9F3D8u, kAttribute, true, true, kD1, kL1,
            true, false, true, QStringLiteral("ProductAttribute"), "a2" },
        ConstructorCase { "size without options",
            [] { return MenuItem::fromProductAttribute(attribute("a1", "Small", 0)); }, "a1",
            "Small", MenuItemType::attribute, 0xFFF9F3D8u, kAttribute, false, false, {}, {}, true,
            false, false, QStringLiteral("ProductAttribute"), "a1" },
        ConstructorCase { "required group",
            [] { return MenuItem::fromSide(side("s1", "Base", { 1, 1 }, {}), true, kD1, kL1); },
            "s1", "Base", MenuItemType::productOption, MenuItem::kRequiredGroupColour, kSide, true,
            true, kD1, kL1, true, false, false, {}, {} },
        ConstructorCase { "optional group",
            [] { return MenuItem::fromSide(side("s2", "Extras", { 0, {} }, {})); }, "s2",
            "Extras", MenuItemType::productOption, MenuItem::kWhite, kSide, true, false, {}, {},
            true, false, false, {}, {} },
        ConstructorCase { "group without id or option record",
            [] {
                // A default Side: id and label come out empty, but the item is still a white group
                // with children.
                Side s;
                return MenuItem::fromSide(s);
            },
            "", "", MenuItemType::productOption, MenuItem::kWhite, kSide, true, false, {}, {},
            true, false, false, {}, {} },
        ConstructorCase { "option value snoozes under the option value's id",
            [] { return MenuItem::fromProductOptionCustomValue(value("7", "Ham", 1.2), kD1, kL1, true); },
            "7", "Ham", MenuItemType::productOptionValue, 0xFFABCDEFu, kValue, false, true, kD1,
            kL1, true, false, false, QStringLiteral("ProductOptionValue"), "v7" },
        ConstructorCase { "deal", [] { return MenuItem::fromDeal(deal("d9", "Meal for two")); },
            "d9", "Meal for two", MenuItemType::deal, MenuItem::kWhite, kDeal, true, true, {}, {},
            true, false, false, {}, {} },
        ConstructorCase { "deal line with its own name",
            [] { return MenuItem::fromDealLine(dealLine("l2", "Any pizza"), std::nullopt, true); },
            "l2", "Any pizza", MenuItemType::dealLine, MenuItem::kWhite, kDealLine, true, true, {},
            QStringLiteral("l2"), true, false, false, {}, {} },
        ConstructorCase { "filled deal line not next in turn with a label",
            [] {
                // The label "Cola" replaces the line's own name. The false makes the item
                // disabled, as the line is not next in turn, and the final true marks it as
                // selected, so a filled line can be both at once.
                return MenuItem::fromDealLine(
                    dealLine("l3", "Any drink"), QStringLiteral("Cola"), false, true);
            },
            "l3", "Cola", MenuItemType::dealLine, MenuItem::kWhite, kDealLine, true, true, {},
            QStringLiteral("l3"), false, true, false, {}, {} },
        ConstructorCase { "deals entry", [] { return MenuItem::dealsEntry(); }, "1", "Deals",
            MenuItemType::deals, MenuItem::kWhite, kNone, true, false, {}, {}, true, false, false,
            {}, {} }),
    testing_support::rowName);

// The text includes the enumeration's own name before the dot, not just the value.
TEST(MenuItemType, TextFormNamesTheEnumeration)
{
    EXPECT_EQ(menuItemTypeText(MenuItemType::productOption), "MenuItemType.productOption");
    EXPECT_EQ(menuItemTypeText(MenuItemType::deals), "MenuItemType.deals");
}

// The snooze state follows the record when there is no service, and the service's view (recent
// changes, passed ends) when there is one.
class MenuItemSnoozeTest : public ::testing::Test
{
protected:
    // A full hour on one fixed day, in local time like the clock, so comparing two times comes
    // down to comparing their hours.
    static QDateTime at(int hour)
    {
        return QDateTime(QDate(2026, 3, 6), QTime(hour, 0), Qt::LocalTime);
    }

    // Noon: an end at 11 has passed and one at 14 is still to come. Declared before the service
    // that takes its address, so it is constructed first and destroyed last.
    testing_support::ManualClock clock { at(12) };
    MenuSnoozeService service { nullptr, &clock };
};

TEST_F(MenuItemSnoozeTest, RecordFlagsStandWithoutTheService)
{
    Product p = product("p1", "Cola", 1);
    p.snoozed = true;
    p.snoozedUntil = at(11); // already passed, but nothing here knows the time
    const MenuItem item = MenuItem::fromProduct(p);
    // Without a service the record is passed on as it stands, flag and end time together.
    EXPECT_EQ(item.snoozeState(nullptr), (SnoozeState { true, at(11) }));
    EXPECT_TRUE(item.isSnoozed(nullptr));
}

TEST_F(MenuItemSnoozeTest, TheServiceReadsAPassedEndAsAvailable)
{
    // The same flag gives two answers, depending on the end time alone. At noon an end at 11 reads
    // as available again, and one at 14 leaves the item snoozed with that end. The item is made
    // again after the record changes.
    Product p = product("p1", "Cola", 1);
    p.snoozed = true;
    p.snoozedUntil = at(11);
    EXPECT_FALSE(MenuItem::fromProduct(p).isSnoozed(&service));
    p.snoozedUntil = at(14);
    EXPECT_EQ(MenuItem::fromProduct(p).snoozeState(&service), (SnoozeState { true, at(14) }));
}

TEST_F(MenuItemSnoozeTest, EachKindReadsItsOwnRecordsFlag)
{
    // Flagged without an end time, which the service reads as still snoozed.
    ProductAttribute a = attribute("a1", "Large", 6);
    a.snoozed = true;
    EXPECT_TRUE(MenuItem::fromProductAttribute(a).isSnoozed(&service));
    // The option value's flag counts, not anything of the custom value around it.
    EXPECT_TRUE(MenuItem::fromProductOptionCustomValue(value("7", "Ham", 1, false, true))
                    .isSnoozed(&service));
    // The counterpart to the value above: the same kind of item with its flag unset must not read
    // as snoozed.
    EXPECT_FALSE(MenuItem::fromProductOptionCustomValue(value("8", "Egg")).isSnoozed(&service));
    // Items without a snooze reference are never snoozed.
    EXPECT_FALSE(MenuItem::fromCategory(category("c1", "Pizzas")).isSnoozed(&service));
    // The deals entry has no record to ask, so the result is the default state, without a flag or
    // an end.
    EXPECT_EQ(MenuItem::dealsEntry().snoozeState(&service), SnoozeState {});
}

} // namespace
