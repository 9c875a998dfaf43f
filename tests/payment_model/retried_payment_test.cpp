// A payment whose outcome is unknown, tried again through the payment screen: an attempt is one
// body under one request id, a retry sends exactly that body, and only the server's answer (done
// or refused) forgets it.
#include "payment_screen_fixture.h"

#include "pages/payment/model/payment_success_state.h"

#include "row_name.h"

#include <ostream>

namespace payment_test {
namespace {

class RetriedPayment : public PaymentScreenFixture
{
protected:
    QList<testing_support::RecordedRequest> payments() const
    {
        return server.requestsTo("POST", kPayments);
    }
    QByteArray requestIdOf(int post) const
    {
        return payments().value(post).header("Idempotency-Key");
    }
    // The complete screen of the first completion.
    PosPaymentCompleteModel completeScreen() const
    {
        PaymentSuccessData shown;
        shown.totalPence = completions.at(0).totalPence;
        shown.tenderedPence = completions.at(0).tenderedPence;
        shown.order = completions.at(0).order;
        return PaymentSuccessState(shown, QStringLiteral("£"), {}, timers).model();
    }
};

// £20 handed over on £12.50, the answer lost while the server is still working on it: the till
// says so, a Confirm reads and warns, and the Confirm after that sends the lost body again under
// its request id. The complete screen shows the change of what was sent.
TEST_F(RetriedPayment, ARetrySendsTheLostBodyAndTheCompleteScreenShowsItsChange)
{
    server.enqueue("POST", kPayments, FakeResponse::cutOff());
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    show(order(12.5, 12.5), { kCash });
    screen->keyQuickAmount(2); // a £20 note

    awaitTask(screen->submit()); // the answer is lost
    awaitTask(screen->submit()); // read: not booked yet, staff are warned
    ASSERT_EQ(payments().size(), 1);
    EXPECT_EQ(screen->state().statusColour(), StatusColour::orange);
    awaitTask(screen->submit()); // staff confirm again

    const auto sent = payments();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].body, sent[0].body);
    EXPECT_EQ(requestIdOf(1), requestIdOf(0));
    EXPECT_DOUBLE_EQ(paymentBody(sent[1]).value("tendered").toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(paymentBody(sent[1]).value("change").toDouble(), 7.5);
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completeScreen().changeText, std::optional(QStringLiteral("£7.50")));
    ASSERT_TRUE(completions[0].openDrawer);
    completions[0].openDrawer();
    settleDrawer(1);
    EXPECT_EQ(pulses, 1);
}

// A request id belongs to one attempt: what is sent after a lost answer goes under the lost
// call's id only when it is the same body; another tender or another amount handed over is a new
// attempt with a new id.
struct AttemptRow
{
    const char *name;
    PaymentMethodDto first;
    MinorUnits firstKeyed;
    PaymentMethodDto second;
    MinorUnits secondKeyed;
    bool sameRequest;
};

void PrintTo(const AttemptRow &row, std::ostream *out)
{
    *out << row.name;
}

class AttemptAfterALostAnswer : public RetriedPayment,
                                public testing::WithParamInterface<AttemptRow>
{
};

TEST_P(AttemptAfterALostAnswer, GoesUnderTheLostRequestIdOnlyWithTheSameBody)
{
    const AttemptRow &row = GetParam();
    server.enqueue("POST", kPayments, FakeResponse::cutOff());
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    show(order(12.5, 12.5), { kCash, kCard });
    screen->selectMethod(QString::number(row.first.id));
    screen->keyAmount(row.firstKeyed);
    awaitTask(screen->submit()); // the answer is lost

    screen->selectMethod(QString::number(row.second.id));
    screen->keyAmount(row.secondKeyed);
    awaitTask(screen->submit()); // read and warned
    awaitTask(screen->submit());

    const auto sent = payments();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_FALSE(requestIdOf(0).isEmpty());
    EXPECT_FALSE(requestIdOf(1).isEmpty());
    EXPECT_EQ(requestIdOf(1) == requestIdOf(0), row.sameRequest);
    EXPECT_EQ(sent[1].body == sent[0].body, row.sameRequest) << "one body per request id";
    EXPECT_EQ(completions.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Table, AttemptAfterALostAnswer,
    testing::Values(AttemptRow { "the same note again", kCash, 2000, kCash, 2000, true },
        AttemptRow { "another note", kCash, 2000, kCash, 5000, false },
        AttemptRow { "a card for the same amount", kCash, 1250, kCard, 1250, false },
        AttemptRow { "the same card again", kCard, 1250, kCard, 1250, true }),
    testing_support::rowName);

// A server that honours the request id answers 409 while the first request is still being
// handled: nothing is settled by it. The unknown outcome stays, and the next Confirm reads first
// and goes under the same request id.
TEST_F(RetriedPayment, AConflictToTheRetryKeepsTheOutcomeUnknown)
{
    server.enqueue("POST", kPayments, FakeResponse::cutOff());
    server.enqueue("POST", kPayments,
        FakeResponse::json(R"({"errors":["A request with this key is in progress"]})", 409));
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    show(order(12.5, 12.5), { kCash });
    screen->keyQuickAmount(2);
    awaitTask(screen->submit()); // lost
    awaitTask(screen->submit()); // warned
    awaitTask(screen->submit()); // 409

    ASSERT_EQ(payments().size(), 2);
    const QByteArray lostRequest = requestIdOf(0);
    EXPECT_EQ(requestIdOf(1), lostRequest);
    EXPECT_TRUE(screen->state().outcomeUnknown());
    EXPECT_TRUE(completions.empty());

    server.clearRequests();
    awaitTask(screen->submit());
    EXPECT_EQ(trail(), (QStringList { kGet + kOrder, kPost + kPayments }));
    EXPECT_EQ(requestIdOf(0), lostRequest);
    EXPECT_EQ(completions.size(), 1U);
}

} // namespace
} // namespace payment_test
