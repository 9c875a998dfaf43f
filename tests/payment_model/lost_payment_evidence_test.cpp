// A payment whose answer was lost is settled only by what the order shows of that payment: a new
// leg of its tender and amount. The balance moving for any other reason (money taken by another
// till, a discount) leaves it standing, with staff warned, and nothing on the payment screen
// moves the balance while it stands.
#include "booking_back_office.h"
#include "payment_screen_fixture.h"

#include "row_name.h"

#include <ostream>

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

} // namespace
} // namespace payment_test
