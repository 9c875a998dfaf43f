// The cart chain: steps run one after another, a new cart drops what was queued for the old one,
// the busy flag follows counted steps, and the own-draft rule.
#include "await.h"
#include "pages/create_order/state/model/cart_chain.h"
#include "utils/completion_signal.h"

#include <gtest/gtest.h>

#include <QCoroSignal>

using namespace testing_support;

namespace {

// Builds a cart that meets the own-draft rule by default: status cart, unpaid and with no kitchen
// time. A test then breaks one condition at a time.
Order cartNamed(const QString &id, OrderStatus status = OrderStatus::cart)
{
    Order order;
    order.id = id;
    order.orderStatus = EnumValue<OrderStatus>(status);
    order.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::unpaid);
    return order;
}

// A step that records its start and then waits until the test lets it go.
struct HeldStep
{
    QStringList *log;
    QString name;
    // Created anew for each HeldStep, so releasing one leaves the others waiting. It is shared
    // with the coroutine, which may still need it when the HeldStep is gone.
    std::shared_ptr<CompletionSignal> release = std::make_shared<CompletionSignal>();

    CartChain::Step step() const
    {
        // Captures of a coroutine lambda live in the lambda object, not in the coroutine's frame.
        // Whoever runs the step must therefore keep the returned function alive until the
        // coroutine has ended.
        return [log = log, name = name, release = release](CartTicket) -> QCoro::Task<void> {
            log->append(name + QStringLiteral(" start"));
            // A signal that was sent before anyone waited is not sent again. Without this check a
            // step released ahead of time would wait forever.
            if (!release->finished()) {
                co_await qCoro(release.get(), &CompletionSignal::done);
            }
            log->append(name + QStringLiteral(" end"));
        };
    }
};

TEST(CartChainTest, StepsRunOneAfterAnotherInQueueOrder)
{
    CartChain chain;
    QStringList log;
    const HeldStep first { &log, "a" };
    const HeldStep second { &log, "b" };
    // On an idle chain the step starts inside enqueue(), so "a start" is in the log before the
    // event loop runs.
    auto a = chain.enqueue(first.step(), CartChain::Counting::counted);
    auto b = chain.enqueue(second.step(), CartChain::Counting::counted);
    EXPECT_EQ(log, QStringList({ "a start" }));
    // Counted steps are pending from the moment they are queued, so the waiting second step counts
    // as well as the running first one.
    EXPECT_EQ(chain.pendingMutations(), 2);
    EXPECT_TRUE(chain.isBusy());
    first.release->finish();
    // The third entry is "b start": the second step begins after the first has ended, and that
    // hand-over may need the event loop.
    ASSERT_TRUE(waitUntil([&log] { return log.size() == 3; }));
    EXPECT_EQ(log, QStringList({ "a start", "a end", "b start" }));
    EXPECT_EQ(chain.pendingMutations(), 1);
    second.release->finish();
    awaitTask(std::move(b));
    EXPECT_FALSE(chain.isBusy());
    EXPECT_EQ(log.size(), 4);
}

// The first step stands for an add that creates the cart, while the second was queued when there
// was no cart yet. Setting the cart raises the generation, which is what drops the second.
TEST(CartChainTest, ANewCartDropsStepsQueuedForTheOldOneButLetsNewStepsRunAtOnce)
{
    CartChain chain;
    QStringList log;
    const HeldStep running { &log, "first add" };
    const HeldStep queued { &log, "second add" };
    auto first = chain.enqueue(running.step(), CartChain::Counting::counted);
    auto second = chain.enqueue(queued.step(), CartChain::Counting::counted);
    const int before = chain.generation();
    QList<bool> busy;
    // Connected after both steps were queued, so the change to busy is not recorded and the list
    // holds just the false caused by setCart().
    QObject::connect(&chain, &CartChain::busyChanged, [&busy](bool b) { busy.append(b); });

    chain.setCart(cartNamed("c1")); // the first add's answer made the cart
    EXPECT_EQ(chain.generation(), before + 1);
    EXPECT_FALSE(chain.isBusy()) << "a cancel clears the busy flag";
    EXPECT_EQ(busy, QList<bool>({ false }));

    // A step queued for the new cart does not wait for the old, still running one.
    const HeldStep fresh { &log, "third" };
    // Released before it is queued, so it can run straight through. The first step is still held
    // here, and awaiting this one would never end if it queued behind it.
    fresh.release->finish();
    awaitTask(chain.enqueue(fresh.step()));
    EXPECT_TRUE(log.contains("third end"));

    running.release->finish();
    awaitTask(std::move(first));
    // The dropped step's task must still finish, or whoever awaits it would hang.
    awaitTask(std::move(second));
    EXPECT_FALSE(log.contains("second add start")) << "queued for a screen without a cart";
    // The count went from 2 to 0 when the cart was set. The old steps end after that and must not
    // be subtracted again, which would leave it at -2.
    EXPECT_EQ(chain.pendingMutations(), 0);
}

// A ticket is a snapshot that is compared with the chain later. The test changes the id, the shown
// flag and the generation in turn, and each change alone has to make it stale.
TEST(CartChainTest, CurrentnessFollowsIdGenerationAndScreen)
{
    CartChain chain;
    const CartTicket none = chain.ticket();
    EXPECT_TRUE(chain.isCurrent(none)) << "no cart and no id count as equal";

    Order cart = cartNamed("c1");
    CartItem line;
    line.id = "line-1";
    cart.cartItems = QList<CartItem> { line };
    chain.setCart(cart);
    const CartTicket t = chain.ticket();
    EXPECT_FALSE(chain.isCurrent(none));
    // An item check needs a current ticket and also a line with that id in the cart, so line-2
    // fails although the ticket is fine.
    EXPECT_TRUE(chain.isCurrentItem(t, "line-1"));
    EXPECT_FALSE(chain.isCurrentItem(t, "line-2"));

    chain.setCart(cart); // the same cart again: same generation
    EXPECT_TRUE(chain.isCurrent(t));
    chain.setShown(false);
    EXPECT_FALSE(chain.isCurrent(t));
    // Shown again first, so that the hidden screen cannot be the reason for the last check being
    // false.
    chain.setShown(true);
    chain.startNewGeneration();
    EXPECT_FALSE(chain.isCurrent(t));
}

TEST(CartChainTest, OwnDraftIsKeptOnlyWhileItIsTheSameUnsentUnpaidCart)
{
    // Each row alters one property of a cart that would otherwise count as the same draft, so a
    // failure points at one condition of the rule.
    struct Row
    {
        const char *name;
        std::function<void(Order &)> change;
        bool kept;
    };
    const std::vector<Row> rows = {
        { "same cart", [](Order &) {}, true },
        { "other cart", [](Order &o) { o.id = "other"; }, false },
        { "sent to kitchen", [](Order &o) { o.kitchenSentAt = QDateTime::currentDateTime(); },
            false },
        { "paid", [](Order &o) { o.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::paid); },
            false },
        { "no longer a cart",
            [](Order &o) { o.orderStatus = EnumValue<OrderStatus>(OrderStatus::inKitchen); },
            false },
    };
    for (const Row &row : rows) {
        // A new chain per row, because a row that loses the draft would leave nothing for the next
        // one to keep.
        CartChain chain;
        chain.setCart(cartNamed("c1"));
        // Set after the cart, since the draft id is reviewed when a cart is set.
        chain.setOwnDraftCartId(QStringLiteral("c1"));
        Order next = cartNamed("c1");
        row.change(next);
        chain.setCart(next);
        EXPECT_EQ(chain.ownDraftCartId().has_value(), row.kept) << row.name;
    }
    // Removing the cart altogether is checked apart from the table, as the rows can only alter an
    // order and not take it away.
    CartChain chain;
    chain.setCart(cartNamed("c1"));
    chain.setOwnDraftCartId(QStringLiteral("c1"));
    int cleared = 0;
    QObject::connect(&chain, &CartChain::cartCleared, [&cleared] { ++cleared; });
    chain.setCart(std::nullopt);
    EXPECT_FALSE(chain.ownDraftCartId());
    EXPECT_EQ(cleared, 1);
}

TEST(CartChainTest, AFailingStepNeverStopsTheChain)
{
    CartChain chain;
    const CartChain::Step failing = [](CartTicket) -> QCoro::Task<void> {
        throw std::runtime_error("boom");
        // Never reached, but it makes the lambda a coroutine. The exception then ends up in the
        // task; without this line it would be thrown straight out of the call that creates the
        // task.
        co_return;
    };
    bool ran = false;
    const CartChain::Step next = [&ran](CartTicket) -> QCoro::Task<void> {
        ran = true;
        co_return;
    };
    auto a = chain.enqueue(failing, CartChain::Counting::counted);
    awaitTask(chain.enqueue(next));
    EXPECT_TRUE(ran);
    // The failed step was counted, so its count has to be taken back on the failing path too, or
    // the screen would stay busy.
    EXPECT_FALSE(chain.isBusy());
    awaitTask(std::move(a));
}

TEST(CartChainTest, DrainWaitsForEveryQueuedStep)
{
    CartChain chain;
    QStringList log;
    const HeldStep held { &log, "a" };
    auto a = chain.enqueue(held.step());
    bool drained = false;
    // Named: the coroutine reads its captures from the lambda, which must outlive it.
    const auto drainThenMark = [&]() -> QCoro::Task<void> {
        co_await chain.drain();
        drained = true;
    };
    auto waiter = drainThenMark();
    // Gives the event loop a chance to run, so a drain that finished too early would be seen by
    // the next check.
    spin();
    EXPECT_FALSE(drained);
    held.release->finish();
    awaitTask(std::move(waiter));
    EXPECT_TRUE(drained);
}

// The chain is destroyed while its step is suspended. When the step resumes, the code that follows
// it must not take the count back or send signals on the dead chain.
TEST(CartChainTest, AChainGoneBeforeItsStepEndsIsNotTouched)
{
    QStringList log;
    const HeldStep held { &log, "a" };
    // Declared outside the block so that the task outlives the chain and can still be awaited.
    QCoro::Task<void> task;
    {
        CartChain chain;
        task = chain.enqueue(held.step(), CartChain::Counting::counted);
    }
    // Resumes the step after its chain is gone; the log then shows that the step itself still ran
    // to its end.
    held.release->finish();
    awaitTask(std::move(task));
    EXPECT_EQ(log, QStringList({ "a start", "a end" }));
}

} // namespace
