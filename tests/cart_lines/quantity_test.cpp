// Plus and minus on the order panel: taps are collected per line and sent as one update after the
// quiet period, never take a line below one, follow a running update at once, and reduce a line
// of a sent or foreign order only with a manager's approval.
#include "lines_fixture.h"
#include "row_name.h"

namespace {

using namespace lines_test;

class QuantityTest : public LinesFixture
{
protected:
    // Created in the body, once the chain and the timers of the base exist. As a member of the
    // derived class it is also destroyed before them.
    QuantityTest() { lines = std::make_unique<CartLineChanges>(chain, lineDeps()); }

    void tap(const QString &lineId, int delta)
    {
        // Looks the line up anew for each tap, so the call gets the quantity the chain holds now.
        // A failed assertion leaves only this function, not the test that called it.
        const CartItem *line = cart_lines::lineOf(chain, lineId);
        ASSERT_NE(line, nullptr);
        lines->onQuantityChange(*line, delta);
    }
    QByteArray quantityBody(int quantity)
    {
        // The request carries the resulting quantity, not the difference: three plus taps on a
        // quantity of 1 send 4. The tests compare the bytes, so spacing and key order count.
        return QStringLiteral(R"({"cart_item":{"quantity":%1}})").arg(quantity).toUtf8();
    }

    std::unique_ptr<CartLineChanges> lines;
};

TEST_F(QuantityTest, ThreeQuickPlusTapsSendOneUpdateWhenTheLastQuietPeriodEnds)
{
    hold({ { "ci1", 1 } });
    server.on("PATCH", linePath("ci1"), FakeResponse::json(cartAnswer({ { "ci1", 4 } })));
    for (int i = 0; i < 3; ++i) {
        tap("ci1", +1);
        // Every tap starts the quiet period again: one timer of 400 ms is armed, never more.
        EXPECT_EQ(timers->armed(), std::vector<std::chrono::milliseconds>({ 400ms }));
    }
    EXPECT_EQ(quantitiesOf(chain.cart()), QList<qint64>({ 1 })) << "not shown before the answer";
    // Gives a request sent too early the chance to arrive before the count is read.
    testing_support::spin();
    EXPECT_EQ(server.requestCount(), 0);

    ASSERT_TRUE(timers->fire(400ms));
    settle();
    const auto patches = sent("PATCH", linePath("ci1"));
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches.first().body, quantityBody(4));
    EXPECT_EQ(quantitiesOf(chain.cart()), QList<qint64>({ 4 }));
    EXPECT_EQ(lines->pendingDelta("ci1"), 0);
    EXPECT_TRUE(reasons.isEmpty());
}

struct SilentTaps
{
    const char *name;
    // What the line holds before the first tap.
    qint64 quantity;
    QList<int> taps;
};
// GoogleTest finds this overload through the type's namespace and prints the row's name in a
// failure instead of its raw bytes.
void PrintTo(const SilentTaps &row, std::ostream *os)
{
    *os << row.name;
}

class SilentTapsTest : public QuantityTest, public ::testing::WithParamInterface<SilentTaps>
{
};

TEST_P(SilentTapsTest, SendNothing)
{
    // On a foreign order a real reduction would ask a manager, which gives the check for no
    // reasons its meaning.
    hold({ { "ci1", GetParam().quantity } }, Owner::foreign);
    for (const int delta : GetParam().taps) {
        tap("ci1", delta);
    }
    // The result is not asserted, unlike in the other tests, because these taps need not leave a
    // timer armed.
    timers->fire(400ms);
    settle();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(reasons.isEmpty()) << "nothing to reduce, nothing to approve";
    EXPECT_FALSE(lines->hasPendingChanges());
}

// In plusThenMinus the quantity goes 3, 4, 3 and ends where it began. The taps of
// minusThenPlusAtOne add up to -1, but with a floor of one they go 1, 1, 2, 1, so there is no
// change to send.
INSTANTIATE_TEST_SUITE_P(Table, SilentTapsTest,
    ::testing::Values(SilentTaps { "minusAtOne", 1, { -1 } },
        SilentTaps { "minusTwiceAtOne", 1, { -1, -1 } },
        SilentTaps { "plusThenMinus", 3, { +1, -1 } },
        SilentTaps { "minusThenPlusAtOne", 1, { -1, +1, -1 } }),
    testing_support::rowName);

TEST_F(QuantityTest, TapsDuringARunningUpdateFollowAsSoonAsItIsAnswered)
{
    hold({ { "ci1", 1 } });
    const auto firstAnswer = std::make_shared<CompletionSignal>();
    // The queued answer serves the first update and is held until firstAnswer finishes; the one
    // registered with on serves the follow-up.
    server.enqueue("PATCH", linePath("ci1"),
        FakeResponse::json(cartAnswer({ { "ci1", 2 } })).until(firstAnswer));
    server.on("PATCH", linePath("ci1"), FakeResponse::json(cartAnswer({ { "ci1", 4 } })));
    tap("ci1", +1);
    ASSERT_TRUE(timers->fire(400ms));
    // The first update must have reached the server before the next taps, or they would not fall
    // into a running update.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));

    // The chain still shows 1 here, but the running update already asks for 2. The two taps count
    // from there, so the follow-up sends 2 + 2 = 4 and not 1 + 2 = 3.
    tap("ci1", +1);
    tap("ci1", +1);
    firstAnswer->finish();
    // No quiet period this time: the follow-up goes out without its timer being fired.
    ASSERT_TRUE(waitUntil([&] { return sent("PATCH", linePath("ci1")).size() == 2; }));
    settle();
    const auto patches = sent("PATCH", linePath("ci1"));
    EXPECT_EQ(patches.at(0).body, quantityBody(2));
    EXPECT_EQ(patches.at(1).body, quantityBody(4));
    EXPECT_TRUE(timers->armed().empty()) << "the follow-up took the line's timer with it";
    EXPECT_EQ(quantitiesOf(chain.cart()), QList<qint64>({ 4 }));
}

struct Reduction
{
    const char *name;
    Owner owner;
    int delta;
    bool approves;
    // The reasons the guard is expected to record, in order; empty when no manager may be asked.
    QStringList asked;
    // The quantity in the one expected update, or nullopt when none may be sent.
    std::optional<int> sentQuantity;
};
void PrintTo(const Reduction &row, std::ostream *os)
{
    *os << row.name;
}

class ReductionTest : public QuantityTest, public ::testing::WithParamInterface<Reduction>
{
};

TEST_P(ReductionTest, AsksAManagerOnlyToReduceALineOfASentOrForeignOrder)
{
    const Reduction &row = GetParam();
    hold({ { "ci1", 3 } }, row.owner);
    managerApproves = row.approves;
    // Registered for the refused rows as well, so an update sent in spite of the refusal would get
    // a normal answer and show up in patches.
    server.on(
        "PATCH", linePath("ci1"), FakeResponse::json(cartAnswer({ { "ci1", 3 + row.delta } })));
    tap("ci1", row.delta);
    ASSERT_TRUE(timers->fire(400ms));
    settle();
    EXPECT_EQ(reasons, row.asked);
    const auto patches = sent("PATCH", linePath("ci1"));
    if (row.sentQuantity) {
        ASSERT_EQ(patches.size(), 1);
        EXPECT_EQ(patches.first().body, quantityBody(*row.sentQuantity));
    } else {
        EXPECT_TRUE(patches.isEmpty());
        // After a refusal the line keeps its 3, since the reduction was neither sent nor shown.
        EXPECT_EQ(quantitiesOf(chain.cart()), QList<qint64>({ 3 }));
    }
}

// Comparing with a list of one also checks that the manager is asked exactly once per reduction.
const QStringList kAsked { manager_reasons::kReduceQuantity };

// The rows that expect no question have approves set to false, so a guard consulted by mistake
// would stop the update and fail the row twice. sentDraftMinusApproved takes two off in a single
// tap: 3 - 2 = 1, the lowest quantity allowed.
INSTANTIATE_TEST_SUITE_P(Table, ReductionTest,
    ::testing::Values(Reduction { "ownDraftMinus", Owner::ownDraft, -1, false, {}, 2 },
        Reduction { "foreignPlus", Owner::foreign, +1, false, {}, 4 },
        Reduction { "foreignMinusApproved", Owner::foreign, -1, true, kAsked, 2 },
        Reduction { "foreignMinusRefused", Owner::foreign, -1, false, kAsked, std::nullopt },
        Reduction { "sentDraftMinusApproved", Owner::sentDraft, -2, true, kAsked, 1 },
        Reduction { "sentDraftMinusRefused", Owner::sentDraft, -1, false, kAsked, std::nullopt }),
    testing_support::rowName);

TEST_F(QuantityTest, AFailedUpdateIsAlwaysReportedAndAReplacedCartGoesToTheRecovery)
{
    hold({ { "ci1", 1 } });
    // Queued for one request only, so the second update further down gets its own answer.
    server.enqueue("PATCH", linePath("ci1"), FakeResponse::json("{}", 500));
    tap("ci1", +1);
    ASSERT_TRUE(timers->fire(400ms));
    settle();
    EXPECT_EQ(toasts, QStringList({ "failed" })) << "the line is still on screen";
    ASSERT_EQ(crashReports.events().size(), 1) << "sent whatever the logging switch says";
    const QVariantMap context = crashReports.events().first().contexts.value("cart_line");
    EXPECT_EQ(context.value("location"), QStringLiteral("_flushQuantityUpdate"));
    EXPECT_EQ(context.value("cartId"), kCart);
    EXPECT_EQ(context.value("cartItemId"), QStringLiteral("ci1"));
    // The quantity the failed update asked for, 1 + 1, not the one still in the cart.
    EXPECT_EQ(context.value("quantity").toInt(), 2);
    EXPECT_TRUE(recovered.isEmpty());

    // The request goes to c1 but the answer describes c9; this difference in ids is what makes it
    // a replaced cart.
    Standing other;
    other.id = QStringLiteral("c9");
    server.enqueue(
        "PATCH", linePath("ci1"), FakeResponse::json(cartAnswer({ { "ci1", 2 } }, other)));
    // Read before the tap, so the comparison shows that the recovery receives the generation the
    // tap was made under.
    const int generation = chain.generation();
    tap("ci1", +1);
    ASSERT_TRUE(timers->fire(400ms));
    settle();
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_EQ(
        recovered.first(), std::make_pair(QStringLiteral("_flushQuantityUpdate"), generation));
    EXPECT_EQ(crashReports.events().size(), 1) << "the recovery reports a replaced cart itself";
    // The fixture's recover only records, so a changed id here would mean that the line update
    // itself had taken over the other order.
    EXPECT_EQ(chain.cartId(), kCart) << "the other order is the recovery's to show";
}

TEST_F(QuantityTest, ANewCartDropsTapsStillInTheirQuietPeriod)
{
    hold({ { "ci1", 1 } });
    tap("ci1", +1);
    Standing other;
    other.id = QStringLiteral("c2");
    // The new cart has a line with the same id, ci1, so the taps have to be dropped because the
    // cart changed, not because their line is gone.
    chain.setCart(cartOf({ { "ci1", 1 } }, other));
    EXPECT_TRUE(timers->armed().empty());
    EXPECT_FALSE(lines->hasPendingChanges());
    // Lets a request that slipped out be counted before the check for none.
    settle();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(QuantityTest, FlushAllSendsWaitingTapsAtOnceAndReturnsWhenTheChainHasSettled)
{
    hold({ { "ci1", 1 }, { "ci2", 2 } });
    // Each answer holds the whole cart: the one for ci1 still has ci2 at 2, the one for ci2 has
    // both changes. The expected 2, 3 therefore relies on ci1 being sent first; in the other order
    // the last answer would read 2, 2.
    server.on(
        "PATCH", linePath("ci1"), FakeResponse::json(cartAnswer({ { "ci1", 2 }, { "ci2", 2 } })));
    server.on(
        "PATCH", linePath("ci2"), FakeResponse::json(cartAnswer({ { "ci1", 2 }, { "ci2", 3 } })));
    tap("ci1", +1);
    tap("ci2", +1);
    // No timer is fired and settle is not called, so the checks below rest on flushAll alone
    // having waited for both answers.
    awaitTask(lines->flushAll());
    EXPECT_EQ(sent("PATCH", linePath("ci1")).size(), 1);
    EXPECT_EQ(sent("PATCH", linePath("ci2")).size(), 1);
    EXPECT_EQ(quantitiesOf(chain.cart()), QList<qint64>({ 2, 3 }));
    EXPECT_TRUE(timers->armed().empty());
    EXPECT_FALSE(lines->hasPendingChanges());
}

} // namespace
