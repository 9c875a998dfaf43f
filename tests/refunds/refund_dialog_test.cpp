/*
 * Opens the refund dialog over a real window, works it by object name as staff would, and checks
 * the amounts shown and the answer it returns. Each test builds an order from lines, charges and
 * payment legs, calls open(), ticks items and picks a leg where there are several, then confirms
 * or closes. The total follows from two things, what is ticked and what the chosen leg can still
 * return, and most of the worked figures below come from the smaller of the two. The fixture keeps
 * the answer and a separate flag for the dialog having closed.
 */
#include "pages/payment/refund/refund_dialog.h"

#include "refund_orders.h"
#include "settled_picture.h"

#include "await.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/pos_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace refund_orders;
using testing_support::waitUntil;

const QString kPound = QStringLiteral("\u00a3");

// The refund dialog open over a terminal-sized window, its answer kept when it closes.
class RefundDialogTest : public ::testing::Test
{
protected:
    RefundDialogTest()
    {
        // The window has to be shown, because isVisible() on a child is true only when its
        // ancestors are visible too.
        window.resize(1280, 800);
        window.show();
    }

    void open(const Order &order)
    {
        // Showing the dialog does not block: the result arrives in this callback once it closes.
        // An empty result is a proper answer, meaning no refund, so `done` is what tells a closed
        // dialog from an open one.
        QCoro::connect(RefundDialog::show(&window, order, kPound), &window,
            [this](std::optional<RefundResult> r) {
                answer = std::move(r);
                done = true;
            });
        ASSERT_TRUE(waitUntil([this] { return find<QWidget>("refundDialog") != nullptr; }));
    }
    // Searches all descendants by object name and gives null when there is none or its type does
    // not match.
    template<typename W> W *find(const char *name) const
    {
        return window.findChild<W *>(QString::fromLatin1(name));
    }
    QString text(const char *name) const
    {
        const QLabel *label = find<QLabel>(name);
        // A missing label gives a readable text, so the comparison fails with the name in it
        // instead of crashing on null.
        return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    // An absent widget counts as not shown, so a false result does not tell hidden from never
    // created.
    bool shown(const char *name) const
    {
        const QWidget *w = find<QWidget>(name);
        return w && w->isVisible();
    }
    // The widget must exist for this and for press(), as the pointer is used directly.
    void tick(const char *name) { find<QCheckBox>(name)->click(); }
    void press(const char *name) { find<PosPressable>(name)->press(); }
    PosButton *refundButton() const { return find<PosButton>("refundConfirm"); }
    // Presses the refund button and answers the confirmation; the confirmation's text.
    QString confirm(bool yes)
    {
        press("refundConfirm");
        EXPECT_TRUE(waitUntil([this] { return find<QWidget>("confirmRefundDialog") != nullptr; }));
        // Read before the answer is pressed, since the label goes away with the confirmation.
        const QString asked = text("confirmRefundText");
        press(yes ? "confirmRefundConfirm" : "confirmRefundCancel");
        // Waits for the confirmation to be gone, so that a second confirm() in the same test
        // cannot find the old one.
        EXPECT_TRUE(waitUntil([this] { return find<QWidget>("confirmRefundDialog") == nullptr; }));
        return asked;
    }
    // Saves a picture for people to look at. The test only requires that there is an image and
    // compares it with nothing.
    void picture(const QString &name)
    {
        const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/refunds");
        QDir().mkpath(dir);
        const QImage image = testing_support::settledPicture(&window);
        ASSERT_FALSE(image.isNull());
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    QWidget window;
    std::optional<RefundResult> answer;
    bool done = false;
};

TEST_F(RefundDialogTest, AnOrderPaidOnceHasItsLegChosenAndRefundsOnceSomethingIsTicked)
{
    // The items add up to the single leg: 9.50 + 4.00 + 2.50 = 16.00. The 4.00 is the price of
    // both colas together, and nothing is capped.
    open(order(812,
        { line(QStringLiteral("a"), QStringLiteral("Margherita"), 1, 9.50),
            line(QStringLiteral("b"), QStringLiteral("Cola"), 2, 4.00) },
        { charge(QStringLiteral("d"), ChargeType::delivery, 2.50) },
        payments({ { 16.00, kStripe, QStringLiteral("ch_1"), false, QStringLiteral("visa"),
            QStringLiteral("4242") } })));
    EXPECT_EQ(text("refundPaymentMethodValue"), QStringLiteral("Card \u00b7 Visa ****4242"));
    EXPECT_FALSE(shown("refundAlready"));
    EXPECT_FALSE(refundButton()->isEnabled());
    EXPECT_EQ(refundButton()->label(), QStringLiteral("Refund \u00a30.00"));
    EXPECT_TRUE(shown("refundEverythingRow"));

    tick("refundChargeTick_0");
    EXPECT_TRUE(refundButton()->isEnabled());
    EXPECT_EQ(text("refundTotalValue"), QStringLiteral("\u00a32.50"));
    // The delivery charge is already ticked at this point. The total becomes 16.00 and not 18.50,
    // so it is not counted twice.
    tick("refundEverything");
    EXPECT_TRUE(find<QCheckBox>("refundEverything")->isChecked());
    EXPECT_EQ(text("refundTotalValue"), QStringLiteral("\u00a316.00"));
    picture(QStringLiteral("everything_to_the_card"));

    EXPECT_EQ(confirm(true),
        QStringLiteral("Refund \u00a316.00 for order #812 back to the customer's card?"));
    ASSERT_TRUE(waitUntil([this] { return done; }));
    ASSERT_TRUE(answer.has_value());
    // Totals are in minor units: £16.00 is 1600.
    EXPECT_EQ(answer->total, 1600);
    EXPECT_TRUE(answer->isStripe);
    EXPECT_EQ(answer->chargeId, QStringLiteral("ch_1"));
    // Two order lines and the charge, which is returned as a line of its own.
    EXPECT_EQ(answer->lines.size(), 3);
}

TEST_F(RefundDialogTest, TwoLegsWaitForAPickAndShowWhatEachCanReturn)
{
    // The negative payment carries the same charge id as the card leg and is taken off that leg:
    // 20.00 - 5.00 leaves 15.00 on the card, while the cash leg keeps its full 10.00.
    open(order(813, { line(QStringLiteral("a"), QStringLiteral("Platter"), 1, 12.00) }, {},
        payments({ { 20.00, kStripe, QStringLiteral("A"), false, QStringLiteral("visa"),
                       QStringLiteral("4242") },
            { 10.00, kCash }, { -5.00, kStripe, QStringLiteral("A"), true } })));
    EXPECT_FALSE(shown("refundEverythingRow"));
    EXPECT_EQ(text("refundLegHeading"), QStringLiteral("Which payment should be refunded?"));
    tick("refundLineTick_0");
    EXPECT_FALSE(refundButton()->isEnabled());
    // Until a leg is picked there is nothing to refund against, so the total stays at zero
    // although 12.00 is ticked.
    EXPECT_EQ(text("refundTotalValue"), QStringLiteral("\u00a30.00"));

    auto *card = find<PosPressable>("refundLeg_0");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->accessibleName(),
        QStringLiteral("Card \u00b7 Visa ****4242 \u2014 back to the card \u00a315.00 of "
                       "\u00a320.00 refundable"));
    EXPECT_EQ(find<PosPressable>("refundLeg_1")->accessibleName(),
        QStringLiteral("Cash \u00a310.00 of \u00a310.00 refundable"));
    press("refundLeg_0");
    EXPECT_TRUE(refundButton()->isEnabled());
    EXPECT_EQ(text("refundAlreadyValue"), QStringLiteral("\u00a35.00"));
    EXPECT_EQ(text("refundRemainingValue"), QStringLiteral("\u00a315.00"));
    // The 12.00 ticked fits within the card's 15.00, so it is refunded in full.
    EXPECT_EQ(refundButton()->label(), QStringLiteral("Refund \u00a312.00"));
    picture(QStringLiteral("two_legs_card_chosen"));
    // The leg can be changed after the first pick. Cash can return only 10.00 of the 12.00 ticked,
    // and the row for earlier refunds goes because this leg has had none.
    press("refundLeg_1");
    EXPECT_FALSE(shown("refundAlready"));
    EXPECT_EQ(confirm(true), QStringLiteral("Refund \u00a310.00 for order #813 in Cash?"));
    ASSERT_TRUE(waitUntil([this] { return done; }));
    EXPECT_EQ(answer->paymentMethodId, 1);
    EXPECT_EQ(answer->total, 1000);
}

TEST_F(RefundDialogTest, NoPaymentShowsTheNoticeAndNeverRefunds)
{
    // The payments are absent here, not an empty list.
    open(order(814, { line(QStringLiteral("a"), QStringLiteral("Soup"), 1, 5.00) },
        { charge(QStringLiteral("f"), ChargeType::processingFee, 0.50) }, std::nullopt));
    EXPECT_EQ(text("refundNotice"),
        QStringLiteral("This order has no payment to refund against. Check it in Back Office."));
    EXPECT_EQ(find<QWidget>("refundLegPicker"), nullptr);
    tick("refundEverything");
    EXPECT_FALSE(refundButton()->isEnabled());
    picture(QStringLiteral("no_payment"));
    // Closing the dialog completes it with an empty answer, so the test waits for `done` and not
    // for a value.
    find<PosDialogShell>("refundDialog")->closeButton()->press();
    ASSERT_TRUE(waitUntil([this] { return done; }));
    EXPECT_FALSE(answer.has_value());
}

TEST_F(RefundDialogTest, TheStepperWalksALineOfThreeWithinItsBounds)
{
    // Three portions at 9.00 are 3.00 each, so the steps show 9.00, 6.00 and 3.00.
    open(order(815, { line(QStringLiteral("a"), QStringLiteral("Wings"), 3, 9.00) }, {},
        payments({ { 9.00, kCash } })));
    EXPECT_FALSE(shown("refundLineStepper_0"));
    EXPECT_EQ(text("refundLineAmount_0"), QStringLiteral("\u00a39.00"));
    tick("refundLineTick_0");
    EXPECT_TRUE(shown("refundLineStepper_0"));
    EXPECT_EQ(text("refundLineCount_0"), QStringLiteral("3"));
    // The stepper starts at the whole quantity, so at first it can only go down.
    EXPECT_FALSE(find<PosButton>("refundLinePlus_0")->isEnabled());
    const QList<std::pair<QString, QString>> steps
        = { { QStringLiteral("2"), QStringLiteral("\u00a36.00") },
              { QStringLiteral("1"), QStringLiteral("\u00a33.00") } };
    for (const auto &[count, amount] : steps) {
        press("refundLineMinus_0");
        EXPECT_EQ(text("refundLineCount_0"), count);
        EXPECT_EQ(text("refundLineAmount_0"), amount);
    }
    // One is the lowest step; taking the line out altogether is done with its tick.
    EXPECT_FALSE(find<PosButton>("refundLineMinus_0")->isEnabled());
    EXPECT_TRUE(find<PosButton>("refundLinePlus_0")->isEnabled());
    press("refundLinePlus_0");
    EXPECT_EQ(text("refundTotalValue"), QStringLiteral("\u00a36.00"));
    tick("refundLineTick_0");
    EXPECT_FALSE(shown("refundLineStepper_0"));
    // Unticked, the line shows its full price again and not the 6.00 of the last step.
    EXPECT_EQ(text("refundLineAmount_0"), QStringLiteral("\u00a39.00"));
    EXPECT_FALSE(refundButton()->isEnabled());
}

// Each line and charge is a finger-sized row: a tap on its name ticks it and a second unticks it;
// a tap on a step it cannot take leaves the tick as it was.
TEST_F(RefundDialogTest, ATapOnALinesNameTicksTheWholeLine)
{
    open(order(817,
        { line(QStringLiteral("a"), QStringLiteral("Lemonade"), 3, 7.50),
            line(QStringLiteral("b"), QStringLiteral("Soup"), 1, 5.00) },
        { charge(QStringLiteral("d"), ChargeType::delivery, 2.50) },
        payments({ { 15.00, kCash } })));
    // Sends a real mouse click to the centre of the widget, where press() calls the control
    // directly. This tests whether a tap on a plain name reaches its row.
    const auto tap = [this](const char *name) {
        QWidget *w = find<QWidget>(name);
        ASSERT_NE(w, nullptr) << name;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    };
    const struct
    {
        const char *row;
        const char *name;
        const char *tick;
    } rows[] = { { "refundLine_0", "refundLineName_0", "refundLineTick_0" },
        { "refundLine_1", "refundLineName_1", "refundLineTick_1" },
        { "refundCharge_0", "refundChargeName_0", "refundChargeTick_0" } };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_GE(find<QWidget>(r.row)->height(), 44);
        tap(r.name);
        EXPECT_TRUE(find<QCheckBox>(r.tick)->isChecked());
        tap(r.name);
        EXPECT_FALSE(find<QCheckBox>(r.tick)->isChecked());
    }
    EXPECT_EQ(text("refundTotalValue"), QStringLiteral("\u00a30.00"));

    tap("refundLineName_0");
    ASSERT_TRUE(shown("refundLineStepper_0"));
    ASSERT_FALSE(find<PosButton>("refundLinePlus_0")->isEnabled());
    // The line is at its full three, so plus is disabled. Were the tap to fall through to the row
    // beneath, it would untick the line, which is what the next check rules out.
    tap("refundLinePlus_0");
    EXPECT_TRUE(find<QCheckBox>("refundLineTick_0")->isChecked());
    EXPECT_EQ(text("refundTotalValue"), QStringLiteral("\u00a37.50"));
}

TEST_F(RefundDialogTest, ASelectionAboveTheLegIsCappedAndACancelledConfirmationKeepsIt)
{
    // The selection is 24.00 + 6.00 = 30.00, but the cash leg has already given back 10.00 of its
    // 30.00 and can return only 20.00.
    open(order(812,
        { line(QStringLiteral("a"), QStringLiteral("Platter"), 1, 24.00),
            line(QStringLiteral("b"), QStringLiteral("Dessert"), 1, 6.00) },
        {}, payments({ { 30.00, kCash }, { -10.00, kCash } })));
    tick("refundEverything");
    EXPECT_EQ(text("refundCapLine"),
        QStringLiteral("This payment can only return \u00a320.00 of the \u00a330.00 selected."));
    EXPECT_EQ(text("refundTotalValue"), QStringLiteral("\u00a320.00"));
    EXPECT_EQ(refundButton()->label(), QStringLiteral("Refund \u00a320.00"));
    EXPECT_EQ(text("refundAlreadyValue"), QStringLiteral("\u00a310.00"));
    picture(QStringLiteral("capped"));

    // Refusing the confirmation returns to the dialog with its ticks kept, so the same refund can
    // be confirmed again below without choosing anew.
    EXPECT_EQ(confirm(false), QStringLiteral("Refund \u00a320.00 for order #812 in Cash?"));
    EXPECT_FALSE(done);
    EXPECT_TRUE(find<QCheckBox>("refundEverything")->isChecked());
    confirm(true);
    ASSERT_TRUE(waitUntil([this] { return done; }));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->total, 2000);
    MinorUnits lines = 0;
    for (const RefundLine &l : answer->lines) {
        lines += l.amount;
    }
    // The cap applies to the total alone. The lines still hold the full selection, 3000 against a
    // total of 2000, so the amount to refund must be read from `total` and not by adding up the
    // lines.
    EXPECT_EQ(lines, 3000);
}

TEST_F(RefundDialogTest, NothingLeftOnTheLegKeepsTheButtonOff)
{
    // The leg was paid 2.00 and has returned 2.00, so zero is left and the button stays off even
    // with a line ticked.
    open(order(816, { line(QStringLiteral("a"), QStringLiteral("Tea"), 1, 2.00) }, {},
        payments({ { 2.00, kCash }, { -2.00, kCash } })));
    tick("refundLineTick_0");
    EXPECT_TRUE(shown("refundCapLine"));
    EXPECT_FALSE(refundButton()->isEnabled());
    // The cancel button gives the same empty answer as closing the dialog.
    press("refundCancel");
    ASSERT_TRUE(waitUntil([this] { return done; }));
    EXPECT_FALSE(answer.has_value());
}

} // namespace
