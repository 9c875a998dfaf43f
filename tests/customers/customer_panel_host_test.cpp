/*
 * Drives the customer panel through its own widgets while HttpFixture's server gives canned
 * answers for customers and carts. A choice made by a click or a direct call on the flow starts a
 * fetch, and the host's shownPart tells which view is up: none, list, loading, form or failed.
 * Saving ends either in a cart that carries the customer or back at the list. The flow, the chain
 * and the host work on the same state, so a test can act on one and check another. Answers need
 * the event loop, so checks that depend on them come after a wait.
 */
#include "pages/create_order/customer_panel_host.h"

#include "pages/create_order/state/model/cart_chain.h"
#include "server/cart_service.h"
#include "server/customer_service.h"
#include "shared/components/customer/customers_list_view.h"
#include "shared/components/customer/model/customer_details_state.h"
#include "shared/components/customer/pos_customer_view.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_search_field.h"

#include "customer_test_text.h"
#include "hand_timers.h"
#include "http_fixture.h"
#include "settled_picture.h"
#include "utils/completion_signal.h"

#include <nlohmann/json.hpp>

#include <QLineEdit>
#include <QTest>

namespace {

using namespace std::chrono_literals;
using customer_tests::tx;
using http_test::HttpFixture;
using testing_support::FakeResponse;
using testing_support::waitUntil;

constexpr const char *kFound = R"({"data":[
  {"id":"5","type":"customer","attributes":{"first_name":"Zoë","last_name":"Éclair","mobile":"07700 900123"},"relationships":{}}]})";
constexpr const char *kZoe
    = R"({"data":{"id":"5","type":"customer","attributes":{"first_name":"Zoë","last_name":"Éclair","mobile":"07700900123"},
   "relationships":{"addresses":{"data":[{"id":"a1","type":"address"}]}}},
 "included":[{"id":"a1","type":"address","attributes":{"addr_type":"home","line1":"3 Rue Ménard","post_code":"M1 1AE"}}]})";
constexpr const char *kBob
    = R"({"data":{"id":"6","type":"customer","attributes":{"first_name":"Bob"},"relationships":{}}})";
constexpr const char *kCart
    = R"({"data":{"id":"c-9","type":"order","attributes":{"order_id":901,"created_at":"2026-01-05T12:00:00Z","order_status":"cart","payment_status":"unpaid"},"relationships":{}}})";

class CustomerPanelHostTest : public HttpFixture
{
protected:
    CustomerPanelHostTest()
    {
        // These answers are the defaults for every test here. A test that needs another one
        // registers the same method and path again, as the overtaken fetch does for customer 5.
        server.on("GET", "/api/v3/customers", FakeResponse::json(kFound));
        server.on("GET", "/api/v3/customers/5", FakeResponse::json(kZoe));
        server.on("PUT", "/api/v3/customers/5", FakeResponse::json(kZoe));
        server.on("POST", "/api/v3/carts", FakeResponse::json(kCart));
        server.on("PATCH", "/api/v3/carts/c-9", FakeResponse::json(kCart));
        host = std::make_unique<CustomerPanelHost>(
            flow, chain, customers, timers, CustomerPanelHost::Options {});
        host->resize(1100, 760);
        host->show();
    }
    ~CustomerPanelHostTest() override
    {
        // The host goes first, so answers still on their way find no widgets to fill. The wait
        // comes before the members are destroyed, while the flow, the chain and the services still
        // exist.
        host.reset();
        waitUntil([this] { return client->inFlightCount() == 0; });
        testing_support::spin();
    }

    // Gives null when no child has that name and type, which lets openZoe poll until a row of the
    // list appears.
    template<typename T = QWidget> T *child(const char *name) const
    {
        return host->findChild<T *>(QLatin1String(name));
    }
    void tap(const char *name)
    {
        // A failed ASSERT leaves just this function, not the test that called it. The visibility
        // check matters because a click sent to a hidden button would prove nothing about what
        // staff can reach.
        auto *button = child(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
    }
    // Walks the whole way from search to filled form: type, fire the quiet time, wait for row 0,
    // choose it, wait for the record. Call it inside ASSERT_NO_FATAL_FAILURE, or a test goes on
    // with no form after a failed step.
    void openZoe()
    {
        flow.openList();
        ASSERT_EQ(host->shownPart(), "list");
        child<PosSearchField>("customersListSearch")->lineEdit()->setText(tx("Zoë"));
        // The search waits on a 500 ms timer that runs when the test fires it, so no real time
        // passes. A false result means no such timer was armed by the typing.
        ASSERT_TRUE(timers->fire(500ms));
        ASSERT_TRUE(waitUntil([this] { return child("customersListSelect-0") != nullptr; }));
        testing_support::settle(host.get());
        tap("customersListSelect-0");
        EXPECT_EQ(host->shownPart(), "loading");
        ASSERT_TRUE(waitUntil([this] { return host->shownPart() == "form"; }));
        testing_support::settle(host.get());
    }

    CartChain chain;
    std::shared_ptr<CustomerService> customers = std::make_shared<CustomerService>(sharedHttp());
    std::shared_ptr<CartService> carts = std::make_shared<CartService>(sharedHttp());
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    // Members are built in the order they are declared, and this initialiser uses chain and carts,
    // so both must stay above it.
    CustomerPanelFlow flow { chain, carts, {} };
    std::unique_ptr<CustomerPanelHost> host;
};

TEST_F(CustomerPanelHostTest, SaveAndUseFromTheListCreatesThePhoneCartAndShowsTheMenu)
{
    chain.updateContext([](OrderContext &c) { c.orderType = OrderType::delivery; });
    ASSERT_NO_FATAL_FAILURE(openZoe());
    EXPECT_EQ(host->formView()->fieldInput(PosCustomerField::fullName)->text(), tx("Zoë Éclair"));
    EXPECT_EQ(host->formView()->fieldInput(PosCustomerField::line1)->text(), tx("3 Rue Ménard"));

    tap("posCustomerSaveAndUse");
    ASSERT_TRUE(waitUntil([this] { return !flow.state().showPanel; }));
    EXPECT_EQ(server.requestsTo("PUT", "/api/v3/customers/5").size(), 1);
    // The id c-9 comes from kCart, the answer to the cart POST, so a PATCH on this path shows that
    // the new cart was the one given the customer.
    const auto patches = server.requestsTo("PATCH", "/api/v3/carts/c-9");
    ASSERT_EQ(patches.size(), 1);
    const auto order = nlohmann::json::parse(patches[0].body.toStdString())["order"];
    EXPECT_EQ(order["customer_id"], "5");
    EXPECT_EQ(order["order_source_code"], "pho");
    EXPECT_EQ(chain.cartId(), tx("c-9"));
    EXPECT_EQ(chain.context().customer->id, tx("5"));
    testing_support::spin();
    EXPECT_EQ(host->shownPart(), "none");
}

TEST_F(CustomerPanelHostTest, SaveOnlyGoesBackToTheListAndCancelToTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(openZoe());
    tap("posCustomerSaveOnly");
    ASSERT_TRUE(waitUntil([this] { return host->shownPart() == "list"; }));
    EXPECT_FALSE(chain.context().customer);
    // Saving alone leaves the order untouched: the chain has no customer and no cart is asked for.
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/carts").isEmpty());

    flow.listAdd();
    EXPECT_EQ(host->shownPart(), "form");
    // Zoë's record filled the form a moment ago, so an empty name shows that nothing of hers is
    // carried into a new customer.
    EXPECT_EQ(host->formView()->fieldInput(PosCustomerField::fullName)->text(), "");
    testing_support::settle(host.get());
    tap("posCustomerCancel");
    EXPECT_EQ(host->shownPart(), "none");
    EXPECT_FALSE(flow.state().showPanel);
}

TEST_F(CustomerPanelHostTest, ACallerWithoutRecordGetsANewFormWithTheNumberAndAFailedFetchSaysSo)
{
    // With no record id there is nothing to fetch, so the form is expected at once, without a
    // wait.
    flow.openCallerRecord(CallerIdOpenRequest { std::nullopt, tx("07700900999"), 0ms });
    ASSERT_EQ(host->shownPart(), "form");
    EXPECT_EQ(host->formView()->fieldInput(PosCustomerField::mobile)->text(), tx("07700900999"));

    server.on("GET", "/api/v3/customers/6", FakeResponse::json(R"({"errors":[]})", 500));
    flow.listSelect(tx("6"));
    ASSERT_TRUE(waitUntil([this] { return host->shownPart() == "failed"; }));
    EXPECT_NE(child("customerPanelFailed"), nullptr);
}

TEST_F(CustomerPanelHostTest, AFetchOvertakenByAnotherChoiceIsDropped)
{
    auto release = std::make_shared<CompletionSignal>();
    server.on("GET", "/api/v3/customers/5", FakeResponse::json(kZoe).until(release));
    server.on("GET", "/api/v3/customers/6", FakeResponse::json(kBob));
    flow.openList();
    flow.listSelect(tx("5"));
    // The first request must have reached the server before the second choice is made. Otherwise
    // there might be no held answer left to arrive late, and the test would pass without testing
    // anything.
    ASSERT_TRUE(
        waitUntil([this] { return server.requestsTo("GET", "/api/v3/customers/5").size() == 1; }));
    flow.listSelect(tx("6"));
    ASSERT_TRUE(waitUntil([this] { return host->shownPart() == "form"; }));
    EXPECT_EQ(host->form()->shownCustomer()->id, tx("6"));

    // Customer 5's answer is let go once Bob is on screen. The checks follow after no request is
    // in flight, so they see the state after the late answer came in.
    release->finish();
    ASSERT_TRUE(waitUntil([this] { return client->inFlightCount() == 0; }));
    testing_support::spin();
    EXPECT_EQ(host->form()->shownCustomer()->id, tx("6")) << "the late answer changes nothing";
    EXPECT_EQ(host->formView()->fieldInput(PosCustomerField::fullName)->text(), tx("Bob"));
}

} // namespace
