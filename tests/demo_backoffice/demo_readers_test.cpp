// The demo's simulated card readers: a payment is approved later and paid on the order with the
// card's details, .01 is declined, .02 never answered, a cancel stops it, and a reader already
// on a payment is busy.
#include "demo_readers.h"

#include "hand_timers.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using ReaderJson = nlohmann::json; // the demo's own document type, not the app's

// The fixture plays the shop around the readers: one order, 107, whose debt and payments are plain
// members that the hooks read and change, and timers the test fires by hand. No test waits out the
// 3 seconds; an approval comes when fire is called.
class DemoReadersTest : public testing::Test
{
protected:
    DemoReadersTest()
    {
        demo::DemoReaders::Orders orders;
        orders.due = [this](const QString &id) -> std::optional<qint64> {
            return id == QLatin1String("107") ? std::optional(due) : std::nullopt;
        };
        // The status follows the debt instead of a flag: after a full payment 1250 - 1250 = 0
        // reads as paid, while pence left over still read as unpaid.
        orders.paymentStatus = [this](const QString &) {
            return due == 0 ? QStringLiteral("paid") : QStringLiteral("unpaid");
        };
        orders.pay = [this](const QString &id, qint64 pence, const ReaderJson &card) {
            paid.push_back({ id, pence, card });
            due -= pence;
            return true;
        };
        readers = std::make_unique<demo::DemoReaders>(orders, timers, 3s);
    }

    // Hands one request straight to the readers, without a network. A null body, the default, goes
    // as empty bytes, not as the text null that dump would give.
    demo::ReaderAnswer call(const char *method, const QString &path, const ReaderJson &body = {})
    {
        const std::optional<demo::ReaderAnswer> answer = readers->answer(
            method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        // No value means the readers do not answer this path. That fails the test here, and the
        // status 0 returned below lets the caller carry on without touching an empty optional.
        EXPECT_TRUE(answer.has_value()) << method << " " << path.toStdString();
        return answer.value_or(demo::ReaderAnswer { 0, ReaderJson() });
    }

    ReaderJson wiseposStatus()
    {
        return call("GET", "stripe/terminal_readers/1/status").body["data"];
    }
    ReaderJson vivaStatus() { return call("GET", "viva/terminals/11/status").body["data"]; }

    struct Paid
    {
        QString orderId;
        qint64 pence;
        ReaderJson card;
    };

    qint64 due = 1250;
    std::vector<Paid> paid;
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    // Declared last, so destroyed first: the hooks hold this fixture's address and use due and
    // paid, which must outlive the readers.
    std::unique_ptr<demo::DemoReaders> readers;
};

TEST_F(DemoReadersTest, ACollectIsApprovedThreeSecondsLaterAndPaysTheOrderByCard)
{
    const demo::ReaderAnswer started
        = call("POST", "stripe/terminal_readers/1/collect", { { "order_id", "107" } });
    ASSERT_EQ(started.status, 200);
    EXPECT_TRUE(started.body["data"]["payment_intent_id"].is_string());
    EXPECT_EQ(wiseposStatus()["action"]["status"], "in_progress");
    EXPECT_EQ(wiseposStatus()["order"]["payment_status"], "unpaid");

    // Nothing has been paid up to here. Firing runs the approval within this call, so the checks
    // below need no waiting.
    ASSERT_TRUE(timers->fire(3s));

    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid.front().pence, 1250);
    EXPECT_EQ(paid.front().card["card_brand"], "visa");
    EXPECT_EQ(paid.front().card["card_last4"], "4242");
    EXPECT_TRUE(paid.front().card["remote_charge_id"].is_string());
    const ReaderJson status = wiseposStatus();
    EXPECT_EQ(status["action"]["status"], "succeeded");
    EXPECT_EQ(status["payment_intent"]["status"], "succeeded");
    EXPECT_EQ(status["order"]["id"], "107");
    EXPECT_EQ(status["order"]["payment_status"], "paid");
}

TEST_F(DemoReadersTest, ACancelStopsAPaymentNotYetApproved)
{
    call("POST", "viva/terminals/11/sale", { { "order_id", "107" } });
    EXPECT_EQ(call("POST", "viva/terminals/11/cancel").status, 200);

    // The cancel has to take the pending approval with it; false says nothing was left to fire.
    EXPECT_FALSE(timers->fire(3s));
    EXPECT_TRUE(paid.empty());
    EXPECT_EQ(vivaStatus()["action_status"], "cancelled");
    EXPECT_EQ(call("POST", "viva/terminals/11/sale", { { "order_id", "107" } }).status, 200)
        << "the terminal is free again";
}

TEST_F(DemoReadersTest, AReaderOnAPaymentIsBusyAndOtherReadersAndOrdersAreRefused)
{
    call("POST", "stripe/terminal_readers/1/collect", { { "order_id", "107" } });

    EXPECT_EQ(
        call("POST", "stripe/terminal_readers/1/collect", { { "order_id", "107" } }).status, 409);
    EXPECT_EQ(
        call("POST", "stripe/terminal_readers/2/collect", { { "order_id", "107" } }).status, 422);
    // Terminal 11 is idle, so this refusal comes from the order: the due hook returns nullopt for
    // 999.
    EXPECT_EQ(call("POST", "viva/terminals/11/sale", { { "order_id", "999" } }).status, 404);
    // Asked directly, because call would count the missing answer as a failure.
    EXPECT_FALSE(readers->answer("GET", "stripe/terminal_readers", {}).has_value());
}

// How an amount's last pennies end a payment.
struct AmountCase
{
    const char *name;
    const char *amount;
    bool viva;
    bool answered; // an outcome comes at all
    bool approved;
};

// WithParamInterface is enough because DemoReadersTest already brings testing::Test; TestWithParam
// would bring it in a second time.
class DemoReaderAmounts : public DemoReadersTest, public testing::WithParamInterface<AmountCase>
{
};

TEST_P(DemoReaderAmounts, DecideTheOutcome)
{
    const AmountCase &c = GetParam();
    const QString start = c.viva ? QStringLiteral("viva/terminals/11/sale")
                                 : QStringLiteral("stripe/terminal_readers/1/collect");
    ASSERT_EQ(call("POST", start, { { "order_id", "107" }, { "amount", c.amount } }).status, 200);

    // An amount ending in .02 leaves nothing to fire, so false is expected and the status below
    // stays in_progress.
    EXPECT_EQ(timers->fire(3s), c.answered);

    EXPECT_EQ(paid.size(), c.approved ? 1u : 0u);
    const ReaderJson status = c.viva ? vivaStatus() : wiseposStatus();
    const ReaderJson action = c.viva ? status["action_status"] : status["action"]["status"];
    EXPECT_EQ(action, !c.answered ? "in_progress" : c.approved ? "succeeded" : "failed");
    if (c.answered && !c.approved) {
        const ReaderJson message
            = c.viva ? status["failure_message"] : status["action"]["failure_message"];
        EXPECT_EQ(message, "The card was declined.");
    }
}

INSTANTIATE_TEST_SUITE_P(LastPennies, DemoReaderAmounts,
    testing::Values(AmountCase { "wiseposLegApproved", "10.00", false, true, true },
        AmountCase { "wiseposDeclined", "10.01", false, true, false },
        AmountCase { "wiseposNeverAnswered", "10.02", false, false, false },
        AmountCase { "vivaApproved", "12.50", true, true, true },
        AmountCase { "vivaDeclined", "12.01", true, true, false },
        AmountCase { "vivaNeverAnswered", "12.02", true, false, false }),
    testing_support::rowName);

} // namespace
