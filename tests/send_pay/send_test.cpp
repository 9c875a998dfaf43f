// Send from the order panel: the checks before it, the confirm through the order cache and the
// till cleared after it.
#include "send_pay_fixture.h"

#include "utils/completion_signal.h"

#include "row_name.h"

#include <gtest/gtest.h>

namespace send_pay_test {
namespace {

// The plain path from end to end: the confirm's answer passes through the order cache, which
// announces "c1", and the flow then calls the fixture's resetCart hook, which empties the chain.
TEST_F(SendPayFixture, SendConfirmsThroughTheOrderCacheThenClearsTheTill)
{
    serveConfirm();
    send();

    EXPECT_EQ(confirms(), 1);
    EXPECT_EQ(announced, QStringList { "c1" }) << "the cache announces it to the live orders";
    EXPECT_EQ(shiftChecks, QStringList { "send_order" });
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(chain.cart().has_value());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(sendPay().isBusy());
}

// Changes still on their way are in the cart before it is confirmed or paid: the pending
// quantity changes are flushed and every step already queued on the chain ends first.
struct SettleCase
{
    const char *name;
    // True runs pay(), false runs send().
    bool pay;
    QString firstRequestAfter; // the action's first request
};

// Prints the row's name when it fails. It has to be in the same namespace as SettleCase for
// GoogleTest to find it.
void PrintTo(const SettleCase &c, std::ostream *os)
{
    *os << c.name;
}

class PendingChanges : public SendPayFixture, public testing::WithParamInterface<SettleCase>
{
};

// `events` is one log shared by the flush hook, the server and the queued step, so its order shows
// what waited for what. For Send it must begin: flush, order request received, update answered,
// confirm received.
TEST_P(PendingChanges, ReachTheCartBeforeTheActionGoesOn)
{
    const SettleCase &c = GetParam();
    serveConfirm();
    serveTenders();
    // The answer to the queued step's request is held back, so the step is certainly unfinished
    // when Send or Pay is tapped.
    auto held = std::make_shared<CompletionSignal>();
    server.on(
        "GET", "/api/v3/orders/c1", FakeResponse::json(orderAnswer("c1", "cart")).until(held));
    // Connected before the step is queued, so that its request is logged too.
    QObject::connect(&server, &testing_support::FakeBackOffice::requestReceived, &server,
        [this](const testing_support::RecordedRequest &request) {
            events << QStringLiteral("received ") + request.path;
        });
    const CartChain::Step update = [this](CartTicket) -> QCoro::Task<void> {
        co_await orders->getOrder(QStringLiteral("c1"));
        events << QStringLiteral("update answered");
    };
    // Queued ahead of the action, which therefore has to wait for it.
    QCoro::connect(chain.enqueue(update, CartChain::Counting::counted), &chain, [] {});

    // Started without awaiting it: the action cannot end until `held` is finished below, so
    // awaiting here would block the test.
    auto action = c.pay ? sendPay().pay() : sendPay().send();
    ASSERT_TRUE(waitUntil([&] { return events.contains("received /api/v3/orders/c1"); }));
    held->finish();
    awaitTask(std::move(action));

    ASSERT_GE(events.size(), 4);
    // Only the first four entries are compared, because the action may make further requests after
    // its first one.
    EXPECT_EQ(events.mid(0, 4),
        (QStringList { "flush", "received /api/v3/orders/c1", "update answered",
            "received " + c.firstRequestAfter }));
}

INSTANTIATE_TEST_SUITE_P(Actions, PendingChanges,
    testing::Values(SettleCase { "Send", false, "/api/v3/orders/c1/confirm" },
        SettleCase { "Pay", true, "/api/v3/note_values" }),
    testing_support::rowName);

// The toast's text comes from the staffMessage hook, not from the server's "boom", and the cart
// stays in the chain for another try.
TEST_F(SendPayFixture, AFailedConfirmKeepsTheCartWithAToastAndAReport)
{
    serveConfirm(FakeResponse::json(R"({"error":"boom"})", 500));
    send();

    EXPECT_EQ(confirms(), 1);
    EXPECT_EQ(resets, 0);
    ASSERT_TRUE(chain.cart().has_value());
    EXPECT_EQ(chain.cart()->id, "c1");
    EXPECT_EQ(errorToasts, QStringList { "The order could not be sent" });
    const auto reports = sendReports();
    ASSERT_EQ(reports.size(), 1);
    // The report must carry some error text, but its wording is left open.
    EXPECT_FALSE(reports[0].hint.value(QStringLiteral("error")).toString().isEmpty());
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_FALSE(sendPay().isBusy()) << "staff can send again";
}

TEST_F(SendPayFixture, AFailedConfirmIsNotReportedWithLoggingOff)
{
    // The fixture's hook reads this flag each time it is asked, so setting it after construction
    // still takes effect. It silences the report only, and staff still get their toast.
    loggingOn = false;
    serveConfirm(FakeResponse::json(R"({"error":"boom"})", 500));
    send();
    EXPECT_EQ(errorToasts.size(), 1);
    EXPECT_TRUE(sendReports().isEmpty());
}

TEST_F(SendPayFixture, ACartReplacedWhileConfirmingIsNotCleared)
{
    auto held = std::make_shared<CompletionSignal>();
    serveConfirm(FakeResponse::json(orderAnswer("c1", "toprepare")).until(held));
    auto sending = sendPay().send();
    // The cart is swapped only once the server has the confirm for "c1", so the answer belongs to
    // a cart that is no longer on the till.
    ASSERT_TRUE(waitUntil([&] { return confirms() == 1; }));
    chain.setCart(cart(QStringLiteral("c2")));
    held->finish();
    awaitTask(std::move(sending));
    // A reset here would wipe "c2", an order that was never sent.
    EXPECT_EQ(resets, 0);
    ASSERT_TRUE(chain.cart().has_value());
    EXPECT_EQ(chain.cart()->id, "c2");
}

TEST_F(SendPayFixture, AScreenClosedWhileSendingClearsNothing)
{
    auto held = std::make_shared<CompletionSignal>();
    serveConfirm(FakeResponse::json(orderAnswer("c1", "toprepare")).until(held));
    // The task is connected rather than kept and awaited, since the flow it belongs to is
    // destroyed before the answer comes.
    QCoro::connect(sendPay().send(), &chain, [] {});
    ASSERT_TRUE(waitUntil([&] { return confirms() == 1; }));
    flow.reset();
    held->finish();
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }))
        << "the order cache still keeps the answer";
    // Lets any late continuation run first. Without this the count of 0 could pass merely because
    // it was read too early.
    testing_support::spin();
    EXPECT_EQ(resets, 0);
}

TEST_F(SendPayFixture, ASecondTapWhileSendingSendsOnce)
{
    auto held = std::make_shared<CompletionSignal>();
    serveConfirm(FakeResponse::json(orderAnswer("c1", "toprepare")).until(held));
    auto first = sendPay().send();
    ASSERT_TRUE(waitUntil([&] { return confirms() == 1; }));
    EXPECT_TRUE(sendPay().isBusy());
    // Awaited while the confirm is still held, so the second tap has to return by itself instead
    // of queueing behind the first.
    awaitTask(sendPay().send());
    held->finish();
    awaitTask(std::move(first));
    EXPECT_EQ(confirms(), 1);
    EXPECT_EQ(resets, 1);
}

// What stops Send and Pay before anything reaches the server.
struct RefusalCase
{
    const char *name;
    bool pay;
    // Puts the chain into the state to be refused, just before the action runs.
    std::function<void(CartChain &)> arrange;
    bool shiftAllows;
    QStringList toasts;
    int customerListOpened;
    // Empty where the refusal comes earlier: the cart, customer and total checks all stop the
    // action before the shift is asked about.
    QStringList shiftChecks;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class SendPayRefusal : public SendPayFixture, public testing::WithParamInterface<RefusalCase>
{
};

// Changes the type in the screen's context only. The cart in the chain keeps its own orderType, so
// rows that need both set them separately.
void withType(CartChain &chain, OrderType type)
{
    chain.updateContext([type](OrderContext &c) { c.orderType = type; });
}

// The refusals differ in what staff see: a missing cart gives a toast, a missing customer a toast
// and the customer list, while a zero total or a refused shift adds neither here.
const RefusalCase kRefusals[] = {
    { "SendWithoutCart", false, [](CartChain &c) { c.setCart(std::nullopt); }, true,
        { "Add an item to the order first." }, 0, {} },
    { "PayWithoutCart", true, [](CartChain &c) { c.setCart(std::nullopt); }, true,
        { "Add an item to the order first." }, 0, {} },
    { "SendDeliveryWithoutCustomer", false, [](CartChain &c) { withType(c, OrderType::delivery); },
        true, { "Add a customer to this delivery order first." }, 1, {} },
    { "PayCollectionWithoutCustomer", true,
        [](CartChain &c) { withType(c, OrderType::collection); }, true,
        { "Add a customer to this collection order first." }, 1, {} },
    { "SendCollectionCartWithoutCustomer", false,
        [](CartChain &c) {
            // The screen's context takes the type of the cart it is given.
            Order collection = cart();
            // Here the cart carries the type itself, unlike the rows above that change the context
            // alone.
            collection.orderType = OrderType::collection;
            c.setCart(collection);
            withType(c, OrderType::collection);
        },
        true, { "Add a customer to this collection order first." }, 1, {} },
    { "SendDeliveryWhoseCartLacksTheCustomerPickedOnScreen", false,
        [](CartChain &c) {
            // The customer is on screen but its patch failed: the cart does not carry it.
            withType(c, OrderType::delivery);
            Customer customer;
            customer.id = QStringLiteral("cu-1");
            // Only the context gets the customer, so the row passes only if the check goes by the
            // cart.
            c.updateContext([&customer](OrderContext &context) { context.customer = customer; });
        },
        true, { "Add a customer to this delivery order first." }, 1, {} },
    { "PayZeroTotal", true, [](CartChain &c) { c.setCart(cart(QStringLiteral("c1"), 0)); }, true,
        {}, 0, {} },
    { "SendWithShiftRefused", false, [](CartChain &) {}, false, {}, 0, { "send_order" } },
    { "PayWithShiftRefused", true, [](CartChain &) {}, false, {}, 0, { "pay_order" } },
};

TEST_P(SendPayRefusal, NothingReachesTheServerAndTheTillKeepsItsCart)
{
    const RefusalCase &c = GetParam();
    // The routes are served although none should be used, so an action that slips through runs on
    // and shows up in the recorded requests.
    serveConfirm();
    serveTenders();
    c.arrange(chain);
    // Taken after arrange, since some rows remove the cart themselves. Only its presence is
    // compared at the end.
    const std::optional<Order> before = chain.cart();
    shiftAllows = c.shiftAllows;
    if (c.pay) {
        pay();
    } else {
        send();
    }
    EXPECT_EQ(toasts, c.toasts);
    EXPECT_EQ(customerListOpened, c.customerListOpened);
    EXPECT_EQ(shiftChecks, c.shiftChecks);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(dialog->shown.empty());
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(chain.cart().has_value(), before.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Checks, SendPayRefusal, testing::ValuesIn(kRefusals), testing_support::rowName);

// The counterpart of the delivery refusals: the same type passes once the cart itself holds the
// customer.
TEST_F(SendPayFixture, ADeliveryOrderWithItsCustomerIsSent)
{
    serveConfirm();
    withType(chain, OrderType::delivery);
    Customer customer;
    customer.id = QStringLiteral("cu-1");
    Order delivery = cart();
    delivery.orderType = OrderType::delivery;
    delivery.customer = customer;
    chain.setCart(delivery);
    withType(chain, OrderType::delivery);
    send();
    EXPECT_EQ(confirms(), 1);
    EXPECT_EQ(customerListOpened, 0);
}

} // namespace
} // namespace send_pay_test
