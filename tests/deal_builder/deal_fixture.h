/*
 * Builds a DealBuilder and a MenuNavigator, joins them to each other, and lets a test drive them
 * by tile name. The navigator gets its menu levels and deal lines from in-memory tables, while the
 * builder creates carts and applies deals through real services that talk to the loopback server.
 * Menu loads wait on hand-driven timers, so a tap shows nothing new until settleMenu has run. A
 * test normally calls openDeal first, then choose for each step, and then looks at shown,
 * progress, notices or applies.
 */
#pragma once

// A deal being built on the order-taking screen's menu, against the fake back office: the menu
// levels read from tables, the cart and the deal application go over loopback HTTP.

#include "cart_answers.h"
#include "http_fixture.h"
#include "menu_state_fixture.h"

#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/deal_builder.h"
#include "server/cart_service.h"
#include "server/deal_service.h"

#include <memory>

namespace deal_builder_test {

using menu_state_test::FakeDealService;
using menu_state_test::FakeMenuService;
using testing_support::awaitTask;
using testing_support::FakeResponse;
using namespace std::chrono_literals;

// The cart the back office answers with: id "42" unless told otherwise.
inline QByteArray cartAnswer(const char *id = "42")
{
    // The replacement works on the exact bytes, so it relies on kCartAnswer holding "id":"42" with
    // no spaces. cartAnswer("77") turns that into "id":"77"; text that does not match is left
    // alone without an error.
    QByteArray body(cart_test::kCartAnswer);
    body.replace(R"("id":"42")", QByteArray(R"("id":")") + id + '"');
    // Still this till's unsent, unpaid draft.
    body.replace(R"("order_type_code")",
        R"("order_status":"cart","payment_status":"unpaid","order_type_code")");
    return body;
}

// The size ids are built from the product id: sized("p3", "Pepperoni") has Small as "p3s" and
// Large as "p3l". Two sized products in one deal therefore never share a size id.
inline Product sized(const QString &id, const QString &name)
{
    return menu_test::product(id, name, 10, false,
        QList<ProductAttribute> { menu_test::attribute(id + QStringLiteral("s"), "Small", 8),
            menu_test::attribute(id + QStringLiteral("l"), "Large", 12) });
}

inline DealLine line(const QString &id, const QString &name, QList<Product> products)
{
    DealLine l = menu_test::dealLine(id, name);
    l.products = std::move(products);
    return l;
}

// Member order matters here. Members are destroyed in reverse, so the navigator goes before the
// builder, and the builder before the chain it points to.
class DealFixture : public http_test::HttpFixture
{
protected:
    DealFixture()
    {
        menu->categories = { menu_state_test::pizzas() };
        menu->products.insert("c1", { menu_test::product("p1", "Margherita", 9) });

        Deal pair = menu_test::deal("d2", "Pizza and drink", "  A pizza with a drink  ");
        Deal feast = menu_test::deal("d3", "Feast");
        Deal half = menu_test::deal("d4", "Half and half");
        // Only d4 gets this code and a split charge; the other three deals keep what
        // menu_test::deal gives them.
        half.code = QStringLiteral("half_half");
        half.splitProductsCharge = 1.5;
        reads->deals = { pair, feast, half, menu_test::deal("d5", "Your own pizza") };
        const Product margherita = menu_test::product("p1", "Margherita", 9);
        const Product cola = menu_test::product("p9", "Cola", 2);
        const Product lemonade = menu_test::product("p8", "Lemonade", 2);
        const Product chips = menu_test::product("p7", "Chips", 3);
        const Product custom = menu_test::product("p2", "Build your own", 11, true);
        // p2 is the one product with an option group, and it is the only choice in d5, so option
        // handling inside a deal is reached through that deal.
        menu->options.insert("p2",
            { menu_test::side("s1", "Toppings", { 0, 3 },
                { menu_test::value("11", "Olives"), menu_test::value("12", "Ham"),
                    menu_test::defaultValue("13", "Cheese") }) });
        reads->lines.insert("d5", { line("B1", "Pizza", { custom }) });
        // The first line mixes a product without sizes and one with two, so a test can follow
        // either route through the same step.
        reads->lines.insert("d2",
            { line("L1", "Pizza", { margherita, sized("p3", "Pepperoni") }),
                line("L2", "Drink", { cola, lemonade }) });
        reads->lines.insert("d3",
            { line("F1", "Pizza", { margherita, sized("p3", "Pepperoni") }),
                line("F2", "Side", { chips }), line("F3", "Drink", { cola, lemonade }) });
        // Both halves offer the same two products in the same sizes, so a size taken on the left
        // can be matched on the right.
        reads->lines.insert("d4",
            { line("H1", "Left", { sized("p3", "Pepperoni"), sized("p4", "Hawaiian") }),
                line("H2", "Right", { sized("p3", "Pepperoni"), sized("p4", "Hawaiian") }) });

        server.on("POST", "/api/v3/carts", FakeResponse::json(cartAnswer()));
        for (const char *deal : { "d2", "d3", "d4", "d5" }) {
            server.on("POST", QStringLiteral("/api/v3/deals/%1/apply").arg(deal),
                FakeResponse::json(cartAnswer()));
        }

        MenuNavigatorDeps deps;
        deps.menuService = [m = menu] { return std::static_pointer_cast<MenuService>(m); };
        // The navigator reads deals from the table-backed service, whereas builderDeps hands the
        // builder a separate DealService that posts over HTTP. Swapping them would leave applies
        // with nothing to find.
        deps.dealService = [d = reads] { return std::static_pointer_cast<DealService>(d); };
        deps.timers = timers;
        builderPtr = std::make_unique<DealBuilder>(builderDeps());
        // The two objects need each other, so the order is fixed: the builder exists first, is
        // attached while deps is still whole, deps is then moved into the navigator, and
        // setNavigator closes the circle.
        DealBuilder::attach(deps, builderPtr.get());
        nav = std::make_unique<MenuNavigator>(std::move(deps));
        builderPtr->setNavigator(nav.get());
        QObject::connect(builderPtr.get(), &DealBuilder::notice,
            [this](const MenuNotice &n) { notices.append(n.text); });
    }

    ~DealFixture() override
    {
        // Disposing first stops the navigator, then the wait gives open requests up to five
        // seconds to end while the builder, the services and the client still exist.
        nav->dispose();
        testing_support::waitUntil([this] { return client->inFlightCount() == 0; }, 5s);
    }

    // The symbol and logging flag are read through this at each call, so a test may change them
    // after the builder was made. The chain is passed as a bare pointer to the fixture's own
    // member.
    DealBuilderDeps builderDeps()
    {
        DealBuilderDeps deps;
        deps.chain = &chain;
        deps.cartService = [c = carts] { return c; };
        deps.dealService = [d = applier] { return d; };
        deps.currencySymbol = [this] { return symbol; };
        deps.loggingEnabled = [this] { return logging; };
        deps.reportContext = [] {
            return QVariantMap { { QStringLiteral("terminalId"), QStringLiteral("term-12") },
                { QStringLiteral("storeId"), QStringLiteral("s1") },
                { QStringLiteral("storeName"), QStringLiteral("High Street") } };
        };
        return deps;
    }
    DealBuilder &builder() { return *builderPtr; }

    // Runs every load that is waiting, and the ones they start (the next step opening).
    void settleMenu()
    {
        // Firing one round may start another load, hence the loop. It ends once no timer with this
        // delay is left to fire, and the limit of five rounds keeps a load that restarts itself
        // from hanging the test.
        for (int i = 0; i < 5 && timers->fire(MenuNavigator::loadDelay); ++i) {
            testing_support::spin();
        }
    }
    // Gives the first tile with that name as a reference, not a copy, so it should not be kept
    // across a tap or a load. A missing name throws, which stops the test with the name in the
    // message.
    const MenuItem &itemNamed(const QString &name) const
    {
        for (const MenuItem &item : nav->state().menuItems) {
            if (item.name == name) {
                return item;
            }
        }
        throw std::runtime_error("no tile " + name.toStdString());
    }
    QStringList shown() const { return menu_state_test::names(nav->state().menuItems); }
    const DealProgress &progress() const { return nav->state().deal; }

    // Each tap needs the tiles loaded by the one before it, so the menu is settled after every
    // step; otherwise itemNamed would throw.
    void openDeal(const QString &name)
    {
        nav->refreshMenu();
        settleMenu();
        nav->onRailTap(itemNamed(QStringLiteral("Deals")));
        settleMenu();
        nav->onTileTap(itemNamed(name));
        settleMenu();
    }
    // A product or size tile of the current step: one that opens further is opened, one that
    // does not is the step's pick.
    DealStepOutcome choose(const QString &name)
    {
        // Copied because the tap and the settling below can replace the list the tile came from.
        const MenuItem item = itemNamed(name);
        if (item.hasChildren) {
            nav->onTileTap(item);
            settleMenu();
            // Nothing was picked yet, so this value is not an answer from the builder. A sized
            // product takes two calls: choose("Pepperoni") opens the sizes, then choose("Large")
            // returns the real outcome.
            return DealStepOutcome::dropped;
        }
        // The pick may post to the server, so it is awaited first; settling afterwards loads the
        // step that the pick opened.
        const DealStepOutcome outcome = awaitTask(builder().handleApplyDeal(item), 10s);
        settleMenu();
        return outcome;
    }
    QList<testing_support::RecordedRequest> applies(const char *deal) const
    {
        return server.requestsTo("POST", QStringLiteral("/api/v3/deals/%1/apply").arg(deal));
    }

    std::shared_ptr<FakeMenuService> menu = std::make_shared<FakeMenuService>();
    std::shared_ptr<FakeDealService> reads = std::make_shared<FakeDealService>();
    std::shared_ptr<CartService> carts = std::make_shared<CartService>(sharedHttp());
    std::shared_ptr<DealService> applier = std::make_shared<DealService>(sharedHttp());
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    CartChain chain;
    std::optional<QString> symbol;
    bool logging = false; // the terminal's "enable_logging"
    std::unique_ptr<DealBuilder> builderPtr;
    std::unique_ptr<MenuNavigator> nav;
    QStringList notices;
};

} // namespace deal_builder_test
