/*
 * Drives the end-shift and start-shift dialogs through their own keypad and buttons, and checks
 * the text and state that the collect, confirmation and assign dialogs work out. The shift dialogs
 * hand their result to a callback that writes into a local, so a test presses keys, reads the
 * amount or label, then presses confirm and compares what arrived. The collect model, the titles
 * and the primary label come from static functions, so those tests need no widget. Amounts are
 * whole minor units: 1734 is £17.34.
 */
#include "driver_records.h"
#include "row_name.h"

#include "pages/order_hub/drivers/assign_driver_dialog.h"
#include "pages/order_hub/drivers/collect_shift_dialog.h"
#include "pages/order_hub/drivers/driver_shift_dialogs.h"
#include "pages/order_hub/drivers/pos_confirm_dialogs.h"
#include "shared/components/design/pos_keypad.h"
#include "theme/pos_colors.h"

#include <gtest/gtest.h>

namespace {

using namespace driver_records;

struct KeyCase
{
    const char *name;
    MinorUnits expected; // the end dialog opens at it
    // Key names as the keypad knows them, pressed in this order; "00" is one key that adds two
    // digits.
    QStringList keys;
    MinorUnits amount;
    // Entered amount less the expected one, with its sign; the minus is the typographic "−", not a
    // hyphen, so the text must match that character.
    QString variance;
    // Empty when the amounts agree, primary when there is too much, danger when there is too
    // little.
    std::optional<QColor> colour;
};
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}
class EndShiftKeys : public testing::TestWithParam<KeyCase>
{
};

TEST_P(EndShiftKeys, AppendToTheExpectedAmountAndShowTheVariance)
{
    const KeyCase &c = GetParam();
    std::optional<MinorUnits> submitted;
    // The confirm callback stores the amount, so submitted stays empty unless the button really
    // reaches it.
    driver_list_end_shift_dialog::EndShiftDialog dialog(
        c.expected, QStringLiteral("£"), [&](MinorUnits a) { submitted = a; }, [] {});
    for (const QString &key : c.keys) {
        dialog.keypad()->keyNamed(key)->press();
    }
    EXPECT_EQ(dialog.amount(), c.amount);
    // Stops the test here on a wrong size, because the lines below index both rows.
    ASSERT_EQ(dialog.model().extraRows.size(), 2);
    EXPECT_EQ(dialog.model().extraRows[0].value, money::format(QStringLiteral("£"), c.expected));
    EXPECT_EQ(dialog.model().extraRows[1].value, c.variance);
    EXPECT_EQ(dialog.model().extraRows[1].colour, c.colour);
    dialog.confirmButton()->press();
    EXPECT_EQ(submitted, c.amount);
}

// Keys edit the prefilled amount instead of replacing it. 2000 and "5" give 20005, which is 18005
// over; one Backspace drops the last digit to 200, 1800 short. Four of them empty 2000 to 0, and
// "1", "5", "00" build 1500. From 99999 the first 9 gives 999999 and the second is ignored, as a
// seventh digit would pass the ceiling.
INSTANTIATE_TEST_SUITE_P(Table, EndShiftKeys,
    testing::Values(
        KeyCase { "as expected", 2000, {}, 2000, QStringLiteral("£0.00"), std::nullopt },
        KeyCase { "a digit appended", 2000, { "5" }, 20005, QStringLiteral("+£180.05"),
            PosColors::primary },
        KeyCase {
            "backspace", 2000, { "Backspace" }, 200, QStringLiteral("−£18.00"), PosColors::danger },
        KeyCase { "short", 2000,
            { "Backspace", "Backspace", "Backspace", "Backspace", "1", "5", "00" }, 1500,
            QStringLiteral("−£5.00"), PosColors::danger },
        KeyCase { "over the ceiling", 99999, { "9", "9" }, 999999, QStringLiteral("+£9000.00"),
            PosColors::primary }),
    testing_support::rowName);

TEST(StartShift, ConfirmsZeroAndTypesDoubleZeros)
{
    std::optional<MinorUnits> submitted;
    bool cancelled = false;
    // Both callbacks capture locals by reference, so those are declared first and outlive the
    // dialog.
    StartShiftDialog dialog(
        QStringLiteral("£"), [&](MinorUnits a) { submitted = a; }, [&] { cancelled = true; });
    EXPECT_EQ(dialog.model().title, QStringLiteral("Start driver shift"));
    EXPECT_EQ(dialog.confirmButton()->label(), QStringLiteral("Start shift · £0.00"));
    // Confirming before any key is pressed submits 0: an empty float is a valid start. The
    // callback only records, so the same dialog can go on taking keys: 1, 12, then 1200.
    dialog.confirmButton()->press();
    EXPECT_EQ(submitted, 0);
    dialog.keypad()->keyNamed(QStringLiteral("1"))->press();
    dialog.keypad()->keyNamed(QStringLiteral("2"))->press();
    dialog.keypad()->keyNamed(QStringLiteral("00"))->press();
    EXPECT_EQ(dialog.amount(), 1200);
    EXPECT_EQ(dialog.confirmButton()->label(), QStringLiteral("Start shift · £12.00"));
    dialog.cancelButton()->press();
    EXPECT_TRUE(cancelled);
}

// --- Collect model
// --------------------------------------------------------------------------------

PaymentMethodDto method(qint64 id, const char *name, const char *type)
{
    PaymentMethodDto m;
    m.id = id;
    // fromLatin1 reads one byte per character, so names given here must stay within Latin-1.
    m.paymentName = QString::fromLatin1(name);
    m.paymentType = QString::fromLatin1(type);
    return m;
}

TEST(CollectModel, WithoutMethodsOrOrdersNothingCanBeRecorded)
{
    // A shift with a float but no orders, and no payment method: the amount label falls back to
    // "Cash" and confirming is off.
    const DriverShift empty = shiftOf(kNow, std::nullopt, 20.0, {});
    const PosCollectCashModel m = CollectShiftDialog::model(QStringLiteral("Jo Brown"),
        QStringLiteral("£"), {}, empty, 0, {}, std::nullopt, false, std::nullopt);
    EXPECT_EQ(m.initials, QStringLiteral("JB"));
    EXPECT_EQ(m.summary, QStringLiteral("0 unpaid deliveries · £0.00 due · float £20.00"));
    EXPECT_EQ(m.amountLabel, QStringLiteral("Cash handed in"));
    EXPECT_EQ(m.toCollectLabel, QStringLiteral("To collect (0 orders)"));
    EXPECT_EQ(m.confirmLabel, QStringLiteral("Record £0.00 collected"));
    EXPECT_TRUE(m.methods.isEmpty());
    EXPECT_FALSE(m.canConfirm);

    // The two orders come to 1234 + 500 = 1734, the amount passed in below, so the sum is covered
    // exactly.
    const DriverShift two = shiftOf(kNow, std::nullopt, 20.0,
        { unpaidOrder("101", 1234, 12.34), unpaidOrder("102", 1235, 5.0) });
    // The picked method supplies the word in the amount label, and its numeric id 2 comes back as
    // the text "2".
    const std::optional<PaymentMethodDto> card = method(2, "Card", "card");
    const PosCollectCashModel picked = CollectShiftDialog::model(QStringLiteral("Jo Brown"),
        QStringLiteral("£"), { method(1, "Cash", "cash"), *card }, two, 1734, { 101, 102 }, card,
        false, std::nullopt);
    EXPECT_EQ(picked.amountLabel, QStringLiteral("Card handed in"));
    EXPECT_EQ(picked.selectedMethodId, QStringLiteral("2"));
    EXPECT_TRUE(picked.canConfirm);
    // Without a shift there are no rows, and confirming stays off even though an amount, an order
    // and a method are passed in.
    const PosCollectCashModel failed = CollectShiftDialog::model(QStringLiteral("Jo"),
        QStringLiteral("£"), {}, std::nullopt, 1734, { 101 }, card, false, QStringLiteral("down"));
    EXPECT_FALSE(failed.canConfirm);
    EXPECT_TRUE(failed.rows.isEmpty());
}

// --- Confirmations and the assign view's primary button
// -------------------------------------------

TEST(Confirmations, TitlesCountAndNameTheOrder)
{
    EXPECT_EQ(PosCompleteAllDialog::title(1), QStringLiteral("Complete 1 paid order?"));
    EXPECT_EQ(PosCompleteAllDialog::title(3), QStringLiteral("Complete 3 paid orders?"));
    EXPECT_EQ(
        PosFailOrderDialog::title(QStringLiteral("#1234")), QStringLiteral("Fail order #1234?"));
    // With no order number the title falls back to "this order" and leaves no gap.
    EXPECT_EQ(PosFailOrderDialog::title(std::nullopt), QStringLiteral("Fail this order?"));
}

struct PrimaryCase
{
    const char *name;
    bool locked;
    bool driverPicked;
    // Whether onGroupOnly is set; having that callback is what offers grouping without a driver.
    bool groupOnly;
    bool noGroupChosen;
    QString label;
};
void PrintTo(const PrimaryCase &c, std::ostream *os)
{
    *os << c.name;
}
class AssignPrimary : public testing::TestWithParam<PrimaryCase>
{
};
TEST_P(AssignPrimary, GroupsOrAssignsAsTheChoiceAllows)
{
    const PrimaryCase &c = GetParam();
    PosAssignDriverViewInputs in;
    if (c.locked) {
        in.lockedReason = QStringLiteral("locked");
    }
    // The list holds this one driver in every case; only its selected flag says whether somebody
    // is picked.
    PosAssignDriverRow row;
    row.name = QStringLiteral("Jo Brown");
    row.selected = c.driverPicked;
    in.model.drivers = { row };
    if (c.groupOnly) {
        in.onGroupOnly = [] {};
    }
    in.model.noGroupChosen = c.noGroupChosen;
    EXPECT_EQ(PosAssignDriverView::primaryLabel(in), c.label);
}
// A lock wins over a picked driver: the first row has Jo Brown selected and still groups without a
// driver. A locked view with a group chosen adds to that group. Unlocked, a picked driver wins
// over grouping; with nobody picked, grouping is named if it is offered, otherwise the plain
// "Assign driver" is left.
INSTANTIATE_TEST_SUITE_P(Table, AssignPrimary,
    testing::Values(PrimaryCase { "locked new group", true, true, true, true,
                        QStringLiteral("Group without driver") },
        PrimaryCase {
            "locked existing group", true, false, true, false, QStringLiteral("Add to group") },
        PrimaryCase { "nobody picked with grouping", false, false, true, true,
            QStringLiteral("Group without driver") },
        PrimaryCase {
            "driver picked", false, true, true, false, QStringLiteral("Assign to Jo Brown") },
        PrimaryCase { "ready order, nobody picked", false, false, false, true,
            QStringLiteral("Assign driver") }),
    testing_support::rowName);

// The group chips of "Add to" are touch targets: a finger reaches each without a near miss.
TEST(AssignGroups, ChipsAreAtLeastAFingerTall)
{
    PosAssignDriverViewInputs in;
    PosAssignDriverRow row;
    row.name = QStringLiteral("Jo Brown");
    in.model.drivers = { row };
    in.model.groups = { PosDeliveryGroupChip { QStringLiteral("31"), QStringLiteral("Group 31"),
                            ArgbColor(0xffff8800), false },
        PosDeliveryGroupChip {
            QStringLiteral("32"), QStringLiteral("Group 32"), std::nullopt, true } };
    in.onSelectGroup = [](std::optional<QString>) {};
    PosAssignDriverView view;
    view.setInputs(in);
    // Chips are found by object name, so renaming it in the view breaks this lookup.
    const QList<QWidget *> chips = view.findChildren<QWidget *>(QStringLiteral("assignGroupChip"));
    // Without this an empty list would skip the loop and pass.
    ASSERT_GE(chips.size(), 2);
    for (const QWidget *chip : chips) {
        // The view is never shown, so the height must already be in place once the inputs are set.
        EXPECT_GE(chip->height(), 44) << chip->accessibleName().toStdString();
    }
}

} // namespace
