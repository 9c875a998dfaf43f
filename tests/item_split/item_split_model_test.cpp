/*
 * Checks the item split without any widgets, in two layers. The first tests pass a plan, a context
 * and a selected guest to itemSplitModel and compare the texts and flags it returns. The later
 * ones drive PosItemSplitDialogState, which holds the plan and the selection, changes them on each
 * tap and builds the same kind of model on request. Its print callback is replaced by a coroutine
 * of the fixture, so a test decides whether printing succeeds, is refused or throws.
 */
#include "pages/payment/model/pos_item_split_dialog_state.h"

#include "await.h"
#include "row_name.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// pennies covers the whole line, so a quantity of 3 at 1000 has to be split into units that still
// add up to 1000.
SplitLine dishLine(const char *id, int quantity, MinorUnits pennies)
{
    SplitLine line;
    line.lineId = QString::fromLatin1(id);
    line.title = QStringLiteral("Dish ") + line.lineId;
    line.quantity = quantity;
    line.pennies = pennies;
    return line;
}

// A at 10.00 for three, B at 5.00, two Cs at 4.00: 19.00 of items.
QList<SplitUnit> dishes()
{
    // Six units come out, in line order: A#0, A#1, A#2, B#0, C#0, C#1. Tests that index
    // model.items rely on this order, with B#0 at 3.
    return item_split::splitUnitsFor(
        { dishLine("A", 3, 1000), dishLine("B", 1, 500), dishLine("C", 2, 400) });
}

// Leaves hasExtras and both extras labels at their defaults; the Extras test sets them itself.
ItemSplitContext table(
    MinorUnits balance, QList<MinorUnits> paid = {}, QList<std::optional<QString>> methods = {})
{
    ItemSplitContext context;
    context.symbol = QStringLiteral("\u00a3");
    context.orderLabel = QStringLiteral("Order #1042 \u00b7 Table 5");
    context.balancePennies = balance;
    context.paidPennies = std::move(paid);
    context.paidMethods = std::move(methods);
    return context;
}

// Deals the units out in turn, so with guests 0 and 1 B#0, at position 3, goes to guest 1. Each
// unit must start unpicked, because a tap by the guest who already has it would release it. guests
// must not be empty.
ItemSplit everyUnitTo(ItemSplit plan, const QList<int> &guests)
{
    // Held apart from the plan, which the loop replaces on every pass.
    const QList<SplitUnit> units = plan.units();
    for (int i = 0; i < units.size(); ++i) {
        plan = plan.tap(units.at(i).key, guests.at(i % guests.size()));
    }
    return plan;
}

// A plan, and the footer's notices and the take-payment label it gives.
struct NoticeRow
{
    const char *name;
    ItemSplit plan;
    std::optional<QString> empty;
    std::optional<QString> shared;
    std::optional<QString> added;
    QString payLabel;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the row type's
// namespace. Without it a failure would show the row as raw bytes.
void PrintTo(const NoticeRow &row, std::ostream *out)
{
    *out << row.name;
}

class Notices : public ::testing::TestWithParam<NoticeRow>
{
};

TEST_P(Notices, SayWhatIsLeftToDo)
{
    const PosItemSplitModel model
        = pos_item_split_view::itemSplitModel(GetParam().plan, table(1900), 0);
    EXPECT_EQ(model.emptyNotice, GetParam().empty);
    EXPECT_EQ(model.sharedNotice, GetParam().shared);
    EXPECT_EQ(model.addedNotice, GetParam().added);
    EXPECT_EQ(model.payLabel, GetParam().payLabel);
    // The amount to pay follows the balance in the context, not the units: rows that add a dish D
    // still show £19.00.
    EXPECT_EQ(model.payAmount, QStringLiteral("£19.00"));
    EXPECT_EQ(model.subtitle,
        QStringLiteral("Order #1042 · Table 5 · %1 items").arg(GetParam().plan.units().size()));
}

// Splits the original dishes between two guests, then reconciles that plan with an order that has
// gained a line D. Existing picks survive and only the D units arrive unpicked. The line price
// grows with count, so each D unit costs 250.
ItemSplit withNewUnits(int count)
{
    QList<SplitLine> lines { dishLine("A", 3, 1000), dishLine("B", 1, 500), dishLine("C", 2, 400) };
    lines << dishLine("D", count, 250 * count);
    return everyUnitTo(ItemSplit::start(dishes(), 2), { 0, 1 })
        .reconcile(item_split::splitUnitsFor(lines));
}

// Shared amounts are the unpicked units' price over the number of guests: B alone gives 500 / 2 =
// £2.50, all six units 1900 / 3 = £6.33, one D 250 / 2 = £1.25. A guest without picks is named
// only when nothing is shared, since a share is already something to pay. In the shared row, the
// extra tap on B#0 by guest 1, who has it, releases it.
INSTANTIATE_TEST_SUITE_P(Cases, Notices,
    ::testing::Values(
        NoticeRow { "every item has a guest", everyUnitTo(ItemSplit::start(dishes(), 2), { 0, 1 }),
            std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Take payment · 2 guests") },
        NoticeRow { "one guest with nothing", everyUnitTo(ItemSplit::start(dishes(), 3), { 0, 1 }),
            QStringLiteral("Guest 3 has nothing to pay. Pick items for them, or take a guest "
                           "away."),
            std::nullopt, std::nullopt, QStringLiteral("Take payment · 3 guests") },
        NoticeRow { "two guests with nothing", everyUnitTo(ItemSplit::start(dishes(), 4), { 0, 1 }),
            QStringLiteral("Guest 3, Guest 4 have nothing to pay. Pick items for each, or take a "
                           "guest away."),
            std::nullopt, std::nullopt, QStringLiteral("Take payment · 4 guests") },
        NoticeRow { "one item shared",
            everyUnitTo(ItemSplit::start(dishes(), 2), { 0, 1 }).tap(QStringLiteral("B#0"), 1),
            std::nullopt, QStringLiteral("1 item not picked · shared evenly, £2.50 each"),
            std::nullopt, QStringLiteral("Take payment · 2 guests") },
        NoticeRow { "nothing picked, three guests", ItemSplit::start(dishes(), 3), std::nullopt,
            QStringLiteral("6 items not picked · shared evenly, £6.33 each"), std::nullopt,
            QStringLiteral("Take payment · 3 guests") },
        NoticeRow { "one item added", withNewUnits(1), std::nullopt,
            QStringLiteral("1 item not picked · shared evenly, £1.25 each"),
            QStringLiteral("1 item was added since you split the bill. Pick a guest for it, or "
                           "leave it shared."),
            QStringLiteral("Take payment · 2 guests") },
        NoticeRow { "two items added", withNewUnits(2), std::nullopt,
            QStringLiteral("2 items not picked · shared evenly, £2.50 each"),
            QStringLiteral("2 items were added since you split the bill. Pick a guest for them, "
                           "or leave them shared."),
            QStringLiteral("Take payment · 2 guests") }),
    testing_support::rowName);

TEST(ItemSplitGuests, ShowWhatEachHasPaidPickedOrOwes)
{
    // Guest 1 paid 12.00 in cash; guest 2 has both Cs; guest 3 nothing; A#2 and B shared.
    const ItemSplit plan = ItemSplit::start(dishes(), 3)
                               .tap("A#0", 0)
                               .tap("A#1", 0)
                               .tap("C#0", 1)
                               .tap("C#1", 1)
                               .withPaidGuests(1);
    // The last argument is the selected guest, here index 1, the first one who has not paid.
    const PosItemSplitModel model
        = pos_item_split_view::itemSplitModel(plan, table(1200, { 1200 }, { "cash" }), 1);

    ASSERT_EQ(model.guests.size(), 3);
    EXPECT_EQ(model.amountLabel, QStringLiteral("Still to pay"));
    EXPECT_EQ(model.amountText, QStringLiteral("£12.00"));
    // The label says "left" and counts unpaid guests only, two of three, once somebody has paid.
    EXPECT_EQ(model.payLabel, QStringLiteral("Take payment · 2 guests left"));
    EXPECT_EQ(model.guests[0], (PosSplitGuest { 0, "£12.00", "Paid · cash", std::nullopt, true }));
    // The status counts picked units at their own price, 200 + 200; the part of the shared items
    // goes in the extras note instead.
    EXPECT_EQ(model.guests[1].status, QStringLiteral("2 items · £4.00"));
    EXPECT_EQ(model.guests[2].status, QStringLiteral("Nothing picked yet"));
    // The 8.33 shared is split over the three guests' weights; the notes say so.
    ASSERT_TRUE(model.guests[1].extras.has_value());
    // Only the sign, the currency and the ending are checked, so the exact share may change
    // without breaking this test.
    EXPECT_TRUE(model.guests[1].extras->startsWith(QStringLiteral("+ £")));
    EXPECT_TRUE(model.guests[1].extras->endsWith(QStringLiteral(" shared")));
    // The locked units of the paid guest, the units still shared.
    EXPECT_EQ(
        model.items[0], (PosSplitItem { "A#0", "Dish A", "1 of 3", "£3.34", 0, true, false }));
    // B has a quantity of 1 and so no "1 of 3" style text. A#0 above costs £3.34 because 1000 does
    // not divide by three: the first unit takes the odd penny and the others are 333.
    EXPECT_EQ(model.items[3],
        (PosSplitItem { "B#0", "Dish B", std::nullopt, "£5.00", std::nullopt, false, false }));
    EXPECT_TRUE(model.canRemoveGuest);
    EXPECT_TRUE(model.canAddGuest);
}

// Two Cs at 4.00 each, one per guest; the order's balance carries a charge or a reduction.
struct ExtrasRow
{
    const char *name;
    MinorUnits balance;
    QString charges;
    QString reduction;
    QString note;
};

void PrintTo(const ExtrasRow &row, std::ostream *out)
{
    *out << row.name;
}

class Extras : public ::testing::TestWithParam<ExtrasRow>
{
};

TEST_P(Extras, AreNamedInEachGuestsNote)
{
    // Each guest has one unit of 400, so the items come to 800 and any difference from the balance
    // is the extra to be split in two.
    const QList<SplitUnit> units = item_split::splitUnitsFor({ dishLine("C", 2, 800) });
    const ItemSplit plan = ItemSplit::start(units, 2).tap("C#0", 0).tap("C#1", 1);
    ItemSplitContext context = table(GetParam().balance);
    context.hasExtras = true;
    context.chargesLabel = GetParam().charges;
    context.reductionLabel = GetParam().reduction;
    const PosItemSplitModel model = pos_item_split_view::itemSplitModel(plan, context, 0);
    EXPECT_EQ(model.guests[0].extras, GetParam().note);
    EXPECT_EQ(model.guests[1].extras, GetParam().note);
}

// A balance above 800 takes the charges label and a plus, one below takes the reduction label and
// a minus sign (U+2212, not a hyphen). 1050 - 800 = 250 gives £1.25 each, 800 - 640 = 160 gives
// £0.80, and 800 - 700 = 100 gives £0.50.
INSTANTIATE_TEST_SUITE_P(Cases, Extras,
    ::testing::Values(ExtrasRow { "delivery", 1050, "delivery", "discount", "+ £1.25 delivery" },
        ExtrasRow { "discount", 640, "charges", "discount", "\u2212 £0.80 discount" },
        ExtrasRow { "paid earlier", 700, "charges", "paid earlier", "\u2212 £0.50 paid earlier" }),
    testing_support::rowName);

TEST(ItemSplitStepper, StopsAtTwoGuestsAtThePaidOnesAndAtTwelve)
{
    // Paid guests come first, so their count is also the index of the first unpaid guest, which is
    // passed as the selected one.
    const auto model = [](const ItemSplit &plan) {
        return pos_item_split_view::itemSplitModel(plan, table(1900), plan.paidGuests());
    };
    EXPECT_FALSE(model(ItemSplit::start(dishes(), 2)).canRemoveGuest);
    EXPECT_TRUE(model(ItemSplit::start(dishes(), 3)).canRemoveGuest);
    // With two of three paid, the only guest left to remove is the last one who still has to pay,
    // so the lower limit rises from two to three.
    EXPECT_FALSE(model(ItemSplit::start(dishes(), 3).withPaidGuests(2)).canRemoveGuest);
    EXPECT_TRUE(model(ItemSplit::start(dishes(), 11)).canAddGuest);
    EXPECT_FALSE(model(ItemSplit::start(dishes(), 12)).canAddGuest);
}

// The dialog's state with a print that answers when the test says so.
class SplitDialogState : public ::testing::Test
{
protected:
    // The returned reference is good until the next open() or the end of the test. The callback
    // captures the fixture, so the answer fields can be set before or after this call.
    PosItemSplitDialogState &open(ItemSplit plan, ItemSplitContext context = table(1900))
    {
        state = std::make_unique<PosItemSplitDialogState>(std::move(plan), std::move(context),
            [this](ItemSplit printed) { return printBills(std::move(printed)); });
        return *state;
    }

    QCoro::Task<std::optional<QString>> printBills(ItemSplit plan)
    {
        // Recorded before the first suspension, so a call counts even while its answer is still
        // pending.
        printed << plan;
        // Even a sleep of zero hands control back to the event loop. This keeps the first print
        // unfinished while a test makes its second call.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (throwOnPrint) {
            throw std::runtime_error("Printer offline");
        }
        co_return printAnswer;
    }

    std::unique_ptr<PosItemSplitDialogState> state;
    QList<ItemSplit> printed;
    // No value means the bills were printed; a text is the reason to show for a failure.
    std::optional<QString> printAnswer;
    bool throwOnPrint = false;
};

TEST_F(SplitDialogState, OpensOnTheFirstUnpaidGuestAndKeepsPaidGuestsOutOfReach)
{
    // Two of four guests paid.
    const ItemSplit plan = ItemSplit::start(dishes(), 4).tap("A#0", 0).tap("B#0", 1);
    PosItemSplitDialogState &s
        = open(plan.withPaidGuests(2), table(1100, { 300, 500 }, { "cash", "card" }));
    // Guests 0 and 1 have paid, so the selection starts at index 2 and an attempt to select guest
    // 0 leaves it there.
    EXPECT_EQ(s.selected(), 2);
    s.selectGuest(0);
    EXPECT_EQ(s.selected(), 2);
    s.tapItem(QStringLiteral("A#0")); // locked
    EXPECT_EQ(s.plan().owners().value(QStringLiteral("A#0")), 0);
    // An unlocked unit goes to the selected guest, index 2.
    s.tapItem(QStringLiteral("C#0"));
    EXPECT_EQ(s.plan().owners().value(QStringLiteral("C#0")), 2);
    EXPECT_TRUE(s.model().items[0].locked);
    EXPECT_EQ(s.model().guests[1].status, QStringLiteral("Paid · card"));
}

TEST_F(SplitDialogState, AddingSelectsTheNewGuestAndRemovingTheLastMovesTheSelection)
{
    PosItemSplitDialogState &s = open(ItemSplit::start(dishes(), 3));
    s.addGuest();
    EXPECT_EQ(s.plan().guests(), 4);
    EXPECT_EQ(s.selected(), 3);
    // Gives B#0 to the new guest at index 3. Removing that guest must drop the pick as well, or
    // the plan would hold an owner that no longer exists.
    s.tapItem(QStringLiteral("B#0"));
    s.removeGuest();
    EXPECT_EQ(s.plan().guests(), 3);
    EXPECT_EQ(s.selected(), 2);
    EXPECT_FALSE(s.plan().owners().contains(QStringLiteral("B#0"))) << "shared again";
}

// answer and throws set up the fake printer; failed and message are what the model should then
// show.
struct PrintRow
{
    const char *name;
    std::optional<QString> answer;
    bool throws;
    bool failed;
    QString message;
};

void PrintTo(const PrintRow &row, std::ostream *out)
{
    *out << row.name;
}

class BillPrints : public SplitDialogState, public ::testing::WithParamInterface<PrintRow>
{
};

TEST_P(BillPrints, RunOnceAtATimeAndSayHowTheyWent)
{
    printAnswer = GetParam().answer;
    throwOnPrint = GetParam().throws;
    PosItemSplitDialogState &s = open(ItemSplit::start(dishes(), 2).tap("A#0", 1));
    // The task runs at once up to the sleep in printBills, so the model already reports printing
    // before anything is awaited.
    auto first = s.print();
    auto second = s.print(); // a second tap while the first runs
    EXPECT_TRUE(s.model().printing);
    testing_support::awaitTask(std::move(first));
    testing_support::awaitTask(std::move(second));
    // One recorded plan for two calls shows that the second never reached the callback. It is an
    // ASSERT because first() needs a non-empty list.
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed.first(), s.plan()) << "the plan with its edits";
    const PosItemSplitModel model = s.model();
    EXPECT_FALSE(model.printing);
    EXPECT_EQ(model.printFailed, GetParam().failed);
    EXPECT_EQ(model.printMessage, GetParam().message);
}

// A refusal shows the callback's own text and an exception shows its what() text; both count as
// failed. Only an empty answer gives the success message.
INSTANTIATE_TEST_SUITE_P(Cases, BillPrints,
    ::testing::Values(
        PrintRow { "printed", std::nullopt, false, false, "Sent to the customer printer" },
        PrintRow { "refused", "The bills may not have printed. Check the customer printer.", false,
            true, "The bills may not have printed. Check the customer printer." },
        PrintRow { "thrown", std::nullopt, true, true, "Printer offline" }),
    testing_support::rowName);

} // namespace
