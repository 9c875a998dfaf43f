// Pay from the order panel: the payment dialog's outcomes, the customer receipt and the
// payment-complete screen.
#include "send_pay_fixture.h"

#include "row_name.h"

#include <gtest/gtest.h>

namespace send_pay_test {
namespace {

struct SentUnpaidCase
{
    const char *name;
    qint64 orderNumber;
    QString toast;
};

void PrintTo(const SentUnpaidCase &c, std::ostream *os)
{
    *os << c.name;
}

class PaySentUnpaid : public SendPayFixture, public testing::WithParamInterface<SentUnpaidCase>
{
};

// The cart left cart status inside the dialog without a payment: the till is cleared and staff
// are told where to take the payment.
TEST_P(PaySentUnpaid, ClearsTheTillWithTheOrderNumber)
{
    serveTenders();
    Order shown = cart();
    shown.orderId = GetParam().orderNumber;
    chain.setCart(shown);
    dialog->outcome = ScriptedPaymentDialog::Outcome::sentUnpaid;
    pay();

    ASSERT_EQ(dialog->shown.size(), 1u);
    EXPECT_EQ(dialog->shown.front().id, "c1");
    EXPECT_EQ(dialog->info.paymentMethods.size(), 1);
    EXPECT_EQ(dialog->info.noteValues.size(), 2);
    EXPECT_EQ(shiftChecks, QStringList { "pay_order" });
    EXPECT_EQ(toasts, QStringList { GetParam().toast });
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(successes.empty());
    EXPECT_EQ(printer.connectionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Numbers, PaySentUnpaid,
    testing::Values(
        SentUnpaidCase { "Numbered", 12, "Order #12 was sent unpaid. Take payment from Track." },
        SentUnpaidCase { "WithoutNumber", -1, "Order was sent unpaid. Take payment from Track." }),
    testing_support::rowName);

TEST_F(SendPayFixture, PayClosedWithoutPaymentKeepsTheCart)
{
    serveTenders();
    pay();
    EXPECT_EQ(dialog->shown.size(), 1u);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(chain.cart().has_value());
}

TEST_F(SendPayFixture, ADiscountInTheDialogUpdatesTheCartAndKeepsItsLines)
{
    serveTenders();
    dialog->outcome = ScriptedPaymentDialog::Outcome::discounted;
    pay();
    ASSERT_TRUE(chain.cart().has_value());
    EXPECT_EQ(chain.cart()->total, 8.55);
    ASSERT_TRUE(chain.cart()->cartItems.has_value());
    ASSERT_EQ(chain.cart()->cartItems->size(), 1);
    EXPECT_FALSE(chain.cart()->cartItems->first().orderProducts.isEmpty())
        << "the lines staff see keep their products";
    EXPECT_EQ(resets, 0);
}

TEST_F(SendPayFixture, TendersAreReadOncePerProcess)
{
    serveTenders();
    pay();
    pay();
    EXPECT_EQ(dialog->shown.size(), 2u);
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/payment_methods").size(), 1);
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/note_values").size(), 1);
}

TEST_F(SendPayFixture, UnreadableTendersEndPayWithAToast)
{
    server.on("GET", "/api/v3/note_values", FakeResponse::json(kNoteValues));
    server.on("GET", "/api/v3/payment_methods", FakeResponse::json(R"({"error":"x"})", 500));
    pay();
    EXPECT_TRUE(dialog->shown.empty());
    EXPECT_EQ(errorToasts.size(), 1);
    EXPECT_TRUE(chain.cart().has_value());
}

struct CompletionCase
{
    const char *name;
    bool customerReceipt;
    bool printed;
};

void PrintTo(const CompletionCase &c, std::ostream *os)
{
    *os << c.name;
}

class PaymentCompleted : public SendPayFixture, public testing::WithParamInterface<CompletionCase>
{
};

// A completed payment: the customer display hears of it, the dialog ends it itself (the receipt
// printed only when the terminal asks for one, then the payment-complete screen with "New
// order"); the end's close clears the till.
TEST_P(PaymentCompleted, ShowsThePaymentCompleteScreenAfterTheReceipt)
{
    const CompletionCase &c = GetParam();
    registerTerminal(c.customerReceipt);
    serveTenders();
    server.on("GET", "/api/v3/receipts/c1", FakeResponse::json(orderAnswer("c1", "toprepare")));
    dialog->outcome = ScriptedPaymentDialog::Outcome::paid;
    pay();
    ASSERT_TRUE(waitUntil([&] { return !successes.empty(); }));

    EXPECT_EQ(approved, QList<qint64> { 12 });
    EXPECT_EQ(dialog->closed, 0) << "the payment dialog closes itself";
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/receipts/c1").size(), c.printed ? 1 : 0);
    if (c.printed) {
        ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() >= 1; }));
        EXPECT_TRUE(printer.allBytes().contains("9.50"));
    } else {
        // A receipt is read from the server before it is printed: nothing is on its way.
        ASSERT_TRUE(waitUntil([&] { return client->inFlightCount() == 0; }));
        EXPECT_TRUE(server.requestsTo("GET", "/api/v3/receipts/c1").isEmpty());
        EXPECT_EQ(printer.connectionCount(), 0);
    }
    const PaymentSuccessData &shown = successes.front();
    EXPECT_EQ(shown.totalPence, 950);
    EXPECT_EQ(shown.tenderedPence, 1000);
    EXPECT_EQ(shown.order.id, "c1");
    EXPECT_TRUE(shown.showNewOrder);
    EXPECT_EQ(resets, 0) << "the till stays until the payment-complete screen closes";
    ASSERT_TRUE(closeSuccess);
    closeSuccess();
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(toasts.isEmpty());
}

// A payment completed after the order-taking screen has gone still ends as every payment does:
// the customer receipt, then the drawer, once.
TEST_F(SendPayFixture, APaymentCompletedAfterTheScreenHasGoneStillPrintsAndOpensTheDrawerOnce)
{
    registerTerminal(true);
    serveTenders();
    server.on("GET", "/api/v3/receipts/c1", FakeResponse::json(orderAnswer("c1", "toprepare")));
    dialog->outcome = ScriptedPaymentDialog::Outcome::paid;
    int drawers = 0;
    dialog->openDrawer = [&drawers] { ++drawers; };
    dialog->beforeOutcome = [this] { flow.reset(); };
    pay();

    ASSERT_TRUE(waitUntil([&] { return drawers == 1; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() >= 1; }, 5s))
        << "the customer receipt of the paid order";
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/receipts/c1").size(), 1);
    EXPECT_TRUE(printer.allBytes().contains("9.50"));
    EXPECT_EQ(drawers, 1);
    EXPECT_TRUE(approved.isEmpty()) << "nobody is left to tell the customer display";
    EXPECT_EQ(resets, 0);
}

INSTANTIATE_TEST_SUITE_P(Receipts, PaymentCompleted,
    testing::Values(
        CompletionCase { "ReceiptOn", true, true }, CompletionCase { "ReceiptOff", false, false }),
    testing_support::rowName);

struct EndedCase
{
    const char *name;
    enum class How { paid, sent } how;
};

void PrintTo(const EndedCase &c, std::ostream *os)
{
    *os << c.name;
}

class AnEndedCart : public SendPayFixture, public testing::WithParamInterface<EndedCase>
{
};

// A cart paid in full or sent stays on the till until the till's reset lands a moment later: a tap
// on Pay or Send meanwhile must not take it again.
TEST_P(AnEndedCart, IsNotPaidOrSentAgainBeforeTheTillClears)
{
    resetClears = false;
    serveTenders();
    serveConfirm();
    server.on("GET", "/api/v3/receipts/c1", FakeResponse::json(orderAnswer("c1", "toprepare")));
    switch (GetParam().how) {
    case EndedCase::How::paid:
        dialog->outcome = ScriptedPaymentDialog::Outcome::paid;
        pay();
        ASSERT_TRUE(waitUntil([&] { return !successes.empty(); }));
        ASSERT_TRUE(closeSuccess);
        closeSuccess();
        break;
    case EndedCase::How::sent:
        send();
        break;
    }
    ASSERT_EQ(resets, 1);
    ASSERT_TRUE(chain.cart().has_value());
    const std::size_t dialogs = dialog->shown.size();
    const int sent = confirms();

    dialog->outcome = ScriptedPaymentDialog::Outcome::paid;
    pay();
    send();
    EXPECT_EQ(dialog->shown.size(), dialogs);
    EXPECT_EQ(confirms(), sent);

    // Once the till has cleared, the same order put back on it (from Track) is paid as ever.
    dialog->outcome = ScriptedPaymentDialog::Outcome::closed;
    chain.setCart(std::nullopt);
    chain.setCart(cart());
    pay();
    EXPECT_EQ(dialog->shown.size(), dialogs + 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, AnEndedCart,
    testing::Values(
        EndedCase { "Paid", EndedCase::How::paid }, EndedCase { "Sent", EndedCase::How::sent }),
    testing_support::rowName);

TEST_F(SendPayFixture, AFailedReceiptStillShowsThePaymentCompleteScreen)
{
    registerTerminal(true);
    serveTenders();
    server.on("GET", "/api/v3/receipts/c1", FakeResponse::json(R"({"error":"x"})", 500));
    dialog->outcome = ScriptedPaymentDialog::Outcome::paid;
    pay();
    ASSERT_TRUE(waitUntil([&] { return !successes.empty(); }));
    EXPECT_EQ(errorToasts.size(), 1);
    EXPECT_EQ(printer.connectionCount(), 0);
}

// A discount applied in the dialog answers lines without their products: the cart keeps the
// lines it shows.
struct LinesCase
{
    const char *name;
    bool answerHasProducts;
    bool cartHasLines;
    QString expectedLine;
};

void PrintTo(const LinesCase &c, std::ostream *os)
{
    *os << c.name;
}

class WithCurrentLines : public SendPayFixture, public testing::WithParamInterface<LinesCase>
{
};

TEST_P(WithCurrentLines, KeepsTheLinesStaffSee)
{
    const LinesCase &c = GetParam();
    Order shown = cart();
    if (!c.cartHasLines) {
        shown.cartItems = QList<CartItem> {};
    }
    chain.setCart(shown);
    Order answer = cart();
    answer.total = 8.55;
    answer.cartItems = QList<CartItem> { line(QStringLiteral("answered"), c.answerHasProducts) };

    const Order result = sendPay().withCurrentLines(answer);
    EXPECT_EQ(result.total, 8.55);
    ASSERT_TRUE(result.cartItems.has_value());
    ASSERT_EQ(result.cartItems->size(), 1);
    EXPECT_EQ(result.cartItems->first().id, c.expectedLine);
}

INSTANTIATE_TEST_SUITE_P(Answers, WithCurrentLines,
    testing::Values(LinesCase { "AnswerWithProducts", true, true, "answered" },
        LinesCase { "AnswerWithoutProducts", false, true, "ci-1" },
        LinesCase { "EmptyCart", false, false, "answered" }),
    testing_support::rowName);

} // namespace
} // namespace send_pay_test
