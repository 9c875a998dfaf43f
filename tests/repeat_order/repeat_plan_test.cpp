// Which lines of an old order are repeated, how their options map onto today's groups, and the
// sentences staff read afterwards.
#include "pages/create_order/state/model/repeat_order_plan.h"

#include "old_orders.h"
#include "row_name.h"

#include <gtest/gtest.h>

using namespace repeat_test;

namespace {

struct PlanCase
{
    const char *name;
    CartItem line;
    std::optional<RepeatSkipReason> skipped; // none: the line is planned
};

void PrintTo(const PlanCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlanLineTest : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P(PlanLineTest, ClassifiesByTheFirstMatchingRule)
{
    const PlanCase &c = GetParam();
    const RepeatOrderPlan plan = planRepeatOrder(QList<CartItem> { c.line });
    if (c.skipped) {
        EXPECT_TRUE(plan.isEmpty());
        ASSERT_EQ(plan.skipped.size(), 1);
        EXPECT_EQ(plan.skipped.first(), (RepeatOrderSkip { c.line.name, *c.skipped }));
    } else {
        EXPECT_TRUE(plan.skipped.isEmpty());
        ASSERT_EQ(plan.lines.size(), 1);
        EXPECT_EQ(plan.lines.first().name, c.line.name);
    }
}

CartItem withoutProducts()
{
    CartItem line = productLine("Empty", 1);
    line.orderProducts.clear();
    line.deal = Deal(); // no products wins over the deal
    return line;
}

CartItem twoSizes()
{
    CartItem line = productLine("Two sizes", 3, 1, {}, std::nullopt, 30);
    line.orderProducts.first().orderAttributes.append(OrderAttribute());
    return line;
}

CartItem dealWithTwoProducts()
{
    CartItem line = halfAndHalf("Deal half");
    line.deal = Deal();
    return line;
}

INSTANTIATE_TEST_SUITE_P(Rules, PlanLineTest,
    ::testing::Values(
        PlanCase { "no_products", withoutProducts(), RepeatSkipReason::noOrderProducts },
        PlanCase { "deal", dealLine("Meal deal"), RepeatSkipReason::deal },
        PlanCase { "deal_before_split", dealWithTwoProducts(), RepeatSkipReason::deal },
        PlanCase { "half_and_half", halfAndHalf("Half & half"), RepeatSkipReason::splitProducts },
        PlanCase { "two_attributes", twoSizes(), RepeatSkipReason::multiAttribute },
        PlanCase { "zero_quantity", productLine("Nothing", 4, 0), RepeatSkipReason::zeroQuantity },
        PlanCase {
            "negative_quantity", productLine("Minus", 4, -2), RepeatSkipReason::zeroQuantity },
        PlanCase { "drink_twice", productLine("Cola", 5, 2), std::nullopt },
        PlanCase {
            "one_size", productLine("Large pizza", 6, 1, {}, std::nullopt, 61), std::nullopt }),
    testing_support::rowName);

TEST(PlanRepeatOrderTest, ThreeLineOrderPlansTheDrinkAndSkipsTheDealAndTheHalfAndHalf)
{
    const RepeatOrderPlan plan = planRepeatOrder(QList<CartItem> {
        dealLine("Meal deal"), halfAndHalf("Half & half"), productLine("Cola", 5, 2) });
    ASSERT_EQ(plan.lines.size(), 1);
    EXPECT_EQ(plan.lines.first(), (RepeatOrderLine { "Cola", "5", false, 2, {}, std::nullopt }));
    EXPECT_EQ(plan.skipped,
        (QList<RepeatOrderSkip> { { "Meal deal", RepeatSkipReason::deal },
            { "Half & half", RepeatSkipReason::splitProducts } }));
    EXPECT_TRUE(planRepeatOrder(std::nullopt).isEmpty());
    EXPECT_EQ(
        repeatSkipReasonName(RepeatSkipReason::multiAttribute), "RepeatSkipReason.multiAttribute");
}

TEST(ResolveRepeatLineTest, ASizeGivesTheAttributeAndItsOptionsAndDropsUnnamedOrZeroValues)
{
    const RepeatOrderLine sized = resolveRepeatLine(productLine("Large Margherita", 6, 3,
        { { "Olives", 2 }, { "", 1 }, { "Basil", 0 }, { "Cheese", -1 } }, "well done", 61));
    EXPECT_EQ(sized,
        (RepeatOrderLine { "Large Margherita", "61", true, 3, { { "Olives", 2 }, { "Cheese", -1 } },
            QStringLiteral("well done") }));
    EXPECT_EQ(sized.productKey(), "pa_61");

    const RepeatOrderLine plain = resolveRepeatLine(productLine("Cola", 5, 1, {}, QString()));
    EXPECT_EQ(plain.productId, "5");
    EXPECT_FALSE(plain.isAttribute);
    EXPECT_FALSE(plain.note.has_value()) << "an empty note counts as none";
    EXPECT_EQ(plain.productKey(), "p_5");
}

// Groups as the server answers them: values known by name, ids as whole numbers.
Side group(const QString &id, const QList<std::pair<QString, bool>> &values)
{
    Side side;
    side.id = id;
    for (const auto &[name, isDefault] : values) {
        ProductOptionCustomValue value;
        value.id = QString::number(qHash(id + name) % 100000 + 1);
        value.isDefault = isDefault;
        value.productOptionValue.name = name;
        value.productOptionValue.id = QStringLiteral("v") + value.id;
        side.productOptionCustomValues.append(value);
    }
    return side;
}

qint64 idOf(const Side &side, const QString &name)
{
    for (const ProductOptionCustomValue &value : side.productOptionCustomValues) {
        if (value.productOptionValue.name == name) {
            return value.id.toLongLong();
        }
    }
    return -1;
}

TEST(ResolveRepeatOptionsTest, MatchesByNameAcrossGroupsAndReportsWhatIsGone)
{
    const Side toppings = group("toppings", { { "Olives", false }, { "Cheese", true } });
    const Side extras = group("extras", { { "Olives", false }, { "Chilli", false } });
    const ResolvedRepeatOptions resolved = resolveRepeatOptions(
        { { "Olives", 2 }, { "Cheese", -1 }, { "Olives", 1 }, { "Anchovies", 1 }, { "Olives", 1 } },
        { toppings, extras });

    // The first Olives goes to the first group, the second to the next group offering it; a
    // third has no group left. The taken-off default goes out as a removal.
    EXPECT_EQ(resolved.missing, QStringList({ "Anchovies", "Olives" }));
    ASSERT_EQ(resolved.options.size(), 3);
    EXPECT_EQ(resolved.options[0].id, idOf(toppings, "Olives"));
    EXPECT_EQ(resolved.options[0].quantity, 2);
    EXPECT_EQ(resolved.options[1].id, idOf(toppings, "Cheese"));
    EXPECT_EQ(resolved.options[1].quantity, AddProductOptionRequest::kRemovedQuantity);
    EXPECT_EQ(resolved.options[2].id, idOf(extras, "Olives"));

    const ResolvedRepeatOptions none = resolveRepeatOptions({}, { toppings });
    EXPECT_TRUE(none.options.isEmpty());
    EXPECT_TRUE(none.missing.isEmpty());
}

struct DescribeCase
{
    const char *name;
    RepeatOrderResult result;
    QStringList texts;
};

void PrintTo(const DescribeCase &c, std::ostream *os)
{
    *os << c.name;
}

class DescribeRepeatOutcomeTest : public ::testing::TestWithParam<DescribeCase>
{
};

TEST_P(DescribeRepeatOutcomeTest, GivesTheReportParagraphsInOrder)
{
    EXPECT_EQ(describeRepeatOutcome(GetParam().result), GetParam().texts);
}

RepeatOrderResult planned(int planned, int added)
{
    RepeatOrderResult r;
    r.linesPlanned = planned;
    r.linesAdded = added;
    return r;
}

RepeatOrderResult failedAt(const QString &line)
{
    RepeatOrderResult r = planned(3, 1);
    r.error = std::make_exception_ptr(std::runtime_error("boom"));
    r.failedLine = line;
    return r;
}

RepeatOrderResult everyKind()
{
    RepeatOrderResult r = failedAt("Garlic bread");
    r.skipped = { { "Meal deal", RepeatSkipReason::deal },
        { "Half & half", RepeatSkipReason::splitProducts },
        { "Empty", RepeatSkipReason::noOrderProducts },
        { "Two sizes", RepeatSkipReason::multiAttribute },
        { "Nothing", RepeatSkipReason::zeroQuantity } };
    r.addMissing("Pizza", { "Olives" });
    r.addMissing("Pizza", { "Anchovies" });
    r.addMissing("Burger", { "Pickles" });
    r.notesNotCarried = { "Pizza" };
    return r;
}

RepeatOrderResult onlySkipped()
{
    RepeatOrderResult r;
    r.skipped = { { "Meal deal", RepeatSkipReason::deal } };
    return r;
}

RepeatOrderResult attachFailed()
{
    RepeatOrderResult r = planned(2, 2);
    r.attachError = std::make_exception_ptr(std::runtime_error("patch"));
    return r;
}

INSTANTIATE_TEST_SUITE_P(Results, DescribeRepeatOutcomeTest,
    ::testing::Values(DescribeCase { "clean", planned(3, 3), {} },
        DescribeCase {
            "nothing_at_all", RepeatOrderResult(), { "That order has no items to repeat." } },
        DescribeCase { "only_skipped", onlySkipped(),
            { "Couldn't repeat automatically: Meal deal (part of a deal).",
                "Add anything missing from the menu." } },
        DescribeCase { "every_kind", everyKind(),
            { "Added 1 of 3 items.", "'Garlic bread' couldn't be added.",
                "Couldn't repeat automatically: Meal deal (part of a deal), Half & half (half & "
                "half), Empty (no products on the line), Two sizes (multiple sizes on one line), "
                "Nothing (zero quantity).",
                "'Pizza': 'Olives', 'Anchovies' no longer on the menu.",
                "'Burger': 'Pickles' no longer on the menu.",
                "'Pizza': the item note couldn't be carried over.",
                "Add anything missing from the menu." } },
        DescribeCase { "attach_failed", attachFailed(),
            { "The customer and order details couldn't be set on the new basket. Check them "
              "before sending.",
                "Add anything missing from the menu." } }),
    testing_support::rowName);

TEST(RepeatedItemsTextTest, CountsLinesInTheSingularAndPlural)
{
    EXPECT_EQ(repeatedItemsText(1), "Repeated 1 item");
    EXPECT_EQ(repeatedItemsText(3), "Repeated 3 items");
    EXPECT_FALSE(attachFailed().isClean());
    EXPECT_FALSE(RepeatOrderResult().isClean()) << "nothing planned is not a clean repeat";
}

} // namespace
