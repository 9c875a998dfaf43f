// The till's amount dialogs: the keypad and readout they share, the opening float, the cash
// expense and the end-of-shift count.
#include "shared/components/cash_expense_dialog.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/end_shift_dialog.h"
#include "shared/components/opening_drawer_dialog.h"

#include "await.h"
#include "shift_cases.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace shift_cases;
using testing_support::awaitTask;

// The caller owns the returned keypad, hence the unique_ptr. Both pads get the same width, so one
// pixel of height decides: 799 gives keys of 48 and 800 gives keys of 56.
TEST(AmountKeypad, KeysAreTallerFromAWindowOf800)
{
    int digits = 0;
    std::unique_ptr<PosKeypad> shortPad(pos_shift_dialog_views::posAmountKeypad(
        false, PosLayout(QSizeF(1280, 799)), [] {}, [&digits](QString) { ++digits; }));
    std::unique_ptr<PosKeypad> tallPad(pos_shift_dialog_views::posAmountKeypad(
        false, PosLayout(QSizeF(1280, 800)), [] {}, [](QString) {}));
    EXPECT_EQ(shortPad->keyHeight(), 48);
    EXPECT_EQ(tallPad->keyHeight(), 56);
}

// Digits and Backspace leave by separate callbacks. "00" arrives as one call holding both zeros,
// so a receiver must accept a key longer than one character. The press on the disabled pad leaves
// the list at its two entries.
TEST(AmountKeypad, DoubleZeroIsOneKeyAndADisabledPadPassesNothing)
{
    QStringList keys;
    int backspaces = 0;
    std::unique_ptr<PosKeypad> pad(pos_shift_dialog_views::posAmountKeypad(
        false, PosLayout(QSizeF(1280, 800)), [&backspaces] { ++backspaces; },
        [&keys](QString key) { keys << key; }));
    pad->keyNamed(QStringLiteral("00"))->press();
    pad->keyNamed(QStringLiteral("7"))->press();
    pad->keyNamed(QStringLiteral("Backspace"))->press();
    EXPECT_EQ(keys, (QStringList { "00", "7" }));
    EXPECT_EQ(backspaces, 1);

    pad->setPadDisabled(true);
    pad->keyNamed(QStringLiteral("5"))->press();
    EXPECT_EQ(keys.size(), 2);
}

// Stands for a start that failed: the state learns it from an empty result, with no exception
// thrown.
QCoro::Task<std::optional<Shift>> noShift(MinorUnits)
{
    co_return std::nullopt;
}

// entered() is kept apart from the amount, since 0 is both the opening value and a float that may
// be confirmed. Typing 0 sets it while amountCents() stays at 0.
TEST(OpeningFloat, AZeroFloatCanBeConfirmedOnceTyped)
{
    OpeningDrawerDialogState state(noShift, false);
    EXPECT_FALSE(state.entered()) << "opens with its confirm button off";
    state.onDigit(QStringLiteral("0"));
    EXPECT_TRUE(state.entered());
    EXPECT_EQ(state.amountCents(), 0);
    state.onBackspace();
    EXPECT_FALSE(state.entered()) << "Backspace at 0 turns it off again";

    // Each key moves the amount up one place in cents: 2, 25, 250, 2500. The 00 key then gives
    // 250000, and a further 1 would make 2500001, above the limit of 999999, so the amount stays
    // as it was.
    for (const char *key : { "2", "5", "0", "0" }) {
        state.onDigit(QString::fromLatin1(key));
    }
    EXPECT_EQ(state.amountCents(), 2500);
    state.onDigit(QStringLiteral("00"));
    EXPECT_EQ(state.amountCents(), 250000);
    state.onDigit(QStringLiteral("1"));
    EXPECT_EQ(state.amountCents(), 250000) << "past 9999.99 a key is refused";
}

// A float dialog opened without Cancel offers it after a start that failed: a till whose back
// office is down is not locked behind it.
TEST(OpeningFloat, AFailedStartKeepsTheAmountAndOffersCancel)
{
    OpeningDrawerDialogState state(noShift, false);
    EXPECT_FALSE(state.cancellable());
    state.onDigit(QStringLiteral("5"));
    EXPECT_FALSE(awaitTask(state.confirm()).has_value());
    EXPECT_TRUE(state.cancellable());
    // Were busy left on, the view would go on refusing keys and presses, and the start could not
    // be tried again.
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(state.amountCents(), 5);
}

// What the view offers follows from its model: without onCancel both ways out are hidden, and
// canConfirm counts only while busy is off.
TEST(OpeningFloat, TheViewHasNoCancelOrCloseWithoutOneAndDoesNotConfirmWhileBusy)
{
    int confirms = 0;
    PosOpeningFloatModel model;
    model.title = QStringLiteral("Start shift");
    model.amountText = QStringLiteral("\u00a325.00");
    model.canConfirm = true;
    model.onConfirm = [&confirms] { ++confirms; };
    PosOpeningFloatView view(model);
    // isVisibleTo asks whether the button would show if the view did; isVisible would be false
    // here in either case, as no window is shown.
    EXPECT_FALSE(view.cancelButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.closeButton()->isVisibleTo(&view));
    EXPECT_EQ(view.confirmButton()->label(), QStringLiteral("Start shift \u00b7 \u00a325.00"));

    model.busy = true;
    view.setModel(model);
    // canConfirm is still true at this press, so it is busy alone that stops the callback.
    view.confirmButton()->press();
    EXPECT_EQ(confirms, 0);
    EXPECT_TRUE(view.confirmButton()->isLoading());
    EXPECT_TRUE(view.keypad()->isPadDisabled());

    model.busy = false;
    model.onCancel = [] {};
    view.setModel(model);
    EXPECT_TRUE(view.cancelButton()->isVisibleTo(&view));
    view.confirmButton()->press();
    EXPECT_EQ(confirms, 1);
}

// A keyboard works the amount as the keypad does: digits, Backspace, and Enter for the confirm
// button (only while it may confirm), wherever the focus is in the dialog.
TEST(OpeningFloat, AKeyboardTypesTheAmount)
{
    QStringList keys;
    int backspaces = 0;
    int confirms = 0;
    PosOpeningFloatModel model;
    model.title = QStringLiteral("Start shift");
    model.onDigit = [&keys](QString key) { keys << key; };
    model.onBackspace = [&backspaces] { ++backspaces; };
    model.onConfirm = [&confirms] { ++confirms; };
    PosOpeningFloatView view(model);

    QTest::keyClicks(&view, QStringLiteral("5000"));
    // Sent to the readout, a child of the view, to show that the key still reaches the callback,
    // and only once.
    QTest::keyClick(view.readout(), Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(keys, (QStringList { "5", "0", "0", "0" }));
    EXPECT_EQ(backspaces, 1);
    EXPECT_EQ(confirms, 0) << "Enter confirms nothing before it may";

    model.canConfirm = true;
    view.setModel(model);
    QTest::keyClick(&view, Qt::Key_Enter);
    EXPECT_EQ(confirms, 1);

    model.busy = true;
    view.setModel(model);
    QTest::keyClicks(&view, QStringLiteral("7"));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(keys.size(), 4) << "a busy dialog takes no keys";
    EXPECT_EQ(confirms, 1);
}

// A free coroutine, whose parameters are copied into its own frame. A lambda that is itself a
// coroutine keeps its captures in the lambda object, which must then outlive it; the lambdas below
// only forward to this one.
QCoro::Task<void> recordExpense(QStringList *added, MinorUnits amount, QString description)
{
    added->append(QStringLiteral("%1 %2").arg(amount).arg(description));
    co_return;
}

TEST(CashExpense, AddNeedsAnAmountAndWordsAndHandsOverTheTrimmedDescription)
{
    QStringList added;
    CashExpenseDialogState state([&added](MinorUnits amount, QString description) {
        return recordExpense(&added, amount, std::move(description));
    });
    state.setDescription(QStringLiteral("   "));
    // One call may carry several digits; this makes the amount 500 cents.
    state.onDigit(QStringLiteral("500"));
    EXPECT_FALSE(state.canAddExpense()) << "blank words";
    // The category follows from the description, which must match one exactly, so a single extra
    // letter clears it.
    state.setDescription(QStringLiteral("Petty cash"));
    EXPECT_EQ(state.selectedCategory(), QStringLiteral("Petty cash"));
    state.setDescription(QStringLiteral("Petty cashx"));
    EXPECT_TRUE(state.selectedCategory().isEmpty());
    state.setDescription(QStringLiteral("  milk  "));
    EXPECT_TRUE(state.canAddExpense());
    EXPECT_TRUE(awaitTask(state.onAddExpensePressed()));
    EXPECT_EQ(added, QStringList { "500 milk" });

    CashExpenseDialogState empty([&added](MinorUnits amount, QString description) {
        return recordExpense(&added, amount, std::move(description));
    });
    empty.setDescription(QStringLiteral("Other"));
    EXPECT_FALSE(empty.canAddExpense()) << "an amount of 0";
    // Longer text is cut, not refused: 120 characters go in and 100 are kept.
    empty.setDescription(QString(120, QLatin1Char('x')));
    EXPECT_EQ(empty.description().size(), 100);
}

QCoro::Task<void> refuseExpense(MinorUnits, QString)
{
    throw std::runtime_error("422 amount is invalid");
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // the call itself; with it the task stores the exception, which comes out where the task is
    // awaited.
    co_return;
}

TEST(CashExpense, AFailureIsToldAndTheEntriesStay)
{
    CashExpenseDialogState state(refuseExpense);
    QStringList told;
    QObject::connect(&state, &CashExpenseDialogState::failed, &state,
        [&told](const QString &text) { told << text; });
    state.onDigit(QStringLiteral("5"));
    state.setDescription(QStringLiteral("Milk"));
    EXPECT_FALSE(awaitTask(state.onAddExpensePressed()));
    // The text is the exception's what() after a fixed prefix, and the single entry shows that a
    // failure is told once.
    EXPECT_EQ(told, QStringList { "Error adding expense: 422 amount is invalid" });
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(state.amountCents(), 5);
    EXPECT_EQ(state.description(), QStringLiteral("Milk"));
}

QCoro::Task<void> keepExpense(MinorUnits, QString)
{
    co_return;
}

// Every control of the cash expense dialog is big enough for a finger (44 px each way), the
// category chips of "What for" and the frame's close control among them, and all of them fit
// in the window.
class CashExpenseTouch : public testing::TestWithParam<QSize>
{
};

TEST_P(CashExpenseTouch, EveryControlIsAtLeast44PxEachWay)
{
    QWidget window;
    window.resize(GetParam());
    window.show();
    // Not awaited, because the test has to go on while the dialog is open.
    QCoro::connect(
        CashExpenseDialog::show(&window, QStringLiteral("£"), keepExpense), &window, [](bool) {});
    auto *dialog = window.findChild<CashExpenseDialog *>();
    ASSERT_NE(dialog, nullptr);
    // Lets pending layout work run first; sizes read before that might not be the final ones.
    QCoreApplication::processEvents();
    int chips = 0;
    // findChildren searches the whole tree below the dialog, so nested controls such as the chips
    // are measured as well. Hidden ones are skipped, as they offer nothing to touch.
    for (PosPressable *control : dialog->findChildren<PosPressable *>()) {
        if (!control->isVisibleTo(&window)) {
            continue;
        }
        chips += qobject_cast<CategoryChip *>(control) ? 1 : 0;
        EXPECT_GE(control->height(), 44) << control->objectName().toStdString() << " "
                                         << control->accessibleName().toStdString();
        EXPECT_GE(control->width(), 44) << control->objectName().toStdString() << " "
                                        << control->accessibleName().toStdString();
        // And none is pushed out of the window by the taller chips.
        EXPECT_TRUE(
            window.rect().contains(QRect(control->mapTo(&window, QPoint(0, 0)), control->size())))
            << control->accessibleName().toStdString();
    }
    // Without this count the loop would still pass if chips were hidden or missing.
    EXPECT_EQ(chips, CashExpenseDialogState::expenseCategories.size());
    dialog->findChild<PosButton *>(kAmountDialogCancel)->press();
}

// 1024 by 768 is the tightest of the three, where tall chips run out of room first.
INSTANTIATE_TEST_SUITE_P(Windows, CashExpenseTouch,
    testing::Values(QSize(1280, 800), QSize(1024, 768), QSize(1920, 1080)));

// Keeps the cash counts that a dialog's state hands to its two callbacks, so a test can tell what
// was printed and what was confirmed. The callbacks write through the fixture, so a state must not
// outlive it.
class EndShiftCount : public testing::Test
{
protected:
    std::unique_ptr<EndShiftDialogState> state(Shift shift, bool ends = true)
    {
        // printerWorks is read when the print runs, not when state() is called, so a test may
        // change it in between; ends is copied and stays fixed for that state.
        auto print = [this](Shift, MinorUnits cash) -> QCoro::Task<shift_read_printing::Outcome> {
            printed << cash;
            co_return shift_read_printing::Outcome { printerWorks,
                printerWorks ? QString() : shift_read_printing::kNeedsAttention };
        };
        auto confirm = [this, ends](MinorUnits cash) -> QCoro::Task<bool> {
            confirmed << cash;
            co_return ends;
        };
        return std::make_unique<EndShiftDialogState>(
            std::move(shift), QStringLiteral("\u00a3"), print, confirm);
    }
    void type(EndShiftDialogState &s, std::initializer_list<const char *> keys)
    {
        // Each entry is one key press whatever its length, so "00" is a single onDigit call.
        for (const char *key : keys) {
            s.onDigit(QString::fromLatin1(key));
        }
    }

    QList<MinorUnits> printed;
    QList<MinorUnits> confirmed;
    bool printerWorks = true;
};

TEST_F(EndShiftCount, OpensWithNothingCountedAndEveryVarianceTheExpectedNegated)
{
    Shift shift = busyShift();
    // The card tender takes in card_reader and Card, whatever the capitals: 100 + 50.50 = 150.50.
    // The 30 of stripe is missing from the total as well, since 172.50 + 150.50 = 323.00.
    shift.paymentTotals = QList<PaymentTotal> { tender("card_reader", 100, 3),
        tender("Card", 50.5, 2), tender("stripe", 30, 1), tender("cash", 80, 9) };
    const auto s = state(shift);
    const QList<PosShiftTender> tenders = s->tenders();
    EXPECT_EQ(s->activeField(), QStringLiteral("cash"));
    EXPECT_EQ(tenders[0].expected, QStringLiteral("\u00a3172.50"));
    // Counted less expected, with nothing counted yet: 0 less 172.50. The sign is the true minus
    // U+2212, not a hyphen.
    EXPECT_EQ(tenders[0].variance, QStringLiteral("\u2212\u00a3172.50"));
    EXPECT_EQ(tenders[1].expected, QStringLiteral("\u00a3150.50")) << "reader and card, not stripe";
    EXPECT_EQ(tenders[1].tone, PosStatusTone::negative);
    EXPECT_EQ(s->totalExpected(), QStringLiteral("\u00a3323.00"));
}

TEST_F(EndShiftCount, AKeyboardTypesTheCountButNeverEndsTheShift)
{
    // release() gives the state up to the dialog, so the test must not delete it.
    EndShiftDialog dialog(state(busyShift()).release(), nullptr);
    QTest::keyClicks(&dialog, QStringLiteral("5750"));
    EXPECT_EQ(dialog.state().cashCents(), 5750);
    QTest::keyClick(&dialog, Qt::Key_Backspace);
    EXPECT_EQ(dialog.state().cashCents(), 575);
    QTest::keyClick(&dialog, Qt::Key_Return);
    QTest::keyClick(&dialog, Qt::Key_Enter);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_TRUE(confirmed.isEmpty());
}

TEST_F(EndShiftCount, EachTenderKeepsItsOwnCount)
{
    const auto s = state(busyShift());
    type(*s, { "1", "2", "5", "0" });
    EXPECT_EQ(s->tenders()[0].counted, QStringLiteral("\u00a312.50"));
    s->onBackspace();
    EXPECT_EQ(s->cashCents(), 125);
    s->selectTender(QStringLiteral("card"));
    // 99999 and the first zero of "00" make 999990; the second zero would make 9999900, above
    // 999999. The key is thus taken a zero at a time, not refused whole.
    type(*s, { "9", "9", "9", "9", "9", "00" });
    EXPECT_EQ(s->cardCents(), 999990) << "the second zero would pass 9999.99";
    EXPECT_EQ(s->cashCents(), 125);
}

TEST_F(EndShiftCount, ACountEqualToTheExpectedIsAZeroNeutralVariance)
{
    const auto s = state(busyShift());
    type(*s, { "17250" });
    EXPECT_EQ(s->tenders()[0].variance, QStringLiteral("\u00a30.00"));
    EXPECT_EQ(s->tenders()[0].tone, PosStatusTone::neutral);
    // The count is now 172500 cents, 1552.50 over the expected, so the tone turns positive and the
    // text gains a plus.
    s->onDigit(QStringLiteral("0"));
    EXPECT_EQ(s->tenders()[0].tone, PosStatusTone::positive);
    EXPECT_TRUE(s->tenders()[0].variance.startsWith(QLatin1Char('+')));

    Shift noDrawer = busyShift();
    noDrawer.cashDrawer.reset();
    EXPECT_EQ(state(noDrawer)->tenders()[0].expected, QStringLiteral("\u00a392.50"))
        << "the opening amount less the expenses, as the shift screen shows it";
}

TEST_F(EndShiftCount, ClosingPrintsTheCountOnceThenEnds)
{
    // With ends false, confirm runs but reports that the shift did not end. The state has to drop
    // busy and allow another press.
    const auto failing = state(busyShift(), false);
    EXPECT_FALSE(awaitTask(failing->onEndShiftPressed()));
    EXPECT_EQ(printed, QList<MinorUnits> { 0 }) << "nothing counted is a count of 0";
    EXPECT_EQ(confirmed, QList<MinorUnits> { 0 });
    EXPECT_FALSE(failing->busy());
    EXPECT_FALSE(awaitTask(failing->onEndShiftPressed()));
    EXPECT_EQ(printed.size(), 1) << "a retry does not print the same Z read again";
    EXPECT_EQ(confirmed.size(), 2);
}

TEST_F(EndShiftCount, AnUnprintedZReadStillClosesWithTheNotice)
{
    // The print's outcome now carries kNeedsAttention, which has to come out as a notice while the
    // press still returns true: a failed print does not keep the shift open.
    printerWorks = false;
    const auto s = state(busyShift());
    QStringList notices;
    QObject::connect(s.get(), &EndShiftDialogState::notice, s.get(),
        [&notices](const QString &text) { notices << text; });
    EXPECT_TRUE(awaitTask(s->onEndShiftPressed()));
    EXPECT_EQ(notices, QStringList { "Print failed: " + shift_read_printing::kNeedsAttention });
}

} // namespace
