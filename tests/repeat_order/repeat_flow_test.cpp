// Repeating an order on the order-taking screen: the confirmation that drops the basket, the
// delivery address check, the adoption of the new cart and the report, and the repeats that the
// screen abandons.
#include "pages/create_order/state/model/repeat_order_flow.h"
#include "server/cart_service.h"
#include "server/customer_service.h"
#include "server/menu_service.h"
#include "utils/crash_report_setup.h"

#include "platform/crash_report_recorder.h"

#include "fake_cart.h"
#include "http_fixture.h"
#include "old_orders.h"
#include "row_name.h"

using namespace repeat_test;
using namespace std::chrono_literals;

namespace {

// Runs RepeatOrderFlow against the fake cart, with the screen's dialogs, toasts and callbacks
// replaced by lambdas that record what they were given. The CartChain holds the till's current
// cart and order context: tests prepare it before calling repeat(), and the flow replaces its cart
// when a repeat is adopted. A test sets the chain, the answers and any failing requests first,
// awaits the whole flow, and then checks the chain, the recorded calls and the requests sent.
Order basket(const QString &id, int lines)
{
    Order order;
    order.id = id;
    order.orderStatus = EnumValue<OrderStatus>(OrderStatus::cart);
    order.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::unpaid);
    QList<CartItem> items;
    for (int i = 0; i < lines; ++i) {
        items.append(productLine(QStringLiteral("Basket %1").arg(i), 80 + i));
    }
    order.cartItems = items;
    return order;
}

Order oldOrder(QList<CartItem> lines)
{
    Order order;
    // The crash report test expects this id back as sourceOrderId.
    order.id = QStringLiteral("old-77");
    order.cartItems = std::move(lines);
    return order;
}

// Empty names are allowed and are used to check how the address toast falls back. The id is fixed,
// and tests compare it with the adopted context and the crash report.
Customer customerNamed(const QString &first, const QString &last, bool withAddress)
{
    Customer c;
    c.id = QStringLiteral("cust-9");
    c.firstName = first;
    c.lastName = last;
    if (withAddress) {
        Address a;
        a.addrType = QStringLiteral("home");
        a.line1 = QStringLiteral("1 Mill Lane");
        a.postCode = QStringLiteral("LS1 4AP");
        c.addresses = QList<Address> { a };
    } else {
        // Set to an empty list explicitly, which is the state the delivery check must refuse.
        c.addresses = QList<Address> {};
    }
    return c;
}

class RepeatFlowTest : public http_test::HttpFixture
{
protected:
    RepeatFlowTest()
    {
        RepeatOrderScreen screen;
        screen.carts = std::make_shared<CartService>(sharedHttp());
        screen.menu = std::make_shared<MenuService>(sharedHttp());
        screen.customers = std::make_shared<CustomerService>(sharedHttp());
        // The hook runs while the flow is suspended on the dialog, so a test can change the till
        // before the answer arrives. `confirmAnswer` is read after the hook and is true by
        // default, so an abandoned repeat can't be mistaken for a cancelled one.
        screen.confirmDiscardCurrentBasket = [this]() -> QCoro::Task<bool> {
            ++confirmations;
            if (duringConfirmation) {
                duringConfirmation();
            }
            co_return confirmAnswer;
        };
        // Finishes at once, as if the user had closed the report, so the flow never waits on it.
        screen.showReportDialog = [this](RepeatOrderReport report) -> QCoro::Task<void> {
            reports.append(report);
            co_return;
        };
        screen.showInfoToast = [this](const QString &t) { infoToasts.append(t); };
        screen.showSuccessToast = [this](const QString &t) { successToasts.append(t); };
        screen.cartAdopted = [this](const Order &o) { adopted.append(o.id); };
        screen.resetPanelsAndMenu = [this] { ++panelResets; };
        // Read when the flow asks, not when the fixture is built, so tests can set the id after
        // construction. The same goes for the logging switch.
        screen.shownCustomerId = [this] { return shownCustomerId; };
        screen.loggingEnabled = [this] { return loggingOn; };
        flow = std::make_unique<RepeatOrderFlow>(chain, std::move(screen));
    }

    // Returns only once the flow's task has ended, so the dialogs, the adds and the adoption are
    // over when a test makes its checks. With no customer passed, the flow falls back to the one
    // shown in the panel.
    void repeat(QList<CartItem> lines, std::optional<Customer> customer = std::nullopt)
    {
        testing_support::awaitTask(
            flow->handleRepeatOrder(oldOrder(std::move(lines)), customer), 20s);
    }

    // Counts every POST the server received. The flow sends one per unit, so a line of quantity 2
    // adds 2.
    int adds() const
    {
        int n = 0;
        for (const auto &r : server.requests()) {
            n += r.method == "POST" ? 1 : 0;
        }
        return n;
    }

    FakeCart cart { server, QStringLiteral("C1") };
    CartChain chain;
    // Declared after `chain`, so it is destroyed first, while the chain it works on still exists.
    std::unique_ptr<RepeatOrderFlow> flow;
    bool confirmAnswer = true;
    std::function<void()> duringConfirmation;
    int confirmations = 0;
    QList<RepeatOrderReport> reports;
    QStringList infoToasts;
    QStringList successToasts;
    QStringList adopted;
    int panelResets = 0;
    bool loggingOn = false;
    std::optional<QString> shownCustomerId;
};

TEST_F(RepeatFlowTest, OnAnEmptyTillItAsksNothingAndAdoptsTheNewCart)
{
    QList<bool> inProgress;
    // Collects each change in order, so a flag that was raised twice or never lowered would show
    // up in the comparison with { true, false }.
    QObject::connect(flow.get(), &RepeatOrderFlow::repeatInProgressChanged,
        [&inProgress](bool b) { inProgress.append(b); });
    const Customer customer = customerNamed("Ada", "Lovelace", true);

    repeat({ productLine("Cola", 5, 1) }, customer);

    EXPECT_EQ(confirmations, 0);
    ASSERT_TRUE(chain.cart());
    EXPECT_EQ(chain.cart()->id, "C1");
    // The new cart must also be recorded as the till's own draft, not just shown as the current
    // cart.
    EXPECT_EQ(chain.ownDraftCartId(), QStringLiteral("C1"));
    EXPECT_EQ(adopted, QStringList({ "C1" }));
    ASSERT_TRUE(chain.context().customer);
    EXPECT_EQ(chain.context().customer->id, "cust-9");
    EXPECT_EQ(panelResets, 1);
    EXPECT_EQ(successToasts, QStringList({ "Repeated 1 item" }));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(inProgress, QList<bool>({ true, false }));
    EXPECT_FALSE(flow->repeatInProgress());
}

TEST_F(RepeatFlowTest, TheCustomerShownInThePanelIsReadAndAttached)
{
    // No customer is passed to repeat(), so this id is what makes the flow read the customer from
    // the server. The first name comes only from that answer.
    shownCustomerId = QStringLiteral("cust-12");
    server.on("GET", "/api/v3/customers/cust-12",
        testing_support::FakeResponse::json(R"({"data":{"id":"cust-12","type":"customer",
            "attributes":{"first_name":"Grace"},"relationships":{}}})"));
    repeat({ productLine("Cola", 5, 1) });
    ASSERT_TRUE(chain.context().customer);
    EXPECT_EQ(chain.context().customer->firstName, QStringLiteral("Grace"));
    EXPECT_EQ(chain.cart()->id, "C1");
}

TEST_F(RepeatFlowTest, AFailedCustomerReadStillRepeatsWithoutTheCustomer)
{
    shownCustomerId = QStringLiteral("cust-12");
    // A failed read must not stop the repeat: the lines are still added, the context stays without
    // a customer and the outcome still counts as clean.
    server.on("GET", "/api/v3/customers/cust-12", testing_support::FakeResponse::json("{}", 404));
    repeat({ productLine("Cola", 5, 1) });
    EXPECT_FALSE(chain.context().customer);
    EXPECT_EQ(successToasts, QStringList({ "Repeated 1 item" }));
}

TEST_F(RepeatFlowTest, ThreeCleanLinesSayRepeated3Items)
{
    repeat({ productLine("Cola", 5, 1), productLine("Fries", 7, 2), productLine("Dip", 8, 1) });
    EXPECT_EQ(successToasts, QStringList({ "Repeated 3 items" }));
    // The toast counts lines and the requests count units: 1 + 2 + 1 gives four adds for three
    // items.
    EXPECT_EQ(adds(), 4);
}

TEST_F(RepeatFlowTest, CancellingTheConfirmationLeavesTheBasketAsItWas)
{
    chain.setCart(basket("B1", 2));
    // Taken before the repeat so that the check below catches any change to the chain, even one
    // that ends with the same basket in place.
    const int generation = chain.generation();
    confirmAnswer = false;

    repeat({ productLine("Cola", 5, 1) });

    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(chain.cart()->id, "B1");
    EXPECT_EQ(chain.generation(), generation);
    EXPECT_EQ(adds(), 0);
    EXPECT_FALSE(flow->repeatInProgress());
}

TEST_F(RepeatFlowTest, ATillResetDuringTheConfirmationAbandonsTheRepeat)
{
    chain.setCart(basket("B1", 2));
    // Clears the cart while the dialog is open, and the dialog then still answers yes. The flow
    // therefore has to check after the wait that the till is unchanged, or it would fill a cart on
    // a till that was reset.
    duringConfirmation = [this] { chain.setCart(std::nullopt); };

    repeat({ productLine("Cola", 5, 1) });

    EXPECT_EQ(confirmations, 1);
    EXPECT_FALSE(chain.cart());
    EXPECT_EQ(adds(), 0) << "Repeat Order was pressed after the reset";
    EXPECT_TRUE(adopted.isEmpty());
    // The early exit must lower the flag as well; if it stayed up, the screen would still count as
    // repeating.
    EXPECT_FALSE(flow->repeatInProgress()) << "the screen can repeat again";
}

TEST_F(RepeatFlowTest, AConfirmedRepeatReplacesTheBasket)
{
    chain.setCart(basket("B1", 2));
    repeat({ productLine("Cola", 5, 1) });
    EXPECT_EQ(confirmations, 1);
    // The basket's id gives way to the one the fake server assigned, so the lines went into a new
    // cart and not into B1.
    EXPECT_EQ(chain.cart()->id, "C1");
    EXPECT_EQ(successToasts, QStringList({ "Repeated 1 item" }));
}

struct BlockCase
{
    const char *name;
    Customer customer;
    QString toast;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// BlockCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const BlockCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes the parameter from WithParamInterface because RepeatFlowTest already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class DeliveryBlockTest : public RepeatFlowTest, public ::testing::WithParamInterface<BlockCase>
{
};

TEST_P(DeliveryBlockTest, ADeliveryForACustomerWithoutAddressesIsNotPlanned)
{
    // The order type comes from the till's context, not from the old order, so it has to be set
    // here for the address check to apply.
    chain.updateContext([](OrderContext &c) { c.orderType = OrderType::delivery; });
    repeat({ productLine("Cola", 5, 1) }, GetParam().customer);
    EXPECT_EQ(infoToasts, QStringList({ GetParam().toast }));
    EXPECT_EQ(adds(), 0);
    EXPECT_FALSE(flow->repeatInProgress());
}

// The toast uses the parts of the name that exist: both, the first name without a trailing space,
// or "this customer" when neither is there.
INSTANTIATE_TEST_SUITE_P(Names, DeliveryBlockTest,
    ::testing::Values(BlockCase { "full_name", customerNamed("Ada", "Lovelace", false),
                          "Save an address for Ada Lovelace before repeating a delivery order." },
        BlockCase { "first_name_only", customerNamed("Ada", "", false),
            "Save an address for Ada before repeating a delivery order." },
        BlockCase { "no_name", customerNamed("", "", false),
            "Save an address for this customer before repeating a delivery order." }),
    testing_support::rowName);

TEST_F(RepeatFlowTest, AnOrderOfOnlyDealsReportsAndLeavesTheBasket)
{
    chain.setCart(basket("B1", 2));
    repeat({ dealLine("Meal deal"), dealLine("Family deal") });
    // With nothing to add there is no reason to drop the basket, so the user isn't asked. The
    // report carries no error text because skipped deals aren't a failure.
    EXPECT_EQ(confirmations, 0);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_FALSE(reports.first().errorText);
    EXPECT_EQ(reports.first().paragraphs,
        QStringList({ "Couldn't repeat automatically: Meal deal (part of a deal), Family deal "
                      "(part of a deal).",
            "Add anything missing from the menu." }));
    EXPECT_EQ(chain.cart()->id, "B1");
    EXPECT_EQ(adds(), 0);
}

TEST_F(RepeatFlowTest, AFailedRunAdoptsThePartialCartAndShowsTheFailureFirst)
{
    // The Cola add goes to carts/items and creates C1, so the first request to hit this failure is
    // the Fries add. One line is in by then, and that partial cart must be adopted rather than
    // lost.
    cart.failNext("POST", "carts/C1/items", 500);
    repeat({ productLine("Cola", 5, 1), productLine("Fries", 7, 1) });
    EXPECT_EQ(chain.cart()->id, "C1");
    ASSERT_EQ(reports.size(), 1);
    ASSERT_TRUE(reports.first().errorText);
    EXPECT_FALSE(reports.first().errorText->isEmpty());
    // Only the first two paragraphs are compared, which leaves the rest of the report free to
    // change.
    EXPECT_EQ(reports.first().paragraphs.mid(0, 2),
        QStringList({ "Added 1 of 2 items.", "'Fries' couldn't be added." }));
}

TEST_F(RepeatFlowTest, WithLoggingOnAFailedRunIsReportedWithItsFigures)
{
    platform::RecordingCrashReportClient recorder { false };
    recorder.start(utils::crashReportOptions(QStringLiteral("http://key@127.0.0.1/1")));
    platform::CrashReportClient::install(&recorder);
    // The installed client is global and points at a local. The guard is declared after the
    // recorder, so it runs before the recorder is destroyed, even when an ASSERT leaves the test
    // early.
    const auto uninstall = qScopeGuard([] { platform::CrashReportClient::install(nullptr); });
    loggingOn = true;
    chain.updateContext([](OrderContext &c) { c.orderType = OrderType::collection; });
    cart.failNext("POST", "carts/C1/items", 500);

    repeat({ productLine("Cola", 5, 1), productLine("Fries", 7, 1), dealLine("Meal deal") },
        customerNamed("Ada", "Lovelace", true));

    const platform::ReportEvent *event = nullptr;
    for (const platform::ReportEvent &e : recorder.events()) {
        // Other events may have been recorded too, so the one wanted is picked by its context key;
        // if several had it, the last would be used.
        if (e.contexts.contains("repeat_order")) {
            event = &e;
        }
    }
    ASSERT_NE(event, nullptr);
    const QVariantMap context = event->contexts.value("repeat_order");
    EXPECT_EQ(context.value("location"), "_handleRepeatOrder");
    EXPECT_EQ(context.value("sourceOrderId"), "old-77");
    EXPECT_EQ(context.value("cartId"), "C1");
    EXPECT_EQ(context.value("orderType"), "collection");
    // Three lines were given, but the deal counts as skipped and not as planned: 2 planned, 1
    // added before Fries failed, and 1 skipped.
    EXPECT_EQ(context.value("linesPlanned"), 2);
    EXPECT_EQ(context.value("linesAdded"), 1);
    EXPECT_EQ(context.value("linesSkipped"), 1);
    EXPECT_EQ(context.value("failedLine"), "Fries");
    EXPECT_EQ(context.value("customerId"), "cust-9");
}

TEST_F(RepeatFlowTest, AFailedContextAttachIsToldInTheReport)
{
    chain.updateContext([](OrderContext &c) { c.orderType = OrderType::collection; });
    // Fails only the patch of the cart itself; the add is a POST to another path and succeeds. The
    // cart is therefore adopted, but the outcome is told in a report instead of the success toast.
    cart.failNext("PATCH", "carts/C1", 422);
    repeat({ productLine("Cola", 5, 1) }, customerNamed("Ada", "Lovelace", true));
    EXPECT_TRUE(successToasts.isEmpty());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().paragraphs.first().startsWith(
        "The customer and order details couldn't be set"));
    EXPECT_EQ(chain.cart()->id, "C1") << "the lines were still added";
}

} // namespace
