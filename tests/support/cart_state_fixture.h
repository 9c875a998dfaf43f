/*
 * Writes cart answers as JSON and wires a real CreateOrderPageState to a fake HTTP server, so that
 * tests drive the state through its own calls and then read what it did. The constructor installs
 * the logging hooks and the crash recorder, builds the state on cartDeps() and subscribes to its
 * signals. From there requests go over loopback, timers wait to be fired by hand, and callbacks
 * fill the fixture's lists and counters. The destructor undoes this in a fixed order: wait, drop
 * the state, remove the hooks.
 */
#pragma once

// The order-taking screen's state against the fake back office: its cart service on loopback,
// timers the test fires by hand, the bus the root hears carts on, and the error sink's toasts and
// reports recorded.
#include "pages/create_order/state/model/create_order_page_state.h"
#include "server/cart_service.h"
#include "server/error_texts.h"
#include "shared/services/broadcast_service.h"
#include "utils/logging_hooks.h"

#include "hand_timers.h"
#include "http_fixture.h"
#include "row_name.h"

#include "platform/crash_report_recorder.h"

#include <QCoroTask>

#include <string>

namespace cart_state_test {

using testing_support::awaitTask;
using testing_support::FakeResponse;
using testing_support::waitUntil;

// A cart answer: the order `id` numbered `number`, in `status`, holding `lines` lines of garlic
// bread.
inline std::string cartAnswer(
    const std::string &id, int number = 0, const std::string &status = "cart", int lines = 1)
{
    std::string refs;
    std::string included;
    for (int i = 1; i <= lines; ++i) {
        // The id ties the two arrays together: order "42" with two lines gives 42-l1 and 42-l2,
        // each named once in the relationship and once in the included resources.
        const std::string line = id + "-l" + std::to_string(i);
        // The comma goes before every entry but the first, so zero lines leave both strings empty
        // and the answer carries two empty arrays.
        refs += (i > 1 ? "," : "") + std::string(R"({"type":"cart_item","id":")") + line + "\"}";
        included += (i > 1 ? "," : "") + std::string(R"({"id":")") + line
            + R"(","type":"cart_item","attributes":{"name":"Garlic bread","quantity":1,)"
            + R"("price_total":"4.50"},"relationships":{"deal":{"data":null},)"
            + R"("order_products":{"data":[]}}})";
    }
    // Id and status are pasted in without JSON escaping, so pass plain text. The total is a fixed
    // 4.50, whatever the number of lines.
    return R"({"data":{"id":")" + id + R"(","type":"order","attributes":{"order_id":)"
        + std::to_string(number) + R"(,"created_at":"2026-12-14T10:00:00Z","order_status":")"
        + status + R"(","payment_status":"unpaid","total":"4.50"},)"
        + R"("relationships":{"cart_items":{"data":[)" + refs + R"(]}}},"included":[)" + included
        + "]}";
}

inline MenuItem garlicBread(bool snoozed = false)
{
    Product product;
    product.id = QStringLiteral("2");
    product.name = QStringLiteral("Garlic bread");
    product.snoozed = snoozed;
    return MenuItem::fromProduct(product);
}

inline Address address(const char *type, const char *line1, const char *postCode)
{
    Address a;
    a.addrType = QString::fromUtf8(type);
    a.line1 = QString::fromUtf8(line1);
    a.postCode = QString::fromUtf8(postCode);
    a.city = QStringLiteral("Leeds");
    return a;
}

inline Customer customerWith(QList<Address> addresses)
{
    Customer c;
    c.id = QStringLiteral("cu-9");
    c.addresses = std::move(addresses);
    return c;
}

inline Order cartNamed(const QString &id)
{
    Order order;
    order.id = id;
    order.orderId = 12;
    order.orderStatus = EnumValue<OrderStatus>(OrderStatus::cart);
    order.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::unpaid);
    return order;
}

class CartStateTest : public http_test::HttpFixture
{
protected:
    CartStateTest()
    {
        utils::LoggingHooks hooks;
        hooks.configurationReady = [] { return true; };
        // Reads the member at each call, so a test can flip loggingOn after construction.
        hooks.terminalLoggingEnabled = [this] { return loggingOn; };
        hooks.staffMessage = [](const std::exception_ptr &e) { return posErrorMessage(e); };
        hooks.showErrorToast = [this](const QString &text) { toasts << text; };
        utils::installLoggingHooks(hooks);
        // The recorder is a member handed over by address, so the destructor has to uninstall it
        // before the members go.
        platform::CrashReportClient::install(&recorder);

        state = std::make_unique<CreateOrderPageState>(cartDeps());
        CartMenuHooks menu;
        menu.afterAdd = [this] { ++menuReturns; };
        menu.resetMenu = [this] { ++menuResets; };
        state->setMenuHooks(menu);
        watch(*state);
    }

    // The cart's services: the fake back office's carts, the bus, the hand timers and the
    // terminal as the reports name it.
    CreateOrderPageStateDeps cartDeps()
    {
        // Each call makes a new CartService but hands out the same bus, timers and counters, so a
        // second state built from it shares those with the first.
        CreateOrderPageStateDeps deps;
        deps.carts = std::make_shared<CartService>(sharedHttp());
        deps.bus = bus;
        deps.timers = timers;
        deps.loggingEnabled = [this] { return loggingOn; };
        deps.identity = [] {
            return CartReportIdentity { QStringLiteral("term-12"), QStringLiteral("store-4"),
                QStringLiteral("High Street") };
        };
        deps.resetCustomerDisplay = [this] { ++displayResets; };
        return deps;
    }

    // Records what the state settles on and tells staff.
    void watch(CreateOrderPageState &watched)
    {
        // No context object is given, so the connections last as long as `watched` does; it must
        // not emit once this fixture is gone.
        QObject::connect(
            &watched, &CreateOrderPageState::cartSettled, [this](const std::optional<Order> &cart) {
                settled << (cart ? cart->id : QStringLiteral("none"));
            });
        QObject::connect(&watched, &CreateOrderPageState::notice,
            [this](const MenuNotice &notice) { notices << notice.text; });
    }

    ~CartStateTest() override
    {
        // Answers still on their way find the state gone.
        testing_support::waitUntil([this] { return client->inFlightCount() == 0; });
        // The state is destroyed before the hooks are removed, so that whatever it reports on its
        // way out still reaches them.
        state.reset();
        platform::CrashReportClient::install(nullptr);
        utils::installLoggingHooks({});
    }

    void setContext(const std::function<void(OrderContext &)> &change)
    {
        state->chain().updateContext(change);
    }

    AddOutcome add(MenuItem item = garlicBread())
    {
        return awaitTask(state->handleAddProduct(std::move(item)));
    }

    // The till reset after its quiet time.
    void resetTill()
    {
        state->resetCart();
        // A failed ASSERT_TRUE leaves this helper but not the calling test, which goes on after
        // it.
        ASSERT_TRUE(timers->fire(CreateOrderPageState::resetDelay));
    }

    QString cartId() const { return state->cart() ? state->cart()->id : QStringLiteral("none"); }

    int requestsTo(const QByteArray &method, const QString &path) const
    {
        // `path` comes without a leading slash: "orders/42" is looked up as "/api/v3/orders/42".
        return int(server.requestsTo(method, QStringLiteral("/api/v3/") + path).size());
    }

    // The reports that carry the add's context.
    QList<platform::ReportEvent> addReports() const
    {
        QList<platform::ReportEvent> out;
        for (const platform::ReportEvent &e : recorder.events()) {
            if (e.contexts.contains(QStringLiteral("add_product"))) {
                out << e;
            }
        }
        return out;
    }

    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    std::shared_ptr<BroadcastService> bus = std::make_shared<BroadcastService>();
    QStringList published;
    // Declared after `published` and `bus`, so it is destroyed before them and its callback cannot
    // write to a list that is gone.
    BroadcastService::OrderStream::Subscription orders
        = bus->subscribeOrder([this](const Order &o) { published << o.id; });
    platform::RecordingCrashReportClient recorder;
    std::unique_ptr<CreateOrderPageState> state;
    // These lists come after `state` and would be destroyed before it; the reset in the destructor
    // body is what keeps the callbacks of watch() from outliving them.
    QStringList toasts;
    QStringList notices;
    QStringList settled;
    int displayResets = 0;
    int menuReturns = 0;
    int menuResets = 0;
    bool loggingOn = false;
};

} // namespace cart_state_test
