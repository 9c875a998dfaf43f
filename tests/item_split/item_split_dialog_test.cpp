/*
 * Drives the item split dialog through its widgets, found by object name in a real window, and
 * checks the texts, the enabled states and the plan that comes out. A test builds a plan and a
 * context, calls open(), which starts the dialog's task and waits for its payment button, and then
 * ends that task once, through back() or the payment button. Pictures of the window also go to a
 * gallery folder; the checks do not read them.
 */
#include "pages/payment/pos_item_split_dialog.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_pressable.h"

#include "await.h"
#include "row_name.h"
#include "settled_picture.h"

#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

// pennies is the price of the whole line, not of one unit: three burgers at 3600 come to 1200
// each. Without a detail the field keeps its default.
SplitLine tableLine(const char *id, const char *title, int quantity, MinorUnits pennies,
    const char *detail = nullptr)
{
    SplitLine line;
    line.lineId = QString::fromLatin1(id);
    line.title = QString::fromUtf8(title);
    line.quantity = quantity;
    line.pennies = pennies;
    if (detail) {
        line.detail = QString::fromUtf8(detail);
    }
    return line;
}

// Four at table 5: burgers, fries, drinks and a cake, with a service charge on top.
QList<SplitUnit> tableUnits()
{
    // Gives ten units worth 5950 in all. A key is the line id and a position counted from 0: b#0
    // to b#2, f#0 and f#1, d#0 to d#3, and c#0.
    return item_split::splitUnitsFor(
        { tableLine("b", "Burger", 3, 3600, "No onions"), tableLine("f", "Fries", 2, 700),
            tableLine("d", "Cola", 4, 1000, "Large"), tableLine("c", "Cheesecake", 1, 650) });
}

// paid and methods are parallel lists in guest order, so the entries at index 1 both belong to
// Guest 2.
ItemSplitContext tableContext(
    MinorUnits balance, QList<MinorUnits> paid, QList<std::optional<QString>> methods)
{
    ItemSplitContext context;
    context.symbol = QStringLiteral("£");
    context.orderLabel = QStringLiteral("Order #1042 · Table 5");
    context.balancePennies = balance;
    context.paidPennies = std::move(paid);
    context.paidMethods = std::move(methods);
    context.hasExtras = true;
    context.chargesLabel = QStringLiteral("service charge");
    context.reductionLabel = QStringLiteral("discount");
    return context;
}

// Guests 1 and 2 have paid; guest 3 has a burger and fries, guest 4 nothing yet.
ItemSplit twoOfFourPaid()
{
    // Guests count from 0 in code and from 1 on screen. Each tap returns a plan, so the calls
    // chain. f#1, d#2, d#3 and c#0 are never tapped and so stay shared.
    return ItemSplit::start(tableUnits(), 4)
        .tap("b#0", 0)
        .tap("d#0", 0)
        .tap("b#1", 1)
        .tap("d#1", 1)
        .tap("b#2", 2)
        .tap("f#0", 2)
        .withPaidGuests(2);
}

// The dialog over a window of the given size, shown until the test presses Back.
class ItemSplitDialogWindow : public ::testing::Test
{
protected:
    // Returns void because ASSERT_TRUE needs that. The window is shown first, since a child widget
    // counts as visible only when its parents are.
    void open(QSize size, ItemSplit plan, ItemSplitContext context)
    {
        window.resize(size);
        window.show();
        task.emplace(PosItemSplitDialog::show(&window, std::move(plan), {}, std::move(context)));
        ASSERT_TRUE(waitUntil([&] { return pressable("itemSplitTake") != nullptr; }, 5s));
    }

    // findChildren returns hidden widgets too, so only a visible match counts. open() polls on the
    // null result until the dialog is up.
    PosPressable *pressable(const QString &name) const
    {
        for (auto *candidate : window.findChildren<PosPressable *>(name)) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    QString text(const QString &name) const
    {
        for (auto *label : window.findChildren<QLabel *>(name)) {
            if (label->isVisible()) {
                return label->text();
            }
        }
        return {};
    }

    // Unlike text(), this takes in hidden labels as well.
    QStringList labelsOf(QWidget *widget) const
    {
        QStringList texts;
        for (auto *label : widget->findChildren<QLabel *>()) {
            texts << label->text();
        }
        return texts;
    }

    // mkpath creates missing parent folders and succeeds when the folder is already there, so
    // tests can call this in any order.
    void picture(const QString &name)
    {
        const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/item_split");
        QDir().mkpath(dir);
        testing_support::settledPicture(&window).save(dir + QLatin1Char('/') + name + ".png");
    }

    // Moves the task out, so it can be called once for each open().
    std::optional<ItemSplit> back()
    {
        pressable("itemSplitBack")->press();
        return testing_support::awaitTask(std::move(*task));
    }

    QWidget window;
    // Empty until open() runs. Declared after window, so it is destroyed before the window that
    // the dialog was shown over.
    std::optional<QCoro::Task<std::optional<ItemSplit>>> task;
};

TEST_F(ItemSplitDialogWindow, TwoOfFourGuestsPaidAtBothWindowSizes)
{
    for (const QSize size : { QSize(1280, 800), QSize(1024, 768) }) {
        // Each pass ends with back(), so the first dialog's task has finished before open()
        // replaces it for the second size.
        open(size, twoOfFourPaid(),
            tableContext(
                3200, { 2350, 2350 }, { QStringLiteral("cash"), QStringLiteral("card reader") }));
        // Guest 3 picks; the paid guests' cards and items are out of reach.
        EXPECT_EQ(text("itemSplitPicking"), QStringLiteral("Guest 3"));
        EXPECT_FALSE(pressable("guest-0")->isEnabled());
        EXPECT_TRUE(pressable("guest-3")->isEnabled());
        EXPECT_TRUE(labelsOf(pressable("guest-1")).contains(QStringLiteral("Paid · card reader")));
        PosPressable *locked = pressable("itemCard_b#1");
        EXPECT_FALSE(locked->isEnabled());
        EXPECT_TRUE(labelsOf(locked).contains(QStringLiteral("Paid by Guest 2")));
        EXPECT_TRUE(locked->accessibleName().endsWith(QStringLiteral("paid by Guest 2")));
        EXPECT_TRUE(pressable("itemCard_c#0")->accessibleName().endsWith(QStringLiteral("shared")));
        // Two paid of four: the fewer button stops at three guests.
        EXPECT_TRUE(pressable("guestsFewer")->isEnabled());
        EXPECT_EQ(text("itemSplitAmount"), QStringLiteral("£32.00"));
        // The label holds both the wording and the balance, with two spaces between them.
        // static_cast checks nothing at run time, so the widget with this name must really be a
        // PosButton.
        EXPECT_EQ(static_cast<PosButton *>(pressable("itemSplitTake"))->label(),
            QStringLiteral("Take payment · 2 guests left  £32.00"));
        picture(QStringLiteral("two_of_four_paid_%1").arg(size.width()));
        EXPECT_EQ(back(), std::nullopt);
    }
}

// Each footer notice, and whether payment can be taken beside it.
struct FooterRow
{
    const char *name;
    ItemSplit plan;
    QString notice;
    bool canTake;
};

void PrintTo(const FooterRow &row, std::ostream *out)
{
    *out << row.name;
}

class FooterNotices : public ItemSplitDialogWindow, public ::testing::WithParamInterface<FooterRow>
{
};

TEST_P(FooterNotices, ShowTheFirstThatApplies)
{
    // The balance is 550 above the items' 5950, while the shared amount in the notices is worked
    // out from item prices alone.
    open(QSize(1280, 800), GetParam().plan, tableContext(6500, {}, {}));
    EXPECT_EQ(text("itemSplitNoticeText"), GetParam().notice);
    EXPECT_EQ(pressable("itemSplitTake")->isEnabled(), GetParam().canTake);
    picture(QStringLiteral("notice_") + QString::fromLatin1(GetParam().name));
    EXPECT_EQ(back(), std::nullopt);
}

// Deals the units out in turn: with owners 0 and 1, even positions go to Guest 1 and odd ones to
// Guest 2. owners must not be empty, since its size is the divisor.
ItemSplit allTo(int guests, const QList<int> &owners)
{
    ItemSplit plan = ItemSplit::start(tableUnits(), guests);
    const QList<SplitUnit> units = plan.units();
    for (int i = 0; i < units.size(); ++i) {
        plan = plan.tap(units.at(i).key, owners.at(i % owners.size()));
    }
    return plan;
}

// With ten units dealt to guests 0 and 1, Guest 3 owns nothing and nothing is shared, which blocks
// payment. The cake is at position 9 and so belongs to guest 1; a second tap by the same guest
// releases it. Its 650 / 3 = 216.67 rounds to £2.17 each, and Guest 3 then has something to pay.
INSTANTIATE_TEST_SUITE_P(Cases, FooterNotices,
    ::testing::Values(
        FooterRow { "nothing_to_pay", allTo(3, { 0, 1 }),
            "Guest 3 has nothing to pay. Pick items for them, or take a guest away.", false },
        FooterRow { "shared", allTo(3, { 0, 1 }).tap("c#0", 1),
            "1 item not picked · shared evenly, £2.17 each", true },
        FooterRow { "every_item", allTo(2, { 0, 1 }), "Every item has a guest", true }),
    testing_support::rowName);

TEST_F(ItemSplitDialogWindow, TakePaymentHandsBackTheEditedPlan)
{
    open(QSize(1280, 800), ItemSplit::start(tableUnits(), 2), tableContext(6500, {}, {}));
    // The order of these two presses matters: the cake goes to the guest selected now, and adding
    // a guest moves the selection to the new one.
    pressable("itemCard_c#0")->press();
    pressable("guestsMore")->press();
    ASSERT_TRUE(waitUntil([&] { return text("guestCount") == QStringLiteral("3"); }));
    EXPECT_EQ(text("itemSplitPicking"), QStringLiteral("Guest 3"));
    pressable("itemSplitTake")->press();
    const std::optional<ItemSplit> plan = testing_support::awaitTask(std::move(*task));
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->guests(), 3);
    EXPECT_EQ(plan->owners().value(QStringLiteral("c#0")), 0);
}

} // namespace
