// The legs of a split payment through the payment screen: each leg pays from the order as it is
// now, and a cash leg starts from nothing keyed.
#include "payment_screen_fixture.h"

namespace payment_test {
namespace {

class SplitLegsOnScreen : public PaymentScreenFixture
{
};

// £30 in two legs; after the first, £10 more is taken elsewhere (the hub, another till). The
// second leg reads the order and pays the £5 still owed, not the £15 of the last answer.
TEST_F(SplitLegsOnScreen, EveryLegPaysFromTheOrderReadNow)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 30)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(30, 15)));
    show(order(30, 30), { kCard });
    screen->moreSplits();
    screen->followCardAmount();
    awaitTask(screen->submit());
    ASSERT_EQ(controller.currentSplitIndex(), 1);

    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 5)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(30, 0, "toprepare", "paid")));
    server.clearRequests();
    awaitTask(screen->submit());

    EXPECT_EQ(trail(), (QStringList { kGet + kOrder, kPost + kPayments }));
    EXPECT_DOUBLE_EQ(lastPayment().value("amount").toDouble(), 5.0);
    EXPECT_EQ(completions.size(), 1U);
}

// Cash keyed on a leg is what that customer handed over: once a leg is paid, the next opens with
// nothing keyed, as the first did, so Confirm cannot book an amount nobody keyed.
TEST_F(SplitLegsOnScreen, TheNextCashLegOpensWithNothingKeyed)
{
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 30)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(30, 20)));
    show(order(30, 30), { kCash });
    screen->moreSplits();
    screen->moreSplits();
    EXPECT_EQ(controller.amountCents(), 0) << "the first leg";
    screen->keyQuickAmount(1); // a £10 note
    awaitTask(screen->submit());
    ASSERT_EQ(controller.currentSplitIndex(), 1);

    EXPECT_EQ(controller.amountCents(), 0);
    server.clearRequests();
    awaitTask(screen->submit());
    EXPECT_TRUE(server.requests().isEmpty()) << trail().join(", ").toStdString();
}

} // namespace
} // namespace payment_test
