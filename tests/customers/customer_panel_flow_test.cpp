/*
 * Checks how the customer panel opens, moves between list and form, and puts a saved customer on
 * the order, using a real CartChain and CartService over the fake server. A save for the order on
 * a delivery or collection creates a cart if the chain has none, patches it, and only after that
 * attaches the customer and closes the panel; a take-away only attaches the customer. A failed
 * save leaves the form open and shows up in toasts and reportContexts. Calls made while the screen
 * is hidden change nothing.
 */
#include "pages/create_order/state/model/customer_panel_flow.h"

#include "pages/create_order/state/model/cart_chain.h"
#include "server/cart_service.h"
#include "server/error_texts.h"
#include "shared/controllers/caller_id_controller.h"
#include "utils/completion_signal.h"
#include "utils/logging_hooks.h"

#include "customer_test_text.h"
#include "http_fixture.h"
#include "manual_clock.h"
#include "row_name.h"

#include <nlohmann/json.hpp>

namespace {

using namespace std::chrono_literals;
using customer_tests::tx;
using http_test::HttpFixture;
using testing_support::FakeResponse;
using testing_support::waitUntil;

// The cart has two ids: "c-9" is used in request paths, while order_id 901 is the order's number.
constexpr const char *kNewCart
    = R"({"data":{"id":"c-9","type":"order","attributes":{"order_id":901,"created_at":"2026-01-05T12:00:00Z","order_status":"cart","payment_status":"unpaid"},"relationships":{}}})";
constexpr const char *kOpenCart
    = R"({"data":{"id":"c-4","type":"order","attributes":{"order_id":404,"created_at":"2026-01-05T12:00:00Z"},"relationships":{}}})";

Address address(const char *type, const char *line1, const char *postCode)
{
    Address a;
    a.addrType = tx(type);
    a.line1 = tx(line1);
    a.postCode = tx(postCode);
    return a;
}

// The addresses keep the order given here, which lets a test put the wanted one second.
Customer customer(const char *id, QList<Address> addresses = {})
{
    Customer c;
    c.id = tx(id);
    c.firstName = tx("Zoë");
    c.addresses = std::move(addresses);
    return c;
}

// id is the part used in cart paths, number the one that appears in error reports.
Order order(const char *id, qint64 number)
{
    Order o;
    o.id = tx(id);
    o.orderId = number;
    return o;
}

// Each test starts with an empty chain and a hidden panel, with default answers for creating a
// cart and for patching c-4 and c-9. chain and carts are declared before flow, so flow is
// destroyed first.
class CustomerPanelFlowTest : public HttpFixture
{
protected:
    CustomerPanelFlowTest()
    {
        server.on("POST", "/api/v3/carts", FakeResponse::json(kNewCart));
        server.on("PATCH", "/api/v3/carts/c-9", FakeResponse::json(kNewCart));
        server.on("PATCH", "/api/v3/carts/c-4", FakeResponse::json(kOpenCart));
        // The hooks are global and capture this fixture, so they must not outlive it. Failed saves
        // reach the staff through them, which is how toasts gets filled.
        utils::LoggingHooks hooks;
        hooks.staffMessage = [](const std::exception_ptr &e) { return posErrorMessage(e); };
        hooks.showErrorToast = [this](const QString &text) { toasts << text; };
        utils::installLoggingHooks(hooks);
        CustomerPanelFlow::Options options;
        options.report
            = [this](std::exception_ptr, QVariantMap context) { reportContexts.append(context); };
        options.terminalContext = [] {
            return QVariantMap { { QStringLiteral("terminalId"), QStringLiteral("term-12") } };
        };
        flow = std::make_unique<CustomerPanelFlow>(chain, carts, std::move(options));
        // Counts each signal, so a test can tell one update from several and from none.
        QObject::connect(flow.get(), &CustomerPanelFlow::changed, [this] { ++changes; });
    }
    // Puts empty hooks in place, otherwise an error logged in a later test would call into a
    // destroyed fixture.
    ~CustomerPanelFlowTest() override { utils::installLoggingHooks({}); }

    // Waits until the whole save has ended, including its cart requests; a failure shows as a
    // toast and a report, not as an exception here.
    void save(const Customer &c, bool useForOrder)
    {
        testing_support::awaitTask(flow->handleCustomerSave(c, useForOrder));
    }

    // The "order" object of each cart request to that path.
    std::vector<nlohmann::json> bodies(const char *method, const char *path) const
    {
        // A body without an "order" object adds a null entry, so the size still equals the number
        // of requests sent.
        std::vector<nlohmann::json> out;
        for (const auto &request : server.requestsTo(method, path)) {
            out.push_back(nlohmann::json::parse(request.body.toStdString())["order"]);
        }
        return out;
    }

    // Leaving out source clears one chosen earlier, it does not keep it.
    void setType(OrderType type, std::optional<QString> source = std::nullopt)
    {
        chain.updateContext([&](OrderContext &c) {
            c.orderType = type;
            c.orderSourceCode = source;
        });
    }

    CartChain chain;
    std::shared_ptr<CartService> carts = std::make_shared<CartService>(sharedHttp());
    std::unique_ptr<CustomerPanelFlow> flow;
    QStringList toasts;
    QList<QVariantMap> reportContexts;
    int changes = 0;
};

// --- caller requests -------------------------------------------------------------------------

struct CallerCase
{
    // The row initialisers below are positional, and several neighbouring fields share a type, so
    // a reordered field would compile and silently change the cases.
    const char *name;
    bool withRequest;
    bool requestCustomer; // the request carries the caller's record
    // Left empty for a number too short to use, which must open a blank form.
    std::optional<const char *> phone;
    bool attached; // a customer is attached before
    bool withCart;
    // Decides whether a phone order without a cart becomes a collection (true) or a delivery
    // (false).
    bool phoneIsCollection;
    // expected
    std::optional<const char *> detailId;
    // The number a new customer's form starts with; it is empty when the caller's record was
    // found.
    std::optional<const char *> newPhone;
    // Differs from detailId when an unknown number opens a new form while customer 3 stays
    // attached.
    std::optional<const char *> attachedAfter;
    OrderType typeAfter;
};

void PrintTo(const CallerCase &row, std::ostream *out)
{
    *out << row.name;
}

class CallerRecord : public CustomerPanelFlowTest, public ::testing::WithParamInterface<CallerCase>
{
};

// Sets up the order first and the request second, then makes one call and compares the panel's
// state with the order's.
TEST_P(CallerRecord, OpensTheRecordAndMakesAPhoneOrderOnlyWithoutACart)
{
    const CallerCase &c = GetParam();
    if (c.attached) {
        chain.updateContext([](OrderContext &o) { o.customer = customer("3"); });
    }
    chain.updateContext([&](OrderContext &o) { o.phoneIsCollection = c.phoneIsCollection; });
    if (c.withCart) {
        chain.setCart(order("c-4", 404));
    }
    std::optional<CallerIdOpenRequest> request;
    // A row without a request passes nullopt, which opens the attached customer if there is one.
    if (c.withRequest) {
        request = CallerIdOpenRequest {};
        if (c.requestCustomer) {
            request->customer = customer("8");
        }
        if (c.phone) {
            request->phone = tx(*c.phone);
        }
    }

    flow->openCallerRecord(request);

    const CustomerPanelState &s = flow->state();
    EXPECT_TRUE(s.showPanel);
    EXPECT_TRUE(s.showDetails);
    EXPECT_EQ(s.detailCustomerId, c.detailId ? std::optional(tx(*c.detailId)) : std::nullopt);
    EXPECT_EQ(s.newCustomerPhone, c.newPhone ? std::optional(tx(*c.newPhone)) : std::nullopt);
    const auto &attached = chain.context().customer;
    EXPECT_EQ(attached ? attached->id : std::nullopt,
        c.attachedAfter ? std::optional(tx(*c.attachedAfter)) : std::nullopt);
    EXPECT_EQ(chain.context().orderType, c.typeAfter);
    // Panel and order both change, but listeners must hear of it once.
    EXPECT_EQ(changes, 1);
}

// With a found customer the phone is ignored: the first row gives "07700900123" and still expects
// no new phone. The last row has an open cart, so its order stays a take-away although a caller
// was found, because changing the type is limited to orders without a cart.
INSTANTIATE_TEST_SUITE_P(Cases, CallerRecord,
    ::testing::Values(CallerCase { "found_customer_no_cart", true, true, "07700900123", false,
                          false, false, "8", std::nullopt, "8", OrderType::delivery },
        CallerCase { "found_customer_store_takes_collection", true, true, std::nullopt, true, false,
            true, "8", std::nullopt, "8", OrderType::collection },
        CallerCase { "unknown_number_keeps_attached_customer", true, false, "07700900123", true,
            false, false, std::nullopt, "07700900123", "3", OrderType::delivery },
        CallerCase { "short_number_opens_an_empty_form", true, false, std::nullopt, false, false,
            false, std::nullopt, std::nullopt, std::nullopt, OrderType::delivery },
        CallerCase { "no_request_opens_the_attached_customer", false, false, std::nullopt, true,
            false, false, "3", std::nullopt, "3", OrderType::delivery },
        CallerCase { "no_request_nobody_attached", false, false, std::nullopt, false, false, true,
            std::nullopt, std::nullopt, std::nullopt, OrderType::collection },
        CallerCase { "open_cart_keeps_its_type", true, true, std::nullopt, false, true, false, "8",
            std::nullopt, "8", OrderType::takeAway }),
    testing_support::rowName);

TEST(CallerOpenRequest, IsHandedOverOnceAndOnlyWhileYoungerThanThirtySeconds)
{
    testing_support::ManualClock clock;
    CallerIdController controller(nullptr, nullptr);
    EXPECT_FALSE(controller.takePendingOpen());

    // The request is stamped with the current time, so moving the clock forward is what ages it.
    controller.setPendingOpen(CallerIdOpenRequest { customer("8"), std::nullopt, clock.elapsed() });
    clock.advance(29'999ms);
    const auto taken = controller.takePendingOpen();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->customer->id, tx("8"));
    EXPECT_FALSE(controller.takePendingOpen()) << "a request is handed over once";

    controller.setPendingOpen(
        CallerIdOpenRequest { std::nullopt, tx("07700900123"), clock.elapsed() });
    // The limit is exclusive: 29,999 ms was still handed over, exactly 30 s is not.
    clock.advance(30s);
    EXPECT_FALSE(controller.takePendingOpen()) << "30 s old is too old";
    EXPECT_FALSE(controller.takePendingOpen());
}

// The screen takes a caller's request through takeCallerOpen: handed over once, none without a
// caller-ID controller.
TEST(CustomerPanelFlowCaller, TakeCallerOpenHandsTheRequestOverOnce)
{
    testing_support::ManualClock clock;
    // A null controller is allowed and gives no request.
    EXPECT_FALSE(CustomerPanelFlow::takeCallerOpen(nullptr));
    CallerIdController callerId(nullptr, nullptr);
    callerId.setPendingOpen(
        CallerIdOpenRequest { std::nullopt, QStringLiteral("0123"), clock.elapsed() });
    const std::optional<CallerIdOpenRequest> taken = CustomerPanelFlow::takeCallerOpen(&callerId);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->phone, QStringLiteral("0123"));
    EXPECT_FALSE(CustomerPanelFlow::takeCallerOpen(&callerId));
}

TEST_F(CustomerPanelFlowTest, TheScreenTakesAYoungCallerAtStartAndAlwaysOpensOnTheBusMessage)
{
    testing_support::ManualClock clock;
    CallerIdController callerId(nullptr, nullptr);

    // Neither an empty controller nor a null one may open the panel or emit a signal.
    flow->openPendingCaller(&callerId);
    flow->openPendingCaller(nullptr);
    EXPECT_EQ(changes, 0) << "nothing pending: the start opens nothing";

    callerId.setPendingOpen(CallerIdOpenRequest { customer("8"), std::nullopt, clock.elapsed() });
    clock.advance(10s);
    flow->openPendingCaller(&callerId);
    EXPECT_EQ(flow->state().detailCustomerId, tx("8"));
    // Opening a caller without a cart also turns the order into a phone order, here a delivery.
    EXPECT_EQ(chain.context().orderType, OrderType::delivery);

    // Closing the view does not detach the customer: 8 stays on the order, which the next step
    // relies on.
    flow->closeCustomerView();
    callerId.setPendingOpen(CallerIdOpenRequest { customer("9"), std::nullopt, clock.elapsed() });
    clock.advance(31s);
    // Unlike openPendingCaller(), this opens the panel even without a usable request. Customer 9
    // is 31 s old and dropped, so the attached customer 8 is shown.
    flow->onOpenCustomerDetails(&callerId);
    EXPECT_EQ(flow->state().detailCustomerId, tx("8")) << "a stale request: the attached customer";
    EXPECT_TRUE(flow->state().showDetails);

    flow->closeCustomerView();
    chain.setShown(false);
    flow->onOpenCustomerDetails(&callerId);
    EXPECT_FALSE(flow->state().showPanel) << "not while the screen is hidden";
}

// --- the list and the form's back control --------------------------------------------------

TEST_F(CustomerPanelFlowTest, ListAndFormNavigationAndNothingWhileTheScreenIsHidden)
{
    flow->openList();
    // The whole state is compared, so a field not named here must have its default value.
    EXPECT_EQ(flow->state(), (CustomerPanelState { .showPanel = true }));
    flow->listSelect(tx("5"));
    EXPECT_EQ(flow->state(),
        (CustomerPanelState {
            .showPanel = true, .showDetails = true, .detailCustomerId = tx("5") }));
    // Adding after a selection must drop the id 5, or the form would edit that customer and not
    // start a new one.
    flow->listAdd();
    EXPECT_EQ(flow->state(), (CustomerPanelState { .showPanel = true, .showDetails = true }));
    flow->closeCustomerView();
    EXPECT_EQ(flow->state(), CustomerPanelState {});
    flow->openList();
    flow->listBack();
    EXPECT_FALSE(flow->state().showPanel);

    flow->openList();
    chain.setShown(false);
    // Every call below must return without a signal, and the list opened before the screen was
    // hidden stays as it was.
    const int before = changes;
    flow->listSelect(tx("5"));
    flow->listAdd();
    flow->listBack();
    flow->closeCustomerView();
    save(customer("5"), false);
    EXPECT_EQ(changes, before);
    EXPECT_EQ(flow->state(), (CustomerPanelState { .showPanel = true }));
}

// --- saving ----------------------------------------------------------------------------------

TEST_F(CustomerPanelFlowTest, SaveOnlyReturnsToTheListWithoutAttachingTheCustomer)
{
    flow->openCallerRecord(CallerIdOpenRequest { std::nullopt, tx("07700900123"), 0ms });
    save(customer("77"), false);
    // The form closes and the list stays. The caller's number is still in the state after the
    // save.
    EXPECT_EQ(flow->state(),
        (CustomerPanelState { .showPanel = true, .newCustomerPhone = tx("07700900123") }));
    EXPECT_FALSE(chain.context().customer);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CustomerPanelFlowTest, SaveAndUseOnADeliveryWithoutCartCreatesAndPatchesItAsAPhoneOrder)
{
    flow->openList();
    flow->listAdd();
    setType(OrderType::delivery);
    // The office address comes first on purpose: the patch must pick the home one by its type, not
    // by its place in the list.
    const Customer saved = customer("77",
        { address("office", "1 Work St", "LS1 1AA"), address("home", "3 Rue Ménard", "M1 1AE") });

    save(saved, true);

    EXPECT_TRUE(toasts.isEmpty()) << toasts.join("; ").toStdString();
    const auto created = bodies("POST", "/api/v3/carts");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["order_type_code"], "delivery");
    const auto patches = bodies("PATCH", "/api/v3/carts/c-9");
    // The new cart is created with the order type and then patched once with the customer, source
    // and address.
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0]["customer_id"], "77");
    // No source was chosen, so "pho" is filled in; the chain's context must end up with the same
    // value as the server.
    EXPECT_EQ(patches[0]["order_source_code"], "pho");
    EXPECT_EQ(patches[0]["address_attributes"]["line1"], "3 Rue Ménard") << "the home address";
    EXPECT_EQ(chain.cartId(), tx("c-9"));
    // The cart was created by this save, so it is also remembered as the own draft.
    EXPECT_EQ(chain.ownDraftCartId(), tx("c-9"));
    EXPECT_EQ(chain.context().customer->id, tx("77"));
    EXPECT_EQ(chain.context().orderSourceCode, tx("pho"));
    EXPECT_EQ(flow->state(), CustomerPanelState {}) << "the menu is shown again";
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(CustomerPanelFlowTest, SaveAndUseOnAnOpenCollectionCartPatchesItWithTheChosenSource)
{
    chain.setCart(order("c-4", 404));
    // A source that is already chosen must survive: "web" is sent and kept, not replaced by "pho".
    setType(OrderType::collection, tx("web"));
    flow->openList();
    flow->listSelect(tx("77"));

    save(customer("77"), true);

    // The chain already has cart c-4, so a create here would leave a second cart behind.
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/carts").isEmpty());
    const auto patches = bodies("PATCH", "/api/v3/carts/c-4");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0]["order_type_code"], "collection");
    EXPECT_EQ(patches[0]["order_source_code"], "web");
    // A collection needs no address, so none is sent and a customer without one can be saved.
    EXPECT_FALSE(patches[0].contains("address_attributes"));
    EXPECT_EQ(chain.context().orderSourceCode, tx("web"));
    EXPECT_EQ(chain.context().customer->id, tx("77"));
    // Cart c-4 was not created by this save, so it does not become the own draft.
    EXPECT_FALSE(chain.ownDraftCartId());
    EXPECT_EQ(flow->state(), CustomerPanelState {});
}

TEST_F(CustomerPanelFlowTest, SaveAndUseOnATakeAwayAttachesTheCustomerOnTheScreenOnly)
{
    setType(OrderType::takeAway);
    flow->openList();
    flow->listAdd();
    save(customer("77"), true);
    // A take-away needs neither a cart nor a patch for this, and no source is set either.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(chain.cart());
    EXPECT_EQ(chain.context().customer->id, tx("77"));
    EXPECT_FALSE(chain.context().orderSourceCode);
    EXPECT_EQ(flow->state(), CustomerPanelState {});
}

TEST_F(CustomerPanelFlowTest, ADeliveryForACustomerWithoutAUsableAddressFailsAndKeepsTheFormOpen)
{
    chain.setCart(order("c-4", 404));
    setType(OrderType::delivery);
    chain.updateContext([](OrderContext &o) { o.customer = customer("3"); });
    flow->openList();
    flow->listSelect(tx("77"));
    // Taken before the save to show afterwards that the form was left exactly as it was.
    const CustomerPanelState open = flow->state();

    // Each address lacks one part: the first has a blank line1, the second an empty postcode.
    // Neither is usable, so the save must stop before it patches the cart.
    save(customer("77", { address("home", "  ", "M1 1AE"), address("home", "3 Rue", "") }), true);

    EXPECT_TRUE(server.requestsTo("PATCH", "/api/v3/carts/c-4").isEmpty());
    EXPECT_EQ(toasts.join("; ").toStdString(), "No address found for delivery order");
    EXPECT_EQ(flow->state(), open);
    // The customer attached before stays, since the new one is attached only after a successful
    // save.
    EXPECT_EQ(chain.context().customer->id, tx("3"));
    EXPECT_EQ(chain.cartId(), tx("c-4"));
    ASSERT_EQ(reportContexts.size(), 1);
    // A QVariantMap keeps its keys sorted, so the joined list is the same on every run, whatever
    // the insertion order.
    const QVariantMap &context = reportContexts[0];
    // Ids and flags only: nothing typed (names, phone numbers, postcodes) goes to the report.
    EXPECT_EQ(context.keys().join(",").toStdString(),
        "cartId,customerId,isSelect,location,orderType,terminalId");
    EXPECT_EQ(context.value("location").toString(), "_handleCustomerSave");
    EXPECT_EQ(context.value("orderType").toString(), "OrderType.delivery");
    EXPECT_EQ(context.value("customerId").toString(), "77");
    // The report carries the order's number 404, not the path id "c-4".
    EXPECT_EQ(context.value("cartId").toString(), "404");
    EXPECT_TRUE(context.value("isSelect").toBool());
    // This value comes from the terminalContext option, which is merged with what the save itself
    // reports.
    EXPECT_EQ(context.value("terminalId").toString(), "term-12");
}

TEST_F(CustomerPanelFlowTest, AFailedPatchAfterCreatingTheCartKeepsItOnlyAsTheOwnDraft)
{
    // Replaces the fixture's default answer, so the create succeeds and the patch after it fails.
    server.on(
        "PATCH", "/api/v3/carts/c-9", FakeResponse::json(R"({"errors":[{"detail":"down"}]})", 500));
    setType(OrderType::collection);
    flow->openList();
    flow->listAdd();

    save(customer("77"), true);

    EXPECT_EQ(server.requestsTo("PATCH", "/api/v3/carts/c-9").size(), 1);
    // The created cart must not become the order's cart, because it has no customer yet. Its id is
    // kept as the own draft, so the cart is not lost track of.
    EXPECT_FALSE(chain.cart());
    EXPECT_EQ(chain.ownDraftCartId(), tx("c-9"));
    EXPECT_FALSE(chain.context().customer);
    EXPECT_TRUE(flow->state().showDetails);
    EXPECT_EQ(toasts.size(), 1);
    ASSERT_EQ(reportContexts.size(), 1);
    // The chain held no cart when the save failed, so the report has the key with a null value.
    EXPECT_TRUE(reportContexts[0].value("cartId").isNull());
}

TEST_F(CustomerPanelFlowTest, ASaveAnsweredAfterTheTillMovedToAnotherCartChangesNothing)
{
    auto release = std::make_shared<CompletionSignal>();
    server.on("PATCH", "/api/v3/carts/c-4", FakeResponse::json(kOpenCart).until(release));
    chain.setCart(order("c-4", 404));
    setType(OrderType::collection);
    flow->openList();
    flow->listSelect(tx("77"));

    // Calls the flow directly, since save() would block until the held answer is released.
    auto task = flow->handleCustomerSave(customer("77"), true);
    // The patch for c-4 has to be out before the cart changes, otherwise the test would not cover
    // a late answer.
    waitUntil([&] { return server.requestsTo("PATCH", "/api/v3/carts/c-4").size() == 1; });
    chain.setCart(order("c-5", 505));
    release->finish();
    testing_support::awaitTask(std::move(task));

    EXPECT_EQ(chain.cartId(), tx("c-5"));
    // The answer belongs to c-4, so attaching customer 77 now would put them on the order of cart
    // c-5.
    EXPECT_FALSE(chain.context().customer);
    EXPECT_TRUE(flow->state().showDetails);
}

} // namespace
