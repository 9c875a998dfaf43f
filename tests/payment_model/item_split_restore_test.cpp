/*
 * Puts split-by-item plans through the store and back into a payment. A restore case saves a plan
 * under order 101, opens an order with some balance due, calls restoreItemSplit, then checks the
 * controller's legs, its current leg and whether the plan is still stored. Saving must come first,
 * as the restore reads what the store holds at that moment. The last test goes the other way:
 * changes made on the controller must reach the store until the state is disposed. Order amounts
 * are whole pounds with decimals, while legs are pennies.
 */
#include "payment_fixture.h"

#include "server/json/json_write.h"
#include "server/json/parsed_json.h"

#include "row_name.h"

#include <numeric>
#include <ostream>

namespace payment_test {
namespace {

// The price is the total of the whole line, not of one unit: B has quantity 2 and price 10, so its
// two units together make a leg of 1000.
CartItem cartLine(const char *id, qint64 quantity, double total)
{
    CartItem item;
    item.id = QString::fromLatin1(id);
    item.name = QStringLiteral("Dish ") + item.id;
    item.quantity = quantity;
    item.price = total;
    return item;
}

// Order 101 at a table: three lines, 30.00 in all.
Order tableOrder(double due)
{
    // The total stays at 30 whatever is due, so the due amount alone sets what the order counts as
    // paid: 18 due means 12.00 paid.
    Order o = order(30, due);
    o.cartItems
        = QList<CartItem> { cartLine("A", 1, 12), cartLine("B", 2, 10), cartLine("C", 1, 8) };
    return o;
}

// A three-guest plan: guest 1 had A, guest 2 the Bs, guest 3 C.
SavedItemSplit threeGuests(QList<MinorUnits> paid, QList<std::optional<QString>> methods)
{
    SavedItemSplit saved;
    // Owners are zero-based guest indexes, so guest 1 of the prose is 0 here. The paid count
    // follows the number of stored legs, which lets a case store more paid legs than its order
    // supports.
    saved.split = { { "guests", 3 },
        { "owners", { { "A#0", 0 }, { "B#0", 1 }, { "B#1", 1 }, { "C#0", 2 } } },
        { "paid", int(paid.size()) }, { "units", { "A#0", "B#0", "B#1", "C#0" } } };
    saved.paidPennies = std::move(paid);
    saved.paidMethods = std::move(methods);
    saved.savedAt = QDateTime::currentDateTimeUtc();
    return saved;
}

class ItemSplitRestore : public PaymentFixture
{
protected:
    // Takes the stored plan through JSON text, because fromJson reads a parsed document, and
    // matches it to the units of the open order. An empty result means either that nothing is
    // stored or that the plan can't be read.
    std::optional<ItemSplit> heldPlanFromStore() const
    {
        const std::optional<SavedItemSplit> saved = plans->load(QStringLiteral("101"));
        if (!saved) {
            return std::nullopt;
        }
        const QByteArray bytes = dumpJson(saved->split);
        const ParsedJson json = ParsedJson::parse(bytes);
        return ItemSplit::fromJson(json.root(), state->splitUnits());
    }
};

// What was stored, what the order says is still owed, and what the dialog comes back to.
struct RestoreRow
{
    const char *name;
    SavedItemSplit saved;
    double due;
    bool split;
    // Legs are expected in guest order, paid ones first, and stay empty when no split comes back.
    QList<MinorUnits> legs;
    int currentLeg;
    bool planKept;
};

void PrintTo(const RestoreRow &row, std::ostream *out)
{
    *out << row.name;
}

class RestoreCases : public ItemSplitRestore, public ::testing::WithParamInterface<RestoreRow>
{
};

TEST_P(RestoreCases, PutTheSavedPlanBackOrForgetIt)
{
    const RestoreRow &row = GetParam();
    plans->save(QStringLiteral("101"), row.saved);
    open(tableOrder(row.due), cash());

    state->restoreItemSplit();

    EXPECT_EQ(controller.isSplit(), row.split);
    EXPECT_EQ(controller.legAmounts(), row.legs);
    EXPECT_EQ(controller.currentSplitIndex(), row.currentLeg);
    EXPECT_EQ(plans->load(QStringLiteral("101")).has_value(), row.planKept);
    if (row.split) {
        // Checked only for a split, since the other rows have no legs and at() would be out of
        // range.
        EXPECT_EQ(controller.amountCents(), row.legs.at(row.currentLeg));
    }
}

SavedItemSplit withoutUnits()
{
    SavedItemSplit saved = threeGuests({}, {});
    // The plan is otherwise valid, so the missing unit list alone makes it unreadable.
    saved.split.erase("units");
    return saved;
}

// In the first row 30 less 18 leaves 12.00 paid, which is guest 1's leg, and the other 1800 falls
// as 1000 and 800. In the second, 22.00 paid covers 1200 and 1000, so the third leg is open again
// at index 2. With 30 due nothing is paid, and the stored 1200 no longer counts.
INSTANTIATE_TEST_SUITE_P(Cases, RestoreCases,
    ::testing::Values(RestoreRow { "guest 1 paid: the balance over guests 2 and 3 by their items",
                          threeGuests({ 1200 }, { QStringLiteral("cash") }), 18, true,
                          { 1200, 1000, 800 }, 1, true },
        RestoreRow { "three paid legs stored: only two come back",
            threeGuests({ 1200, 1000, 800 }, {}), 8, true, { 1200, 1000, 800 }, 2, true },
        RestoreRow { "nothing paid on the order: no paid legs whatever was stored",
            threeGuests({ 1200 }, {}), 30, true, { 1200, 1000, 800 }, 0, true },
        RestoreRow { "a settled order forgets its plan", threeGuests({ 1200, 1000 }, {}), 0, false,
            {}, 0, false },
        RestoreRow { "an unreadable plan is forgotten", withoutUnits(), 30, false, {}, 0, false }),
    testing_support::rowName);

TEST_F(ItemSplitRestore, PaidLegsComeBackWithTheirMethodWords)
{
    plans->save(QStringLiteral("101"), threeGuests({ 1200 }, { QStringLiteral("cash") }));
    open(tableOrder(18), card());
    state->restoreItemSplit();

    // The payment is opened with a card, so "cash" can only come from the stored leg. A#0 is
    // locked because its owner, guest 0, has paid.
    EXPECT_EQ(state->paidMethods().value(0), QStringLiteral("cash"));
    EXPECT_TRUE(controller.itemSplit()->isLocked(QStringLiteral("A#0")));
    // Restoring does not save again.
    EXPECT_EQ(preferences->writeCount(), 1);
}

// The stored legs say 27.00 was paid, the server has 5.00: the server's figure wins, so the legs
// add up to the order's total again and the guests whose money never arrived pay again.
TEST_F(ItemSplitRestore, TheServersPaidFigureWinsOverTheStoredLegs)
{
    plans->save(QStringLiteral("101"), threeGuests({ 1200, 1500 }, {}));
    open(tableOrder(25), cash());

    state->restoreItemSplit();

    ASSERT_TRUE(controller.isSplit());
    ASSERT_EQ(controller.legAmounts().size(), 3);
    EXPECT_EQ(controller.currentSplitIndex(), 1);
    // The first stored leg of 1200 already covers the 500 that was paid, so it's cut to 500 and
    // the second is open again. The last two legs then carry 2500.
    EXPECT_EQ(controller.legAmounts().at(0), 500);
    EXPECT_EQ(std::accumulate(
                  controller.legAmounts().cbegin(), controller.legAmounts().cend(), MinorUnits(0)),
        3000);
}

TEST_F(ItemSplitRestore, AnOrderWithoutLinesRestoresNothing)
{
    plans->save(QStringLiteral("101"), threeGuests({}, {}));
    // This order has no cart lines to make units from. Its plan stays in the store, unlike that of
    // a settled order or an unreadable one.
    open(order(30, 30), cash());
    EXPECT_FALSE(state->canSplitByItem());
    state->restoreItemSplit();
    EXPECT_FALSE(controller.isSplit());
    EXPECT_TRUE(plans->load(QStringLiteral("101")).has_value());
}

TEST_F(ItemSplitRestore, ChangesOfThePlanOrOfThePaidLegsAreSavedUntilCompletion)
{
    open(tableOrder(30), cash());
    state->restoreItemSplit();
    EXPECT_FALSE(plans->load(QStringLiteral("101")).has_value());

    // Both B units are left unpicked, so the guests share them.
    const ItemSplit plan = ItemSplit::start(state->splitUnits(), 3)
                               .tap(QStringLiteral("A#0"), 0)
                               .tap(QStringLiteral("C#0"), 2);
    controller.applyItemSplit(plan, 3000);
    EXPECT_EQ(heldPlanFromStore(), plan);

    // Guest 1 pays: the saved plan has one paid guest, with the leg and its method.
    state->setSelectedMethod(cash());
    controller.recordPaidLeg(controller.legAmounts().at(0));
    controller.changeCurrentSplitIndex();
    std::optional<SavedItemSplit> saved = plans->load(QStringLiteral("101"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->split["paid"], 1);
    EXPECT_EQ(saved->paidPennies, QList<MinorUnits> { controller.legAmounts().at(0) });
    ASSERT_EQ(saved->paidMethods.size(), 1);

    // Leaving the split by item forgets the plan.
    controller.resetSplits();
    EXPECT_FALSE(preferences->contains(ItemSplitStore::kPreference));

    // Nothing is written once the payment is complete or the dialog has gone.
    state->dispose();
    // Counted after the dispose, so the comparison below sees just what applyItemSplit would add.
    const int writes = preferences->writeCount();
    controller.applyItemSplit(plan, 3000);
    EXPECT_EQ(preferences->writeCount(), writes);
}

} // namespace
} // namespace payment_test
