/*
 * Checks how PosOrderMapper turns an order's cart items into groups of lines, and how it titles
 * and details a single item. The tests read the shared order document, edited where a row asks for
 * it, and call groups(), which returns the groups and also fills a map from line key to cart item.
 * Lines are looked up by that key and flattened into one text for comparison. The last table calls
 * the title and detail methods on cart items directly, without any grouping.
 */
#include "panel_fixture.h"
#include "row_name.h"

#include "shared/components/order_panel/model/pos_order_mapper.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace panel_fixture;

// One line as one text: name|variant|quantity|price|unit line|pills|components|options|note|tag|
// editable. Options read "name xN price" with "~" before a removed one.
QString describe(const PosOrderLine &line)
{
    QStringList options;
    for (const PosOrderOption &o : line.options) {
        options << (o.removed ? QStringLiteral("~") : QString()) + o.name + QStringLiteral(" x")
                + QString::number(o.quantity) + QLatin1Char(' ') + opt(o.price);
    }
    QStringList pills;
    if (line.isDeal) {
        // The pills keep this order, so a line with both would read "Deal+Added".
        pills << QStringLiteral("Deal");
    }
    if (line.addedAfterSend) {
        pills << QStringLiteral("Added");
    }
    // An absent single value reads "-", but an empty list reads as nothing. In "Garlic
    // dip|-|1|£0.80|-||||-|-|fixed" the four bars in a row are the empty pills, components and
    // options, followed by "-" for no note and "-" for no split charge.
    return QStringList { line.name, opt(line.variant), QString::number(line.quantity), line.price,
        opt(line.unitLine), pills.join(QLatin1Char('+')), line.components.join(QLatin1Char('/')),
        options.join(QLatin1Char('/')), opt(line.note), opt(line.splitChargeTag),
        line.editable ? QStringLiteral("editable") : QStringLiteral("fixed") }
        .join(QLatin1Char('|'));
}

// "Group: key, key | Group: key"
QString outline(const QList<PosOrderGroup> &groups)
{
    // Keeps groups and lines in the order they were given, so a comparison checks the sorting as
    // well as the content.
    QStringList out;
    for (const PosOrderGroup &group : groups) {
        QStringList keys;
        for (const PosOrderLine &line : group.lines) {
            keys << line.key;
        }
        out << group.categoryName + QStringLiteral(": ") + keys.join(QStringLiteral(", "));
    }
    return out.join(QStringLiteral(" | "));
}

// Returns a copy, because callers pass the result of groups() straight in and that list is gone
// after the statement. Empty when no line has the key.
std::optional<PosOrderLine> lineWithKey(const QList<PosOrderGroup> &groups, const QString &key)
{
    for (const PosOrderGroup &group : groups) {
        for (const PosOrderLine &line : group.lines) {
            if (line.key == key) {
                return line;
            }
        }
    }
    return std::nullopt;
}

// A key is the group's id and the cart item's id: 0 stands before items under Deals, -1 before
// those under Other, and the category's id before the rest. The group part keeps the two lines of
// ci-both apart, so five items give six keys.
TEST(PosOrderMapperGroups, DealsFirstCategoriesAsMetOtherLastAndAnItemInTwoCategoriesTwice)
{
    const Order order = readOrder();
    PosLineKeyMap keys;
    const QList<PosOrderGroup> groups = PosOrderMapper::groups(&order, kPound, true, keys);
    EXPECT_EQ(outline(groups),
        "Deals: 0:ci-half | Pizzas: cat-pizza:ci-pizza, cat-pizza:ci-both | Drinks: "
        "cat-drinks:ci-both, cat-drinks:ci-cola | Other: -1:ci-other");
    ASSERT_EQ(keys.size(), 6);
    EXPECT_EQ(keys.value("cat-drinks:ci-both").id, "ci-both");
    EXPECT_EQ(keys.value("0:ci-half").id, "ci-half");
    // The item under two categories is one item of quantity 3: 1 + 2 + 3 + 1 + 1.
    EXPECT_EQ(PosOrderMapper::itemCount(keys), 8);
}

TEST(PosOrderMapperGroups, TheKeyMapIsAddedToNeverCleared)
{
    const Order order = readOrder();
    PosLineKeyMap keys;
    keys.insert("earlier:key", CartItem());
    // The groups are not needed here, only the effect on the map: six new keys beside the earlier
    // one make seven. A caller that reuses a map therefore keeps the lines of earlier calls in it.
    PosOrderMapper::groups(&order, kPound, true, keys);
    EXPECT_TRUE(keys.contains("earlier:key"));
    EXPECT_EQ(keys.size(), 7);
}

TEST(PosOrderMapperGroups, NullOrderOrNoItemsGiveNoGroups)
{
    // The same map goes through both calls, so the checks at the end show that neither added a
    // key.
    PosLineKeyMap keys;
    EXPECT_TRUE(PosOrderMapper::groups(nullptr, kPound, true, keys).isEmpty());
    // The order exists but its list of items is empty, which must end the same way as no order.
    const Order empty = readOrder(
        [](Json &j) { j["data"]["relationships"]["cart_items"]["data"] = Json::array(); });
    EXPECT_TRUE(PosOrderMapper::groups(&empty, kPound, true, keys).isEmpty());
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_EQ(PosOrderMapper::itemCount(keys), 0);
}

// The key is looked up after the edit, so a row also proves which group the line ends up in.
struct LineCase
{
    const char *name;
    Edit edit;
    const char *key;
    const char *expected;
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class PosOrderMapperLine : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(PosOrderMapperLine, Describes)
{
    const LineCase &c = GetParam();
    const Order order = readOrder(c.edit);
    PosLineKeyMap keys;
    const auto line
        = lineWithKey(PosOrderMapper::groups(&order, kPound, true, keys), QString::fromUtf8(c.key));
    // A line that landed in another group fails here with its key, before the empty optional is
    // read.
    ASSERT_TRUE(line.has_value()) << c.key;
    // Compared as std::string so that a failure prints both texts readably.
    EXPECT_EQ(describe(*line).toStdString(), std::string(c.expected));
}

// The returned edit keeps the pointer and not the text, so the argument has to outlive it; string
// literals do. Without its deal the item moves from key 0 to the key of its category.
Edit noDeal(const char *cartItem)
{
    return [=](Json &j) {
        panel_fixture::resource(j, "cart_item", cartItem)["relationships"]["deal"]["data"]
            = nullptr;
    };
}

// The half form with "½" needs exactly one half marked primary; with none or two, the halves
// become components that each show their own size, and the line has no variant. The split charge
// tag needs a deal with the matching code and a charge above zero. The line price is not the unit
// line multiplied out: the Margherita shows £17.00 beside 2 × £8.00, and still £17.00 when its
// quantity is edited to 1. Editing is offered after both the product type and its option values
// are set.
INSTANTIATE_TEST_SUITE_P(Table, PosOrderMapperLine,
    ::testing::Values(
        LineCase { "half and half deal", {}, "0:ci-half",
            "Half & half|12 inch|1|£13.50|-|Deal|½ Margherita · ½ Pepperoni||-|+£1.50 split "
            "charge|fixed" },
        LineCase { "half and half without a deal still carries the pill", noDeal("ci-half"),
            "cat-pizza:ci-half",
            "Half & half|12 inch|1|£13.50|-|Deal|½ Margherita · ½ Pepperoni||-|-|fixed" },
        LineCase { "half variant falls back to the other half",
            removeAttr("order_product", "op-h1", "attribute_name"), "0:ci-half",
            "Half & half|14 inch|1|£13.50|-|Deal|½ Margherita · ½ Pepperoni||-|+£1.50 split "
            "charge|fixed" },
        LineCase { "a missing primary flag makes components",
            removeAttr("order_product", "op-h2", "primary"), "0:ci-half",
            "Half & half|-|1|£13.50|-|Deal|Margherita · 12 inch/Pepperoni · 14 inch||-|+£1.50 "
            "split charge|fixed" },
        LineCase { "two primary halves make components",
            setAttr("order_product", "op-h2", "primary", true), "0:ci-half",
            "Half & half|-|1|£13.50|-|Deal|Margherita · 12 inch/Pepperoni · 14 inch||-|+£1.50 "
            "split charge|fixed" },
        LineCase { "a zero split charge shows no tag",
            setAttr("deal", "d-hh", "split_products_charge", "0"), "0:ci-half",
            "Half & half|12 inch|1|£13.50|-|Deal|½ Margherita · ½ Pepperoni||-|-|fixed" },
        LineCase { "a split charge of another deal code shows no tag",
            setAttr("deal", "d-hh", "code", "meal"), "0:ci-half",
            "Half & half|12 inch|1|£13.50|-|Deal|½ Margherita · ½ Pepperoni||-|-|fixed" },
        LineCase { "single product with plus zero minus and multiple options", {},
            "cat-pizza:ci-pizza",
            "Margherita|Large|2|£17.00|2 × £8.00|||Olives x1 +£0.50/Basil x1 -/~Cheese x1 "
            "-£0.50/Jalapeños x3 +£0.25|well done|-|fixed" },
        LineCase { "single product without a name falls back to the description",
            both(setAttr("product", "p-marg", "name", ""),
                setAttr("order_product", "op-p", "description", "House pizza")),
            "cat-pizza:ci-pizza",
            "House pizza|Large|2|£17.00|2 × £8.00|||Olives x1 +£0.50/Basil x1 -/~Cheese x1 "
            "-£0.50/Jalapeños x3 +£0.25|well done|-|fixed" },
        LineCase { "single product without any name takes the line's",
            setAttr("product", "p-marg", "name", ""), "cat-pizza:ci-pizza",
            "Pizza line|Large|2|£17.00|2 × £8.00|||Olives x1 +£0.50/Basil x1 -/~Cheese x1 "
            "-£0.50/Jalapeños x3 +£0.25|well done|-|fixed" },
        LineCase { "a blank attribute is no variant",
            setAttr("order_product", "op-p", "attribute_name", "   "), "cat-pizza:ci-pizza",
            "Margherita|-|2|£17.00|2 × £8.00|||Olives x1 +£0.50/Basil x1 -/~Cheese x1 "
            "-£0.50/Jalapeños x3 +£0.25|well done|-|fixed" },
        LineCase { "quantity one has no unit line", setAttr("cart_item", "ci-pizza", "quantity", 1),
            "cat-pizza:ci-pizza",
            "Margherita|Large|1|£17.00|-|||Olives x1 +£0.50/Basil x1 -/~Cheese x1 "
            "-£0.50/Jalapeños x3 +£0.25|well done|-|fixed" },
        LineCase { "an editable product offers editing",
            both(setAttr("product", "p-marg", "prod_type", "regular_product"),
                setAttr("product", "p-marg", "option_values", true)),
            "cat-pizza:ci-pizza",
            "Margherita|Large|2|£17.00|2 × £8.00|||Olives x1 +£0.50/Basil x1 -/~Cheese x1 "
            "-£0.50/Jalapeños x3 +£0.25|well done|-|editable" },
        LineCase { "two categories: the pizza side shows its own product only", {},
            "cat-pizza:ci-both", "Pizza and drinks|-|3|£9.00|3 × £3.00||Pepperoni||-|-|fixed" },
        LineCase { "two categories: the drinks side with its note and the added pill", {},
            "cat-drinks:ci-both",
            "Pizza and drinks|-|3|£9.00|3 × £3.00|Added|2 × Cola||no ice|-|fixed" },
        LineCase { "a product without category goes to Other", {}, "-1:ci-other",
            "Garlic dip|-|1|£0.80|-||||-|-|fixed" },
        LineCase { "a product whose category is missing goes to Other",
            [](Json &j) {
                // The product stays in the document and just its link to a category is cut, which
                // moves the line from cat-drinks to -1.
                panel_fixture::resource(j, "product", "p-cola")["relationships"]["category"]["data"]
                    = nullptr;
            },
            "-1:ci-cola", "Cola|-|1|£1.50|-||||-|-|fixed" },
        LineCase { "a line without a name keeps the product's",
            removeAttr("cart_item", "ci-cola", "name"), "cat-drinks:ci-cola",
            "Cola|-|1|£1.50|-||||-|-|fixed" }),
    testing_support::rowName);

TEST(PosOrderMapperLine, AnEditableLineInAReadOnlyPanelIsFixed)
{
    // The same two edits that make this line editable in the table; only the false passed to
    // groups() differs, so the flag alone must make it fixed.
    const Order order = readOrder(both(setAttr("product", "p-marg", "prod_type", "regular_product"),
        setAttr("product", "p-marg", "option_values", true)));
    PosLineKeyMap keys;
    const auto line = lineWithKey(
        PosOrderMapper::groups(&order, kPound, false, keys), QStringLiteral("cat-pizza:ci-pizza"));
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->editable);
}

// The item is a cart item's id, not a line key, as no groups are made for these rows.
struct DetailCase
{
    const char *name;
    Edit edit;
    const char *item;
    const char *title;
    const char *detail; // "-" for none
};

void PrintTo(const DetailCase &c, std::ostream *os)
{
    *os << c.name;
}

class PosOrderMapperItemText : public ::testing::TestWithParam<DetailCase>
{
};

TEST_P(PosOrderMapperItemText, TitleAndDetail)
{
    const DetailCase &c = GetParam();
    const Order order = readOrder(c.edit);
    const auto it = std::find_if(order.cartItems->cbegin(), order.cartItems->cend(),
        [&](const CartItem &i) { return i.id == QString::fromUtf8(c.item); });
    // Stops the test before the end iterator would be read below.
    ASSERT_NE(it, order.cartItems->cend());
    EXPECT_EQ(PosOrderMapper::itemTitle(*it), QString::fromUtf8(c.title));
    EXPECT_EQ(opt(PosOrderMapper::itemDetail(*it)), QString::fromUtf8(c.detail));
}

// With no category to filter by, ci-both lists both of its products, where a grouped line shows
// just the one of its own category. A product's quantity is written only above one, as in "2 ×
// Cola". Options lose their prices and counts here: the three Jalapeños read simply "Jalapeños",
// and a removed option is told by "No" before its name.
INSTANTIATE_TEST_SUITE_P(Table, PosOrderMapperItemText,
    ::testing::Values(
        DetailCase { "half and half", {}, "ci-half", "Half & half", "½ Margherita · ½ Pepperoni" },
        DetailCase { "two products without category filter", {}, "ci-both", "Pizza and drinks",
            "Pepperoni · 2 × Cola" },
        DetailCase { "one product: size and options, removed ones with No", {}, "ci-pizza",
            "Margherita", "Large · Olives · Basil · No Cheese · Jalapeños" },
        DetailCase { "one product without size or options", {}, "ci-cola", "Cola", "-" },
        DetailCase { "one product without names", setAttr("product", "p-cola", "name", ""),
            "ci-cola", "Cola line", "-" },
        DetailCase { "a deal is titled by its line even with one product",
            [](Json &j) {
                // Links the cola to a deal that the document already holds, so nothing has to be
                // added to the included resources. The line's name becomes the title, and the
                // product's name moves into the detail.
                panel_fixture::resource(j, "cart_item", "ci-cola")["relationships"]["deal"]["data"]
                    = { { "type", "deal" }, { "id", "d-hh" } };
            },
            "ci-cola", "Cola line", "Cola" }),
    testing_support::rowName);

} // namespace
