// The order-taking screen's cart actions beyond the add, in the running program: the order panel's
// line controls, the customer panel in place of the menu, the deal builder and the header's mode
// switch, each reaching the back office through the real root view.
#include "order_taking_fixture.h"

#include "record_cases.h"

#include "pages/create_order/create_order_page.h"
#include "pages/create_order/customer_panel_host.h"
#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/menu_navigator.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_search_field.h"
#include "shared/components/design/pos_segmented.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/menu/menu_text.h"
#include "shared/components/menu/pos_deal_builder_view.h"
#include "shared/components/menu/pos_menu_tile_view.h"
#include "shared/components/menu/pos_options_view.h"
#include "shared/components/order_panel/pos_order_panel_parts.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

namespace root_test {
namespace {

// Presses the real page's controls and checks two ends of each cart change: the request the fake
// back office recorded, and the cart that the page or the root holds afterwards. The back office
// answers a change with the whole cart, so the JSON builders below produce complete documents and
// not differences. A test puts the answer in place first, then presses, then waits, because
// requests and redraws finish on later turns of the event loop. Widgets are looked up when they
// are needed, since a new cart or panel can change what is on show.
const QByteArray kCategories = R"({"data": [
    {"id": "12", "type": "category", "attributes": {"name": "Pizza", "friendly_id": "pizza"}}
]})";

// With option_values false, a tap on the tile adds the product straight to the cart and no options
// view comes between. The price matches the 4.5 that cartDocument multiplies.
const QByteArray kPizzaProducts = R"({"data": [{"id": "2", "type": "product", "attributes": {
    "id": 2, "name": "Garlic bread", "description": "", "prod_type": "single", "price": "4.50",
    "option_values": false}, "relationships": {"tags": {"data": []}}}]})";

// The id "d1" is also part of the path from which the deal's steps are read.
const QByteArray kDeals = R"({"data": [{"id": "d1", "type": "deal", "attributes": {
    "name": "Family deal", "description": "Two pizzas and a drink", "price": "20.00"}}]})";

// The cart the back office keeps for the terminal: one line of garlic bread in `quantity`, or no
// line at all when `quantity` is 0.
QByteArray cartDocument(int quantity, const char *orderType = "take_away")
{
    // Two fixed decimals, as the back office writes money: a quantity of 2 gives "9.00".
    const QString total = QString::number(4.5 * quantity, 'f', 2);
    // The emptied cart keeps its id "c1" but has neither line references nor included records. It
    // is a cart with nothing in it, which is different from having no cart.
    if (quantity == 0) {
        return QStringLiteral(R"({"data":{"id":"c1","type":"order","attributes":{"order_id":0,
            "created_at":"2026-12-14T10:00:00Z","order_status":"cart","payment_status":"unpaid",
            "order_type_code":"%1","total":"0.00","sub_total":"0.00"},
          "relationships":{"cart_items":{"data":[]}}},"included":[]})")
            .arg(QLatin1String(orderType))
            .toUtf8();
    }
    // The line is found by following references: cart item ci1 names order product op1, which
    // names product p-2, which names category 12. The unit price stays at 4.50 while the subtotals
    // and totals take %2, so a quantity of 2 reads 4.50 each and 9.00 together.
    return QStringLiteral(R"({"data":{"id":"c1","type":"order","attributes":{"order_id":0,
        "created_at":"2026-12-14T10:00:00Z","order_status":"cart","payment_status":"unpaid",
        "order_type_code":"%1","total":"%2","sub_total":"%2"},
      "relationships":{"cart_items":{"data":[{"type":"cart_item","id":"ci1"}]}}},
      "included":[
       {"id":"12","type":"category","attributes":{"name":"Pizza","friendly_id":"pizza"}},
       {"id":"p-2","type":"product","attributes":{"id":2,"name":"Garlic bread",
         "price":"4.50","option_values":false},
        "relationships":{"category":{"data":{"type":"category","id":"12"}}}},
       {"id":"op1","type":"order_product","attributes":{"product_id":2,"quantity":%3,
         "price":"4.50","price_subtotal":"%2","price_total":"%2"},
        "relationships":{"order_attributes":{"data":[]},
         "order_product_option_values":{"data":[]},
         "product":{"data":{"type":"product","id":"p-2"}}}},
       {"id":"ci1","type":"cart_item","attributes":{"name":"Garlic bread","quantity":%3,
         "price_total":"%2"},
        "relationships":{"deal":{"data":null},
         "order_products":{"data":[{"type":"order_product","id":"op1"}]}}}]})")
        .arg(QLatin1String(orderType), total, QString::number(quantity))
        .toUtf8();
}

// The Margherita's one group: cheese on by default, olives to add.
const QByteArray kToppings
    = R"({"data": [{"id": "s1", "type": "side", "attributes": {"position": 1},
    "relationships": {"product_option": {"data": {"type": "product_option", "id": "po1"}},
     "product_option_custom_values": {"data": [{"type": "product_option_custom_value", "id": "11"},
       {"type": "product_option_custom_value", "id": "12"}]}}}],
  "included": [
    {"id": "po1", "type": "product_option", "attributes": {"name": "Toppings", "is_enable": true,
     "free_quantity": 0, "max_val_per_opt": 3, "min_val_per_opt": 0},
     "relationships": {"product_option_values": {"data": []}}},
    {"id": "11", "type": "product_option_custom_value", "attributes": {"id": 11, "default": true,
     "substitute": false, "active": true},
     "relationships": {"product_option_value": {"data": {"type": "product_option_value", "id": "1"}}}},
    {"id": "12", "type": "product_option_custom_value", "attributes": {"id": 12, "default": false,
     "substitute": false, "active": true},
     "relationships": {"product_option_value": {"data": {"type": "product_option_value", "id": "2"}}}},
    {"id": "1", "type": "product_option_value", "attributes": {"name": "Cheese", "price": "0.00"},
     "relationships": {"product_option": {"data": {"type": "product_option", "id": "po1"}}}},
    {"id": "2", "type": "product_option_value", "attributes": {"name": "Olives", "price": "1.00"},
     "relationships": {"product_option": {"data": {"type": "product_option", "id": "po1"}}}}]})";

// The cart with a Margherita line for each id in `lineIds`, each with olives on top, as the back
// office keeps a product whose toppings can be changed.
QByteArray margheritaCart(const QStringList &lineIds)
{
    QStringList refs;
    // The category and the product go in once, however many lines there are, because the lines
    // refer to the same two records.
    QStringList included { QStringLiteral(
        R"({"id":"12","type":"category","attributes":{"name":"Pizza","friendly_id":"pizza"}},
       {"id":"1","type":"product","attributes":{"id":1,"name":"Margherita",
         "prod_type":"regular_product","price":"4.50","option_values":true},
        "relationships":{"category":{"data":{"type":"category","id":"12"}}}})") };
    for (const QString &id : lineIds) {
        refs << QStringLiteral(R"({"type":"cart_item","id":"%1"})").arg(id);
        // The ids of a line's records are built from the line's own id, so ci1 gets op-ci1 and
        // ov-ci1 and two lines never share a record. The price of 5.50 is the 4.50 pizza plus 1.00
        // for olives. The topping is named by value id "2", which kToppings ties to the custom
        // value 12.
        included << QStringLiteral(
            R"({"id":"ov-%1","type":"order_product_option_value","attributes":{"quantity":1,
             "price":"1.00","price_subtotal":"1.00","name":"Olives","product_option_value_id":"2"}},
           {"id":"op-%1","type":"order_product","attributes":{"product_id":1,"quantity":1,
             "price":"5.50","price_subtotal":"5.50","price_total":"5.50"},
            "relationships":{"order_attributes":{"data":[]},
             "order_product_option_values":{"data":[{"type":"order_product_option_value","id":"ov-%1"}]},
             "product":{"data":{"type":"product","id":"1"}}}},
           {"id":"%1","type":"cart_item","attributes":{"name":"Margherita","quantity":1,
             "price_total":"5.50"},
            "relationships":{"deal":{"data":null},
             "order_products":{"data":[{"type":"order_product","id":"op-%1"}]}}})")
                        .arg(id);
    }
    // One line comes to "5.50" and two lines to "11.00".
    const QString total = QString::number(5.5 * lineIds.size(), 'f', 2);
    return QStringLiteral(R"({"data":{"id":"c1","type":"order","attributes":{"order_id":0,
        "created_at":"2026-12-14T10:00:00Z","order_status":"cart","payment_status":"unpaid",
        "order_type_code":"take_away","total":"%1","sub_total":"%1"},
      "relationships":{"cart_items":{"data":[%2]}}},"included":[%3]})")
        .arg(total, refs.join(QLatin1Char(',')), included.join(QLatin1Char(',')))
        .toUtf8();
}

// Adds to the order-taking fixture a menu with one category, an add that succeeds, and ways to
// reach the line, the side panel and the header as staff would see them. The lookups return null
// or a marker text when nothing is there, so they can be called inside a wait.
class CartActionsInRoot : public OrderTakingInRoot
{
protected:
    void SetUp() override
    {
        // The base sets up first, so the answers given below are the ones that stand when a test
        // begins.
        OrderTakingInRoot::SetUp();
        server.on("GET", "/api/v3/categories", FakeResponse::json(kCategories));
        server.on("GET", "/api/v3/categories/12", FakeResponse::json(kPizzaProducts));
        // The first add goes to this path without a cart id. The answer names cart c1, and later
        // changes are sent to paths under it.
        server.on("POST", "/api/v3/carts/items", FakeResponse::json(cartDocument(1)));
        server.on("GET", "/api/v3/note_values", FakeResponse::json(R"({"data": []})"));
        server.on("GET", "/api/v3/customers", FakeResponse::json(R"({"data": []})"));
    }

    // The order panel's line for the cart item, as it is on show.
    PosOrderLineView *line() const
    {
        // Views that are not visible are passed over, so a null result means that no line is on
        // show, even if a hidden view is still among the page's children. With several lines on
        // show, the first one found is returned.
        for (auto *view : page()->findChildren<PosOrderLineView *>()) {
            if (view->isVisible()) {
                return view;
            }
        }
        return nullptr;
    }

    // The marker keeps waits and failure messages working while there is no line, and it cannot be
    // mistaken for a line's name.
    QString lineText() const
    {
        return line() ? line()->accessibleName() : QStringLiteral("<none>");
    }

    // Signs in and puts one garlic bread in a new cart from the menu.
    void signedInWithOneLine()
    {
        // The tiles are tapped in menu order: the category has to open before its product can be
        // tapped. The cart comes from the standing answer to the add, and the wait makes sure the
        // line is on show before a test touches its buttons.
        signIn();
        tapTile(QStringLiteral("Pizza"));
        tapTile(QStringLiteral("Garlic bread"));
        ASSERT_TRUE(waitUntil(
            [&] { return lineText().startsWith(QStringLiteral("1 × Garlic bread")); }, 5s))
            << lineText().toStdString();
    }

    // Null when there is no line or the line has no such button, so a caller checks the result
    // before pressing.
    PosPressable *lineButton(const char *name) const
    {
        auto *view = line();
        return view ? view->findChild<PosPressable *>(QLatin1String(name)) : nullptr;
    }

    // The stack shows one widget at a time, and the menu, the customer panel, the deal builder and
    // the options take turns in it.
    QWidget *menuPanel() const
    {
        auto *stack = page()->findChild<QStackedWidget *>(QStringLiteral("createOrderMenu"));
        return stack ? stack->currentWidget() : nullptr;
    }

    // The cast gives null whenever something other than the customer panel is in the menu's place.
    CustomerPanelHost *customerPanel() const
    {
        return qobject_cast<CustomerPanelHost *>(menuPanel());
    }

    // The marker "<menu>" means that the customer panel is not showing. It would also be returned
    // for another panel, such as the deal builder.
    QString customerPart() const
    {
        auto *host = customerPanel();
        return host ? host->shownPart() : QStringLiteral("<menu>");
    }

    void switchMode(int segmentIndex)
    {
        // The header rebuilds its controls when the cart changes; they show on the next turn.
        PosSegmentedBase *modes = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            modes = shown<PosSegmentedBase>(QStringLiteral("headerOrderMode"));
            return modes != nullptr;
        }));
        // A time-out above has already left this method, so `modes` points to a control here.
        modes->segment(segmentIndex)->press();
    }

    // Positions in the header's mode control, used both for pressing and for reading the selected
    // mode back. They have to follow the order of its segments, or a test would press another
    // mode.
    static constexpr int kPhone = 0;
    static constexpr int kTable = 2;
};

TEST_F(CartActionsInRoot, PlusOnALineSendsOneQuantityChangeAfterTheQuietPeriodAndShowsIt)
{
    // Answers with the same quantity the press asks for, 1 + 1 = 2, so the line reads the same
    // before and after the server's cart arrives.
    server.on("PATCH", "/api/v3/carts/c1/items/ci1", FakeResponse::json(cartDocument(2)));
    signedInWithOneLine();
    ASSERT_NE(lineButton("lineIncrease"), nullptr);
    lineButton("lineIncrease")->press();

    // The quantity waits out its quiet period on real timers before it goes.
    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo("PATCH", "/api/v3/carts/c1/items/ci1").isEmpty(); }, 5s));
    ASSERT_TRUE(
        waitUntil([&] { return lineText().startsWith(QStringLiteral("2 × Garlic bread")); }, 5s))
        << lineText().toStdString();
    const auto patches = server.requestsTo("PATCH", "/api/v3/carts/c1/items/ci1");
    // Checked exactly, because the wait above is satisfied by one or more changes and would let a
    // duplicate through.
    ASSERT_EQ(patches.size(), 1) << "one change for the one tap";
    EXPECT_TRUE(patches.at(0).body.contains(R"("quantity":2)")) << patches.at(0).body.toStdString();
    // The line shows the tapped quantity at once; the root takes the cart the server answers.
    EXPECT_TRUE(waitUntil(
        [&] {
            // A cart without lines gives a default item here instead of an access past the end, so
            // the wait can go on.
            return state().cart()
                && state().cart()->cartItems.value_or(QList<CartItem> {}).value(0).quantity == 2;
        },
        5s))
        << "the root keeps the changed cart";
}

TEST_F(CartActionsInRoot, RemovingALineOfTheTerminalsOwnDraftAsksNoPin)
{
    // The answer to the removal is the emptied cart, and that is what makes the line disappear
    // below.
    server.on("DELETE", "/api/v3/carts/c1/items/ci1", FakeResponse::json(cartDocument(0)));
    signedInWithOneLine();
    ASSERT_NE(lineButton("lineRemove"), nullptr);
    lineButton("lineRemove")->press();

    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo("DELETE", "/api/v3/carts/c1/items/ci1").isEmpty(); }, 5s))
        << "no manager PIN stands in the way";
    // Looked for after the removal has gone out. A PIN question would have held the request back,
    // so by now the press has been accepted without one.
    EXPECT_EQ(app->findChild<ManagerPinDialog *>(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return line() == nullptr; }, 5s)) << lineText().toStdString();
    EXPECT_EQ(server.requestsTo("DELETE", "/api/v3/carts/c1/items/ci1").size(), 1);
}

TEST_F(CartActionsInRoot, TheCustomerPanelTakesTheMenusPlace)
{
    signedInWithOneLine();
    EXPECT_EQ(customerPart(), "<menu>");

    // A phone order starts on the caller's details: the new-customer form while none is attached.
    switchMode(kPhone);
    ASSERT_TRUE(waitUntil([&] { return customerPart() == QStringLiteral("form"); }, 5s))
        << customerPart().toStdString();
    // The page's own order type changes to delivery here, although the cart the server last
    // answered with is a takeaway. The two differ until a customer is chosen, so the page's chain
    // is read and not the cart.
    EXPECT_TRUE(
        waitUntil([&] { return page()->chain().context().orderType == OrderType::delivery; }));
    EXPECT_TRUE(waitUntil([&] {
        auto *modes = shown<PosSegmentedBase>(QStringLiteral("headerOrderMode"));
        return modes && modes->selectedIndex() == kPhone;
    })) << "the header stays on phone while the takeaway cart waits for its customer";

    // The form's back brings the menu back; the order panel's customer chip opens the form again.
    auto *back = shown<PosPressable>(QStringLiteral("posCustomerBack"));
    ASSERT_NE(back, nullptr);
    back->press();
    ASSERT_TRUE(waitUntil([&] { return customerPart() == QStringLiteral("<menu>"); }, 5s))
        << customerPart().toStdString();
    PosPressable *chip = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            chip = shown<PosPressable>(QStringLiteral("orderPanelCustomerChip"));
            return chip != nullptr;
        },
        5s));
    chip->press();
    ASSERT_TRUE(waitUntil([&] { return customerPart() == QStringLiteral("form"); }, 5s))
        << customerPart().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return shown<PosPressable>(QStringLiteral("posCustomerBack")) != nullptr; }, 5s));
    // Looked up again instead of reusing `back`, since the form has been closed and opened in
    // between.
    shown<PosPressable>(QStringLiteral("posCustomerBack"))->press();
    ASSERT_TRUE(waitUntil([&] { return customerPart() == QStringLiteral("<menu>"); }, 5s));

    // Send on a delivery with no customer sends nothing and opens the customer list.
    PosPressable *send = nullptr;
    // Waits until the button is enabled as well as shown, so that the press counts as a real Send.
    // What follows then comes from the missing customer and not from a disabled button.
    ASSERT_TRUE(waitUntil(
        [&] {
            send = shown<PosPressable>(QStringLiteral("orderPanelPrimary"));
            return send != nullptr && send->isEnabled();
        },
        5s));
    send->press();
    // Send leads to the list, whereas the phone mode and the customer chip led to the form; the
    // part's name tells them apart.
    ASSERT_TRUE(waitUntil([&] { return customerPart() == QStringLiteral("list"); }, 5s))
        << customerPart().toStdString();
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/orders/c1/confirm").isEmpty());
    screenshot(QStringLiteral("order_taking_customer_list"));
}

TEST_F(CartActionsInRoot, TheCustomerResultsAreTouchSized)
{
    // Replaces the fixture's empty result. Both numbers begin with the digits typed below, and two
    // rows are needed so that the size is measured on more than the first.
    server.on("GET", "/api/v3/customers", FakeResponse::json(R"({"data":[
            {"id":"41","type":"customer","attributes":{"first_name":"Ann","last_name":"Lee",
             "mobile":"07700900001"},"relationships":{}},
            {"id":"42","type":"customer","attributes":{"first_name":"Bob","last_name":"Ray",
             "mobile":"07700900002"},"relationships":{}}]})"));
    signIn();
    // Opens the list through the page's state, which keeps the test independent of how staff get
    // there; the customer panel's own test covers the way through Send.
    page()->state()->openCustomerList();
    PosSearchField *search = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            search = shown<PosSearchField>(QStringLiteral("customersListSearch"));
            return search != nullptr;
        },
        5s));
    QTest::keyClicks(search->lineEdit(), QStringLiteral("07700"));
    // The second row's button is the one waited for: once index 1 is on show, both results have
    // been laid out and can be measured.
    ASSERT_TRUE(waitUntil(
        [&] {
            return customerPart() == QStringLiteral("list")
                && shown<QWidget>(QStringLiteral("customersListSelect-1")) != nullptr;
        },
        5s))
        << customerPart().toStdString() << ", "
        << server.requestsTo("GET", "/api/v3/customers").size() << " searches";
    screenshot(QStringLiteral("order_taking_customer_results"));
    for (const QString &name :
        { QStringLiteral("customersListRow-"), QStringLiteral("customersListSelect-") }) {
        for (int index : { 0, 1 }) {
            const auto *control = shown<QWidget>(name + QString::number(index));
            // Fatal, because the height is read from the control on the next line.
            ASSERT_NE(control, nullptr) << name.toStdString() << index;
            EXPECT_GE(control->height(), 44) << name.toStdString() << index;
        }
    }
}

TEST_F(CartActionsInRoot, ADealFromTheMenuOpensTheDealBuilder)
{
    server.on("GET", "/api/v3/deals", FakeResponse::json(kDeals));
    server.on("GET", "/api/v3/deals/d1/products",
        FakeResponse::json(testing_support::fixtureBytes(QStringLiteral("menu/deal.json"))));
    signIn();
    // This tile is not one of the categories in kCategories, which holds Pizza alone; the deals
    // behind it come from their own request.
    tapTile(QStringLiteral("Deals"));
    tapTile(QStringLiteral("Family deal"));

    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<PosDealBuilderView *>(menuPanel()) != nullptr; }, 5s));
    // The deal's first step opens by itself: its products are on show without a tap.
    const auto stepProducts = [&] {
        // Read from the menu's state on each call, so the failure message of the wait below lists
        // the products at the moment it gave up.
        QStringList names;
        for (const MenuItem &item : page()->menu()->state().menuItems) {
            names << item.name;
        }
        return names;
    };
    ASSERT_TRUE(waitUntil([&] { return page()->isDealInProgress(); }, 5s))
        << stepProducts().join(", ").toStdString();
    EXPECT_EQ(stepProducts(), (QStringList { "Pepperoni", "Hawaiian" }));
    // Checked a second time, since opening the first step changes the menu's products and must not
    // put the plain menu back in the builder's place.
    EXPECT_NE(qobject_cast<PosDealBuilderView *>(menuPanel()), nullptr);
    const DealProgress &deal = page()->menu()->state().deal;
    // Fatal, because the optional is dereferenced on the next line.
    ASSERT_TRUE(deal.selectedDeal.has_value());
    EXPECT_EQ(deal.selectedDeal->name, "Family deal");
    EXPECT_EQ(deal.dealLines.size(), 2) << "the deal's steps were read for the builder";
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/carts/items").isEmpty())
        << "nothing goes to the cart before a step is chosen";
    screenshot(QStringLiteral("order_taking_deal_builder"));
    // What the picture shows, read from the widgets: Cancel is touch sized and
    // the progress line is shown whole (it wraps rather than being cut).
    const auto *cancel = shown<QWidget>(QStringLiteral("dealCancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_GE(cancel->height(), 44);
    const auto *progress = shown<MenuText>(QStringLiteral("dealProgress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->isElided()) << progress->shownLines().join(" / ").toStdString();
}

TEST_F(CartActionsInRoot, TheHeadersTableModePatchesTheCartsOrderType)
{
    // The answer carries the new order type. With the default takeaway document, the server's cart
    // would contradict the mode just chosen.
    server.on("PATCH", "/api/v3/carts/c1", FakeResponse::json(cartDocument(1, "table_order")));
    signedInWithOneLine();
    switchMode(kTable);

    ASSERT_TRUE(
        waitUntil([&] { return !server.requestsTo("PATCH", "/api/v3/carts/c1").isEmpty(); }, 5s));
    const QByteArray body = server.requestsTo("PATCH", "/api/v3/carts/c1").at(0).body;
    EXPECT_TRUE(body.contains(R"("order_type_code":"table_order")")) << body.toStdString();
    // The press can change the page ahead of the answer, so this check is about the page's order
    // type and the body above is about what was sent.
    EXPECT_TRUE(waitUntil(
        [&] { return page()->chain().context().orderType == OrderType::tableOrder; }, 5s));
}

TEST_F(CartActionsInRoot, EditingALinesOptionsAddsTheNewLineBeforeRemovingTheOldOne)
{
    // Replaces the garlic bread with a product whose option_values is true, so its tile opens the
    // options instead of adding it at once.
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(R"({"data": [{"id": "1", "type": "product", "attributes": {"id": 1,
            "name": "Margherita", "description": "", "prod_type": "regular_product",
            "price": "4.50", "option_values": true}, "relationships": {"tags": {"data": []}}}]})"));
    server.on("GET", "/api/v3/product_options/p_1", FakeResponse::json(kToppings));
    // Queued for the first add alone. The answer has olives on the line although the test never
    // picks them, which gives the edit below a topping to restore.
    server.enqueue("POST", "/api/v3/carts/items",
        FakeResponse::json(margheritaCart({ QStringLiteral("ci1") })));
    signIn();
    tapTile(QStringLiteral("Pizza"));
    tapTile(QStringLiteral("Margherita"));
    PosPressable *add = nullptr;
    // The button can be on show while the options are still being read or the page is still
    // working, so the wait covers the button, the menu and the page together before the press.
    ASSERT_TRUE(waitUntil(
        [&] {
            add = shown<PosPressable>(QStringLiteral("optionsAdd"));
            return add != nullptr && add->isEnabled() && !page()->menu()->state().menuLoading
                && !page()->isBusy();
        },
        5s));
    EXPECT_EQ(add->accessibleName(), "Add to order");
    add->press();

    ASSERT_TRUE(
        waitUntil([&] { return lineText().startsWith(QStringLiteral("1 × Margherita")); }, 5s))
        << lineText().toStdString();
    // The line can appear before the add has fully ended, and the edit must start from a page that
    // is idle.
    ASSERT_TRUE(waitUntil([&] { return !page()->isBusy(); }, 5s));

    // The back office's answers to the save: the new configuration joins the old line, then the
    // old line goes.
    server.on("POST", "/api/v3/carts/c1/items",
        FakeResponse::json(margheritaCart({ QStringLiteral("ci1"), QStringLiteral("ci2") })));
    // Through the save the cart goes from ci1, to ci1 and ci2, to ci2 alone, with totals of 5.50,
    // 11.00 and 5.50. For a moment the customer has both lines, but never neither.
    server.on("DELETE", "/api/v3/carts/c1/items/ci1",
        FakeResponse::json(margheritaCart({ QStringLiteral("ci2") })));
    // Forgets the first add, which would otherwise head the list of cart requests compared below.
    server.clearRequests();

    line()->press(); // a tap shows the line's controls
    PosPressable *edit = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            edit = lineButton("lineEditOptions");
            return edit != nullptr && edit->isVisible();
        },
        5s))
        << "a product with options can be edited";
    edit->press();

    ASSERT_TRUE(waitUntil([&] { return shown<PosOptionsView>({}) != nullptr; }, 5s));
    // Adding and saving use a button of the same object name, so the accessible name is what shows
    // that the options opened for an edit. The pointer is fetched afresh because `add` came from
    // the earlier showing.
    ASSERT_TRUE(waitUntil(
        [&] {
            add = shown<PosPressable>(QStringLiteral("optionsAdd"));
            return add != nullptr && add->accessibleName() == QStringLiteral("Save changes")
                && add->isEnabled() && !page()->menu()->state().menuLoading && !page()->isBusy();
        },
        5s))
        << "the options open to save the line, not to add another";
    const MenuLevelState &menu = page()->menu()->state();
    EXPECT_TRUE(menu.editMode);
    ASSERT_TRUE(menu.currentItem.has_value());
    EXPECT_EQ(menu.currentItem->name, "Margherita");
    // Fatal, because find() below is dereferenced and must not be the end of the map.
    ASSERT_TRUE(menu.selectedSides.contains(QStringLiteral("s1")));
    // The cart line names olives by value id "2", while the selection holds the custom value 12
    // that kToppings links to it. Cheese, 11, is on by default but is not on the line, so it must
    // not appear: the selection comes from the line and not from the product's defaults.
    EXPECT_EQ(menu.selectedSides.find(QStringLiteral("s1"))->quantities(),
        (QList<std::pair<QString, int>> { { QStringLiteral("12"), 1 } }))
        << "the line's olives are chosen again";

    add->press();
    // The removal is the second of the two requests, so once it has been recorded the add is in
    // the list too and the order can be compared.
    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo("DELETE", "/api/v3/carts/c1/items/ci1").isEmpty(); }, 5s));
    QStringList sentInOrder;
    for (const auto &request : server.requests()) {
        // Reads are left out, because the page may fetch menu data in between and that says
        // nothing about the order of the changes.
        if (request.method != "GET" && request.path.startsWith(QStringLiteral("/api/v3/carts"))) {
            sentInOrder << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
        }
    }
    EXPECT_EQ(sentInOrder,
        (QStringList { "POST /api/v3/carts/c1/items", "DELETE /api/v3/carts/c1/items/ci1" }))
        << "the new configuration is in the cart before the old line goes";
    const QByteArray body = server.requestsTo("POST", "/api/v3/carts/c1/items").at(0).body;
    // The product goes by "p_1", the same form as in the path its options were read from, and not
    // by the plain id 1 of the menu's list.
    EXPECT_TRUE(body.contains(R"("product_id":"p_1")")) << body.toStdString();
    EXPECT_TRUE(body.contains(R"("options":[{"id":12,"quantity":1}])"))
        << "the line's olives go with the new configuration: " << body.toStdString();

    // The panel shows the back office's answer: the one new line.
    ASSERT_TRUE(waitUntil(
        [&] { return line() && line()->objectName().endsWith(QStringLiteral(":ci2")); }, 5s))
        << (line() ? line()->objectName().toStdString() : std::string("<none>"));
    // The old and the new line have the same text, so this alone would not show which one is left;
    // the ":ci2" in the object name above does.
    EXPECT_TRUE(lineText().startsWith(QStringLiteral("1 × Margherita")))
        << lineText().toStdString();
    // line() stops at the first visible view, so the views are counted here to catch an old line
    // that is still on show next to the new one.
    int linesShown = 0;
    for (auto *view : page()->findChildren<PosOrderLineView *>()) {
        linesShown += view->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(linesShown, 1) << "the old line is gone";
    EXPECT_TRUE(waitUntil([&] { return !page()->menu()->state().editMode; }, 5s))
        << "the edit ended";
    // Fatal, because the cart is dereferenced below.
    ASSERT_TRUE(state().cart().has_value());
    EXPECT_EQ(state().cart()->cartItems.value_or(QList<CartItem> {}).value(0).id, "ci2")
        << "the root keeps the saved cart";
}

} // namespace
} // namespace root_test
