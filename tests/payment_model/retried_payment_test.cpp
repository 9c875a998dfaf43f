// A payment whose outcome is unknown, tried again through the payment screen: an attempt is one
// body under one request id, a retry sends exactly that body, and only the server's answer (done
// or refused) forgets it.
#include "booking_back_office.h"
#include "payment_screen_fixture.h"

#include "pages/payment/model/payment_success_state.h"

#include "row_name.h"

#include <QTemporaryDir>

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
    // £20 handed over on £12.50, its answer lost; staff are warned and confirm again, and the
    // server answers that retry 409 while it still works on the first.
    void conflictToTheRetry(const QList<PaymentMethodDto> &tenders)
    {
        server.enqueue("POST", kPayments, FakeResponse::cutOff());
        server.enqueue("POST", kPayments,
            FakeResponse::json(R"({"errors":["A request with this key is in progress"]})", 409));
        server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
        server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
        show(order(12.5, 12.5), tenders);
        screen->keyQuickAmount(2);
        awaitTask(screen->submit()); // lost
        awaitTask(screen->submit()); // warned
        awaitTask(screen->submit()); // 409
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
    conflictToTheRetry({ kCash });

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

// A 409 to the retry says the server is working on the first payment right now: the warning staff
// confirmed before it no longer covers another tender. The next Confirm of a card reads and warns
// again, and only the one after it sends the card; the same cash again is still just a retry.
TEST_F(RetriedPayment, AConflictToTheRetryWarnsAgainBeforeAnotherTender)
{
    conflictToTheRetry({ kCash, kCard });
    ASSERT_EQ(payments().size(), 2);
    const QByteArray lostRequest = requestIdOf(0);

    screen->selectMethod(QString::number(kCard.id));
    screen->keyAmount(1250);
    server.clearRequests();
    awaitTask(screen->submit());
    EXPECT_EQ(trail(), (QStringList { kGet + kOrder })) << "a card went out with no new warning";
    EXPECT_EQ(screen->state().statusColour(), StatusColour::orange);
    EXPECT_TRUE(
        screen->state().statusText().contains(QLatin1String("may already have been taken")));

    awaitTask(screen->submit()); // staff take it anyway
    ASSERT_EQ(payments().size(), 1);
    EXPECT_NE(requestIdOf(0), lostRequest) << "the card is a new attempt";
    EXPECT_EQ(completions.size(), 1U);
}

// A back office that leaves out what was handed over: the one leg of the amount sent is the
// attempt's own, and the change shown is the change that was sent with it.
TEST_F(RetriedPayment, ALegThatLeavesOutWhatWasHandedOverIsTheAttemptsOwn)
{
    server.enqueue("POST", kPayments, FakeResponse::cutOff());
    server.enqueue("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    Leg leg { QStringLiteral("p1"), 12.5, true };
    leg.handedOverListed = false;
    server.on("GET", kOrder, FakeResponse::json(orderJsonWithLegs(12.5, 0, { leg })));
    show(order(12.5, 12.5), { kCash });
    screen->keyQuickAmount(2); // a £20 note
    awaitTask(screen->submit()); // booked, the answer lost; the read shows it paid

    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].tenderedPence, 2000);
    EXPECT_EQ(completeScreen().changeText, std::optional(QStringLiteral("£7.50")));
}

// Cash handed over is lost on its way while the server keeps working on it; staff are warned,
// switch to card and that request is lost too. When a read then shows the order paid, it was the
// cash that was booked: the complete screen shows the cash and its change, not the card keyed.
TEST_F(RetriedPayment, AnOrderFoundPaidCompletesWithTheLegTheServerBooked)
{
    const QByteArray unpaid = orderJson(12.5, 12.5);
    server.enqueue("POST", kPayments, FakeResponse::cutOff());
    server.enqueue("POST", kPayments, FakeResponse::reset());
    for (int read = 0; read < 4; ++read) {
        server.enqueue("GET", kOrder, FakeResponse::json(unpaid));
    }
    show(order(12.5, 12.5), { kCash, kCard });
    screen->keyQuickAmount(2); // a £20 note
    awaitTask(screen->submit()); // read, the cash is lost
    awaitTask(screen->submit()); // read: not booked yet, staff are warned
    screen->selectMethod(QString::number(kCard.id));
    screen->keyAmount(1250);
    awaitTask(screen->submit()); // the card is lost before the server reads it
    ASSERT_EQ(payments().size(), 2);
    ASSERT_TRUE(completions.empty());

    server.on("GET", kOrder,
        FakeResponse::json(
            orderJsonWithLegs(12.5, 0, { Leg { QStringLiteral("p1"), 12.5, true, 20.0, 7.5 } })));
    awaitTask(screen->submit()); // the read shows the cash booked

    EXPECT_EQ(payments().size(), 2) << "nothing more is sent";
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].totalPence, 1250);
    EXPECT_EQ(completions[0].tenderedPence, 2000);
    EXPECT_EQ(completeScreen().changeText, std::optional(QStringLiteral("£7.50")));
}

// The preferences refuse every write (a full disk): staff are told before the £20 goes that the
// till could not note it, and again with the lost answer. The attempt still stands for this
// program, so the Confirm after the warning sends the same body under the same request id and the
// back office books it once.
TEST_F(RetriedPayment, APaymentThePreferencesRefuseIsToldAndRetriedUnderItsRequestId)
{
    const QString kNotNoted
        = QStringLiteral("This till could not note the payment on its disk; if the program closes "
                         "before the answer, check the order before paying again.");
    preferences->setFailWrites(true);
    BookingBackOffice office(server, 1250);
    office.next(BookingBackOffice::Next::keepsWorking);
    show(office.order(), { kCash });
    screen->keyQuickAmount(2); // a £20 note

    awaitTask(screen->submit()); // the answer is lost
    ASSERT_EQ(payments().size(), 1);
    ASSERT_FALSE(snacks.empty());
    EXPECT_EQ(snacks[0].text, kNotNoted);
    EXPECT_EQ(snacks[0].tone, SnackTone::attention);
    EXPECT_TRUE(screen->state().statusText().endsWith(kNotNoted))
        << screen->state().statusText().toStdString();
    EXPECT_TRUE(screen->state().outcomeUnknown());

    awaitTask(screen->submit()); // read: warned
    EXPECT_EQ(payments().size(), 1);
    awaitTask(screen->submit()); // staff confirm again

    const auto sent = payments();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].body, sent[0].body);
    EXPECT_EQ(requestIdOf(1), requestIdOf(0));
    EXPECT_EQ(office.bookings(), 1);
    EXPECT_EQ(office.paid(), 1250);
    EXPECT_EQ(completions.size(), 1U);
}

// £20 handed over on £12.50 is lost, and the till is restarted before anything settles it. The
// screen opens on the cash with the £20 keyed, so Confirm after the warning is the retry: the same
// body under the same request id, booked once, with its change.
TEST_F(RetriedPayment, AfterARestartTheScreenOpensOnTheStandingAttempt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("preferences.ini"));
    outcomes
        = std::make_shared<UnknownOutcomeStore>(std::make_shared<SettingsPreferencesStore>(file));
    BookingBackOffice office(server, 1250);
    office.next(BookingBackOffice::Next::keepsWorking);
    show(office.order(), { kCard, kCash });
    screen->selectMethod(QString::number(kCash.id));
    screen->keyQuickAmount(2); // a £20 note
    awaitTask(screen->submit()); // the answer is lost
    ASSERT_EQ(payments().size(), 1);

    screen.reset(); // the till is restarted
    outcomes
        = std::make_shared<UnknownOutcomeStore>(std::make_shared<SettingsPreferencesStore>(file));
    show(office.order(), { kCard, kCash });

    ASSERT_TRUE(screen->state().selectedMethod().has_value());
    EXPECT_EQ(screen->state().selectedMethod()->id, kCash.id);
    EXPECT_EQ(screen->splits().amountCents(), 2000);
    awaitTask(screen->submit()); // read: warned
    awaitTask(screen->submit()); // staff confirm again

    const auto sent = payments();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].body, sent[0].body);
    EXPECT_EQ(requestIdOf(1), requestIdOf(0));
    EXPECT_EQ(office.bookings(), 1);
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completeScreen().changeText, std::optional(QStringLiteral("£7.50")));
}

} // namespace
} // namespace payment_test
