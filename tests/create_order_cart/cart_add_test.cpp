// Adding products to the order-taking screen's cart: the first add makes the cart, the chain
// keeps a second tap from making another, the order context is patched onto the cart, a till
// reset drops answers for the cart it cleared, and failures reach staff only while they matter.
#include "cart_state_fixture.h"

#include "utils/completion_signal.h"

namespace cart_state_test {
namespace {

// The first answer is held back by a signal, so the second tap arrives while no cart id exists
// yet. It must wait in the chain and read the id only when its turn comes; reading it at the tap
// would send a second POST to carts/items and make a second cart.
TEST_F(CartStateTest, TheFirstAddMakesTheCartAndASecondTapDuringItGoesToThatCart)
{
    const auto release = std::make_shared<CompletionSignal>();
    server.on(
        "POST", "/api/v3/carts/items", FakeResponse::json(cartAnswer("c1", 0)).until(release));
    // The last argument makes this answer carry two items, which is the size checked at the end.
    server.on("POST", "/api/v3/carts/c1/items", FakeResponse::json(cartAnswer("c1", 0, "cart", 2)));

    auto first = state->handleAddProduct(garlicBread());
    auto second = state->handleAddProduct(garlicBread());
    EXPECT_TRUE(state->chain().isBusy()) << "the menu keeps Add disabled meanwhile";
    // Releasing before the request is in flight would not test the overlap, so the test first
    // waits until the server has seen it.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", "carts/items") == 1; }));
    release->finish();

    EXPECT_EQ(awaitTask(std::move(first)), AddOutcome::added);
    EXPECT_EQ(awaitTask(std::move(second)), AddOutcome::added)
        << "a tap queued before the cart existed goes to the cart the first add made";
    EXPECT_EQ(requestsTo("POST", "carts/items"), 1) << "one cart only";
    EXPECT_EQ(requestsTo("POST", "carts/c1/items"), 1);
    EXPECT_EQ(cartId(), "c1");
    EXPECT_EQ(state->chain().ownDraftCartId(), QStringLiteral("c1"));
    EXPECT_FALSE(state->chain().isBusy());
    EXPECT_EQ(settled, QStringList({ "c1", "c1" })) << "the owner keeps the new cart";
    EXPECT_EQ(menuReturns, 2) << "the menu goes back to the category after each add";
    // The order stream delivers through the event loop, so it is given a turn before the published
    // ids are read.
    testing_support::spin();
    EXPECT_EQ(published.first(), QStringLiteral("c1"))
        << "the root hears the cart on the order stream";

    const QByteArray body = server.requestsTo("POST", "/api/v3/carts/items").at(0).body;
    EXPECT_TRUE(body.contains(R"("product_id":"p_2")")) << body.toStdString();
    EXPECT_TRUE(body.contains(R"("quantity":1)")) << body.toStdString();
    ASSERT_TRUE(state->cart()->cartItems.has_value());
    EXPECT_EQ(state->cart()->cartItems->size(), 2);
}

// Here the reset comes while there is no cart to clear. The queued adds must still be dropped, so
// the check cannot rest on a changed cart id: it is empty before and after the reset.
TEST_F(CartStateTest, AResetOfTheEmptyTillStillDropsTheAddsQueuedBeforeIt)
{
    const auto release = std::make_shared<CompletionSignal>();
    server.on(
        "POST", "/api/v3/carts/items", FakeResponse::json(cartAnswer("c1", 0)).until(release));

    auto first = state->handleAddProduct(garlicBread());
    auto second = state->handleAddProduct(garlicBread());
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", "carts/items") == 1; }));
    resetTill();
    release->finish();

    EXPECT_EQ(awaitTask(std::move(first)), AddOutcome::dropped);
    EXPECT_EQ(awaitTask(std::move(second)), AddOutcome::dropped);
    EXPECT_FALSE(state->cart().has_value()) << "the cleared till brings no cart back";
    // The second add was still queued at the reset, so it must end without sending a request.
    EXPECT_EQ(requestsTo("POST", "carts/c1/items"), 0);
}

struct ContextCase
{
    const char *name;
    OrderType orderType;
    bool withCustomer;
    // Total after two adds: 2 means a patch for every add, 1 a patch for one of them, 0 none.
    int patchesAfterTwoAdds;
    const char *patchHolds; // a piece of every patch's body; "" when none is sent
};

void PrintTo(const ContextCase &row, std::ostream *out)
{
    *out << row.name;
}

class ContextPatch : public CartStateTest, public ::testing::WithParamInterface<ContextCase>
{
};

// The first add makes cart c1 through carts/items and the second goes to c1's own items. The
// context is the same for every row apart from order type and customer, so the number of patches
// depends on these two alone.
TEST_P(ContextPatch, FollowsTheAddsOfItsOrderType)
{
    const ContextCase &row = GetParam();
    server.on("POST", "/api/v3/carts/items", FakeResponse::json(cartAnswer("c1")));
    server.on("POST", "/api/v3/carts/c1/items", FakeResponse::json(cartAnswer("c1", 0, "cart", 2)));
    server.on("PATCH", "/api/v3/carts/c1", FakeResponse::json(cartAnswer("c1")));
    setContext([&row](OrderContext &c) {
        c.orderType = row.orderType;
        c.tableId = QStringLiteral("t5");
        c.orderSourceCode = QStringLiteral("phone");
        if (row.withCustomer) {
            // The work address comes first on purpose: a patch that simply took the first one
            // would hold "1 Mill Lane" and fail the delivery row.
            c.customer = customerWith({ address("work", "1 Mill Lane", "LS1 1AA"),
                address("home", "2 Park Road", "LS2 2BB") });
        }
    });

    EXPECT_EQ(add(), AddOutcome::added);
    EXPECT_EQ(add(), AddOutcome::added);

    const auto patches = server.requestsTo("PATCH", "/api/v3/carts/c1");
    EXPECT_EQ(patches.size(), row.patchesAfterTwoAdds);
    // With no patches the loop does not run, so the empty patchHolds of those rows is not used.
    for (const auto &patch : patches) {
        EXPECT_TRUE(patch.body.contains(row.patchHolds)) << patch.body.toStdString();
        EXPECT_TRUE(patch.body.contains(R"("order_source_code":"phone")"))
            << patch.body.toStdString();
    }
    // The order type travels in the request that makes the cart, so it is right even for the rows
    // that send no patch.
    const QByteArray firstAdd = server.requestsTo("POST", "/api/v3/carts/items").at(0).body;
    EXPECT_TRUE(firstAdd.contains(
        ("\"order_type\":\"" + EnumCodec<OrderType>::toCode(row.orderType) + "\"").toUtf8()))
        << firstAdd.toStdString();
    EXPECT_EQ(cartId(), "c1");
}

// A table order is patched on both adds, giving 2; delivery and collection with a customer give 1.
// Take-away gives 0 although its context has a customer, a table and an order source, so a filled
// context alone does not cause a patch.
INSTANTIATE_TEST_SUITE_P(Table, ContextPatch,
    ::testing::Values(ContextCase { "table_order_every_add", OrderType::tableOrder, false, 2,
                          R"("table_id":"t5")" },
        ContextCase { "delivery_once_with_the_home_address", OrderType::delivery, true, 1,
            R"("line1":"2 Park Road")" },
        ContextCase {
            "collection_once", OrderType::collection, true, 1, R"("customer_id":"cu-9")" },
        ContextCase { "collection_without_customer_never", OrderType::collection, false, 0, "" },
        ContextCase { "take_away_never", OrderType::takeAway, true, 0, "" }),
    testing_support::rowName);

// The server does make the cart, but its answer belongs to a till that was cleared meanwhile. The
// single "none" in settled and the single menu reset come from the reset; the late answer adds no
// entry, no toast and no return to the category.
TEST_F(CartStateTest, ATillResetDuringAnAddDropsItsAnswer)
{
    const auto release = std::make_shared<CompletionSignal>();
    server.on("POST", "/api/v3/carts/items", FakeResponse::json(cartAnswer("c1")).until(release));
    auto adding = state->handleAddProduct(garlicBread());
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", "carts/items") == 1; }));

    resetTill();
    release->finish();

    EXPECT_EQ(awaitTask(std::move(adding)), AddOutcome::dropped);
    EXPECT_EQ(cartId(), "none") << "the till stays empty";
    EXPECT_EQ(settled, QStringList({ "none" }));
    EXPECT_EQ(menuResets, 1);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(menuReturns, 0);
}

TEST_F(CartStateTest, ATillResetClearsTheCartAndTheOrderContextButKeepsThePhoneChoice)
{
    // Starting with a cart gives the reset something to clear, so "none" below is a real change.
    state->start(cartNamed(QStringLiteral("c1")));
    setContext([](OrderContext &c) {
        c.orderType = OrderType::delivery;
        c.customer = customerWith({});
        c.tableId = QStringLiteral("t5");
        c.orderDate = QDateTime::currentDateTimeUtc();
        c.orderSourceCode = QStringLiteral("phone");
        c.phoneIsCollection = true;
    });
    state->resetCart();
    state->resetCart(); // a second press waits out the same quiet time
    // The fake timers run the pending wait without real time passing. The second fire finds
    // nothing, which shows that two presses leave one timer.
    ASSERT_TRUE(timers->fire(CreateOrderPageState::resetDelay));
    EXPECT_FALSE(timers->fire(CreateOrderPageState::resetDelay)) << "one reset runs";

    EXPECT_EQ(cartId(), "none");
    const OrderContext &c = state->context();
    EXPECT_EQ(c.orderType, OrderType::takeAway);
    // One test for all four optional fields: if any of them still holds a value, the expression is
    // true and the test fails.
    EXPECT_FALSE(c.customer || c.tableId || c.orderDate || c.orderSourceCode);
    EXPECT_TRUE(c.phoneIsCollection);
    EXPECT_EQ(displayResets, 1) << "the customer display goes back to idle";
    EXPECT_EQ(settled, QStringList({ "none" }));
}

// Snoozing is checked before anything is sent, so staff get a notice and the request count stays
// at 0.
TEST_F(CartStateTest, ASnoozedProductNeverReachesTheServer)
{
    EXPECT_EQ(add(garlicBread(true)), AddOutcome::snoozed);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(notices,
        QStringList({ "Garlic bread is snoozed. Bring it back from the menu to sell it." }));
}

struct AddressCase
{
    const char *name;
    QList<Address> addresses;
};

void PrintTo(const AddressCase &row, std::ostream *out)
{
    *out << row.name;
}

class MissingDeliveryAddress : public CartStateTest,
                               public ::testing::WithParamInterface<AddressCase>
{
};

// The address is checked before the cart is made. Checking it only when patching would leave an
// undeliverable cart on the server, as the patch comes after the cart exists.
TEST_P(MissingDeliveryAddress, MakesNoCart)
{
    const QList<Address> addresses = GetParam().addresses;
    setContext([&addresses](OrderContext &c) {
        c.orderType = OrderType::delivery;
        c.customer = customerWith(addresses);
    });
    EXPECT_EQ(add(), AddOutcome::failed);
    EXPECT_EQ(server.requestCount(), 0) << "no cart is made that nobody could deliver";
    EXPECT_EQ(notices, QStringList({ "No address found for delivery order" }));
    EXPECT_EQ(cartId(), "none");
}

// A postcode or first line made of spaces counts as missing, so a plain test for an empty string
// would let the last two rows through.
INSTANTIATE_TEST_SUITE_P(Table, MissingDeliveryAddress,
    ::testing::Values(AddressCase { "no_addresses", {} },
        AddressCase { "no_postcode", { address("home", "2 Park Road", " ") } },
        AddressCase { "blank_first_line", { address("home", "  ", "LS2 2BB") } }),
    testing_support::rowName);

// The add takes two requests, and only the second fails. The outcome is failed, yet the cart from
// the first must be stored: otherwise the next add would make another cart beside it.
TEST_F(CartStateTest, ACartMadeBeforeItsPatchFailedIsKeptOnTheTill)
{
    server.on("POST", "/api/v3/carts/items", FakeResponse::json(cartAnswer("c1")));
    server.on("PATCH", "/api/v3/carts/c1", FakeResponse::json("{}", 500));
    setContext([](OrderContext &c) {
        c.orderType = OrderType::delivery;
        c.customer = customerWith({ address("home", "2 Park Road", "LS2 2BB") });
    });

    EXPECT_EQ(add(), AddOutcome::failed);
    EXPECT_EQ(cartId(), "c1") << "the cart the server made is not left behind";
    EXPECT_EQ(settled, QStringList({ "c1" }));
    EXPECT_EQ(toasts.size(), 1) << "staff are told the order details were not set";
}

struct FailureCase
{
    const char *name;
    bool logging;
    // When set, the till is reset after the request is sent and before its answer is let through.
    bool resetMeanwhile;
    int toasts;
    // Expected number of reports that carry the add_product context, either 0 or 1.
    int contextReports;
};

void PrintTo(const FailureCase &row, std::ostream *out)
{
    *out << row.name;
}

class AddFailure : public CartStateTest, public ::testing::WithParamInterface<FailureCase>
{
};

// The held 500 answer lets the test put a reset between request and failure. Starting with cart c1
// sends the add to that cart's items, so no cart has to be made first.
TEST_P(AddFailure, ToastsWhileCurrentAndReportsUnderTheLoggingSwitch)
{
    const FailureCase &row = GetParam();
    loggingOn = row.logging;
    state->start(cartNamed(QStringLiteral("c1")));
    setContext([](OrderContext &c) {
        c.orderType = OrderType::tableOrder;
        c.tableId = QStringLiteral("t5");
        c.orderSourceCode = QStringLiteral("walk_in");
    });
    const auto release = std::make_shared<CompletionSignal>();
    server.on("POST", "/api/v3/carts/c1/items", FakeResponse::json("{}", 500).until(release));

    auto adding = state->handleAddProduct(garlicBread());
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", "carts/c1/items") == 1; }));
    if (row.resetMeanwhile) {
        resetTill();
    }
    release->finish();
    // The outcome is failed in the reset row too; dropped is what a successful answer gets after a
    // reset.
    EXPECT_EQ(awaitTask(std::move(adding)), AddOutcome::failed);

    EXPECT_EQ(toasts.size(), row.toasts) << toasts.join(" | ").toStdString();
    const auto reports = addReports();
    // This must assert, since reports[0] is read below and a wrong count should end the test here.
    ASSERT_EQ(reports.size(), row.contextReports);
    if (!reports.isEmpty()) {
        const QVariantMap context = reports[0].contexts.value(QStringLiteral("add_product"));
        EXPECT_EQ(context.value("location"), "_handleAddProduct");
        EXPECT_EQ(context.value("terminalId"), "term-12");
        EXPECT_EQ(context.value("orderType"), "OrderType.tableOrder");
        // The report carries the bare id "2", whereas the request body for the same product says
        // "p_2".
        EXPECT_EQ(context.value("itemId"), "2");
        EXPECT_EQ(context.value("itemType"), "MenuItemType.product");
        EXPECT_EQ(context.value("hasSelectedSides"), false);
        EXPECT_EQ(context.value("cartId"), "c1");
        // The key must be there with a null value: contains() sees the key, and an invalid
        // QVariant shows that no customer was set. Leaving the key out would fail the first check.
        EXPECT_TRUE(context.contains("customerId"));
        EXPECT_FALSE(context.value("customerId").isValid());
        EXPECT_EQ(context.value("tableId"), "t5");
        EXPECT_TRUE(context.contains("orderDate"));
        EXPECT_EQ(context.value("orderSourceCode"), "walk_in");
        EXPECT_EQ(context.value("storeId"), "store-4");
        EXPECT_EQ(context.value("storeName"), "High Street");
    }
    EXPECT_EQ(requestsTo("PATCH", "carts/c1"), 0) << "a failed add patches nothing";
}

// Each of the last two rows changes one thing against the first. Logging off removes the report
// but not the toast; a reset removes the toast but not the report, so a failure staff no longer
// need to see is still recorded.
INSTANTIATE_TEST_SUITE_P(Table, AddFailure,
    ::testing::Values(FailureCase { "current_logging_on", true, false, 1, 1 },
        FailureCase { "current_logging_off", false, false, 1, 0 },
        FailureCase { "till_reset_meanwhile", true, true, 0, 1 }),
    testing_support::rowName);

} // namespace
} // namespace cart_state_test
