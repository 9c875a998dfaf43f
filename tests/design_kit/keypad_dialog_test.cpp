/*
 * Drives the keypad, PIN pad, notes view and dialog widgets with simulated mouse and key events,
 * then checks geometry, accessible names, drawn pixels and recorded callbacks. Two fixtures own a
 * widget and a string list; the widget's callbacks append to the list, so a test reads back what
 * was triggered and in what order. The tests that open a dialog through pos_dialog::show keep the
 * returned task, end the dialog by a button, a barrier tap, a direct close or the loss of its
 * window, and then wait up to two seconds for the answer.
 */
#include "await.h"
#include "kit_test_env.h"
#include "settled_picture.h"

#include "shared/components/design/pos_chip.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_notes_dialog_view.h"
#include "shared/components/design/pos_pin_pad_view.h"
#include "shared/components/pos_dialog.h"
#include "theme/pos_colors.h"

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Holds a pad of two rows, 1 2 3 above blank 0 00, where the digits 0 to 3 record their label and
// 00 has no action.
class PosKeypadTest : public ::testing::Test
{
protected:
    PosKeypadTest()
    {
        PosKey blank;
        blank.kind = PosKeyKind::blank;
        PosKey off; // no action: disabled
        off.label = QStringLiteral("00");
        keypad.setRows({ { digit("1"), digit("2"), digit("3") }, { blank, digit("0"), off } });
        keypad.setKeyHeight(56);
        keypad.setGap(8);
        // The height is asked for last because it follows from the rows, key height and gap set
        // just before.
        keypad.resize(320, keypad.sizeHint().height());
        keypad.show();
    }

    PosKey digit(const char *label)
    {
        // The lambda keeps the bare pointer and reads it at tap time, so label must outlive the
        // keypad. String literals do.
        return PosKey::digit(
            QString::fromLatin1(label), [this, label] { pressed << QString::fromLatin1(label); });
    }

    PosKeypad keypad;
    // Labels in the order they were tapped; an empty list means no action ran.
    QStringList pressed;
};

TEST_F(PosKeypadTest, KeysShareTheRowWidthAndABlankOnlyHoldsItsPlace)
{
    // Two rows of 56 with one gap of 8 between them make 120.
    EXPECT_EQ(keypad.height(), 2 * 56 + 8);
    EXPECT_EQ(keypad.keyAt(0, 1)->width(), keypad.keyAt(1, 1)->width());
    // With two gaps of 8, a width of 320 leaves 304, which does not divide by three, so the outer
    // keys may differ by one pixel.
    EXPECT_LE(std::abs(keypad.keyAt(0, 0)->width() - keypad.keyAt(0, 2)->width()), 1);
    EXPECT_EQ(keypad.keyAt(1, 1)->x(), keypad.keyAt(0, 1)->x());
    // The blank still exists as a widget that can be clicked. The click on 0 that follows shows
    // that clicks do arrive, so a list of just "0" proves the blank added nothing.
    QTest::mouseClick(keypad.keyAt(1, 0), Qt::LeftButton);
    QTest::mouseClick(keypad.keyAt(1, 1), Qt::LeftButton);
    EXPECT_EQ(pressed, QStringList { QStringLiteral("0") });
}

TEST_F(PosKeypadTest, AKeyWithoutActionIsDisabledAndADisabledPadTakesNothing)
{
    // Found by its label, which the pad also uses as the lookup name; it sits at row 1, column 2.
    PosKeyButton *off = keypad.keyNamed(QStringLiteral("00"));
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->canPress());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(off)->state().disabled);
    // The value is packed as alpha, red, green, blue, so the leading FF also requires an opaque
    // fill.
    EXPECT_EQ(posKeyLook(PosKeyKind::digit, false).fill.rgba(), 0xFFE6E9EEu);
    EXPECT_EQ(posKeyLook(PosKeyKind::primaryOutline, false).borderWidth, 2);

    keypad.setPadDisabled(true);
    // Mouse and keyboard are tried on separate keys because they reach a button by different event
    // handlers, and both must be blocked.
    QTest::mouseClick(keypad.keyAt(0, 0), Qt::LeftButton);
    QTest::keyClick(keypad.keyAt(0, 1), Qt::Key_Space);
    EXPECT_TRUE(pressed.isEmpty());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(keypad.keyAt(0, 0))->state().disabled);
    keypad.setPadDisabled(false);
    // The same click that did nothing before now records "1", so it was the disabled state that
    // stopped it and the action survived.
    QTest::mouseClick(keypad.keyAt(0, 0), Qt::LeftButton);
    EXPECT_EQ(pressed, QStringList { QStringLiteral("1") });
}

// A digit's text grows with the pad's key height (20 at 56, 24 at 64), a quick key uses 15, and a
// key with both icon and label uses 13.
TEST(PosKey, TextSizeFollowsTheKeyAndThePad)
{
    PosKeypad low;
    low.setKeyHeight(56);
    PosKeypad tall;
    tall.setKeyHeight(64);
    PosKey quick;
    quick.label = QStringLiteral("£20");
    quick.kind = PosKeyKind::quick;
    // An empty lambda still counts as an action; with none at all the key would be disabled.
    quick.onTap = [] {};
    PosKey stacked;
    stacked.label = QStringLiteral("Exact");
    stacked.icon = PosIcon::check;
    stacked.onTap = [] {};
    // Copied so that it differs from stacked in fontSize alone: 17 instead of 13 shows that an
    // explicit size wins over the derived one.
    PosKey sized = stacked;
    sized.fontSize = 17;
    low.setRows({ { PosKey::digit(QStringLiteral("1"), [] {}), quick, stacked, sized } });
    tall.setRows({ { PosKey::digit(QStringLiteral("1"), [] {}) } });
    EXPECT_EQ(low.keyAt(0, 0)->textSize(), 20);
    EXPECT_EQ(tall.keyAt(0, 0)->textSize(), 24);
    EXPECT_EQ(low.keyAt(0, 1)->textSize(), 15);
    EXPECT_EQ(low.keyAt(0, 2)->textSize(), 13);
    EXPECT_EQ(low.keyAt(0, 3)->textSize(), 17);
}

TEST(PosPinDots, AnnounceAndClampTheirCount)
{
    PosPinDots dots(4, 14);
    dots.setFilled(2);
    // The interface is fetched once and reread after each change, so the name has to be worked out
    // from the current count: 9 is held to 4 and -3 to 0.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&dots);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("2 of 4 digits entered"));
    dots.setFilled(9);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("4 of 4 digits entered"));
    dots.setFilled(-3);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("0 of 4 digits entered"));

    // Drawn: every dot filled for too many digits; in the error look empty dots stay white.
    dots.setFilled(9);
    // Dots are 14 wide and start 28 apart, so the sampled centres lie at x = 7, 35, 63 and 91,
    // with y = 7.
    QImage image = kit_test::render(&dots);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(image.pixelColor(i * 28 + 7, 7), PosColors::ink) << i;
    }
    dots.setFilled(1);
    dots.setError(true);
    image = kit_test::render(&dots);
    // With one dot filled, the first takes the error colour, while the second, centred at x = 35,
    // is empty and stays white.
    EXPECT_EQ(image.pixelColor(7, 7), PosColors::danger);
    EXPECT_EQ(image.pixelColor(28 + 7, 7), PosColors::white);
}

// Digits, backspace and cancel all append to one list, so a test can check their order across the
// three callbacks as well as their number.
class PosPinPadTest : public ::testing::Test
{
protected:
    PosPinPadTest()
    {
        pad.setMessage(QStringLiteral("A manager must approve this refund."));
        pad.setOnDigit([this](const QString &d) { events << d; });
        pad.setOnBackspace([this] { events << QStringLiteral("back"); });
        pad.setOnCancel([this] { events << QStringLiteral("cancel"); });
        pad.show();
    }

    PosPinPadView pad;
    QStringList events;
};

TEST_F(PosPinPadTest, HardwareKeysActOnKeyDownAndLettersAreLeftAlone)
{
    // keyClick sends a press and a release, so acting on both would record entries twice. The lone
    // release of 5 and the letter A must add nothing.
    QTest::keyClick(&pad, Qt::Key_7);
    QTest::keyClick(&pad, Qt::Key_Backspace);
    QTest::keyClick(&pad, Qt::Key_A);
    QTest::keyRelease(&pad, Qt::Key_5);
    QTest::keyClick(&pad, Qt::Key_Escape);
    EXPECT_EQ(events,
        (QStringList { QStringLiteral("7"), QStringLiteral("back"), QStringLiteral("cancel") }));

    // A new event starts out accepted, so finding it not accepted afterwards shows that the pad
    // ignored it and left it for others to handle. sendEvent delivers before returning, which lets
    // the event live on the stack.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QApplication::sendEvent(&pad, &letter);
    EXPECT_FALSE(letter.isAccepted());
}

TEST_F(PosPinPadTest, OnScreenKeysCallTheCallerAndStopWhileChecking)
{
    QTest::mouseClick(pad.keypad()->keyNamed(QStringLiteral("4")), Qt::LeftButton);
    QTest::mouseClick(pad.keypad()->keyNamed(QStringLiteral("Backspace")), Qt::LeftButton);
    QTest::mouseClick(pad.keypad()->keyNamed(QStringLiteral("Cancel")), Qt::LeftButton);
    EXPECT_EQ(events,
        (QStringList { QStringLiteral("4"), QStringLiteral("back"), QStringLiteral("cancel") }));

    events.clear();
    // While checking, taps on digits, Backspace and Cancel must all be dropped.
    pad.setChecking(true);
    for (const char *k : { "1", "0", "Backspace", "Cancel" }) {
        QTest::mouseClick(pad.keypad()->keyNamed(QString::fromLatin1(k)), Qt::LeftButton);
    }
    EXPECT_TRUE(events.isEmpty());
    // The key's action itself is taken away, so it is more than the pad swallowing the click.
    EXPECT_FALSE(pad.keypad()->keyNamed(QStringLiteral("Cancel"))->key().onTap);
    // The hardware keys still reach the caller, who decides.
    QTest::keyClick(&pad, Qt::Key_3);
    EXPECT_EQ(events, QStringList { QStringLiteral("3") });
}

TEST_F(PosPinPadTest, StatusLineShowsTheErrorOverCheckingAndNothingOtherwise)
{
    EXPECT_EQ(pad.statusText(), QString());
    pad.setChecking(true);
    EXPECT_EQ(pad.statusText(), QStringLiteral("Checking…"));
    // Checking is still on here, so both texts compete and the error must win.
    pad.setError(QStringLiteral("Wrong PIN"));
    EXPECT_EQ(pad.statusText(), QStringLiteral("Wrong PIN"));
    pad.setChecking(false);
    // Clearing the error takes nullopt; with checking off as well, the line is empty again.
    pad.setError(std::nullopt);
    EXPECT_EQ(pad.statusText(), QString());
}

TEST_F(PosPinPadTest, TheKeypadStaysPutWhenTheStatusLineComesAndGoes)
{
    // Pending layout work has to finish before measuring, or the old position would be read. The
    // result is relative to the pad, so moving the window does not affect it.
    const auto keypadTop = [this] {
        testing_support::settle(&pad);
        return pad.keypad()->mapTo(&pad, QPoint(0, 0)).y();
    };
    // The baseline is taken with an empty status line, so room for the message must already be
    // reserved at this point.
    const int quiet = keypadTop();
    const int height = pad.height();
    pad.setChecking(true);
    EXPECT_EQ(keypadTop(), quiet) << "checking";
    pad.setError(QStringLiteral("Connection error. Check your internet and try again."));
    EXPECT_EQ(keypadTop(), quiet) << "a two-line error";
    pad.setChecking(false);
    pad.setError(QStringLiteral("Invalid PIN"));
    EXPECT_EQ(keypadTop(), quiet) << "a one-line error";
    pad.setError(std::nullopt);
    EXPECT_EQ(keypadTop(), quiet) << "nothing to say";
    // The keypad's top could hold still while the pad grew below it, so the total height is
    // compared too.
    EXPECT_EQ(pad.height(), height);
}

TEST(PosNotesDialogView, QuickNotesJoinAfterTheTrimmedNote)
{
    EXPECT_EQ(
        PosNotesDialogView::withQuickNote(QStringLiteral("No onions  "), QStringLiteral("Allergy")),
        QStringLiteral("No onions, Allergy"));
    EXPECT_EQ(PosNotesDialogView::withQuickNote(QString(), QStringLiteral("Allergy")),
        QStringLiteral("Allergy"));
    // A note of nothing but white space counts as empty, so the result has no leading comma.
    EXPECT_EQ(PosNotesDialogView::withQuickNote(QStringLiteral("  \n"), QStringLiteral("Allergy")),
        QStringLiteral("Allergy"));

    // The view edits this document through a pointer. Declared before the view, it is destroyed
    // after it.
    QTextDocument note;
    note.setPlainText(QStringLiteral("No onions  "));
    int saved = 0;
    PosNotesDialogView view(
        QStringLiteral("Order note"), QStringLiteral("Add a note for the kitchen or the driver"),
        &note, [] {}, [&] { ++saved; },
        { QStringLiteral("No salt"), QStringLiteral("Well done"), QStringLiteral("Allergy"),
            QStringLiteral("Cut in half") });
    view.show();
    // Chip names count from zero, so quickNote_2 is the third entry, "Allergy".
    QTest::mouseClick(view.findChild<PosChip *>(QStringLiteral("quickNote_2")), Qt::LeftButton);
    EXPECT_EQ(note.toPlainText(), QStringLiteral("No onions, Allergy"));
    // The caret must land after the added text, at position 18, so that typing carries on from the
    // end.
    EXPECT_EQ(view.field()->textCursor().position(), note.toPlainText().size());
    QTest::mouseClick(view.findChild<PosPressable *>(QStringLiteral("notesSave")), Qt::LeftButton);
    EXPECT_EQ(saved, 1);
}

TEST(PosDialog, SizesContentFromTheCallersLimits)
{
    EXPECT_FALSE(PosDialog::contentHeightFor(std::nullopt).has_value());
    // The deduction is not constant: a limit of 200 leaves 120 for the content, and 400 leaves
    // 250.
    EXPECT_EQ(*PosDialog::contentHeightFor(200), 120);
    EXPECT_EQ(*PosDialog::contentHeightFor(400), 250);

    auto *content = new QLabel(QStringLiteral("Report"));
    // Without a width from the caller the dialog falls back to 460.
    PosDialog unbounded(QStringLiteral("Report"), content, std::nullopt, std::nullopt, {});
    EXPECT_EQ(unbounded.width(), 460);
    auto *fixed = new QLabel(QStringLiteral("Report"));
    PosDialog bounded(QStringLiteral("Report"), fixed, 520, 400, {});
    EXPECT_EQ(bounded.width(), 520);
    // The limit of 400 reaches the label as the 250 worked out above.
    EXPECT_EQ(fixed->height(), 250);
}

TEST(PosDialog, InsetsItsContentLikeItsTitleAndActions)
{
    QWidget window;
    window.resize(1024, 700);
    auto *route = new PosDialogRoute(&window, true);
    auto *content = new QLabel(QStringLiteral("Close the order as part-paid?"));
    auto *confirm = new PosDialogButton(true, QStringLiteral("Close order"), [] {});
    auto *dialog
        = new PosDialog(QStringLiteral("Close part-paid"), content, 460, std::nullopt, { confirm });
    route->setView(dialog);
    window.show();
    // Positions mean nothing until the window is shown and its layout has run.
    testing_support::settle(&window);

    const auto *title = dialog->findChild<QWidget *>(QStringLiteral("dialogTitle"));
    ASSERT_NE(title, nullptr);
    const QRect body(content->mapTo(dialog, QPoint(0, 0)), content->size());
    const QRect action(confirm->mapTo(dialog, QPoint(0, 0)), confirm->size());
    EXPECT_EQ(body.left(), title->mapTo(dialog, QPoint(0, 0)).x());
    EXPECT_EQ(body.left(), 24);
    EXPECT_EQ(body.right(), action.right());
    // QRect::right() is the last column inside the rectangle, hence the 1. In a dialog 460 wide,
    // the body runs from column 24 to column 435.
    EXPECT_EQ(dialog->width() - 1 - body.right(), 24);
}

TEST(PosDialogShell, IsCappedToTheWindow)
{
    PosDialogShellInputs in;
    in.title = QStringLiteral("Split amount");
    in.body = new QLabel(QStringLiteral("Body"));
    in.width = 560;
    in.onClose = [] {};
    PosDialogShell shell(in);
    shell.fitTo(QSize(500, 300));
    // Both limits come out at 95% of the window: 500 gives 475, below the 560 asked for, and 300
    // gives 285.
    EXPECT_EQ(shell.width(), 475);
    EXPECT_EQ(shell.maximumHeight(), 285);
    QAccessibleInterface *close = QAccessible::queryAccessibleInterface(shell.closeButton());
    EXPECT_EQ(close->text(QAccessible::Name), QStringLiteral("Close"));
    EXPECT_EQ(close->role(), QAccessible::Button);
}

TEST(PosDialogShellShow, ReturnsTheValueOrNothing)
{
    QWidget window;
    window.resize(800, 600);
    window.show();

    // A QPointer turns null when the route is destroyed, so it cannot dangle between the three
    // dialogs that reuse it.
    QPointer<PosDialogRoute> route;
    auto task = pos_dialog::show(&window, [&](PosDialogRoute *r) {
        route = r;
        auto *ok = new PosDialogButton(true, QStringLiteral("OK"), [r] { r->close(QVariant(42)); });
        ok->setObjectName(QStringLiteral("ok"));
        PosDialogShellInputs in;
        in.title = QStringLiteral("Confirm");
        in.actions = { ok };
        return new PosDialogShell(in);
    });
    // The builder must have run before show returned, since nothing has been awaited yet.
    ASSERT_TRUE(route);
    // The button closes the route with 42, and that value becomes the task's result.
    QTest::mouseClick(route->findChild<PosButton *>(QStringLiteral("ok")), Qt::LeftButton);
    const auto value = testing_support::awaitTask(std::move(task), 2s);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toInt(), 42);

    // A tap on the barrier closes a dismissible dialog with nothing; a non-dismissible one stays.
    auto dismissed = pos_dialog::show(&window, [&](PosDialogRoute *r) {
        route = r;
        PosDialogShellInputs in;
        in.title = QStringLiteral("Info");
        return new PosDialogShell(in);
    });
    // The point (5, 5) lies in the route's corner, away from the shell, so the tap lands on the
    // barrier.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(testing_support::awaitTask(std::move(dismissed), 2s).has_value());

    auto kept = pos_dialog::show(
        &window,
        [&](PosDialogRoute *r) {
            route = r;
            PosDialogShellInputs in;
            in.title = QStringLiteral("Busy");
            return new PosDialogShell(in);
        },
        false);
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(route->isVisible());
    // Closing without a value still completes the task, with an empty result.
    route->close();
    EXPECT_FALSE(testing_support::awaitTask(std::move(kept), 2s).has_value());
}

// A window closed under an open dialog (the root view rebuilt, the program closing) still answers
// the dialog's caller, with nothing.
TEST(PosDialogShellShow, AnswersNothingWhenItsWindowGoesAway)
{
    // Held by pointer so that the window can be destroyed in the middle of the test.
    auto window = std::make_unique<QWidget>();
    window->resize(800, 600);
    window->show();
    auto task = pos_dialog::show(window.get(), [](PosDialogRoute *) {
        PosDialogShellInputs in;
        in.title = QStringLiteral("Open");
        return new PosDialogShell(in);
    });
    // Destroying the window also takes down the open dialog; the task must then finish empty and
    // not run into the two-second limit.
    window.reset();
    EXPECT_FALSE(testing_support::awaitTask(std::move(task), 2s).has_value());
}

} // namespace
