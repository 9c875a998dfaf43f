// The order-taking screen loses no tap and sends what staff see, in the running program: taps
// made while the first add still waits, two tiles tapped at once, a table picked after the
// items, a second Add tap, a delivery cart whose customer patch failed and a note typed just
// before Send, each through the real root view against the back office.
#include "order_taking_fixture.h"

#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/menu_navigator.h"
#include "pages/create_order/state/model/order_context_edits.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_segmented.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/order_panel/pos_order_panel_parts.h"
#include "shared/components/pos_touch_picker.h"
#include "utils/completion_signal.h"

#include "row_name.h"

#include <QScrollArea>
#include <QScrollBar>

namespace root_test {
namespace order_taking_faults {
namespace {

// The id 12 ties this to the route "/api/v3/categories/12", which serves the products below.
const QByteArray kCategories = R"({"data": [
    {"id": "12", "type": "category", "attributes": {"name": "Pizza", "friendly_id": "pizza"}}
]})";

// Garlic bread and Chips have no option values, so one tap on the tile adds them. Margherita has
// option values, so its tile leads to the options and their Add button. In requests the ids gain a
// prefix: product 2 is looked for as "p_2" and product 3 as "p_3".
const QByteArray kProducts = R"({"data": [
    {"id": "2", "type": "product", "attributes": {"id": 2, "name": "Garlic bread",
     "description": "", "prod_type": "single", "price": "4.50", "option_values": false},
     "relationships": {"tags": {"data": []}}},
    {"id": "3", "type": "product", "attributes": {"id": 3, "name": "Chips",
     "description": "", "prod_type": "single", "price": "2.00", "option_values": false},
     "relationships": {"tags": {"data": []}}},
    {"id": "1", "type": "product", "attributes": {"id": 1, "name": "Margherita",
     "description": "", "prod_type": "regular_product", "price": "4.50", "option_values": true},
     "relationships": {"tags": {"data": []}}}]})";

// The Margherita's one group, nothing to choose: Add is enabled at once.
const QByteArray kToppings
    = R"({"data": [{"id": "s1", "type": "side", "attributes": {"position": 1},
    "relationships": {"product_option": {"data": {"type": "product_option", "id": "po1"}},
     "product_option_custom_values": {"data": [{"type": "product_option_custom_value", "id": "12"}]}}}],
  "included": [
    {"id": "po1", "type": "product_option", "attributes": {"name": "Toppings", "is_enable": true,
     "free_quantity": 0, "max_val_per_opt": 3, "min_val_per_opt": 0},
     "relationships": {"product_option_values": {"data": []}}},
    {"id": "12", "type": "product_option_custom_value", "attributes": {"id": 12, "default": false,
     "substitute": false, "active": true},
     "relationships": {"product_option_value": {"data": {"type": "product_option_value", "id": "2"}}}},
    {"id": "2", "type": "product_option_value", "attributes": {"name": "Olives", "price": "1.00"},
     "relationships": {"product_option": {"data": {"type": "product_option", "id": "po1"}}}}]})";

// Two tables side by side in one area. The record ids "t-1" and "t-2" are what the tests look for
// in the PATCH bodies, while the names "1" and "2" are what the chip shows, as in "Table 1".
const QByteArray kAreas = R"({"data":[
 {"id":"a-1","type":"table_area","attributes":{"name":"Terrace","x_size":4,"y_size":4},
  "relationships":{"tables":{"data":[{"id":"t-1","type":"table"},{"id":"t-2","type":"table"}]}}}],
 "included":[
 {"id":"t-1","type":"table","attributes":{"name":"1","covers":2,"x_size":1,"y_size":1,
  "x_position":0,"y_position":0,"shape":"square"}},
 {"id":"t-2","type":"table","attributes":{"name":"2","covers":2,"x_size":1,"y_size":1,
  "x_position":1,"y_position":0,"shape":"square"}}]})";

const QByteArray kOpenShift = R"({"success": true, "shift": {"id": "7", "terminal_id": 12,
    "opening_amount": 50, "start_time": "2026-01-05T08:00:00Z"}})";

// Served for each confirm, whatever order the test built. The tests judge a send by whether the
// confirm request arrived, not by the values in this answer.
const QByteArray kConfirmed = R"({"data": {"id": "c1", "type": "order", "attributes": {
    "order_id": 812, "created_at": "2026-01-05T10:00:00Z", "order_status": "toprepare",
    "payment_status": "unpaid", "order_type_code": "table_order", "total": 4.5},
    "relationships": {}}})";

// The cart "c1" numbered 812 with one line per name (ids ci1, ci2, ...), of `orderType`, at the
// table "t-1" when `atTable`, with the customer "cu-9" when `withCustomer`.
QByteArray cart(const QStringList &names, const char *orderType = "take_away", bool atTable = false,
    bool withCustomer = false, int lastQuantity = 1)
{
    // The answer has two halves that must agree: `refs` names the lines in the order's
    // relationships, and `included` holds the full records under the same type and id. Two names
    // give ci1 and ci2, with the products op-ci1 and op-ci2.
    QStringList refs;
    QStringList included;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString id = QStringLiteral("ci%1").arg(i + 1);
        const QString quantity = QString::number(i + 1 == names.size() ? lastQuantity : 1);
        refs << QStringLiteral(R"({"type":"cart_item","id":"%1"})").arg(id);
        // One call with three arguments fills the placeholders in a single pass, so inserted text
        // is not searched for further placeholders. Prices stay at 4.50 whatever the quantity, and
        // every line points at the product p-2, so a line is told apart by its id and name and not
        // by its product.
        included << QStringLiteral(
            R"({"id":"op-%1","type":"order_product","attributes":{"product_id":2,"quantity":%3,
              "price":"4.50","price_subtotal":"4.50","price_total":"4.50"},
             "relationships":{"order_attributes":{"data":[]},
              "order_product_option_values":{"data":[]},
              "product":{"data":{"type":"product","id":"p-2"}}}},
            {"id":"%1","type":"cart_item","attributes":{"name":"%2","quantity":%3,
              "price_total":"4.50"},
             "relationships":{"deal":{"data":null},
              "order_products":{"data":[{"type":"order_product","id":"op-%1"}]}}})")
                        .arg(id, names.at(i), quantity);
    }
    // Added once, after the loop, because the lines share this product. The category comes along
    // because the product refers to it.
    included << QStringLiteral(
        R"({"id":"12","type":"category","attributes":{"name":"Pizza","friendly_id":"pizza"}},
        {"id":"p-2","type":"product","attributes":{"id":2,"name":"Garlic bread","price":"4.50",
          "option_values":false},
         "relationships":{"category":{"data":{"type":"category","id":"12"}}}})");
    // The cart items come first without a comma. The optional parts below each start with one, so
    // any combination of them stays valid JSON.
    QString relationships
        = QStringLiteral(R"("cart_items":{"data":[%1]})").arg(refs.join(QLatin1Char(',')));
    if (atTable) {
        relationships += QStringLiteral(R"(,"table":{"data":{"type":"table","id":"t-1"}})");
        // The whole table as the back office sends it: a table missing one of its required
        // attributes would fail the cart's read and the test would pass on that failure.
        included << QStringLiteral(R"({"id":"t-1","type":"table","attributes":{"name":"1",
            "covers":2,"x_size":1,"y_size":1,"x_position":0,"y_position":0,"shape":"square"}})");
    }
    if (withCustomer) {
        relationships += QStringLiteral(R"(,"customer":{"data":{"type":"customer","id":"cu-9"}})");
        included << QStringLiteral(
            R"({"id":"cu-9","type":"customer","attributes":{"first_name":"Ada","last_name":"Lee"}})");
    }
    return QStringLiteral(R"({"data":{"id":"c1","type":"order","attributes":{"order_id":812,
        "created_at":"2026-12-14T10:00:00Z","order_status":"cart","payment_status":"unpaid",
        "order_type_code":"%1","total":"4.50","sub_total":"4.50"},
      "relationships":{%2}},"included":[%3]})")
        .arg(QLatin1String(orderType), relationships, included.join(QLatin1Char(',')))
        .toUtf8();
}

// Adds the menu, shift and confirm answers to the base fixture, with helpers that press the
// controls and read what the panel shows. Helpers that assert return void, and a fatal failure
// leaves just the helper, so a test that must stop as well wraps the call in
// ASSERT_NO_FATAL_FAILURE.
class OrderTakingFaultsInRoot : public OrderTakingInRoot
{
protected:
    // The header's mode switch makes the cart a table order; table 1 is picked after it.
    void makeItATableOrderAndPickTableOne()
    {
        // Filled in by the wait below, which looks the switch up again on every try until it is on
        // screen.
        PosSegmentedBase *modes = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            modes = shown<PosSegmentedBase>(QStringLiteral("headerOrderMode"));
            return modes != nullptr;
        }));
        // The wait after this press reads the order type in the chain's context, not the server's
        // answer. The switch and the table each send a PATCH, so a test queues two answers before
        // calling this helper: first the one for the order type, then the one for the table.
        modes->segment(2)->press();
        ASSERT_TRUE(waitUntil(
            [&] { return page()->chain().context().orderType == OrderType::tableOrder; }, 5s));
        ASSERT_NO_FATAL_FAILURE(pickTable(QStringLiteral("Choose table"), 1));
    }

    // Opens the table picker from the order panel's chip showing `chipLabel` and presses its
    // tile `index` (table n is tile n, after the area's "No table").
    void pickTable(const QString &chipLabel, int index)
    {
        PosOrderChipView *chip = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                // Cleared on every try, so a chip matched earlier that has since been hidden or
                // relabelled is not pressed.
                chip = nullptr;
                for (auto *candidate : app->findChildren<PosOrderChipView *>(
                         QStringLiteral("orderPanelContextChip"))) {
                    // The chips share one object name, so the label tells them apart. It changes
                    // with the order: "Choose table" before a table is set and "Table 1"
                    // afterwards.
                    if (candidate->isVisible() && candidate->label() == chipLabel) {
                        chip = candidate;
                    }
                }
                return chip != nullptr;
            },
            5s))
            << chipLabel.toStdString();
        chip->press();
        PosTouchPickerSheet *sheet = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                // The sheet may open some time after the press, so it is polled for. An older
                // sheet that is still visible would be taken for the new one, so a second pick has
                // to wait until the first sheet has closed.
                sheet = openSheet();
                return sheet != nullptr;
            },
            5s));
        sheet->view()->tile(index)->press();
    }

    // Gives the first visible sheet, or null when none is open. Hidden sheets still in the widget
    // tree are passed over, which lets a test use null to tell that the picker has closed.
    PosTouchPickerSheet *openSheet() const
    {
        for (auto *sheet : app->findChildren<PosTouchPickerSheet *>()) {
            if (sheet->isVisible()) {
                return sheet;
            }
        }
        return nullptr;
    }

    void SetUp() override
    {
        // The routes are set before the test signs in, so the app's first requests already find
        // them. No answer for adding to or patching a cart is set here: each test supplies its
        // own, because those answers are what the tests differ in.
        OrderTakingInRoot::SetUp();
        server.on("GET", "/api/v3/categories", FakeResponse::json(kCategories));
        server.on("GET", "/api/v3/categories/12", FakeResponse::json(kProducts));
        server.on("GET", "/api/v3/product_options/p_1", FakeResponse::json(kToppings));
        server.on("GET", "/api/v3/note_values", FakeResponse::json(R"({"data": []})"));
        server.on("GET", "/api/v3/customers", FakeResponse::json(R"({"data": []})"));
        server.on("GET", "/api/v3/shifts", FakeResponse::json(kOpenShift));
        server.on("POST", "/api/v3/orders/c1/confirm", FakeResponse::json(kConfirmed));
    }

    // Every line name the order panel shows, top to bottom.
    QStringList linesShown() const
    {
        QStringList names;
        // The search also returns hidden views, hence the visibility check. The accessible name
        // carries more than the product: it starts with the quantity, as in "2 × Garlic bread",
        // and ends in ", updating" while a change is pending.
        for (auto *view : page()->findChildren<PosOrderLineView *>()) {
            if (view->isVisible()) {
                names << view->accessibleName();
            }
        }
        return names;
    }

    // Null while no such button is on screen, so callers check the result before using it.
    PosPressable *button(const QString &name) const { return shown<PosPressable>(name); }

    void pressWhenEnabled(const QString &name)
    {
        // The button is looked up afresh on each try and again for the press, so no pointer is
        // kept across a rebuild of the screen. The null check comes first because the button may
        // not be there yet.
        ASSERT_TRUE(waitUntil([&] { return button(name) && button(name)->isEnabled(); }, 5s))
            << name.toStdString();
        button(name)->press();
    }

    bool toastShows(const QString &text) const
    {
        // Compares the whole message and does not ask whether the toast is visible, so one that is
        // still in the widget tree counts.
        for (PosToast *toast : app->findChildren<PosToast *>()) {
            if (toast->message() == text) {
                return true;
            }
        }
        return false;
    }

    // The cart-changing requests in the order they reached the back office.
    QStringList cartWrites() const
    {
        // Entries read like "POST /api/v3/carts/c1/items", so a test can compare positions in the
        // list to prove which request came first. Everything but GET is kept, the confirm
        // included.
        QStringList out;
        for (const auto &request : server.requests()) {
            if (request.method != "GET") {
                out << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
            }
        }
        return out;
    }

    void signedInWithOneLine()
    {
        // A single queued answer for the request that creates the cart. It gives the cart the id
        // c1, so later adds go to "/api/v3/carts/c1/items", and a test that adds more must set an
        // answer there.
        server.enqueue("POST", "/api/v3/carts/items", FakeResponse::json(cart({ "Garlic bread" })));
        signIn();
        tapTile(QStringLiteral("Pizza"));
        tapTile(QStringLiteral("Garlic bread"));
        ASSERT_TRUE(waitUntil([&] { return linesShown().size() == 1; }, 5s));
        // The line can be on show while the chain still has work, so this waits for it to settle.
        // What a test does next then starts from an idle chain.
        ASSERT_TRUE(waitUntil([&] { return !page()->chain().isBusy(); }, 5s));
    }
};

TEST_F(OrderTakingFaultsInRoot, ASecondTapWhileTheFirstAddMakesTheCartGoesToThatCart)
{
    // Holds back the answer to the first add until `finish()`, which keeps the cart without an id
    // for as long as the test needs.
    const auto release = std::make_shared<CompletionSignal>();
    server.enqueue(
        "POST", "/api/v3/carts/items", FakeResponse::json(cart({ "Garlic bread" })).until(release));
    server.on("POST", "/api/v3/carts/c1/items",
        FakeResponse::json(cart({ "Garlic bread", "Garlic bread" })));
    signIn();
    tapTile(QStringLiteral("Pizza"));
    tapTile(QStringLiteral("Garlic bread"));
    // The first add must have reached the server before the second tap, so that the tap falls
    // while the cart is being made.
    ASSERT_TRUE(
        waitUntil([&] { return !server.requestsTo("POST", "/api/v3/carts/items").isEmpty(); }, 5s));
    tapTile(QStringLiteral("Garlic bread"));
    // Two pending changes show that the second tap was accepted and queued. Releasing the answer
    // before this point could let the second add start with the cart already known, and the test
    // would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return page()->chain().pendingMutations() == 2; }, 5s))
        << "the second add waits behind the first";
    release->finish();

    ASSERT_TRUE(waitUntil([&] { return linesShown().size() == 2; }, 5s))
        << linesShown().join(", ").toStdString() << " / " << cartWrites().join(", ").toStdString()
        << " / " << (page()->chain().cart() ? page()->chain().cart()->id.toStdString() : "none");
    // A second add that did not wait would have no cart id to use and would post here too, making
    // a second cart.
    EXPECT_EQ(server.requestsTo("POST", "/api/v3/carts/items").size(), 1) << "one cart only";
    EXPECT_EQ(server.requestsTo("POST", "/api/v3/carts/c1/items").size(), 1)
        << "the second tap reached the cart the first one made";
}

TEST_F(OrderTakingFaultsInRoot, TwoTilesTappedAtOnceBothReachTheCartInTapOrder)
{
    server.enqueue("POST", "/api/v3/carts/items", FakeResponse::json(cart({ "Garlic bread" })));
    server.on(
        "POST", "/api/v3/carts/c1/items", FakeResponse::json(cart({ "Garlic bread", "Chips" })));
    signIn();
    tapTile(QStringLiteral("Pizza"));
    // Waits for the tiles first, so that nothing needs to hold up the two taps that follow.
    ASSERT_TRUE(waitUntil([&] { return tile(QStringLiteral("Chips")) != nullptr; }, 5s));
    tapTile(QStringLiteral("Garlic bread"));
    tapTile(QStringLiteral("Chips")); // well inside the tap's quiet time

    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo("POST", "/api/v3/carts/c1/items").isEmpty(); }, 5s));
    // The second request needs the id c1 from the first answer, so once it has arrived the first
    // is there to read. The product ids prove the tap order: p_2 is Garlic bread and p_3 is Chips.
    const QByteArray first = server.requestsTo("POST", "/api/v3/carts/items").at(0).body;
    const QByteArray second = server.requestsTo("POST", "/api/v3/carts/c1/items").at(0).body;
    EXPECT_TRUE(first.contains(R"("product_id":"p_2")")) << first.toStdString();
    EXPECT_TRUE(second.contains(R"("product_id":"p_3")")) << second.toStdString();
    EXPECT_TRUE(waitUntil([&] { return linesShown().size() == 2; }, 5s));
}

TEST_F(OrderTakingFaultsInRoot, ATablePickedAfterTheItemsIsOnTheCartBeforeSendConfirmsIt)
{
    server.on("GET", "/api/v3/table_areas", FakeResponse::json(kAreas));
    signedInWithOneLine();
    // The header's mode switch makes it a table order; the table comes after.
    server.enqueue(
        "PATCH", "/api/v3/carts/c1", FakeResponse::json(cart({ "Garlic bread" }, "table_order")));
    // The answer that puts the table on the cart is held back, so Send can be pressed while the
    // table is still on its way.
    const auto release = std::make_shared<CompletionSignal>();
    server.enqueue("PATCH", "/api/v3/carts/c1",
        FakeResponse::json(cart({ "Garlic bread" }, "table_order", true)).until(release));
    ASSERT_NO_FATAL_FAILURE(makeItATableOrderAndPickTableOne());

    // The first PATCH carries the order type and the second the table, which is why the body is
    // read at index 1.
    ASSERT_TRUE(
        waitUntil([&] { return server.requestsTo("PATCH", "/api/v3/carts/c1").size() == 2; }, 5s))
        << "the table goes onto the cart when it is picked";
    const QByteArray body = server.requestsTo("PATCH", "/api/v3/carts/c1").at(1).body;
    EXPECT_TRUE(body.contains("t-1")) << body.toStdString();

    pressWhenEnabled(QStringLiteral("orderPanelPrimary"));
    // Lets the event loop run, so a confirm sent too early would have a chance to show up before
    // the check that there is none.
    spin();
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/orders/c1/confirm").isEmpty())
        << "Send waits for the table";
    release->finish();
    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo("POST", "/api/v3/orders/c1/confirm").isEmpty(); }, 5s));
    const QStringList writes = cartWrites();
    // Compares the last PATCH with the first confirm, so both patches have to come before it. A
    // missing PATCH would give -1 and pass here, but the wait for two of them has already ruled
    // that out.
    EXPECT_LT(writes.lastIndexOf(QStringLiteral("PATCH /api/v3/carts/c1")),
        writes.indexOf(QStringLiteral("POST /api/v3/orders/c1/confirm")))
        << "the cart is confirmed with its table: " << writes.join(", ").toStdString();
}

// A table the server refused to set leaves the table order without one: Send refuses with the
// reason rather than send the kitchen a table order with no table.
TEST_F(OrderTakingFaultsInRoot, ATableOrderWhoseTableCouldNotBeSetIsNotSent)
{
    server.on("GET", "/api/v3/table_areas", FakeResponse::json(kAreas));
    signedInWithOneLine();
    server.enqueue(
        "PATCH", "/api/v3/carts/c1", FakeResponse::json(cart({ "Garlic bread" }, "table_order")));
    // Answers the second PATCH, the one for the table. The first one succeeds, so the cart is a
    // table order without a table.
    server.enqueue("PATCH", "/api/v3/carts/c1", FakeResponse::json(R"({"error":"down"})", 500));
    ASSERT_NO_FATAL_FAILURE(makeItATableOrderAndPickTableOne());
    ASSERT_TRUE(
        waitUntil([&] { return server.requestsTo("PATCH", "/api/v3/carts/c1").size() == 2; }, 5s));
    // The refusal must have been handled before Send is pressed. Here Send meets a cart that is
    // known to have no table, unlike the next test, where it is pressed while the change is still
    // open.
    ASSERT_TRUE(waitUntil([&] { return !page()->chain().isBusy(); }, 5s));

    pressWhenEnabled(QStringLiteral("orderPanelPrimary"));
    ASSERT_TRUE(waitUntil(
        [&] { return toastShows(QStringLiteral("Choose a table for this order first.")); }, 5s));
    spin();
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/orders/c1/confirm").isEmpty())
        << "the kitchen never gets a table order without its table";
    // The cart has to survive the refusal, so staff can pick a table and send again.
    EXPECT_TRUE(state().cart().has_value());
}

// Table 1 is on the cart; table 2 is picked and Send pressed while its change is on its way,
// then the change is refused: the chip falls back to table 1, and Send, pressed when the screen
// showed table 2, refuses with the reason rather than send the kitchen the order at table 1.
TEST_F(OrderTakingFaultsInRoot, ATableChangeRefusedWhileSendWaitsStopsTheSend)
{
    server.on("GET", "/api/v3/table_areas", FakeResponse::json(kAreas));
    signedInWithOneLine();
    server.enqueue(
        "PATCH", "/api/v3/carts/c1", FakeResponse::json(cart({ "Garlic bread" }, "table_order")));
    server.enqueue("PATCH", "/api/v3/carts/c1",
        FakeResponse::json(cart({ "Garlic bread" }, "table_order", true)));
    ASSERT_NO_FATAL_FAILURE(makeItATableOrderAndPickTableOne());
    // Three things must hold before the second pick: the cart has its table, the chain is idle,
    // and the first sheet is gone. With that sheet still visible, `pickTable` would press a tile
    // on it instead of on the new one.
    ASSERT_TRUE(waitUntil(
        [&] {
            return page()->chain().cart() && page()->chain().cart()->table
                && !page()->chain().isBusy() && openSheet() == nullptr;
        },
        5s));

    const auto release = std::make_shared<CompletionSignal>();
    // The failure is held back as well, so that Send is already waiting when it arrives.
    server.enqueue(
        "PATCH", "/api/v3/carts/c1", FakeResponse::json(R"({"error":"down"})", 500).until(release));
    // The chip now reads "Table 1", and tile 2 is the table t-2.
    ASSERT_NO_FATAL_FAILURE(pickTable(QStringLiteral("Table 1"), 2));
    // The third PATCH is the new table, after the order type and table 1. Send is pressed once it
    // has reached the server and before its answer is released.
    ASSERT_TRUE(
        waitUntil([&] { return server.requestsTo("PATCH", "/api/v3/carts/c1").size() == 3; }, 5s));
    const QByteArray body = server.requestsTo("PATCH", "/api/v3/carts/c1").at(2).body;
    ASSERT_TRUE(body.contains("t-2")) << body.toStdString();
    pressWhenEnabled(QStringLiteral("orderPanelPrimary"));
    spin();
    release->finish();

    // The message differs from the one for an order without a table: the cart still has table 1
    // and could be sent, but that is not the table staff picked.
    ASSERT_TRUE(waitUntil(
        [&] {
            return toastShows(QStringLiteral("The table you picked could not be set on this "
                                             "order, so nothing was sent. Pick the table again."));
        },
        5s));
    spin();
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/orders/c1/confirm").isEmpty())
        << "the kitchen never gets the order at a table staff did not see";
    EXPECT_TRUE(state().cart().has_value());
}

// A product tapped a moment before Send (inside the tap's quiet time) is added before the order
// is confirmed: the kitchen gets what staff tapped.
TEST_F(OrderTakingFaultsInRoot, AProductTappedJustBeforeSendIsOnTheOrderSent)
{
    server.on(
        "POST", "/api/v3/carts/c1/items", FakeResponse::json(cart({ "Garlic bread", "Chips" })));
    signedInWithOneLine();
    // Nothing waits between this tap and the press on Send, so the add should not have gone out
    // yet. The button must be enabled at that moment, or the press would test nothing.
    tapTile(QStringLiteral("Chips"));
    ASSERT_NE(button(QStringLiteral("orderPanelPrimary")), nullptr);
    ASSERT_TRUE(button(QStringLiteral("orderPanelPrimary"))->isEnabled());
    button(QStringLiteral("orderPanelPrimary"))->press(); // well inside the tap's quiet time

    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo("POST", "/api/v3/orders/c1/confirm").isEmpty(); }, 5s));
    const QStringList writes = cartWrites();
    const qsizetype added = writes.indexOf(QStringLiteral("POST /api/v3/carts/c1/items"));
    // A missing add would give index -1, which is less than any position and would pass the
    // comparison below, so it is ruled out first.
    ASSERT_NE(added, -1) << writes.join(", ").toStdString();
    EXPECT_LT(added, writes.indexOf(QStringLiteral("POST /api/v3/orders/c1/confirm")))
        << writes.join(", ").toStdString();
    const QByteArray body = server.requestsTo("POST", "/api/v3/carts/c1/items").at(0).body;
    EXPECT_TRUE(body.contains(R"("product_id":"p_3")")) << body.toStdString();
}

// Send or Pay, pressed a moment after a tap whose add then fails.
struct FailedAddRow
{
    const char *name;
    // Object name of the button to press, as given to `button()`.
    const char *button;
};
// GoogleTest finds this through the row's own namespace and prints the short name on a failure
// instead of the raw bytes of the struct.
inline void PrintTo(const FailedAddRow &row, std::ostream *out)
{
    *out << row.name;
}

// Takes its setup and helpers from the fault fixture and adds the row as a parameter, so both
// buttons go through the same steps.
class FailedAddBeforeSend : public OrderTakingFaultsInRoot,
                            public ::testing::WithParamInterface<FailedAddRow>
{
};

// The add of a product tapped a moment before Send or Pay fails: the order is neither confirmed
// nor taken to payment without the item staff tapped and saw, and the toast says why.
TEST_P(FailedAddBeforeSend, NothingIsSentWithoutTheItem)
{
    // An empty list is enough, since the request itself is the sign that Pay went ahead.
    server.on("GET", "/api/v3/payment_methods", FakeResponse::json(R"({"data": []})"));
    server.on("POST", "/api/v3/carts/c1/items", FakeResponse::json(R"({"error":"down"})", 500));
    signedInWithOneLine();
    tapTile(QStringLiteral("Chips"));
    const QString name = QString::fromLatin1(GetParam().button);
    ASSERT_NE(button(name), nullptr);
    ASSERT_TRUE(button(name)->isEnabled());
    button(name)->press(); // well inside the tap's quiet time

    const QString refused = QStringLiteral(
        "Chips could not be added to this order, so nothing was sent. Add it again.");
    // Ends on any of three outcomes: the toast, a confirm or a request for payment methods. An
    // order that goes through by mistake then ends the wait at once and is reported by the checks
    // below, not by a timeout.
    ASSERT_TRUE(waitUntil(
        [&] {
            return toastShows(refused)
                || !server.requestsTo("POST", "/api/v3/orders/c1/confirm").isEmpty()
                || !server.requestsTo("GET", "/api/v3/payment_methods").isEmpty();
        },
        5s))
        << cartWrites().join(", ").toStdString();
    // The toast may show before the chain has finished, so the counts below are read after it has
    // settled and the event loop has run.
    ASSERT_TRUE(waitUntil([&] { return !page()->chain().isBusy(); }, 5s));
    spin();
    EXPECT_TRUE(toastShows(refused));
    // One request means the failed add was not repeated behind the toast.
    EXPECT_EQ(server.requestsTo("POST", "/api/v3/carts/c1/items").size(), 1);
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/orders/c1/confirm").isEmpty())
        << "the kitchen never gets the order without the item: "
        << cartWrites().join(", ").toStdString();
    EXPECT_TRUE(server.requestsTo("GET", "/api/v3/payment_methods").isEmpty())
        << "no payment is taken for it either";
    EXPECT_TRUE(state().cart().has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, FailedAddBeforeSend,
    ::testing::Values(
        FailedAddRow { "send", "orderPanelPrimary" }, FailedAddRow { "pay", "orderPanelPay" }),
    testing_support::rowName);

TEST_F(OrderTakingFaultsInRoot, AddIsBusyUntilItsAddIsAnsweredAndASecondTapAddsNothing)
{
    const auto release = std::make_shared<CompletionSignal>();
    // The held answer keeps the add running while the button is checked and pressed again.
    server.enqueue(
        "POST", "/api/v3/carts/items", FakeResponse::json(cart({ "Margherita" })).until(release));
    signIn();
    tapTile(QStringLiteral("Pizza"));
    tapTile(QStringLiteral("Margherita"));
    // Margherita has option values, so its tile opens the options, and the add starts from this
    // button instead of from the tile.
    pressWhenEnabled(QStringLiteral("optionsAdd"));
    ASSERT_TRUE(
        waitUntil([&] { return !server.requestsTo("POST", "/api/v3/carts/items").isEmpty(); }, 5s));
    ASSERT_TRUE(waitUntil([&] { return button(QStringLiteral("optionsAdd")) != nullptr; }, 5s));
    EXPECT_FALSE(button(QStringLiteral("optionsAdd"))->isEnabled())
        << "the button is busy while the add runs";
    EXPECT_TRUE(page()->menu()->isAdding());
    // Two ways to add twice are tried while the first add is open: a press on the disabled button,
    // and a direct call that bypasses the button. The second shows that the menu itself turns the
    // repeat away.
    button(QStringLiteral("optionsAdd"))->press();
    page()->menu()->onAdd(); // a tap that reached the menu anyway
    release->finish();

    ASSERT_TRUE(waitUntil([&] { return linesShown().size() == 1; }, 5s));
    // Waits for the whole page to be idle, so an extra add that was merely queued would have been
    // sent before the requests are counted.
    ASSERT_TRUE(waitUntil([&] { return !page()->isBusy(); }, 5s));
    EXPECT_EQ(server.requestsTo("POST", "/api/v3/carts/items").size(), 1);
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/carts/c1/items").isEmpty())
        << "the second tap added nothing";
}

TEST_F(OrderTakingFaultsInRoot, ADeliveryCartWhoseCustomerPatchFailedIsNotSent)
{
    server.enqueue("POST", "/api/v3/carts/items", FakeResponse::json(cart({ "Garlic bread" })));
    // A standing answer, so any PATCH to this cart fails, however often it is tried.
    server.on("PATCH", "/api/v3/carts/c1", FakeResponse::json(R"({"error":"down"})", 500));
    signIn();
    Customer customer;
    customer.id = QStringLiteral("cu-9");
    Address home;
    home.line1 = QStringLiteral("1 High St");
    home.postCode = QStringLiteral("LS1 1AA");
    customer.addresses = QList<Address> { home };
    // The order type and customer are set on the chain before there is a cart. The first add
    // therefore creates the cart, and the customer has to follow in a PATCH, which is refused.
    page()->chain().updateContext([&customer](OrderContext &c) {
        c.orderType = OrderType::delivery;
        c.customer = customer;
    });
    tapTile(QStringLiteral("Pizza"));
    tapTile(QStringLiteral("Garlic bread"));
    ASSERT_TRUE(waitUntil([&] { return linesShown().size() == 1; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return !page()->chain().isBusy(); }, 5s));
    // Proves that the patch was tried and refused. Without this, the refusal below could also come
    // from a customer that was not sent at all.
    ASSERT_EQ(server.requestsTo("PATCH", "/api/v3/carts/c1").size(), 1);

    pressWhenEnabled(QStringLiteral("orderPanelPrimary"));
    // The local context has the customer, but the cart the server answered with has none. Send is
    // expected to go by the cart and refuse.
    ASSERT_TRUE(waitUntil(
        [&] { return toastShows(QStringLiteral("Add a customer to this delivery order first.")); },
        5s));
    spin();
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/orders/c1/confirm").isEmpty())
        << "the kitchen never gets an order without its customer";
    EXPECT_TRUE(state().cart().has_value());
}

TEST_F(OrderTakingFaultsInRoot, SendWaitsForALineNoteStillInItsQuietTime)
{
    server.on("PATCH", "/api/v3/carts/c1/items/ci1", FakeResponse::json(cart({ "Garlic bread" })));
    signedInWithOneLine();
    // The test calls the object that handles note edits directly, in place of typing into the
    // line.
    auto *edits = page()->findChild<OrderContextEdits *>();
    ASSERT_NE(edits, nullptr);
    // A copy, because the chain's cart can be replaced by the answers that arrive later.
    const CartItem line = page()->chain().cart()->cartItems->at(0);
    edits->onItemNoteChanged(line, QStringLiteral("no garlic"));
    // Pressed straight after the note, before its quiet time has run out, so Send has to bring the
    // note forward or wait for it.
    pressWhenEnabled(QStringLiteral("orderPanelPrimary"));

    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo("POST", "/api/v3/orders/c1/confirm").isEmpty(); }, 5s));
    const QStringList writes = cartWrites();
    const qsizetype note = writes.indexOf(QStringLiteral("PATCH /api/v3/carts/c1/items/ci1"));
    const qsizetype confirm = writes.indexOf(QStringLiteral("POST /api/v3/orders/c1/confirm"));
    // An index of -1 would pass the comparison that follows, so the note must first be shown to
    // have been sent.
    ASSERT_GE(note, 0) << writes.join(", ").toStdString();
    EXPECT_LT(note, confirm) << "the note is on the cart before it is confirmed";
    EXPECT_TRUE(
        server.requestsTo("PATCH", "/api/v3/carts/c1/items/ci1").at(0).body.contains("no garlic"));
}

TEST_F(OrderTakingFaultsInRoot, TheStatusBarNamesTheOrderNumberNotTheCartsRecord)
{
    signedInWithOneLine();
    // The cart answers with the record id c1 and the order number 812, and staff should see the
    // number. The label is looked up on each try because it may not be on screen yet.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *text = shown(QStringLiteral("statusBarOrder"));
            return text && text->accessibleName() == QStringLiteral("Order #812");
        },
        5s));
}

TEST_F(OrderTakingFaultsInRoot, AQuantityTapShowsAtOnceMarkedPendingUntilTheAnswer)
{
    const auto release = std::make_shared<CompletionSignal>();
    // The answer gives the line a quantity of 2, the same as the tap asks for, and is held so that
    // the pending state can be observed.
    server.on("PATCH", "/api/v3/carts/c1/items/ci1",
        FakeResponse::json(cart({ "Garlic bread" }, "take_away", false, false, 2)).until(release));
    signedInWithOneLine();
    page()->findChildren<PosOrderLineView *>().at(0)->press(); // shows the line's controls
    pressWhenEnabled(QStringLiteral("lineIncrease"));

    // Checked before waiting for the request, so the 2 on show has to come from the tap and not
    // from the server, whose answer is still held.
    ASSERT_TRUE(waitUntil([&] {
        return linesShown().value(0).startsWith(QStringLiteral("2 × Garlic bread"));
    })) << "the asked quantity shows before the quiet period ends";
    EXPECT_TRUE(linesShown().value(0).endsWith(QStringLiteral(", updating")))
        << linesShown().value(0).toStdString();
    EXPECT_NE(shown(QStringLiteral("linePending")), nullptr);
    // From here until the release the update is on its way, and the line must not fall back to 1
    // in between.
    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo("PATCH", "/api/v3/carts/c1/items/ci1").isEmpty(); }, 5s));
    EXPECT_TRUE(linesShown().value(0).startsWith(QStringLiteral("2 × Garlic bread")))
        << "still on show while the update waits for its answer";
    release->finish();

    // The quantity and the missing suffix are checked together: the line has to keep its 2 and
    // lose the pending mark in the same state.
    ASSERT_TRUE(waitUntil(
        [&] {
            return linesShown().value(0).startsWith(QStringLiteral("2 × Garlic bread"))
                && !linesShown().value(0).endsWith(QStringLiteral(", updating"));
        },
        5s))
        << linesShown().value(0).toStdString();
    EXPECT_EQ(shown(QStringLiteral("linePending")), nullptr);
}

TEST_F(OrderTakingFaultsInRoot, ALineChangedAtTheBottomOfALongCartStaysOnScreen)
{
    QStringList names;
    for (int i = 1; i <= 30; ++i) {
        names << QStringLiteral("Pizza %1").arg(i);
    }
    // The one tap below sends a single product, but this answer fills the cart with 30 lines,
    // which makes the list long enough to scroll without 30 taps.
    server.enqueue("POST", "/api/v3/carts/items", FakeResponse::json(cart(names)));
    server.on("PATCH", "/api/v3/carts/c1/items/ci30",
        FakeResponse::json(cart(names, "take_away", false, false, 2)));
    signIn();
    tapTile(QStringLiteral("Pizza"));
    tapTile(QStringLiteral("Garlic bread"));
    ASSERT_TRUE(waitUntil([&] { return linesShown().size() == 30; }, 5s));

    const auto list = [&] { return shown<QScrollArea>(QStringLiteral("orderPanelLines")); };
    // Found by the end of its object name, and afresh on each call, since a changed line may get a
    // new widget.
    const auto lastLine = [&]() -> PosOrderLineView * {
        for (auto *view : page()->findChildren<PosOrderLineView *>()) {
            if (view->isVisible() && view->objectName().endsWith(QStringLiteral(":ci30"))) {
                return view;
            }
        }
        return nullptr;
    };
    const auto lastLineOnScreen = [&] {
        PosOrderLineView *line = lastLine();
        QScrollArea *area = list();
        if (!line || !area) {
            return false;
        }
        // Puts the line into the viewport's coordinates, where any overlap counts as on screen. In
        // a viewport 400 high, a line at y 380 and 60 high would count with its top 20, and one at
        // y 400 would not.
        const QRect shownRect(line->mapTo(area->viewport(), QPoint(0, 0)), line->size());
        return area->viewport()->rect().intersects(shownRect);
    };
    ASSERT_NE(list(), nullptr);
    // The range is 0 until the list has been laid out, and `setValue` would be clamped to 0 before
    // then.
    ASSERT_TRUE(waitUntil([&] { return list()->verticalScrollBar()->maximum() > 0; }, 5s));
    list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum());
    ASSERT_TRUE(lastLineOnScreen());
    lastLine()->press();
    // Pressing the line brings up its controls, which can change its height and move it, so its
    // position is checked again.
    ASSERT_TRUE(waitUntil([&] { return lastLineOnScreen(); }, 5s));
    const QImage before = screenshot(QStringLiteral("order_panel_long_cart_before"));
    const auto shownLines = [&] {
        QHash<QString, PosOrderLineView *> views;
        for (auto *view : page()->findChildren<PosOrderLineView *>()) {
            if (view->isVisible()) {
                views.insert(view->objectName(), view);
            }
        }
        return views;
    };
    // The widgets by object name, kept for comparing addresses later. The pointers are not
    // followed, so a line that was rebuilt simply shows up as a different address.
    const QHash<QString, PosOrderLineView *> linesBefore = shownLines();

    ASSERT_TRUE(waitUntil(
        [&] {
            // Searched for inside the last line, so that the press cannot land on another line's
            // control.
            auto *plus = lastLine()
                ? lastLine()->findChild<PosPressable *>(QStringLiteral("lineIncrease"))
                : nullptr;
            return plus && plus->isVisible();
        },
        5s));
    lastLine()->findChild<PosPressable *>(QStringLiteral("lineIncrease"))->press();
    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo("PATCH", "/api/v3/carts/c1/items/ci30").isEmpty(); }, 5s));
    // Waits for the server's answer to be shown, not just for the tap: the quantity is 2 and the
    // pending mark is gone. A jump of the list could come from either update.
    ASSERT_TRUE(waitUntil(
        [&] {
            return lastLine() && lastLine()->accessibleName().startsWith(QStringLiteral("2 × "))
                && !lastLine()->accessibleName().endsWith(QStringLiteral(", updating"));
        },
        5s));
    spin();
    const QImage after = screenshot(QStringLiteral("order_panel_long_cart_after"));
    EXPECT_TRUE(lastLineOnScreen()) << "the changed line did not jump away";
    const QHash<QString, PosOrderLineView *> linesAfter = shownLines();
    EXPECT_EQ(linesAfter.size(), 30);
    for (auto it = linesBefore.begin(); it != linesBefore.end(); ++it) {
        // The changed line is left out because it may be rebuilt with its new quantity. For the
        // other 29, a missing name gives null and fails the comparison too, so this catches both a
        // lost line and a replaced one.
        if (!it.key().endsWith(QStringLiteral(":ci30"))) {
            EXPECT_EQ(linesAfter.value(it.key()), it.value())
                << it.key().toStdString() << " kept its widget";
        }
    }
    // A list that was rebuilt from the top would be back at 0.
    EXPECT_GT(list()->verticalScrollBar()->value(), 0) << "the list kept its scroll offset";
    EXPECT_EQ(before.size(), after.size());
}

} // namespace
} // namespace order_taking_faults
} // namespace root_test
