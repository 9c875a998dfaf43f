/*
 * Checks what buildPosPayment makes of a payment's state: labels, change and shortfall, split
 * legs, tenders, status and discount lines. Each test sets up a PaymentController and a
 * PaymentState over it, changes them as staff would, then builds a fresh model and reads it. The
 * controller holds the keyed amount and the split, the state the order and the chosen method, so a
 * model built earlier does not show later changes. Orders are given in pounds, keyed amounts and
 * legs in pence.
 */
#include "pages/payment/model/pos_payment_model.h"

#include "payment_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace payment_test;
using payment_view_model::buildPosPayment;

const QString kPound = QStringLiteral("£");

PaymentMethodDto stripe()
{
    return method(3, "Stripe", "stripe");
}
PaymentMethodDto payLater()
{
    return method(4, "Pay later", "pay_later");
}

// The methods are listed out of display order, pay later first, so the sorting test can tell
// sorting from passing the list through. Six notes are given by default, more than the view has
// quick keys for.
PaymentInfoData info(QList<qint64> notes = { 5, 10, 20, 50, 100, 200 })
{
    PaymentInfoData data;
    for (qint64 value : notes) {
        data.noteValues << NoteValue { value };
    }
    data.paymentMethods = { payLater(), card(), stripe(), cash() };
    return data;
}

// One dialog state and what the view must read for it.
struct ModelCase
{
    const char *name;
    double total;
    // What is still owed when part was paid before; with no value the whole total is due.
    std::optional<double> due;
    PaymentMethodDto selected;
    MinorUnits keyed;
    int legs; // 1: no split
    QString primaryLabel;
    bool canConfirm;
    // In this and the next two fields, no value means that the line is not shown.
    std::optional<QString> changeText;
    std::optional<QString> shortText;
    std::optional<QString> balanceNote;
    QString amountLabel;
};

class PosPaymentModelCases : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P(PosPaymentModelCases, TextsFollowTheDialogState)
{
    const ModelCase &c = GetParam();
    PaymentController controller;
    PaymentState state(controller, order(c.total, c.due), PaymentServices {}, PaymentCallbacks {});
    state.setSelectedMethod(c.selected);
    if (c.legs > 1) {
        // Toggling starts the split with two legs, so a case of 3 goes round the loop below once.
        controller.toggleSplitPayment(state.amountDue());
        // This ends only if each call really adds a leg, so a case must not ask for more legs than
        // its balance can be split into.
        while (controller.splitCount() < c.legs) {
            controller.increaseSplits();
        }
    }
    // Keyed last, so the model reads the case's amount whatever setting up the split left there.
    controller.setAmount(c.keyed);
    const PosPaymentModel m = buildPosPayment(state, info(), kPound);
    EXPECT_EQ(m.primaryLabel, c.primaryLabel);
    EXPECT_EQ(m.canConfirm, c.canConfirm);
    EXPECT_EQ(m.changeText, c.changeText);
    EXPECT_EQ(m.shortText, c.shortText);
    EXPECT_EQ(m.balanceNote, c.balanceNote);
    EXPECT_EQ(m.amountLabel, c.amountLabel);
}

const QString kCashLabel = QStringLiteral("Cash tendered");

INSTANTIATE_TEST_SUITE_P(PaymentDialog, PosPaymentModelCases,
    ::testing::Values(ModelCase { "CashWithChange", 12.5, std::nullopt, cash(), 2000, 1,
                          QStringLiteral("Confirm cash"), true, QStringLiteral("Change due £7.50"),
                          std::nullopt, std::nullopt, kCashLabel },
        ModelCase { "CashOnePennyShort", 12.5, std::nullopt, cash(), 1249, 1,
            QStringLiteral("Enter £12.50 or more"), false, std::nullopt,
            QStringLiteral("£0.01 short"), std::nullopt, kCashLabel },
        ModelCase { "CashExact", 20.0, std::nullopt, cash(), 2000, 1,
            QStringLiteral("Confirm cash"), true, std::nullopt, std::nullopt, std::nullopt,
            kCashLabel },
        ModelCase { "PartPaidShowsBalance", 30.0, 20.0, cash(), 2500, 1,
            QStringLiteral("Confirm cash"), true, QStringLiteral("Change due £5.00"), std::nullopt,
            QStringLiteral("Balance £20.00"), kCashLabel },
        ModelCase { "CardShowsNoChange", 12.5, std::nullopt, card(), 2000, 1,
            QStringLiteral("Confirm card"), true, std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("Card amount") },
        ModelCase { "PayLaterCanBeConfirmed", 12.5, std::nullopt, payLater(), 0, 1,
            QStringLiteral("Confirm pay later"), true, std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("Nothing taken now") },
        ModelCase { "ThreeLegs", 30.0, std::nullopt, cash(), 1000, 3,
            QStringLiteral("Confirm cash \u00b7 split 1 of 3"), true, std::nullopt, std::nullopt,
            QStringLiteral("This split £10.00 \u00b7 remaining after £20.00"), kCashLabel },
        // Cash keyed on a leg is what the customer hands over: it must cover the leg.
        ModelCase { "CashLegShortOfItsLeg", 30.0, std::nullopt, cash(), 500, 3,
            QStringLiteral("Enter £10.00 or more"), false, std::nullopt,
            QStringLiteral("£5.00 short"),
            QStringLiteral("This split £10.00 \u00b7 remaining after £20.00"), kCashLabel },
        ModelCase { "CashLegWithChange", 30.0, std::nullopt, cash(), 2000, 3,
            QStringLiteral("Confirm cash \u00b7 split 1 of 3"), true,
            QStringLiteral("Change due £10.00"), std::nullopt,
            QStringLiteral("This split £10.00 \u00b7 remaining after £20.00"), kCashLabel },
        ModelCase { "CardLegIsTheLegWhateverIsKeyed", 30.0, std::nullopt, card(), 500, 3,
            QStringLiteral("Confirm card \u00b7 split 1 of 3"), true, std::nullopt, std::nullopt,
            QStringLiteral("This split £10.00 \u00b7 remaining after £20.00"),
            QStringLiteral("Card amount") },
        // A reduction larger than the order: nothing to take, and no change out of nothing.
        ModelCase { "ATotalBelowNothingHasNothingToPay", -5.0, std::nullopt, cash(), 1000, 1,
            QStringLiteral("Nothing to pay"), false, std::nullopt, std::nullopt, std::nullopt,
            kCashLabel }),
    [](const ::testing::TestParamInfo<ModelCase> &info) { return std::string(info.param.name); });

TEST(PosPaymentModel, TendersAreSortedAndLabelled)
{
    PaymentController controller;
    PaymentState state(
        controller, order(12.5, std::nullopt), PaymentServices {}, PaymentCallbacks {});
    PaymentInfoData data = info();
    // After both inserts the list runs pay later, card, voucher, the unnamed gift, reader, cash.
    // Sorting must bring cash, reader and card to the front and put pay later last, with the other
    // two between them.
    data.paymentMethods.insert(2, method(7, "Voucher", "voucher"));
    // A method with an empty name is labelled by its id, here "Method 8".
    data.paymentMethods.insert(3, method(8, "", "gift"));
    // The last argument is the reader's status: its text becomes the subtitle of the card reader's
    // tender and its tone that tender's tone.
    const PosPaymentModel m = buildPosPayment(
        state, data, kPound, { QStringLiteral("WisePOS E"), PosStatusTone::positive });
    QStringList labels;
    for (const PosPaymentMethod &card : m.methods) {
        // A tender without a subtitle ends in a bare slash, so one list checks order, labels and
        // subtitles together.
        labels << card.label + QLatin1Char('/') + card.subtitle.value_or(QString());
    }
    EXPECT_EQ(labels,
        QStringList({ "Cash/", "Card reader/WisePOS E", "Card/record only", "Voucher/", "Method 8/",
            "Pay later/" }));
    EXPECT_EQ(m.methods.at(1).tone, PosStatusTone::positive);
    // Only the first four note values become quick keys, without decimals.
    ASSERT_EQ(m.quickAmounts.size(), 4);
    EXPECT_EQ(m.quickAmounts.at(2).label, QStringLiteral("£20"));
    EXPECT_EQ(m.orderId, 12);
    EXPECT_EQ(m.dueText, QStringLiteral("£12.50"));
}

TEST(PosPaymentModel, PaidLegsKeepTheirMethodWord)
{
    PaymentController controller;
    PaymentState state(
        controller, order(30.0, std::nullopt), PaymentServices {}, PaymentCallbacks {});
    state.setSelectedMethod(card());
    controller.toggleSplitPayment(3000);
    controller.increaseSplits();
    // The leg is recorded while it is still the current one; the next call then moves on to the
    // second leg. Three legs of 3000 pence are 1000 each, so this pays the first in full.
    controller.recordPaidLeg(1000);
    controller.changeCurrentSplitIndex();
    const PosPaymentModel m = buildPosPayment(state, info(), kPound);
    ASSERT_EQ(m.split.legs.size(), 3);
    EXPECT_EQ(m.split.legs.at(0).state, PosSplitLegState::paid);
    EXPECT_EQ(m.split.legs.at(1).stateText(), QStringLiteral("Paying now \u00b7 card"));
    EXPECT_EQ(m.split.legs.at(2).stateText(), QStringLiteral("Next"));
    // Once a leg is paid the number of legs is fixed both ways, though the balance has pennies
    // enough for more.
    EXPECT_FALSE(m.split.canIncrease);
    EXPECT_FALSE(m.split.canDecrease);
}

// "+" stops at one leg per penny of the balance, and a penny cannot be split at all.
TEST(PosPaymentModel, MoreLegsStopAtOnePerPenny)
{
    PaymentController controller;
    PaymentState state(
        controller, order(0.03, std::nullopt), PaymentServices {}, PaymentCallbacks {});
    state.setSelectedMethod(cash());
    EXPECT_TRUE(buildPosPayment(state, info(), kPound).split.canIncrease);
    // Three pence in two legs still leaves room for a third; with three legs each holds one penny
    // and "+" must stop.
    controller.toggleSplitPayment(state.amountDue());
    EXPECT_TRUE(buildPosPayment(state, info(), kPound).split.canIncrease);
    controller.increaseSplits();
    const PosPaymentModel three = buildPosPayment(state, info(), kPound);
    EXPECT_FALSE(three.split.canIncrease);
    ASSERT_EQ(three.split.legs.size(), 3);
    EXPECT_EQ(three.split.legs.at(2).amountText, QStringLiteral("£0.01"));

    // A controller of its own, so the three-way split above does not carry over.
    PaymentController pennyController;
    PaymentState penny(
        pennyController, order(0.01, std::nullopt), PaymentServices {}, PaymentCallbacks {});
    EXPECT_FALSE(buildPosPayment(penny, info(), kPound).split.canIncrease);
}

TEST(PosPaymentModel, StatusAndDiscountLines)
{
    PaymentController controller;
    Order o = order(20.0, std::nullopt);
    Discount tenOff;
    tenOff.pricingType = QStringLiteral("percentage_off");
    tenOff.pricingValue = 10;
    o.discounts = QList<Discount> { tenOff };
    // The discount line takes its percentage from the discount and its amount from this total, 10%
    // of 20.00.
    o.discountTotal = 2.0;
    PaymentState state(controller, o, PaymentServices {}, PaymentCallbacks {});
    // Until a status is set there is no status line at all.
    EXPECT_FALSE(buildPosPayment(state, info(), kPound).status);
    state.showSplitStatus(QStringLiteral("Waiting"), StatusColour::orange);
    const PosPaymentModel m = buildPosPayment(state, info(), kPound);
    ASSERT_TRUE(m.status);
    EXPECT_EQ(m.status->tone, PosStatusTone::attention);
    EXPECT_EQ(m.discountLabel, QStringLiteral("Discount 10% applied"));
    // The sign is U+2212, the true minus, and a plain hyphen would not match.
    EXPECT_EQ(m.discountText, QStringLiteral("\u2212£2.00"));
    // Percentages are cut to one decimal place, so 33.33 reads 33.3.
    EXPECT_EQ(payment_view_model::percent(33.33), QStringLiteral("33.3"));
}

} // namespace
