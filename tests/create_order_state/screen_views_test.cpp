// What the order-taking screen's views show, decided by its state without a widget: the order
// panel's content and where its taps go, and which screen the menu area shows.
#include "pages/create_order/state/model/cart_line_changes.h"
#include "pages/create_order/state/model/customer_panel_flow.h"
#include "pages/create_order/state/model/send_pay_flow.h"
#include "server/customer_service.h"
#include "shared/components/menu/models/menu_counts.h"
#include "shared/components/order_details/model/order_details_inputs.h"

#include "menu_state_fixture.h"
#include "row_name.h"
#include "screen_state_fixture.h"

namespace cart_state_test {
namespace {

using menu_state_test::FakeDealService;
using menu_state_test::FakeMenuService;

// Customers made here differ only in their id, which is what the tests compare to tell the cart's
// customer from the one picked on screen.
Customer customerWithId(const char *id)
{
    Customer customer = customerWith({ address("home", "1 Park Row", "LS1 1AA") });
    customer.id = QString::fromUtf8(id);
    return customer;
}

// The screen with a menu of two categories read from tables (a product with a choice among
// them), the customer panel's service, and the fake back office's carts.
class ScreenViewsTest : public ScreenStateTest
{
protected:
    // The default screen is opened for each test. A test that needs other services calls openViews
    // again, which opens a new screen in place of this one.
    ScreenViewsTest() { openViews(); }

    void openViews(bool withCustomerService = true)
    {
        // The tables are filled before the screen opens, so the first menu load already finds
        // them.
        menu->categories = { menu_state_test::pizzas(), menu_state_test::drinks() };
        menu->products.insert(QStringLiteral("c1"),
            { menu_test::product("p1", "Margherita", 9),
                menu_test::product("p2", "Build your own", 11, true) });
        menu->options.insert(QStringLiteral("p2"), { menu_test::side("s1", "Base", { 0, 1 }, {}) });
        CreateOrderServices services = screenServices();
        // The lambda holds its own share of the fake and hands out that same object on each call,
        // so a test that later sets menu->failure changes what the screen reads.
        services.menu.menuService = [m = menu] { return std::static_pointer_cast<MenuService>(m); };
        services.menu.dealService
            = [d = deals] { return std::static_pointer_cast<DealService>(d); };
        // When this is skipped the customers entry is left as screenServices made it, which is how
        // a test gets a screen without a customer service.
        if (withCustomerService) {
            services.panel.customers
                = [c = std::make_shared<CustomerService>(sharedHttp())] { return c; };
        }
        openScreen(std::move(services));
    }

    // The level waiting to load is read.
    void runMenuLoad()
    {
        // A fatal assertion in a helper returns from the helper only; the calling test carries on.
        ASSERT_TRUE(timers->fire(MenuNavigator::loadDelay)) << "no menu load was waiting";
        testing_support::spin();
    }

    // Meant for tiles that open a level, because runMenuLoad fails when the tap leaves no load
    // waiting.
    void tapTile(const QString &name)
    {
        for (const MenuItem &item : state->menu()->state().menuItems) {
            if (item.name == name) {
                state->menu()->onTileTap(item);
                runMenuLoad();
                // Leaving at once matters: the load has just replaced the level's items, so the
                // loop must not go on over the old ones.
                return;
            }
        }
        FAIL() << "no tile " << name.toStdString();
    }

    // These initialisers run before the constructor's body, so openViews can already use both
    // fakes although they are declared below it.
    std::shared_ptr<FakeMenuService> menu = std::make_shared<FakeMenuService>();
    std::shared_ptr<FakeDealService> deals = std::make_shared<FakeDealService>();
};

// --- The order panel ---------------------------------------------------------------------------

struct PanelRow
{
    const char *name;
    std::optional<OrderType> cartType; // none: an empty till
    // Read only when cartType is set, since without a cart there is nothing to carry a customer.
    const char *cartCustomer; // the customer the cart carries; null: none
    OrderType contextType;
    const char *contextCustomer; // the customer picked on screen; null: none
    // The test fixes the order's source code to "phone", so a choice made for any other code must
    // not supply the name.
    std::optional<std::pair<const char *, const char *>> sourceChoice; // (code, name) last chosen
    const char *expectedCustomer; // null: none shown
    const char *expectedSourceName; // null: none shown
};

// Lets GoogleTest print the row's name in failure messages in place of the raw bytes of the
// struct.
void PrintTo(const PanelRow &row, std::ostream *os)
{
    *os << row.name;
}

class PanelContentTest : public ScreenViewsTest, public ::testing::WithParamInterface<PanelRow>
{
};

TEST_P(PanelContentTest, ShowsTheCustomerSendGoesByAndTheSourceChosenForTheCode)
{
    const PanelRow &row = GetParam();
    if (row.cartType) {
        Order cart = cartWithLine(QStringLiteral("o-1"), *row.cartType);
        if (row.cartCustomer) {
            cart.customer = customerWithId(row.cartCustomer);
        }
        state->start(cart);
    }
    // Applied after the cart has started, so the row's order type and customer are the last values
    // written before the panel is read.
    setContext([&row](OrderContext &c) {
        c.orderType = row.contextType;
        c.customer = row.contextCustomer
            ? std::optional<Customer>(customerWithId(row.contextCustomer))
            : std::nullopt;
        c.orderSourceCode = QStringLiteral("phone");
        if (row.sourceChoice) {
            c.orderSourceChoice = std::pair(QString::fromUtf8(row.sourceChoice->first),
                QString::fromUtf8(row.sourceChoice->second));
        }
    });

    const OrderDetails details = state->panelDetails();

    // Null in the row becomes an empty optional, so "no customer shown" stays distinct from a
    // customer whose id is an empty string.
    EXPECT_EQ(details.customer ? std::optional<QString>(details.customer->id) : std::nullopt,
        row.expectedCustomer ? std::optional<QString>(QString::fromUtf8(row.expectedCustomer))
                             : std::nullopt);
    EXPECT_EQ(details.orderSourceName,
        row.expectedSourceName ? std::optional<QString>(QString::fromUtf8(row.expectedSourceName))
                               : std::nullopt);
    EXPECT_EQ(details.orderSourceCode, QStringLiteral("phone"));
    EXPECT_EQ(details.orderType, row.contextType);
    // The panel carries an order exactly when a cart was started; the empty till has none.
    EXPECT_EQ(details.order.has_value(), row.cartType.has_value());
}

// Takeaway with cu-cart on the cart and cu-picked on screen shows cu-picked, while delivery with
// the same pair shows cu-cart. A collection cart without a customer shows none even though one is
// picked, and an empty till falls back to the picked one. In the last row the choice ("web",
// "Website") does not match the code "phone", so no source name appears.
INSTANTIATE_TEST_SUITE_P(Rows, PanelContentTest,
    ::testing::Values(
        PanelRow { "takeaway_cart_shows_the_picked_customer", OrderType::takeAway, "cu-cart",
            OrderType::takeAway, "cu-picked", std::pair("phone", "Phone"), "cu-picked", "Phone" },
        PanelRow { "delivery_cart_shows_the_customer_it_carries", OrderType::delivery, "cu-cart",
            OrderType::delivery, "cu-picked", std::nullopt, "cu-cart", nullptr },
        PanelRow { "collection_cart_without_one_shows_none", OrderType::collection, nullptr,
            OrderType::collection, "cu-picked", std::nullopt, nullptr, nullptr },
        PanelRow { "empty_till_shows_the_picked_customer", std::nullopt, nullptr,
            OrderType::delivery, "cu-picked", std::pair("phone", "Phone"), "cu-picked", "Phone" },
        PanelRow { "source_chosen_for_another_code_is_not_named", std::nullopt, nullptr,
            OrderType::collection, nullptr, std::pair("web", "Website"), nullptr, nullptr }),
    testing_support::rowName);

TEST_F(ScreenViewsTest, DiscountIsOfferedOnlyWithASheetAndACartWithLines)
{
    // Without a discounts sheet there is nothing to offer, lines or not.
    state->start(cartWithLine(QStringLiteral("o-1"), OrderType::takeAway));
    EXPECT_FALSE(state->panelDetails().onDiscount);

    // The sheet is put in place first and the screen opened again, so that the new services are
    // made with it present.
    ui.discounts = std::make_shared<testing_support::RecordingDiscountsSheet>();
    openViews();
    EXPECT_FALSE(state->panelDetails().onDiscount) << "an empty till";
    state->start(cartNamed(QStringLiteral("o-2")));
    EXPECT_FALSE(state->panelDetails().onDiscount) << "a cart without lines";

    state->start(cartWithLine(QStringLiteral("o-1"), OrderType::takeAway));
    const OrderDetails details = state->panelDetails();
    // onDiscount is an empty function when there is nothing to offer, so it must be checked before
    // it is called.
    ASSERT_TRUE(details.onDiscount);
    details.onDiscount();
    // The sheet does not have to open within the call, so the test waits for it before checking
    // that it opened once, for cart o-1.
    EXPECT_TRUE(waitUntil([&] { return !ui.discounts->openedOn.isEmpty(); }));
    EXPECT_EQ(ui.discounts->openedOn, QStringList { QStringLiteral("o-1") });
}

TEST_F(ScreenViewsTest, PanelTapsReachTheStatesIntents)
{
    state->start(cartWithLine(QStringLiteral("o-1"), OrderType::takeAway));
    // The route must exist before the increment, because the changed quantity is sent to it once
    // the quiet period ends.
    server.on("PATCH", "/api/v3/carts/o-1/items/o-1-l1", FakeResponse::json(cartAnswer("o-1", 12)));
    // Send and Pay stop at the shift check: what they ask of staff shows they were reached.
    ui.shiftOpen = false;
    // A copy of the line, still usable at the end of the test when the state and its cart are
    // gone.
    const CartItem line = state->cart()->cartItems->at(0);
    // Taken once and used throughout, so the callbacks have to act on the state as it is at each
    // tap and not as it was when the panel was built.
    const OrderDetails details = state->panelDetails();

    details.onIncrement(line);
    // The line goes from 1 to 2 in the pending quantities at once, before any request. Firing the
    // quiet period sends the PATCH, and the pending entry goes away after the answer.
    EXPECT_EQ(state->lines()->pendingQuantities().value(QStringLiteral("o-1-l1")), 2);
    ASSERT_TRUE(timers->fire(CartLineChanges::quietPeriod));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("PATCH", "carts/o-1/items/o-1-l1") == 1; }));
    const auto sent = server.requestsTo("PATCH", QStringLiteral("/api/v3/carts/o-1/items/o-1-l1"));
    EXPECT_TRUE(sent.at(0).body.contains(R"("quantity":2)")) << sent.at(0).body.toStdString();
    ASSERT_TRUE(waitUntil([&] { return state->lines()->pendingQuantities().isEmpty(); }));

    details.onPrimary();
    ASSERT_TRUE(
        waitUntil([&] { return ui.callsStartingWith(QStringLiteral("shift")).size() == 1; }));
    // Send has to finish before Pay is tapped, so that the second shift question clearly belongs
    // to Pay.
    ASSERT_TRUE(waitUntil([&] { return !state->sendPay()->isBusy(); }));
    details.onPay();
    ASSERT_TRUE(
        waitUntil([&] { return ui.callsStartingWith(QStringLiteral("shift")).size() == 2; }));
    EXPECT_EQ(ui.callsStartingWith(QStringLiteral("shift")),
        QStringList({ QStringLiteral("shift: send_order"), QStringLiteral("shift: pay_order") }));
    ASSERT_TRUE(waitUntil([&] { return !state->sendPay()->isBusy(); }));

    details.onCustomerTap();
    EXPECT_TRUE(state->customerFlow()->state().showPanel);
    EXPECT_TRUE(state->customerFlow()->state().showDetails);

    details.onClear();
    // Clear leaves a reset pending here; the test does not expect the cart to be gone straight
    // away.
    EXPECT_TRUE(state->isResetPending());

    // The panel's widgets may outlive the state: their taps then change nothing.
    state.reset();
    // Nothing is asserted after the reset: the check is that these calls return without using the
    // destroyed state, so the callbacks must notice that it is gone.
    details.onIncrement(line);
    details.onPrimary();
    details.onClear();
}

// --- The menu area -----------------------------------------------------------------------------

struct MenuRow
{
    // The defaults below describe the plain grid, and each row names only what differs. Designated
    // initialisers must follow the order of declaration, so moving a field means reordering the
    // rows that use it.
    const char *name;
    bool menuFails = false;
    // When false, the first load is left waiting on its timer and the menu stays in its loading
    // state.
    bool menuLoaded = true;
    bool productWithChoices = false; // the options of "Build your own" are open
    bool customerPanelOpen = false;
    bool repeatUnderWay = false;
    bool customerService = true;
    MenuScreen expected = MenuScreen::grid;
};

void PrintTo(const MenuRow &row, std::ostream *os)
{
    *os << row.name;
}

class MenuScreenTest : public ScreenViewsTest, public ::testing::WithParamInterface<MenuRow>
{
};

TEST_P(MenuScreenTest, FirstMatchWinsErrorLoadingCustomersThenTheMenuView)
{
    const MenuRow &row = GetParam();
    // This comes first because openViews replaces the whole screen; anything set up on the earlier
    // one would be lost.
    if (!row.customerService) {
        openViews(false);
    }
    // The failure only shows once a load runs, so it is set before the load below and a failing
    // row keeps menuLoaded true.
    if (row.menuFails) {
        menu->failure = std::make_exception_ptr(std::runtime_error("menu read failed"));
    }
    if (row.menuLoaded) {
        runMenuLoad();
    }
    // Needs a loaded menu, since tapTile looks for the names among the tiles now on screen: Pizzas
    // at the root, then the product inside it.
    if (row.productWithChoices) {
        tapTile(QStringLiteral("Pizzas"));
        tapTile(QStringLiteral("Build your own"));
    }
    if (row.customerPanelOpen) {
        state->openCustomerList();
    }
    if (row.repeatUnderWay) {
        // A repeat over a basket with lines waits for staff to answer the discard question.
        state->start(cartWithLine(QStringLiteral("o-1"), OrderType::takeAway));
        // The held signal keeps the discard question unanswered, so the repeat is still in
        // progress when the screen is read.
        ui.confirmHold = std::make_shared<CompletionSignal>();
        // The old order gets one named line with one product, so there is something in it to
        // repeat.
        Order last = cartNamed(QStringLiteral("o-old"));
        CartItem oldLine;
        oldLine.name = QStringLiteral("Margherita");
        oldLine.quantity = 1;
        OrderProduct product;
        product.productId = 1;
        oldLine.orderProducts.append(product);
        last.cartItems = QList<CartItem> { oldLine };
        state->repeatOrder(last, customerWithId("cu-1"));
        ASSERT_TRUE(state->repeatInProgress());
    }

    const MenuScreenContent shown = state->menuScreen();

    EXPECT_EQ(shown.screen, row.expected);
    if (row.expected == MenuScreen::error) {
        // Fatal, because the message is read through menuError two lines further on.
        ASSERT_TRUE(state->menu()->state().menuError);
        EXPECT_FALSE(shown.errorMessage.isEmpty());
        EXPECT_EQ(shown.errorMessage, state->menu()->state().menuError->message);
    }
    // The grid alone asks for the rail's counts.
    EXPECT_EQ(!state->counts()->signature().isEmpty(), row.expected == MenuScreen::grid)
        << state->counts()->signature().toStdString();
    // Only these two screens draw from the menu's inputs. Their rail count matches the two
    // categories set in openViews, and menuController must be the very object the services hold,
    // not another of its kind.
    if (row.expected == MenuScreen::grid || row.expected == MenuScreen::options) {
        EXPECT_EQ(shown.inputs.showOptions, row.expected == MenuScreen::options);
        EXPECT_EQ(shown.inputs.railItems.size(), 2);
        EXPECT_EQ(shown.context.menuController, state->services().menu.menuBusy.get());
    }

    // Only the repeat branch sets the signal. The answer is released and the repeat waited for, so
    // no work is still running when the fixture is torn down.
    if (ui.confirmHold) {
        ui.confirmHold->finish();
        EXPECT_TRUE(waitUntil([&] { return !state->repeatInProgress(); }));
    }
}

// Most rows set two conditions at once to pin down which wins. The error and both kinds of
// loading, a menu read or a repeat, beat an open customer panel; the panel in turn beats a
// product's options. With the panel open but no customer service, the choice falls through to the
// grid.
INSTANTIATE_TEST_SUITE_P(Rows, MenuScreenTest,
    ::testing::Values(MenuRow { .name = "menu_error_over_customers",
                          .menuFails = true,
                          .customerPanelOpen = true,
                          .expected = MenuScreen::error },
        MenuRow { .name = "menu_loading_over_customers",
            .menuLoaded = false,
            .customerPanelOpen = true,
            .expected = MenuScreen::loading },
        MenuRow { .name = "repeat_under_way_over_customers",
            .customerPanelOpen = true,
            .repeatUnderWay = true,
            .expected = MenuScreen::loading },
        MenuRow { .name = "customers_over_the_options",
            .productWithChoices = true,
            .customerPanelOpen = true,
            .expected = MenuScreen::customers },
        MenuRow { .name = "open_panel_without_a_customer_service_shows_the_grid",
            .customerPanelOpen = true,
            .customerService = false,
            .expected = MenuScreen::grid },
        MenuRow { .name = "grid", .expected = MenuScreen::grid },
        MenuRow { .name = "options_of_a_product_with_choices",
            .productWithChoices = true,
            .expected = MenuScreen::options }),
    testing_support::rowName);

TEST_F(ScreenViewsTest, BrandSheetNamesBrandsAsStaffKnowThemWithTheSelectedOne)
{
    VirtualBrand plain;
    plain.id = QStringLiteral("b1");
    plain.name = QStringLiteral("Pizza Co");
    // Copied from the first brand, then given its own id, name and posStoreName, so that the last
    // of these is set on this brand alone.
    VirtualBrand shopName = plain;
    shopName.id = QStringLiteral("b2");
    shopName.name = QStringLiteral("Burger Co Ltd");
    shopName.posStoreName = QStringLiteral("Burgers");
    state->menu()->setBrands({ plain, shopName }, shopName);

    QStringList shown;
    // Id and label are joined so one comparison covers order, identity and wording. The label is
    // posStoreName where there is one, giving "b2=Burgers" and not "Burger Co Ltd"; b1 has none
    // and falls back to its name.
    for (const BrandChoice &choice : state->brandChoices()) {
        shown << choice.id + QLatin1Char('=') + choice.label;
    }
    EXPECT_EQ(shown, QStringList({ QStringLiteral("b1=Pizza Co"), QStringLiteral("b2=Burgers") }));
    EXPECT_EQ(state->selectedBrandId(), QStringLiteral("b2"));
}

} // namespace
} // namespace cart_state_test
