// The order's context edits against the fake back office: the mode switch, the order source,
// table and area, line and order notes and discounts, and the answers that come too late or name
// another order.
#include "pages/create_order/state/model/order_context_edits.h"
#include "server/cart_service.h"
#include "server/customer_service.h"
#include "server/order_service.h"

#include "fake_cart.h"
#include "hand_timers.h"
#include "http_fixture.h"
#include "old_orders.h"
#include "row_name.h"
#include "utils/completion_signal.h"

#include <nlohmann/json.hpp>

using namespace repeat_test;
using namespace std::chrono_literals;
using testing_support::FakeResponse;

namespace {

using Json = nlohmann::ordered_json;

// Gives a customer with exactly one address; without a postcode the address is still there, only
// its postcode is unset.
Customer customerWith(std::optional<QString> postcode)
{
    Customer c;
    c.id = QStringLiteral("cust-9");
    c.firstName = QStringLiteral("Ada");
    Address a;
    a.addrType = QStringLiteral("home");
    a.line1 = QStringLiteral("1 Mill Lane");
    a.postCode = postcode;
    c.addresses = QList<Address> { a };
    return c;
}

// Replaces the discounts sheet: open() finishes at once with the prepared answer, or with no order
// when a test sets none, and keeps the id of the cart it was given.
class ScriptedDiscounts : public DiscountsSheetOpener
{
public:
    QCoro::Task<std::optional<Order>> open(Order cart) override
    {
        shownFor = cart.id;
        co_return answer;
    }
    std::optional<Order> answer;
    QString shownFor;
};

// Runs the edits through the cart, order and customer services over HTTP, with the fake cart
// answering. Toasts, panel changes and owner callbacks are written to lists, so a test can compare
// what happened and in which order.
class ContextEditsTest : public http_test::HttpFixture
{
protected:
    ContextEditsTest()
    {
        // The members below have their initialisers run before this body, so the timers, the
        // discounts and the chain already exist when they are handed over.
        OrderContextEditServices s;
        s.carts = std::make_shared<CartService>(sharedHttp());
        s.orders = std::make_shared<OrderService>(sharedHttp(), nullptr);
        s.customers = std::make_shared<CustomerService>(sharedHttp());
        s.timers = timers;
        s.discounts = discounts;
        s.showInfoToast = [this](const QString &t) { infoToasts.append(t); };
        s.showErrorToast = [this](const QString &t) { errorToasts.append(t); };
        s.closeCustomerView = [this] { panel.append("closed"); };
        s.openCustomerView = [this](const std::optional<Customer> &c) {
            panel.append(c ? "details " + c->id.value_or(QString()) : QStringLiteral("new"));
        };
        s.loggingEnabled = [] { return false; };
        // Only notes the returned id and leaves the chain alone, so a test can see that the edit
        // itself did not take over the other order. The generation passed has to be the current
        // one.
        s.recoverReplacedCart = [this](const CartReplacedException &e, int generation) {
            replaced.append(e.returnedOrderId());
            EXPECT_EQ(generation, chain.generation());
        };
        // Plays the owner by putting the order on the chain. The id is noted first because the
        // order is moved away on the next line.
        s.settleCart = [this](Order order) {
            settled.append(order.id);
            chain.setCart(std::move(order));
        };
        edits = std::make_unique<OrderContextEdits>(chain, std::move(s));
        // Answers the address check, a route the fake cart ignores.
        server.on("GET", "/api/v3/stores/delivery_info", FakeResponse::json(R"({"data":null})"));
    }

    // The screen holds the fake cart as the server has it.
    void holdCart()
    {
        // Tests rely on these values: line ci1 has quantity 2 and order product 101, line ci2 has
        // order product 102.
        cart.lines = { { "ci1", "p_5", 2, "101", std::nullopt },
            { "ci2", "p_7", 1, "102", std::nullopt } };
        // The fake cart does not answer a GET, so its document is queued by hand and read back
        // through the service, which gives the chain an order parsed like any other.
        server.enqueue("GET", "/api/v3/orders/C1", FakeResponse::json(cart.document()));
        const Order order = testing_support::awaitTask(
            std::make_shared<CartService>(sharedHttp())->get(QStringLiteral("C1")), 10s);
        // Drops the GET above, so sent() counts only what the test itself causes.
        server.clearRequests();
        chain.setCart(order);
    }

    // Waits up to ten seconds and drops the task's result; tests check the chain, the lists and
    // the requests instead.
    template<typename T> void run(QCoro::Task<T> task)
    {
        testing_support::awaitTask(std::move(task), 10s);
    }

    QList<testing_support::RecordedRequest> sent() const { return server.requests(); }
    static Json body(const testing_support::RecordedRequest &r)
    {
        return Json::parse(r.body.toStdString());
    }

    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    std::shared_ptr<ScriptedDiscounts> discounts = std::make_shared<ScriptedDiscounts>();
    FakeCart cart { server, QStringLiteral("C1") };
    CartChain chain;
    // Declared after the chain it works on, and so destroyed before it.
    std::unique_ptr<OrderContextEdits> edits;
    QStringList infoToasts;
    QStringList errorToasts;
    QStringList panel;
    QStringList replaced;
    QStringList settled; // what the owner was handed
};

// One row of the mode switch test: the mode chosen, then the type, patch keys and panel entry
// expected from it.
struct ModeCase
{
    const char *name;
    OrderModeSwitch mode;
    bool phoneIsCollection;
    OrderType type;
    // What the patch sends: the type code, and which of the other keys it carries.
    const char *typeCode;
    // Also decides the due time: the patch must carry either due_asap or due_time, not both.
    bool dueAsap;
    bool sendsSource;
    bool sendsTable;
    // The address part applies to delivery only; a collection row sets this too but expects just
    // the customer id.
    bool sendsCustomerAndAddress;
    QStringList panel;
};

// GoogleTest finds this by argument lookup and prints the row's name in messages instead of its
// raw bytes.
void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ModeSwitchTest : public ContextEditsTest, public ::testing::WithParamInterface<ModeCase>
{
};

// Checks the request and the screen for each mode: one patch with the right keys, the matching
// customer panel and the new order type.
TEST_P(ModeSwitchTest, PatchesTheCartAndMovesTheScreenToTheType)
{
    const ModeCase &c = GetParam();
    holdCart();
    const QDateTime later(QDate(2030, 5, 1), QTime(18, 30), Qt::UTC);
    // Fills in customer, date, source and table for each row, so a key missing from the patch was
    // left out because of the mode and not for want of a value.
    chain.updateContext([&](OrderContext &ctx) {
        ctx.customer = customerWith(QStringLiteral("LS1 4AP"));
        ctx.orderDate = later;
        ctx.orderSourceCode = QStringLiteral("phone");
        ctx.tableId = QStringLiteral("t4");
        ctx.phoneIsCollection = c.phoneIsCollection;
    });

    run(edits->onOrderModeChanged(c.mode));

    // A single request also means that a phone delivery switch sends no address check, although
    // the customer has a postcode.
    ASSERT_EQ(sent().size(), 1);
    EXPECT_EQ(sent().first().method, "PATCH");
    EXPECT_EQ(sent().first().path, "/api/v3/carts/C1");
    const Json patch = body(sent().first()).at("order");
    EXPECT_EQ(patch.at("order_type_code"), c.typeCode);
    EXPECT_EQ(patch.contains("due_asap"), c.dueAsap);
    EXPECT_EQ(patch.contains("due_time"), !c.dueAsap);
    EXPECT_EQ(patch.contains("order_source_code"), c.sendsSource);
    EXPECT_EQ(patch.contains("customer_id"), c.sendsCustomerAndAddress);
    if (c.sendsTable) {
        EXPECT_EQ(patch.at("table_id"), "t4");
    } else {
        EXPECT_FALSE(patch.contains("table_id"));
    }
    // Both phone rows send the customer, but only the delivery sends the address.
    if (c.sendsCustomerAndAddress && c.type == OrderType::delivery) {
        EXPECT_EQ(patch.at("address_attributes").at("post_code"), "LS1 4AP");
    } else {
        EXPECT_FALSE(patch.contains("address_attributes"));
    }
    EXPECT_EQ(panel, c.panel);
    EXPECT_EQ(chain.context().orderType, c.type);
    // Delivery and collection keep the chosen date and source; table and takeaway have to clear
    // both, even though they were set above.
    const bool keeps = c.type == OrderType::delivery || c.type == OrderType::collection;
    EXPECT_EQ(chain.context().orderDate, keeps ? std::optional(later) : std::nullopt);
    EXPECT_EQ(chain.context().orderSourceCode.has_value(), keeps);
}

// The two phone rows use the same mode and differ in phoneIsCollection, which turns delivery into
// collection.
INSTANTIATE_TEST_SUITE_P(Modes, ModeSwitchTest,
    ::testing::Values(ModeCase { "table", OrderModeSwitch::table, false, OrderType::tableOrder,
                          "table_order", true, false, true, false, { "closed" } },
        ModeCase { "takeaway", OrderModeSwitch::takeaway, false, OrderType::takeAway, "take_away",
            true, false, false, false, { "closed" } },
        ModeCase { "phone_delivery", OrderModeSwitch::phone, false, OrderType::delivery, "delivery",
            false, true, false, true, { "details cust-9" } },
        ModeCase { "phone_collection", OrderModeSwitch::phone, true, OrderType::collection,
            "collection", false, true, false, true, { "details cust-9" } }),
    testing_support::rowName);

// No customer is put in the context, so the panel opens without one and is noted as "new". The
// type still moves to delivery, with no patch sent.
TEST_F(ContextEditsTest, PhoneWithoutACustomerOpensTheFormAndChangesOnlyTheScreen)
{
    holdCart();
    run(edits->onOrderModeChanged(OrderModeSwitch::phone));
    EXPECT_EQ(panel, QStringList({ "new" }));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(chain.context().orderType, OrderType::delivery);
}

// A plain type change waits for the server's consent: after the 422 the type must not become
// tableOrder. The toast is the bare error text, without the prefix a failed source change adds.
TEST_F(ContextEditsTest, AFailedTypePatchKeepsTheTypeAndShowsWhy)
{
    holdCart();
    cart.failNext("PATCH", "carts/C1", 422);
    run(edits->orderChanged(OrderType::tableOrder));
    EXPECT_EQ(chain.context().orderType, OrderType::takeAway);
    EXPECT_EQ(errorToasts, QStringList({ "Not allowed" })) << "the server's own words";
}

// Covers a delivery and then a collection from the same source, for a customer whose first address
// lacks a postcode.
TEST_F(ContextEditsTest, AnOrderSourceForACustomerWithoutPostcodeWarnsAndStillPatches)
{
    holdCart();
    // The first address has no postcode; the delivery goes to the second, which has one.
    Customer customer = customerWith(std::nullopt);
    // The two addresses differ in type and postcode, so the patch shows which one was used: the
    // warning is still raised, yet "LS2 7HY" is sent.
    customer.addresses->first().addrType = QStringLiteral("office");
    customer.addresses->append(customerWith(QStringLiteral("LS2 7HY")).addresses->first());
    chain.updateContext([&customer](OrderContext &c) { c.customer = customer; });
    const QDateTime at(QDate(2030, 5, 1), QTime(19, 0), Qt::UTC);

    run(edits->onOrderSourceChanged(
        { QStringLiteral("web"), QStringLiteral("Website"), at, false }));

    EXPECT_EQ(infoToasts, QStringList({ "This customer's address has no postcode." }));
    ASSERT_EQ(sent().size(), 1) << "no address check without a postcode";
    const Json patch = body(sent().first()).at("order");
    EXPECT_EQ(patch.at("order_source_code"), "web");
    EXPECT_EQ(patch.at("address_attributes").at("post_code"), "LS2 7HY");
    EXPECT_EQ(chain.context().orderType, OrderType::delivery);
    EXPECT_EQ(chain.context().orderDate, at);
    EXPECT_EQ(chain.context().orderSourceChoice, (std::pair<QString, QString>("web", "Website")));
    EXPECT_FALSE(chain.context().phoneIsCollection);

    // Same source and time, now as a collection. The count staying at 1 means the earlier warning
    // was not repeated.
    run(edits->onOrderSourceChanged(
        { QStringLiteral("web"), QStringLiteral("Website"), at, true }));
    EXPECT_EQ(infoToasts.size(), 1) << "a collection needs no postcode";
    EXPECT_EQ(chain.context().orderType, OrderType::collection);
    EXPECT_TRUE(chain.context().phoneIsCollection);
}

// Unlike a plain type change, a source change moves the screen to delivery even when its patch is
// refused; the user sees a prefixed error and the cart stays C1.
TEST_F(ContextEditsTest, ADeliverySourceVerifiesTheAddressAndAFailedPatchStillMovesTheScreen)
{
    holdCart();
    chain.updateContext(
        [](OrderContext &c) { c.customer = customerWith(QStringLiteral("LS1 4AP")); });
    cart.failNext("PATCH", "carts/C1", 422);

    run(edits->onOrderSourceChanged(
        { QStringLiteral("phone"), std::nullopt, std::nullopt, false }));

    // The address check goes out first and the patch second. The planned failure matches only the
    // patch, so the check is answered normally.
    ASSERT_EQ(sent().size(), 2);
    EXPECT_EQ(sent()[0].path, "/api/v3/stores/delivery_info");
    EXPECT_EQ(sent()[0].queryItem("postcode"), "LS1 4AP");
    ASSERT_EQ(errorToasts.size(), 1);
    EXPECT_EQ(errorToasts.first(), "Failed to update order: Not allowed");
    EXPECT_EQ(chain.cart()->id, "C1");
    EXPECT_EQ(chain.context().orderType, OrderType::delivery);
    EXPECT_FALSE(chain.context().orderSourceChoice) << "no name came with the code";
}

TEST_F(ContextEditsTest, TableAndAreaChangeOnlyTheScreen)
{
    holdCart();
    edits->onAreaChanged(QStringLiteral("a1"));
    edits->onTableChanged(QStringLiteral("t4"));
    edits->onAreaChanged(QStringLiteral("a1")); // the same area keeps the table
    EXPECT_EQ(chain.context().tableId, QStringLiteral("t4"));
    // Moving to another area drops the table, since the one chosen belonged to the area left
    // behind.
    edits->onAreaChanged(QStringLiteral("a2"));
    EXPECT_EQ(chain.context().tableAreaId, QStringLiteral("a2"));
    EXPECT_FALSE(chain.context().tableId);
    // Lets pending work run first; otherwise the empty check could pass before a late request went
    // out.
    testing_support::spin();
    EXPECT_TRUE(sent().isEmpty());
}

// Each line has its own waiting note: the later text for ci1 replaces the earlier one, while the
// note for ci2 must not push out the one for ci1.
TEST_F(ContextEditsTest, NotesOnTwoLinesWithinTheDelayAreBothSentWithOnlyTheNote)
{
    holdCart();
    // A copy, so the lines stay valid when an answer replaces the cart on the chain.
    const QList<CartItem> lines = *chain.cart()->cartItems;
    edits->onItemNoteChanged(lines[0], QStringLiteral("no o"));
    edits->onItemNoteChanged(lines[0], QStringLiteral("no onions"));
    edits->onItemNoteChanged(lines[1], QStringLiteral("extra hot"));
    EXPECT_TRUE(edits->noteWaiting("ci1"));
    EXPECT_TRUE(sent().isEmpty());

    // Fires the 250 ms timers by hand until none is left, so the test does not depend on real
    // time.
    while (timers->fire(250ms)) { }
    ASSERT_TRUE(testing_support::waitUntil([this] { return sent().size() == 2; }));
    testing_support::spin();

    EXPECT_EQ(sent()[0].path, "/api/v3/carts/C1/items/ci1");
    // Compares the whole body, so a quantity sent along with the note would fail here.
    EXPECT_EQ(body(sent()[0]),
        Json::parse(R"({"cart_item":{"order_product":{"id":101,"note":"no onions"}}})"));
    EXPECT_EQ(sent()[1].path, "/api/v3/carts/C1/items/ci2");
    EXPECT_EQ(cart.lines[1].note, QStringLiteral("extra hot"));
    EXPECT_EQ(cart.lines[0].quantity, 2) << "the quantity is left as the server has it";
    // The request is recorded before its answer has been handled, so the chain's cart has to be
    // waited for.
    ASSERT_TRUE(testing_support::waitUntil([this] {
        return chain.cart()->cartItems->at(1).orderProducts.first().note
            == std::optional<QString>("extra hot");
    }));
}

TEST_F(ContextEditsTest, ANoteStillWaitingIsDroppedWhenTheTillIsReset)
{
    holdCart();
    edits->onItemNoteChanged(chain.cart()->cartItems->first(), QStringLiteral("no onions"));
    // Clearing the cart is how these tests reset the till.
    chain.setCart(std::nullopt);
    EXPECT_FALSE(edits->noteWaiting("ci1"));
    // No timer may be left either, or a note for the old cart could still be sent after the reset.
    EXPECT_FALSE(timers->fire(250ms));
}

// Without a cart there is no order to put the note on, so the first call sends nothing. With one,
// the answer is handed to the owner exactly once.
TEST_F(ContextEditsTest, AnOrderNoteIsSentOnlyWithACart)
{
    run(edits->onOrderNoteChanged(QStringLiteral("ring twice")));
    EXPECT_TRUE(sent().isEmpty());

    holdCart();
    run(edits->onOrderNoteChanged(QStringLiteral("ring twice")));
    ASSERT_EQ(sent().size(), 1);
    EXPECT_EQ(sent().first().method, "PUT");
    EXPECT_EQ(body(sent().first()), Json::parse(R"({"order":{"notes":"ring twice"}})"));
    EXPECT_EQ(chain.cart()->notes, QStringLiteral("ring twice"));
    EXPECT_EQ(settled, QStringList({ "C1" }));
}

TEST_F(ContextEditsTest, ADiscountAnswerWithoutProductsKeepsTheCurrentLines)
{
    holdCart();
    Order discounted = *chain.cart();
    discounted.discountTotal = 2.5;
    // Changing the copied list detaches it, so the cart on the chain keeps its products while the
    // scripted answer has none.
    QList<CartItem> bare = *discounted.cartItems;
    for (CartItem &line : bare) {
        line.orderProducts.clear();
    }
    discounted.cartItems = bare;
    discounts->answer = discounted;

    run(edits->onDiscount());

    EXPECT_EQ(discounts->shownFor, "C1");
    // The new total comes from the answer and the products from the cart already held; both must
    // hold, or the answer was either ignored or taken over whole.
    EXPECT_EQ(chain.cart()->discountTotal, 2.5);
    EXPECT_EQ(chain.cart()->cartItems->first().orderProducts.size(), 1);
}

TEST_F(ContextEditsTest, AnAnswerAfterATillResetIsDropped)
{
    holdCart();
    // Has to be set before the change starts, or the answer would go out at once and the reset
    // would come too late.
    const auto hold = cart.holdNext("PATCH", "carts/C1");
    auto change = edits->orderChanged(OrderType::takeAway);
    // Makes sure the patch has reached the server, so the reset happens between request and
    // answer.
    ASSERT_TRUE(testing_support::waitUntil([this] { return sent().size() == 1; }));
    chain.setCart(std::nullopt); // the till is reset while the patch is on its way
    // Differs from the takeAway being patched, so a late answer that was still applied would show
    // in the type.
    chain.updateContext([](OrderContext &c) { c.orderType = OrderType::delivery; });
    // Must come before the wait below, which would otherwise run into its time limit on the held
    // answer.
    hold->finish();
    run(std::move(change));
    EXPECT_FALSE(chain.cart());
    EXPECT_EQ(chain.context().orderType, OrderType::delivery);
    // A dropped answer is not a failure, so the user is told nothing.
    EXPECT_TRUE(errorToasts.isEmpty());
}

// The request goes to C1 but the answer says C9. The edit must not put that order or its notes on
// the chain, only report its id; the fixture's recovery does no more than record it.
TEST_F(ContextEditsTest, AnAnswerNamingAnotherOrderGoesToTheRecovery)
{
    holdCart();
    cart.answerId = QStringLiteral("C9");
    run(edits->onOrderNoteChanged(QStringLiteral("ring twice")));
    EXPECT_EQ(chain.cart()->id, "C1");
    EXPECT_FALSE(chain.cart()->notes);
    EXPECT_EQ(replaced, QStringList({ "C9" }));
}

} // namespace
