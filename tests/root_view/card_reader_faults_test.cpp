// Card payments on the server-driven readers when things go wrong, from the running order-taking
// screen: a bill split across three reader payments and left part paid, a Viva sale that never
// answers and whose cancel is refused, a network gone for a minute, a collect request lost on the
// wire, a busy Viva terminal cleared and sold again, and the reader lists shared and cut off.
// Money taken on a reader is never shown as failed, and never asked for twice.
#include "card_reader_root_fixture.h"

#include "pages/payment/model/payment_controller.h"
#include "services/card_reader_resolver.h"
#include "utils/completion_signal.h"
#include "utils/money.h"

namespace root_test {
namespace payment_screen_test {

namespace {

const QString kVivaList = QStringLiteral("/api/v3/viva/terminals");
const QString kVivaWaiting
    = QStringLiteral("Waiting for customer to present card on the Viva terminal...");

// A Viva terminal's status for order 107 under another session than the till's.
QByteArray vivaStatusOfSession(const char *session, const char *action)
{
    return QByteArray(R"({"data":{"session_id":")") + session + R"(","action_status":")" + action
        + R"(","order":{"id":"107","payment_status":"unpaid","payment_due":12.5}}})";
}

// The leg a collect or sale asked for (sent as a text with two decimals).
MinorUnits amountOf(const testing_support::RecordedRequest &request)
{
    const QJsonValue amount = QJsonDocument::fromJson(request.body).object().value("amount");
    return money::parse(amount.toString()).value_or(0);
}

} // namespace

class CardReaderFaults : public CardReaderInRoot
{
protected:
    // Fires the poll timer until the reader's status has been asked again (a poll still on its
    // way skips a tick), then lets the screen catch up: the poll has ended and what its answer
    // (or failure) changed has run.
    void pollAgain(const QString &statusPath)
    {
        const qsizetype before = server.requestsTo("GET", statusPath).size();
        for (int i = 0; i < 5 && server.requestsTo("GET", statusPath).size() == before; ++i) {
            ASSERT_TRUE(readerTimers->fire(2s));
            waitUntil([&] { return server.requestsTo("GET", statusPath).size() > before; }, 2s);
        }
        ASSERT_GT(server.requestsTo("GET", statusPath).size(), before);
        ASSERT_TRUE(waitUntil([&] { return !requestOpen(statusPath); }, 5s));
        spin();
    }

    void useVivaTerminal() { server.on("GET", kVivaList, FakeResponse::json(kOneVivaTerminal)); }

    bool statusWasRed() const { return !redStatuses.isEmpty(); }

    // Every status line shown in red, as staff saw it.
    void watchStatus()
    {
        QObject::connect(&screen()->state(), &PaymentState::changed, app.get(), [this] {
            if (screen() && screen()->state().statusColour() == StatusColour::red) {
                redStatuses << screen()->state().statusText();
            }
        });
    }

    QStringList redStatuses;
};

// Three legs on the WisePOS reader. After each leg but the last the screen says so and moves on;
// closing after one leg asks what to do with the part-paid order, and "Send unpaid" sends it on;
// paying all three completes the order once.
struct ThreeLegCase
{
    const char *name;
    int legsPaid; // then the screen is closed, unless all three were paid
};

class ThreeLegsOnTheReader : public CardReaderFaults,
                             public testing::WithParamInterface<ThreeLegCase>
{
};

TEST_P(ThreeLegsOnTheReader, EachLegIsTakenOnceAndThePartPaidOrderIsSentOn)
{
    signedInWithCart();
    openPayment();
    ASSERT_NO_FATAL_FAILURE(splitEvenlyInto(3));
    ASSERT_NO_FATAL_FAILURE(confirmWith("paymentMethod_3"));
    const QString status = kReaderPath + "/status";
    MinorUnits due = 1250;
    for (int leg = 0; leg < GetParam().legsPaid; ++leg) {
        ASSERT_TRUE(waitUntil([&] { return text("statusMessage") == kWaiting; }, 10s))
            << leg << ": " << text("statusMessage").toStdString();
        const QList<testing_support::RecordedRequest> sent
            = server.requestsTo("POST", kReaderPath + "/collect");
        ASSERT_EQ(sent.size(), leg + 1);
        // The server's balance after this leg.
        due -= amountOf(sent.last());
        const bool last = leg == 2;
        server.on("GET", kOrderPath,
            FakeResponse::json(
                orderAnswer(last ? "paid" : "unpaid", last ? 0 : money::toWire(due))));
        server.on("GET", status,
            FakeResponse::json(wiseposReaderStatus("succeeded", last ? "paid" : "unpaid")));
        ASSERT_NO_FATAL_FAILURE(pollAgain(status));
        if (last) {
            break;
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                return text("statusMessage")
                    == QStringLiteral("Split payment approved. Present the next split.");
            },
            5s))
            << text("statusMessage").toStdString();
        EXPECT_EQ(screen()->state().paymentController().currentSplitIndex(), leg + 1);
        server.on("GET", status, FakeResponse::json(wiseposReaderStatus("in_progress", "unpaid")));
        if (leg + 1 < GetParam().legsPaid) {
            ASSERT_TRUE(waitUntil([&] { return visible("paymentConfirm")->isEnabled(); }));
            visible("paymentConfirm")->press();
        }
    }

    const QList<testing_support::RecordedRequest> collects
        = server.requestsTo("POST", kReaderPath + "/collect");
    if (GetParam().legsPaid == 3) {
        waitForCompleteScreen();
        MinorUnits taken = 0;
        for (const auto &collect : collects) {
            taken += amountOf(collect);
        }
        EXPECT_EQ(taken, 1250) << "the legs add up to the bill";
        EXPECT_EQ(due, 0);
    } else {
        escape();
        ASSERT_TRUE(waitUntil([&] { return !text("partPaidMessage").isEmpty(); }, 5s));
        EXPECT_TRUE(app->window()->findChild<QWidget *>(QStringLiteral("partPaidCloseDialog")));
        visible("partPaidSend")->press();
        ASSERT_TRUE(waitUntil([&] { return !screenOpen(); }, 10s));
    }
    EXPECT_EQ(collects.size(), GetParam().legsPaid) << "one collect per leg";
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("POST", kConfirm).size() == 1; }, 5s));
    ASSERT_TRUE(waitForQuietNetwork());
    EXPECT_EQ(server.requestsTo("POST", kConfirm).size(), 1);
    EXPECT_EQ(statusPuts(), QStringList { "unconfirmed_unpaid" }) << "never moved back to cart";
    EXPECT_TRUE(server.requestsTo("POST", kPayments).isEmpty()) << "the reader's payments stand";
}

INSTANTIATE_TEST_SUITE_P(Legs, ThreeLegsOnTheReader,
    testing::Values(ThreeLegCase { "ClosedAfterOne", 1 }, ThreeLegCase { "AllThree", 3 }),
    [](const testing::TestParamInfo<ThreeLegCase> &info) { return std::string(info.param.name); });

// The Viva terminal says nothing for 200 s and refuses the cancel: the sale is not called failed
// and no new sale is offered; the approval that comes at 230 s completes the order.
TEST_F(CardReaderFaults, AVivaSaleWithoutAnswerAndARefusedCancelIsWatchedUntilItsApproval)
{
    useVivaTerminal();
    signedInWithCart();
    payOnTheReader(kVivaWaiting);
    watchStatus();
    const QString status = kVivaPath + "/status";
    server.on("POST", kVivaPath + "/cancel", FakeResponse::json(R"({"error":"offline"})", 500));

    ASSERT_TRUE(readerTimers->fire(90s));
    ASSERT_TRUE(waitUntil([&] { return text("statusMessage").startsWith("Still waiting"); }, 5s));
    ASSERT_TRUE(readerTimers->fire(200s));
    ASSERT_TRUE(waitUntil(
        [&] { return text("statusMessage").startsWith("Cancellation was not confirmed."); }, 10s))
        << text("statusMessage").toStdString();
    EXPECT_EQ(server.requestsTo("POST", kVivaPath + "/cancel").size(), 1);
    EXPECT_EQ(visible("statusRetry"), nullptr) << "no Try again while the outcome is unknown";
    EXPECT_FALSE(readerTimers->isArmed(200s)) << "no second time-out";

    // Polls go on through the next half minute; at 230 s the terminal has the approval.
    for (int tick = 0; tick < 14; ++tick) {
        ASSERT_NO_FATAL_FAILURE(pollAgain(status));
    }
    EXPECT_TRUE(text("statusMessage").startsWith("Cancellation was not confirmed."));
    server.on("GET", status, FakeResponse::json(vivaTerminalStatus("succeeded", "paid")));
    server.on("GET", kOrderPath, FakeResponse::json(orderAnswer("paid", 0)));
    ASSERT_NO_FATAL_FAILURE(pollAgain(status));
    waitForCompleteScreen();

    EXPECT_FALSE(statusWasRed()) << redStatuses.join(" | ").toStdString();
    EXPECT_EQ(server.requestsTo("POST", kVivaPath + "/sale").size(), 1) << "never sold again";
    EXPECT_EQ(server.requestsTo("POST", kConfirm).size(), 1);
    EXPECT_EQ(statusPuts(), QStringList { "unconfirmed_unpaid" });
}

// The network is gone for a minute while the customer pays: every status poll fails, the screen
// keeps waiting, and the payment completes once on the first answer.
struct LostNetworkCase
{
    const char *name;
    bool viva;
};

class LostNetwork : public CardReaderFaults, public testing::WithParamInterface<LostNetworkCase>
{
};

TEST_P(LostNetwork, PollsFailingForAMinuteThenPaidCompleteOnce)
{
    const bool viva = GetParam().viva;
    if (viva) {
        useVivaTerminal();
    }
    signedInWithCart();
    payOnTheReader(viva ? kVivaWaiting : kWaiting);
    watchStatus();
    const QString status = (viva ? kVivaPath : kReaderPath) + "/status";
    server.on("GET", status, FakeResponse::reset());
    for (int tick = 0; tick < 30; ++tick) {
        ASSERT_NO_FATAL_FAILURE(pollAgain(status));
    }
    EXPECT_EQ(text("statusMessage"), viva ? kVivaWaiting : kWaiting);

    server.on("GET", status,
        FakeResponse::json(viva ? vivaTerminalStatus("succeeded", "paid")
                                : wiseposReaderStatus("succeeded", "paid")));
    server.on("GET", kOrderPath, FakeResponse::json(orderAnswer("paid", 0)));
    ASSERT_NO_FATAL_FAILURE(pollAgain(status));
    waitForCompleteScreen();
    ASSERT_TRUE(waitForQuietNetwork());

    EXPECT_FALSE(statusWasRed()) << redStatuses.join(" | ").toStdString();
    EXPECT_EQ(server.requestsTo("POST", kConfirm).size(), 1) << "one success";
    const QString start = viva ? kVivaPath + "/sale" : kReaderPath + "/collect";
    EXPECT_EQ(server.requestsTo("POST", start).size(), 1);
    if (viva) {
        ASSERT_TRUE(waitUntil(
            [&] { return server.requestsTo("POST", kVivaPath + "/timing").size() == 1; }, 5s));
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, LostNetwork,
    testing::Values(LostNetworkCase { "Wisepos", false }, LostNetworkCase { "Viva", true }),
    [](const testing::TestParamInfo<LostNetworkCase> &info) {
        return std::string(info.param.name);
    });

// The collect request's connection is reset before any answer: the reader may have started the
// payment, so the screen checks the reader instead of failing, offers no retry while the reader
// shows this order's payment running, and never sends a second collect.
TEST_F(CardReaderFaults, ACollectLostOnTheWireIsFollowedOnTheReaderNotSentAgain)
{
    server.enqueue("POST", kReaderPath + "/collect", FakeResponse::reset());
    signedInWithCart();
    openPayment();
    ASSERT_NO_FATAL_FAILURE(confirmWith("paymentMethod_3"));
    ASSERT_TRUE(waitUntil(
        [&] { return text("statusMessage").startsWith("The reader did not answer."); }, 10s))
        << text("statusMessage").toStdString();
    watchStatus();
    EXPECT_EQ(visible("statusRetry"), nullptr);
    EXPECT_EQ(server.requestsTo("POST", kReaderPath + "/collect").size(), 1);

    const QString status = kReaderPath + "/status";
    for (int tick = 0; tick < 3; ++tick) {
        ASSERT_NO_FATAL_FAILURE(pollAgain(status));
    }
    EXPECT_EQ(text("statusMessage"), kWaiting) << "the reader shows the payment running";
    EXPECT_EQ(visible("statusRetry"), nullptr);
    // Confirm again while the reader is busy with the payment changes nothing.
    if (PosPressable *confirm = visible("paymentConfirm"); confirm && confirm->isEnabled()) {
        confirm->press();
        ASSERT_TRUE(waitForQuietNetwork());
    }
    EXPECT_EQ(server.requestsTo("POST", kReaderPath + "/collect").size(), 1)
        << "no second collect while the reader is busy";

    server.on("GET", status, FakeResponse::json(wiseposReaderStatus("succeeded", "paid")));
    server.on("GET", kOrderPath, FakeResponse::json(orderAnswer("paid", 0)));
    ASSERT_NO_FATAL_FAILURE(pollAgain(status));
    waitForCompleteScreen();
    EXPECT_FALSE(statusWasRed()) << redStatuses.join(" | ").toStdString();
    EXPECT_EQ(server.requestsTo("POST", kReaderPath + "/collect").size(), 1);
}

// The Viva terminal is busy (409): "Clear reader & retry" cancels on the terminal, reads the order
// and sells again. A later sale of another session on the terminal leaves this one checking the
// order (the cart stays awaiting payment); once the order has read unpaid at the takeover and at
// two later reads, the sale ends and the cart goes back to cart status.
TEST_F(CardReaderFaults, ABusyVivaTerminalIsClearedThenSoldAgain)
{
    useVivaTerminal();
    server.enqueue(
        "POST", kVivaPath + "/sale", FakeResponse::json(R"({"error":"terminal busy"})", 409));
    signedInWithCart();
    openPayment();
    ASSERT_NO_FATAL_FAILURE(confirmWith("paymentMethod_3"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return text("statusMessage")
                == QStringLiteral("The Viva terminal is busy with another payment.");
        },
        10s))
        << text("statusMessage").toStdString();
    ASSERT_TRUE(waitUntil([&] { return visible("statusRetry") != nullptr; }));
    const auto *retry = app->findChild<QWidget *>(QStringLiteral("statusRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(server.requestsTo("POST", kVivaPath + "/cancel").isEmpty());

    visible("statusRetry")->press();
    ASSERT_TRUE(waitUntil([&] { return text("statusMessage") == kVivaWaiting; }, 10s))
        << text("statusMessage").toStdString();
    QStringList order;
    for (const testing_support::RecordedRequest &r : server.requests()) {
        if (r.path.startsWith(kVivaPath) || (r.method == "GET" && r.path == kOrderPath)) {
            order << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        }
    }
    EXPECT_EQ(order,
        (QStringList { "GET " + kOrderPath, "POST " + kVivaPath + "/sale",
            "POST " + kVivaPath + "/cancel", "GET " + kOrderPath, "POST " + kVivaPath + "/sale" }))
        << "the order read before the sale; cancelled, then the order read, then one new sale";

    server.on(
        "GET", kVivaPath + "/status", FakeResponse::json(vivaStatusOfSession("s9", "in_progress")));
    ASSERT_NO_FATAL_FAILURE(pollAgain(kVivaPath + "/status"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return text("statusMessage")
                == QStringLiteral("The terminal was used for another payment before this one "
                                  "was confirmed. Don't charge the card again: keep this screen "
                                  "open while we check the order.");
        },
        5s))
        << text("statusMessage").toStdString();
    EXPECT_EQ(statusPuts(), QStringList { "unconfirmed_unpaid" });
    for (int read = 0; read < 2; ++read) {
        const qsizetype before = server.requestsTo("GET", kOrderPath).size();
        ASSERT_TRUE(waitUntil([&] { return readerTimers->isArmed(5s); }, 5s));
        ASSERT_TRUE(readerTimers->fire(5s));
        ASSERT_TRUE(
            waitUntil([&] { return server.requestsTo("GET", kOrderPath).size() > before; }, 5s));
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return text("statusMessage")
                == QStringLiteral("The terminal was used for another payment.");
        },
        5s))
        << text("statusMessage").toStdString();
    ASSERT_TRUE(waitUntil([&] { return statusPuts().size() == 2; }, 5s));
    EXPECT_EQ(statusPuts(), (QStringList { "unconfirmed_unpaid", "cart" }));
    EXPECT_EQ(server.requestsTo("POST", kVivaPath + "/sale").size(), 2);
}

// The reader lists are fetched once for everyone who asks while a fetch runs; a list that does not
// answer within 6 s gives way to the fallback, which is not kept: the next caller asks again.
TEST_F(CardReaderFaults, TheVivaListIsSharedByItsCallersAndASlowOneIsNotKept)
{
    useVivaTerminal();
    auto held = std::make_shared<CompletionSignal>();
    server.on("GET", kVivaList, FakeResponse::json(kOneVivaTerminal).until(held));
    signedInWithCart();
    // The screen's look-ahead, the card payment's choice and the app-route question.
    openPayment();
    ASSERT_NO_FATAL_FAILURE(confirmWith("paymentMethod_3"));
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", kVivaList).size() == 1; }, 5s));
    // Everything else the payment starts has run up to its wait for the list.
    ASSERT_TRUE(waitForQuietNetwork(kVivaList));
    held->finish();
    ASSERT_TRUE(waitUntil([&] { return text("statusMessage") == kVivaWaiting; }, 10s))
        << text("statusMessage").toStdString();
    EXPECT_EQ(server.requestsTo("GET", kVivaList).size(), 1) << "three callers, one request";
    EXPECT_EQ(services().get<AppConfig>()->cardReaderSelection()->readerId, QStringLiteral("11"));
    EXPECT_TRUE(services().get<CardReaderResolver>()->vivaActive());

    // A later list that stalls: after 6 s the saved terminal is kept and nothing is cached.
    services().get<CardReaderResolver>()->invalidate();
    server.on("GET", kVivaList, FakeResponse::stall());
    neverAnswered << kVivaList;
    escape();
    ASSERT_TRUE(waitUntil([&] { return !screenOpen(); }, 10s));
    ASSERT_TRUE(waitUntil([&] { return statusPuts().size() == 2; }, 5s));
    server.on("GET", kOrderPath, FakeResponse::json(orderAnswer("unpaid", 12.5)));
    ASSERT_TRUE(waitUntil([&] { return visible("orderPanelPay")->isEnabled(); }, 5s));
    openPayment();
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", kVivaList).size() == 2; }, 5s));
    ASSERT_TRUE(readerTimers->fire(6s));
    // The fallback has been handed out; only the stalled list is still open.
    ASSERT_TRUE(waitForQuietNetwork(kVivaList));
    EXPECT_FALSE(services().get<CardReaderResolver>()->vivaActive());
    EXPECT_EQ(services().get<AppConfig>()->cardReaderSelection()->mode, QStringLiteral("viva"));

    server.on("GET", kVivaList, FakeResponse::json(kOneVivaTerminal));
    ASSERT_NO_FATAL_FAILURE(confirmWith("paymentMethod_3"));
    ASSERT_TRUE(waitUntil([&] { return text("statusMessage") == kVivaWaiting; }, 10s))
        << text("statusMessage").toStdString();
    EXPECT_EQ(server.requestsTo("GET", kVivaList).size(), 3) << "the fallback was not kept";
    EXPECT_EQ(server.requestsTo("POST", kVivaPath + "/sale").size(), 2);
}

} // namespace payment_screen_test
} // namespace root_test
