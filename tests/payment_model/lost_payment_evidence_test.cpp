// A payment whose answer was lost is settled only by what the order shows of that payment: a new
// leg of its tender and amount. The balance moving for any other reason (money taken by another
// till, a discount) leaves it standing, with staff warned, and nothing on the payment screen
// moves the balance while it stands.
#include "booking_back_office.h"
#include "payment_screen_fixture.h"

#include "row_name.h"

#include <ostream>
#include <utility>

namespace payment_test {
namespace {

class LostPaymentEvidence : public PaymentScreenFixture
{
protected:
    QList<testing_support::RecordedRequest> payments() const
    {
        return server.requestsTo("POST", kPayments);
    }
    // Hands the discounts sheet's answer over as the back office books the discount.
    void discountsTake(MinorUnits amount)
    {
        ui.discounts = [this, amount](const Order &) -> std::optional<Order> {
            office.discount(amount);
            return office.order();
        };
    }

    // £20 cash on the £15 first leg of a £30 split, its answer lost while the server goes on
    // working on it.
    void loseTwentyOnTheFirstLegOfThirty()
    {
        office.setTotal(3000);
        office.next(BookingBackOffice::Next::keepsWorking);
        show(office.order(), { kCash, kCard });
        screen->toggleSplit();
        screen->keyQuickAmount(2); // a £20 note
        awaitTask(screen->submit()); // the answer is lost
    }

    BookingBackOffice office { server, 1250 };
};

// What moved the balance while a payment's answer was lost, on a single payment and on a split
// leg.
struct MovedRow
{
    const char *name;
    bool split;
    bool discount; // else taken elsewhere
};

void PrintTo(const MovedRow &row, std::ostream *out)
{
    *out << row.name;
}

class BalanceMovedWhileUnknown : public LostPaymentEvidence,
                                 public testing::WithParamInterface<MovedRow>
{
};

// £20 on £12.50 (or on the £15 leg of £30) is lost while the server keeps working on it. £2.50
// is then taken elsewhere, or staff try to give £2.50 off on this screen. The next Confirm reads
// the order: no leg of the cash is there, so it still stands, staff are warned and no drawer
// opens. Once the server has booked it, the Confirm after finds its leg and completes it (or
// moves on to the next leg) with its change: one booking of the cash.
TEST_P(BalanceMovedWhileUnknown, StandsUntilItsOwnLegAppears)
{
    const MovedRow &row = GetParam();
    BookingBackOffice &books = office;
    if (row.split) {
        books.setTotal(3000);
    }
    books.next(BookingBackOffice::Next::keepsWorking);
    show(books.order(), { kCash, kCard });
    if (row.split) {
        screen->toggleSplit();
    }
    screen->keyQuickAmount(2); // a £20 note
    awaitTask(screen->submit()); // the answer is lost
    ASSERT_EQ(payments().size(), 1);
    ASSERT_TRUE(screen->state().outcomeUnknown());

    if (row.discount) {
        discountsTake(250);
        awaitTask(screen->openDiscounts());
        EXPECT_FALSE(ui.calls.contains(QStringLiteral("discounts: 101")))
            << "the discounts opened while a payment stands";
        EXPECT_EQ(books.total(), row.split ? 3000 : 1250);
    } else {
        books.takenElsewhere(250);
    }
    awaitTask(screen->submit()); // reads the order

    EXPECT_TRUE(screen->state().outcomeUnknown());
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(screen->state().statusColour(), StatusColour::orange);
    EXPECT_TRUE(screen->state().statusText().startsWith(
        QStringLiteral("A payment of %1 may already have been taken")
            .arg(row.split ? QStringLiteral("£15.00") : QStringLiteral("£12.50"))))
        << screen->state().statusText().toStdString();
    settleDrawer(1);
    EXPECT_EQ(pulses, 0);
    if (row.split) {
        EXPECT_EQ(screen->splits().currentSplitIndex(), 0) << "the leg was counted as paid";
    }

    books.finishWork(); // the server books the cash
    awaitTask(screen->submit()); // the read shows its leg

    EXPECT_EQ(books.bookings(), 1);
    EXPECT_EQ(payments().size(), 1);
    EXPECT_FALSE(screen->state().outcomeUnknown());
    if (row.split) {
        EXPECT_EQ(screen->splits().currentSplitIndex(), 1);
        EXPECT_EQ(screen->state().statusText(),
            row.discount ? QStringLiteral("Change due £5.00. Payment recorded. Remaining balance: "
                                          "£15.00")
                         : QStringLiteral("Change due £5.00. Payment recorded. Remaining balance: "
                                          "£12.50"));
    } else {
        ASSERT_EQ(completions.size(), 1U);
        EXPECT_EQ(completions[0].totalPence, 1250);
        EXPECT_EQ(completions[0].tenderedPence, 2000);
        ASSERT_TRUE(completions[0].openDrawer);
        completions[0].openDrawer();
    }
    settleDrawer(1);
    EXPECT_EQ(pulses, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, BalanceMovedWhileUnknown,
    testing::Values(MovedRow { "singleTakenElsewhere", false, false },
        MovedRow { "singleDiscount", false, true }, MovedRow { "splitTakenElsewhere", true, false },
        MovedRow { "splitDiscount", true, true }),
    testing_support::rowName);

// The lost payment's answer is missing at once and the read right after it shows £2.50 taken
// elsewhere: that is not this payment. It still stands and no drawer opens.
TEST_F(LostPaymentEvidence, ABalanceThatFellAtOnceByAnotherAmountIsNotThisPayment)
{
    office.next(BookingBackOffice::Next::keepsWorking);
    show(office.order(), { kCash, kCard });
    screen->keyQuickAmount(2);
    QObject::connect(&server, &testing_support::FakeBackOffice::requestReceived, &server,
        [this](const testing_support::RecordedRequest &r) {
            if (r.method == "POST" && r.path == kPayments) {
                office.takenElsewhere(250);
            }
        });
    awaitTask(screen->submit());

    EXPECT_TRUE(screen->state().outcomeUnknown());
    EXPECT_TRUE(completions.empty());
    settleDrawer(1);
    EXPECT_EQ(pulses, 0);
}

// £20 cash on the £15 leg of £30, booked with its answer lost. Found on the order by the read
// right after the loss, or by the next Confirm when that read failed: either way the drawer opens
// once for it and staff are told the £5 change.
class SplitCashLegFound : public LostPaymentEvidence, public testing::WithParamInterface<bool>
{
};

TEST_P(SplitCashLegFound, OpensTheDrawerAndTellsItsChange)
{
    const bool atOnce = GetParam();
    office.setTotal(3000);
    office.next(BookingBackOffice::Next::booksLosesAnswer);
    show(office.order(), { kCash, kCard });
    screen->toggleSplit();
    screen->keyQuickAmount(2); // a £20 note
    if (!atOnce) {
        // The read before the leg answers; the one after the lost answer fails.
        QObject::connect(&server, &testing_support::FakeBackOffice::requestReceived, &server,
            [this](const testing_support::RecordedRequest &r) {
                if (r.method == "POST" && r.path == kPayments) {
                    office.failReads(1);
                }
            });
    }
    awaitTask(screen->submit());
    if (!atOnce) {
        EXPECT_EQ(screen->splits().currentSplitIndex(), 0);
        awaitTask(screen->submit()); // reads the order first
    }
    settleDrawer(1);

    EXPECT_EQ(office.bookings(), 1);
    EXPECT_EQ(screen->splits().currentSplitIndex(), 1);
    EXPECT_EQ(screen->state().statusText(),
        QStringLiteral("Change due £5.00. Payment recorded. Remaining balance: £15.00"));
    EXPECT_EQ(pulses, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitCashLegFound, testing::Bool(), [](const testing::TestParamInfo<bool> &info) {
        return std::string(info.param ? "atOnce" : "atTheNextConfirm");
    });

// £20 cash on the £15 leg of £30, booked with its answer lost; staff close the screen and open it
// again, which takes the rest in one payment (the split is not kept). The Confirm that finds the
// lost leg opens the drawer for it and tells its £5 change, as it does while the split stands.
TEST_F(LostPaymentEvidence, ACashLegFoundAfterTheSplitWasLeftTellsItsChange)
{
    loseTwentyOnTheFirstLegOfThirty();
    ASSERT_TRUE(screen->state().outcomeUnknown());
    screen.reset();

    office.finishWork();
    show(office.order(), { kCash, kCard });
    ASSERT_FALSE(screen->splits().isSplit());
    screen->keyQuickAmount(2);
    awaitTask(screen->submit()); // the read shows the lost leg booked
    settleDrawer(1);

    EXPECT_EQ(office.bookings(), 1);
    EXPECT_EQ(payments().size(), 1) << "nothing more is sent";
    EXPECT_FALSE(screen->state().outcomeUnknown());
    EXPECT_EQ(screen->state().statusText(),
        QStringLiteral("Change due £5.00. Payment recorded. Remaining balance: £15.00"));
    EXPECT_EQ(pulses, 1);
}

// What was lost, and on what: a single payment or the first leg of a split.
struct FoundRow
{
    const char *name;
    bool split;
    bool lostCash; // else a card; staff then move to the other tender
};

void PrintTo(const FoundRow &row, std::ostream *out)
{
    *out << row.name;
}

class FoundUnderAnotherTender : public LostPaymentEvidence,
                                public testing::WithParamInterface<FoundRow>
{
protected:
    void keyFor(const PaymentMethodDto &tender)
    {
        screen->selectMethod(QString::number(tender.id));
        if (tender.kind == TenderKind::cash) {
            screen->keyQuickAmount(2); // a £20 note
        } else {
            screen->followCardAmount();
        }
    }
};

// A payment is lost while the server keeps working on it, the server books it, and staff have
// moved to the other tender when they press Confirm. The read finds the lost payment's leg: the
// drawer opens for the cash that was taken (after the completion, when it completed the order),
// whatever is selected now, and never for a card found booked.
TEST_P(FoundUnderAnotherTender, OpensTheDrawerOnlyForCashTaken)
{
    const FoundRow &row = GetParam();
    office.setTotal(row.split ? 3000 : 1250);
    office.next(BookingBackOffice::Next::keepsWorking);
    show(office.order(), { kCash, kCard });
    if (row.split) {
        screen->toggleSplit();
    }
    keyFor(row.lostCash ? kCash : kCard);
    awaitTask(screen->submit()); // the answer is lost
    ASSERT_TRUE(screen->state().outcomeUnknown());

    office.finishWork();
    keyFor(row.lostCash ? kCard : kCash);
    awaitTask(screen->submit()); // the read shows the lost payment booked

    EXPECT_EQ(office.bookings(), 1);
    EXPECT_EQ(payments().size(), 1) << "nothing more is sent";
    EXPECT_FALSE(screen->state().outcomeUnknown());
    if (row.split) {
        EXPECT_EQ(screen->splits().currentSplitIndex(), 1);
        EXPECT_EQ(screen->state().statusText(),
            row.lostCash
                ? QStringLiteral("Change due £5.00. Payment recorded. Remaining balance: £15.00")
                : QStringLiteral("Payment recorded. Remaining balance: £15.00"));
    } else {
        ASSERT_EQ(completions.size(), 1U);
        EXPECT_EQ(completions[0].totalPence, 1250);
        EXPECT_EQ(completions[0].tenderedPence, row.lostCash ? 2000 : 1250);
        EXPECT_EQ(bool(completions[0].openDrawer), row.lostCash);
        if (completions[0].openDrawer) {
            completions[0].openDrawer();
        }
    }
    settleDrawer(1);
    EXPECT_EQ(pulses, row.lostCash ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, FoundUnderAnotherTender,
    testing::Values(FoundRow { "singleCashFoundUnderCard", false, true },
        FoundRow { "singleCardFoundUnderCash", false, false },
        FoundRow { "splitCashFoundUnderCard", true, true },
        FoundRow { "splitCardFoundUnderCash", true, false }),
    testing_support::rowName);

// £20 on the £15 leg of £30 is lost while the server keeps working on it, and staff are warned.
// They confirm again, and the server books the lost leg between the read that answers the warning
// and the read the leg is paid from. That read shows it: the leg is recorded with its change and
// its drawer, and no second leg is taken out of the same £20.
TEST_F(LostPaymentEvidence, ASplitLegBookedAsStaffConfirmAgainIsRecordedNotPaidAgain)
{
    loseTwentyOnTheFirstLegOfThirty();
    awaitTask(screen->submit()); // the read shows nothing of it: staff are warned
    ASSERT_TRUE(screen->state().statusText().startsWith(
        QStringLiteral("A payment of £15.00 may already have been taken")));

    bool finishAfterRead = true;
    QObject::connect(&server, &testing_support::FakeBackOffice::requestReceived, &server,
        [&](const testing_support::RecordedRequest &r) {
            if (r.method == "GET" && r.path == kOrder && std::exchange(finishAfterRead, false)) {
                office.finishWork(); // answered as before; the next read shows it
            }
        });
    awaitTask(screen->submit()); // staff confirm again

    EXPECT_EQ(office.bookings(), 1);
    EXPECT_EQ(payments().size(), 1) << "a second leg went out of the same cash";
    EXPECT_FALSE(screen->state().outcomeUnknown());
    EXPECT_EQ(screen->splits().currentSplitIndex(), 1);
    EXPECT_EQ(screen->state().statusText(),
        QStringLiteral("Change due £5.00. Payment recorded. Remaining balance: £15.00"));
    settleDrawer(1);
    EXPECT_EQ(pulses, 1);
}

} // namespace
} // namespace payment_test
