/*
 * Pins how a bill is divided into legs and paid one after another, in minor units (3000 is 30.00),
 * on a bare controller without a screen or server. A current index separates the paid legs before
 * it, which keep their amounts, from the open ones, which share what is left. The keypad amount
 * follows the current leg once a leg is edited, refitted or passed. Call order therefore matters:
 * a split is started first, and a payment is recorded before the index moves on. Splits by guests'
 * items run through the same legs but are recomputed from the items.
 */
#include "pages/payment/model/payment_controller.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Legs = QList<MinorUnits>;

// Three even legs of the total, none paid.
void splitInThree(PaymentController &c, MinorUnits total)
{
    // Toggling gives two legs and the increase a third, so the controller must arrive unsplit; on
    // a split one the toggle would undo the split.
    c.toggleSplitPayment(total);
    c.increaseSplits();
}

TEST(PaymentControllerEvenSplit, TogglingSplitsInTwoAndBackToOneLeg)
{
    PaymentController c;
    QSignalSpy changes(&c, &PaymentController::changed);
    c.toggleSplitPayment(3000);
    EXPECT_TRUE(c.isSplit());
    EXPECT_EQ(c.splitCount(), 2);
    EXPECT_EQ(c.legAmounts(), (Legs { 1500, 1500 }));
    EXPECT_EQ(c.amountCents(), 0); // the dialog loads the keypad itself
    EXPECT_GT(changes.count(), 0);

    // The same call on a split bill ends the split, whatever was divided before, and leaves no leg
    // amounts behind.
    c.toggleSplitPayment(3000);
    EXPECT_FALSE(c.isSplit());
    EXPECT_EQ(c.splitCount(), 1);
    EXPECT_TRUE(c.legAmounts().isEmpty());
    EXPECT_EQ(c.splitTotal(), 0);
}

TEST(PaymentControllerEvenSplit, LastLegTakesTheRemainder)
{
    PaymentController c;
    splitInThree(c, 1000);
    // 1000 / 3 is 333 with 1 left over, which goes to the last leg.
    EXPECT_EQ(c.legAmounts(), (Legs { 333, 333, 334 }));
    c.decreaseSplits();
    // Removing a leg divides the whole 1000 again; the dropped leg's 334 is not lost.
    EXPECT_EQ(c.legAmounts(), (Legs { 500, 500 }));
}

// No leg of nothing that could never be paid: a penny is not split, and legs stop at one per
// penny, the pennies spread rather than piled on the last leg.
TEST(PaymentControllerEvenSplit, NoMoreLegsThanPennies)
{
    PaymentController penny;
    // Two legs would need at least two pennies, so the toggle is refused and the bill stays whole.
    penny.toggleSplitPayment(1);
    EXPECT_FALSE(penny.isSplit());
    EXPECT_TRUE(penny.legAmounts().isEmpty());

    PaymentController c;
    c.toggleSplitPayment(11);
    // Two legs from the toggle and five increases make seven, still within the eleven pennies.
    for (int i = 0; i < 5; ++i) {
        c.increaseSplits();
    }
    EXPECT_EQ(c.splitCount(), 7);
    // 11 / 7 is 1 with 4 left over, and the last four legs take one extra penny each.
    EXPECT_EQ(c.legAmounts(), (Legs { 1, 1, 1, 2, 2, 2, 2 }));

    PaymentController small;
    small.toggleSplitPayment(3);
    small.increaseSplits();
    EXPECT_FALSE(small.canIncreaseSplits());
    // Called in spite of canIncreaseSplits() being false: the limit holds in the method itself,
    // not just in the query.
    small.increaseSplits();
    EXPECT_EQ(small.splitCount(), 3);
    EXPECT_EQ(small.legAmounts(), (Legs { 1, 1, 1 }));
}

TEST(PaymentControllerEvenSplit, DecreaseStopsAtOneLeg)
{
    PaymentController c;
    // An unsplit bill counts as one leg, the lowest the count can go.
    c.decreaseSplits();
    EXPECT_EQ(c.splitCount(), 1);
}

TEST(PaymentControllerEditLeg, OtherUnpaidLegsShareTheRest)
{
    PaymentController c;
    splitInThree(c, 3000);
    c.setEditingIndex(1);
    // Blanks around the number are accepted and 20.00 is read as 2000. The other 1000 is shared by
    // legs 0 and 2.
    EXPECT_TRUE(c.applySplitAmountFromText(u" 20.00 "));
    EXPECT_EQ(c.legAmounts(), (Legs { 500, 2000, 500 }));
    // The keypad shows the current leg 0, not leg 1 that was edited.
    EXPECT_EQ(c.amountCents(), 500);
}

TEST(PaymentControllerEditLeg, IsLimitedToWhatIsStillUnpaid)
{
    PaymentController c;
    splitInThree(c, 3000);
    c.changeCurrentSplitIndex(); // leg 0 paid at 10.00
    c.setEditingIndex(2);
    // Only 3000 - 1000 = 2000 is still unpaid, so 2500 is cut to 2000 and nothing remains for leg
    // 1, which is now current.
    c.changeSplitAmountForPerson(2500);
    EXPECT_EQ(c.legAmounts(), (Legs { 1000, 0, 2000 }));
    EXPECT_EQ(c.amountCents(), 0);
}

TEST(PaymentControllerEditLeg, TheOnlyUnpaidLegTakesTheWholeRest)
{
    PaymentController c;
    splitInThree(c, 3000);
    c.changeCurrentSplitIndex();
    c.changeCurrentSplitIndex();
    c.setEditingIndex(2);
    // With legs 0 and 1 paid there is no open leg to take the other 700, so leg 2 stays at 1000 to
    // keep the total covered.
    c.changeSplitAmountForPerson(300);
    EXPECT_EQ(c.legAmounts(), (Legs { 1000, 1000, 1000 }));
    EXPECT_EQ(c.amountCents(), 1000);
}

TEST(PaymentControllerEditLeg, PaidLegsAndTextThatIsNoNumberChangeNothing)
{
    PaymentController c;
    splitInThree(c, 3000);
    c.changeCurrentSplitIndex();
    c.setEditingIndex(0);
    // Leg 0 is already paid, so this edit is ignored.
    c.changeSplitAmountForPerson(100);
    c.setEditingIndex(1);
    EXPECT_FALSE(c.applySplitAmountFromText(u"twelve"));
    EXPECT_EQ(c.legAmounts(), (Legs { 1000, 1000, 1000 }));
}

TEST(PaymentControllerLegs, RecordPaidLegWritesOnlyAnExistingCurrentLeg)
{
    PaymentController c;
    splitInThree(c, 3000);
    c.recordPaidLeg(950);
    // Recording what was really paid changes that leg alone; the 50 of difference is not passed on
    // to the others.
    EXPECT_EQ(c.legAmounts(), (Legs { 950, 1000, 1000 }));
    c.changeCurrentSplitIndex();
    c.changeCurrentSplitIndex();
    c.changeCurrentSplitIndex(); // past the last leg
    // The index is now 3 with legs 0 to 2, so there is no leg to write to.
    c.recordPaidLeg(1);
    EXPECT_EQ(c.legAmounts(), (Legs { 950, 1000, 1000 }));
}

TEST(PaymentControllerLegs, NextLegGoesOnTheKeypad)
{
    PaymentController c;
    c.toggleSplitPayment(1000);
    c.changeCurrentSplitIndex();
    EXPECT_EQ(c.currentSplitIndex(), 1);
    EXPECT_TRUE(c.isSplitPaid(0));
    EXPECT_FALSE(c.isSplitPaid(1));
    EXPECT_EQ(c.amountCents(), 500);
    // Only leg 0 lies before the current index, so the paid total is its 500.
    EXPECT_EQ(c.paidSplitTotal(), 500);
}

TEST(PaymentControllerLegs, RefitsTheOpenLegsToTheServersBalance)
{
    PaymentController c;
    splitInThree(c, 3000);
    c.fitRemainingSplits(2500);
    // Three equal shares of 2500 are 833 with 1 left over. Here the first leg takes it, unlike the
    // even split, where it goes to the last.
    EXPECT_EQ(c.legAmounts(), (Legs { 834, 833, 833 }));
    EXPECT_EQ(c.splitTotal(), 2500);
    EXPECT_EQ(c.amountCents(), 834);

    // Paid legs stay; the open ones keep their proportions.
    PaymentController p;
    p.toggleSplitPayment(1700);
    // setLeg writes one leg without rebalancing the other, so both are set to add up to 1700.
    p.setLeg(0, 1200);
    p.setLeg(1, 500);
    p.fitRemainingSplits(750);
    // 750 * 1200 / 1700 is about 529.4 and 750 * 500 / 1700 about 220.6; the spare penny goes to
    // the second leg.
    EXPECT_EQ(p.legAmounts(), (Legs { 529, 221 }));
    EXPECT_EQ(p.amountCents(), 529);

    c.changeCurrentSplitIndex();
    // The balance is what is still to pay, not the whole bill: the paid 834 stays, 1000 is shared
    // by two legs, and the total becomes 1834.
    c.fitRemainingSplits(1000);
    EXPECT_EQ(c.legAmounts(), (Legs { 834, 500, 500 }));
    EXPECT_EQ(c.splitTotal(), 1834);
}

TEST(PaymentControllerLegs, RefitDoesNothingUnsplit)
{
    PaymentController c;
    c.setAmount(1250);
    // Without legs there is nothing to refit, and the amount already on the keypad stands.
    c.fitRemainingSplits(900);
    EXPECT_TRUE(c.legAmounts().isEmpty());
    EXPECT_EQ(c.amountCents(), 1250);
}

TEST(PaymentControllerReset, ClearsEverythingButTheEditedLeg)
{
    PaymentController c;
    splitInThree(c, 3000);
    c.setEditingIndex(2);
    c.changeCurrentSplitIndex();
    c.resetSplits();
    EXPECT_FALSE(c.isSplit());
    EXPECT_EQ(c.splitCount(), 1);
    EXPECT_EQ(c.currentSplitIndex(), 0);
    EXPECT_EQ(c.amountCents(), 0);
    EXPECT_TRUE(c.legAmounts().isEmpty());
    // The edited index is the one value a reset leaves as it was.
    EXPECT_EQ(c.editingIndex(), 2);
}

} // namespace

namespace {

// Three guests at a table: guest 0 had a 12.00 pizza, guest 1 an 8.00 salad, a 6.00 starter is
// shared.
ItemSplit tableOfThree()
{
    SplitLine pizza { QStringLiteral("P"), QStringLiteral("Pizza"), std::nullopt, 1, 1200 };
    SplitLine salad { QStringLiteral("S"), QStringLiteral("Salad"), std::nullopt, 1, 800 };
    SplitLine starter { QStringLiteral("T"), QStringLiteral("Starter"), std::nullopt, 1, 600 };
    // Each unit is addressed by its line's id and a number, as in P#0. The starter is tapped for
    // nobody and so stays shared by all three.
    return ItemSplit::start(item_split::splitUnitsFor({ pizza, salad, starter }), 3)
        .tap(QStringLiteral("P#0"), 0)
        .tap(QStringLiteral("S#0"), 1);
}

TEST(PaymentControllerItemSplit, OneLegPerGuestByTheirItems)
{
    PaymentController c;
    c.applyItemSplit(tableOfThree(), 2600);
    EXPECT_TRUE(c.isSplit());
    EXPECT_TRUE(c.splitByItem());
    EXPECT_EQ(c.splitCount(), 3);
    // Each guest owes a third of the starter, 200, on top of their own 1200, 800 or nothing.
    EXPECT_EQ(c.legAmounts(), (Legs { 1400, 1000, 200 }));
    EXPECT_EQ(c.splitTotal(), 2600);
    EXPECT_EQ(c.amountCents(), 1400);

    // Even splits do not apply meanwhile.
    c.increaseSplits();
    c.decreaseSplits();
    EXPECT_EQ(c.splitCount(), 3);

    c.useEvenSplit();
    EXPECT_FALSE(c.splitByItem());
    // The three legs remain, now even: 2600 / 3 is 866 with 2 left over, one for each of the last
    // two legs.
    EXPECT_EQ(c.legAmounts(), (Legs { 866, 867, 867 }));
    EXPECT_EQ(c.amountCents(), 866);
}

TEST(PaymentControllerItemSplit, PaidLegsStayAndTheRestIsRefittedByItems)
{
    PaymentController c;
    c.applyItemSplit(tableOfThree(), 2600);
    // Recorded before the index moves, since the payment is written to the current leg.
    c.recordPaidLeg(1400);
    c.changeCurrentSplitIndex();
    // A 3.00 service charge arrived: the server's balance is 15.00 for guests 1 and 2.
    c.fitRemainingSplits(1500);
    EXPECT_EQ(c.currentSplitIndex(), 1);
    EXPECT_EQ(c.itemSplit()->paidGuests(), 1);
    EXPECT_EQ(c.legAmounts().at(0), 1400);
    // Guests 1 and 2 owed 1200 and now share 1500. The test pins the sum and that guest 1, who had
    // more, pays more, but not the exact pennies.
    EXPECT_EQ(c.legAmounts().at(1) + c.legAmounts().at(2), 1500);
    EXPECT_GT(c.legAmounts().at(1), c.legAmounts().at(2));
    EXPECT_EQ(c.amountCents(), c.legAmounts().at(1));

    c.useEvenSplit();
    EXPECT_TRUE(c.splitByItem()) << "a leg is paid";
    // A reset drops the split by items even with a paid leg, where useEvenSplit() just left it in
    // place.
    c.resetSplits();
    EXPECT_FALSE(c.splitByItem());
}

TEST(PaymentControllerItemSplit, GivenPaidLegsComeFirst)
{
    PaymentController c;
    // The 1200 is the balance after the given leg, so the total is 1400 + 1200 = 2600 and the
    // keypad starts at guest 1.
    c.applyItemSplit(tableOfThree(), 1200, Legs { 1400 });
    EXPECT_EQ(c.currentSplitIndex(), 1);
    EXPECT_EQ(c.legAmounts().at(0), 1400);
    EXPECT_EQ(c.legAmounts().at(1) + c.legAmounts().at(2), 1200);
    EXPECT_EQ(c.splitTotal(), 2600);
}

} // namespace
