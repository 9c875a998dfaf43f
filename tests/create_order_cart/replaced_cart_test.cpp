// An add answered with another order: the screen reads its cart again and reloads it, closes it
// or leaves it, and tells staff which in a full sentence; a screen that moved on hears nothing.
#include "cart_state_fixture.h"

#include "utils/completion_signal.h"

namespace cart_state_test {
namespace {

// Goes into the hand-built exception of the last test here; the table rows spell the same words
// out, so a changed sentence shows up as a failed toast check.
const QString kNotSaved
    = QStringLiteral("This order was changed on another till, so your last change was not saved.");

// One row answers the same trigger, an add to c1 that comes back as c2, with a different result
// for the second read of c1. The outcome, toast and remaining cart then depend on that read and on
// whether the till was reset while it ran.
struct RecoveryCase
{
    const char *name;
    FakeResponse reread; // the answer to reading the cart again
    // When true, the answer to the read is held back until the till was reset, so the recovery
    // resumes on a screen that has moved on.
    bool resetDuringRead;
    CartReplacedOutcome outcome;
    const char *toast; // "" when nothing is shown
    const char *cartAfter; // the till's cart once the recovery (and a reset it asked for) ran
};

// GoogleTest finds this overload by the argument's type and prints the row's name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const RecoveryCase &row, std::ostream *out)
{
    *out << row.name;
}

class ReplacedCartRecovery : public CartStateTest,
                             public ::testing::WithParamInterface<RecoveryCase>
{
};

TEST_P(ReplacedCartRecovery, EndsInItsOutcomeWithItsSentence)
{
    const RecoveryCase &row = GetParam();
    loggingOn = true;
    // The cart must be c1, because both fake routes below and the draft_id check name it.
    state->start(cartNamed(QStringLiteral("c1")));
    // Another till sent the cart: adding to it answers with the order that replaced it.
    server.on(
        "POST", "/api/v3/carts/c1/items", FakeResponse::json(cartAnswer("c2", 88, "inkitchen")));
    // Shared because the fake response and the test body both hold it: the response waits for it
    // and the test finishes it.
    const auto release = std::make_shared<CompletionSignal>();
    // A copy, since the parameter is const and until() alters the response.
    FakeResponse reread = row.reread;
    if (row.resetDuringRead) {
        reread.until(release);
    }
    // Registered before the add starts: the recovery sends this read by itself from inside the
    // add, so there is no later moment to set the answer up.
    server.on("GET", "/api/v3/orders/c1", reread);

    auto adding = state->handleAddProduct(garlicBread());
    if (row.resetDuringRead) {
        // The reset has to land while the read is in flight. Waiting for the counted request
        // proves the recovery got as far as reading; resetting sooner would test a different path.
        // The answer is released after the reset.
        ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", "orders/c1") == 1; }));
        resetTill();
        release->finish();
    }
    // The recovery runs inside the add's own task, so once this returns the second read has been
    // dealt with. The row does not pin which unsuccessful outcome the add reports, just that it is
    // not added.
    const AddOutcome outcome = awaitTask(std::move(adding));
    EXPECT_NE(outcome, AddOutcome::added);
    // A closed cart is cleared after the till reset's quiet time.
    timers->fire(CreateOrderPageState::resetDelay);

    // An empty toast string starts with its terminating zero, so the expected list is empty rather
    // than a list holding one empty sentence. Comparing whole lists also fails on a second toast.
    EXPECT_EQ(toasts, row.toast[0] ? QStringList({ QString::fromUtf8(row.toast) }) : QStringList())
        << toasts.join(" | ").toStdString();
    EXPECT_EQ(cartId(), QString::fromUtf8(row.cartAfter));

    // The case is reported, stale ones too, with what the recovery found.
    QList<platform::ReportEvent> reports;
    // Events without the cart_replaced context are passed over, so the count below speaks of this
    // kind of report alone.
    for (const platform::ReportEvent &e : recorder.events()) {
        if (e.contexts.contains(QStringLiteral("cart_replaced"))) {
            reports << e;
        }
    }
    // An ASSERT, because reports[0] is read right after it and would be out of range on an empty
    // list.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].fingerprint,
        QStringList({ "create_order", "cart_replaced", "_performAddProduct" }));
    // The add's result does not say what the recovery decided, so the row's outcome is checked
    // through the tag of the report.
    EXPECT_EQ(reports[0].tags.value(QStringLiteral("cart_replaced_outcome")),
        cartReplacedOutcomeName(row.outcome));
    // The returned order's id and status come from the answer to the add (c2, inkitchen), not from
    // the second read of c1, whose status differs from row to row.
    const QVariantMap context = reports[0].contexts.value(QStringLiteral("cart_replaced"));
    EXPECT_EQ(context.value("draft_id"), "c1");
    EXPECT_EQ(context.value("returned_order_id"), "c2");
    EXPECT_EQ(context.value("returned_order_status"), "inkitchen");
    EXPECT_EQ(context.value("terminal_id"), "term-12");
    EXPECT_EQ(context.value("store_id"), "store-4");
    EXPECT_TRUE(addReports().isEmpty()) << "a replaced cart is not reported as a failed add";
}

// The add is answered with number 88 and the second read with 77, so "Order #77" in a toast shows
// that the number comes from the read. The 404 answer carries no number, and its sentence begins
// with plain "Order". An order in the kitchen is still reloaded, while a paid or ready one is
// closed.
INSTANTIATE_TEST_SUITE_P(Table, ReplacedCartRecovery,
    ::testing::Values(
        RecoveryCase { "still_a_cart_is_reloaded",
            FakeResponse::json(cartAnswer("c1", 77, "cart", 3)), false,
            CartReplacedOutcome::reloaded,
            "This order was changed on another till, so your last change was not saved. It has "
            "been reloaded, please try again.",
            "c1" },
        RecoveryCase { "paid_is_closed_with_its_number",
            FakeResponse::json(cartAnswer("c1", 77, "paid")), false, CartReplacedOutcome::closed,
            "Order #77 is already paid on another till and can no longer be edited here. It has "
            "been closed on this screen.",
            "none" },
        RecoveryCase { "in_the_kitchen_is_reloaded",
            FakeResponse::json(cartAnswer("c1", 77, "inkitchen")), false,
            CartReplacedOutcome::reloaded,
            "This order was changed on another till, so your last change was not saved. It has "
            "been reloaded, please try again.",
            "c1" },
        RecoveryCase { "ready_to_collect_is_closed_with_its_label",
            FakeResponse::json(cartAnswer("c1", 77, "readytocollect")), false,
            CartReplacedOutcome::closed,
            "Order #77 is already ready to collect on another till and can no longer be edited "
            "here. It has been closed on this screen.",
            "none" },
        RecoveryCase { "not_found_has_been_completed",
            FakeResponse::json(R"({"errors":[{"detail":"Not found"}]})", 404), false,
            CartReplacedOutcome::closed,
            "Order has already been completed on another till and can no longer be edited here. "
            "It has been closed on this screen.",
            "none" },
        RecoveryCase { "network_failure_keeps_the_cart", FakeResponse::cutOff(), false,
            CartReplacedOutcome::refetchFailed,
            "This order was changed on another till, so your last change was not saved. "
            "Reloading it failed, please try again. Network connection was interrupted. Please "
            "try again.",
            "c1" },
        RecoveryCase { "till_cleared_meanwhile_is_stale",
            FakeResponse::json(cartAnswer("c1", 77, "cart")), true,
            CartReplacedOutcome::ignoredStale, "", "none" }),
    testing_support::rowName);

// Calls the recovery directly with a made-up error instead of going through an add, so the
// generation it is given can be chosen freely.
TEST_F(CartStateTest, AReloadedCartKeepsItsGenerationAndReachesTheOwner)
{
    state->start(cartNamed(QStringLiteral("c1")));
    // Taken after start(), since putting a new cart on the chain can itself raise the generation.
    const int generation = state->chain().generation();
    server.on("GET", "/api/v3/orders/c1", FakeResponse::json(cartAnswer("c1", 77, "cart", 3)));
    const CartReplacedException error(QStringLiteral("_flushQuantityUpdate"), QStringLiteral("c1"),
        QStringLiteral("c2"), std::nullopt, kNotSaved);

    EXPECT_EQ(awaitTask(state->recoverReplacedCart(error, QString(), generation)),
        CartReplacedOutcome::reloaded);
    // The reload brings the same id, so the chain treats it as the same cart. A raised generation
    // would make tickets taken before the reload stale.
    EXPECT_EQ(state->chain().generation(), generation);
    ASSERT_TRUE(state->cart() && state->cart()->cartItems);
    // The three lines come from the server's answer, which shows that the cart's content was
    // replaced and not just its id confirmed.
    EXPECT_EQ(state->cart()->cartItems->size(), 3);
    EXPECT_EQ(settled, QStringList({ "c1" }));
    EXPECT_TRUE(recorder.events().isEmpty()) << "nothing is reported while logging is off";

    // A recovery for an older generation reads nothing and shows nothing.
    toasts.clear();
    EXPECT_EQ(awaitTask(state->recoverReplacedCart(error, QString(), generation - 1)),
        CartReplacedOutcome::ignoredStale);
    // Still one: that is the read of the first recovery above, so the outdated call added none.
    EXPECT_EQ(requestsTo("GET", "orders/c1"), 1);
    EXPECT_TRUE(toasts.isEmpty());
}

} // namespace
} // namespace cart_state_test
