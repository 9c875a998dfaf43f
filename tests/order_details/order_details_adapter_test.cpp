/*
 * Checks how an order and its callbacks become the model of the order panel, and what the model's
 * actions do. Most tests call order_details::build on details from a Recorder and inspect labels,
 * chips and which actions are bound; an unbound action is an empty function, which the panel model
 * uses for "not offered". The on-screen tests add a window and a fake server, so that actions can
 * open dialogs or send requests, and then wait for the recorded calls. Callbacks hold a pointer to
 * their Recorder, so it must outlive the model built from it.
 */
#include "shared/components/order_details/order_details.h"

#include "server/customer_service.h"
#include "shared/components/order_details/order_source_dialog.h"

#include "server/order_service.h"
#include "shared/components/design/pos_button.h"
#include "shared/services/broadcast_service.h"

#include "http_fixture.h"
#include "panel_fixture.h"
#include "row_name.h"
#include "settled_picture.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

using namespace panel_fixture;
using testing_support::FakeResponse;

// A delivery or table order on the order-taking screen, every callback recording its call.
struct Recorder
{
    QStringList calls;

    // Leaves onPrioritise, onFail, onOrderNoteChanged and onEditCartItem unset. Tests add them
    // where needed, and otherwise use their absence to check that the matching panel actions stay
    // hidden.
    OrderDetails details(std::optional<Order> order, OrderType type)
    {
        OrderDetails d;
        d.order = std::move(order);
        d.orderType = type;
        // A cleared table is recorded as "table -", so it can be told from a table with an id.
        d.onTableChanged
            = [this](std::optional<QString> t) { calls << "table " + t.value_or("-"); };
        d.onAreaChanged = [this](QString a) { calls << "area " + a; };
        d.onPrimary = [this] { calls << "primary"; };
        d.onClear = [this] { calls << "clear"; };
        d.onPay = [this] { calls << "pay"; };
        d.onPrint = [this](ReceiptType) { calls << "print"; };
        d.onIncrement = [this](CartItem i) { calls << "increment " + i.id; };
        d.onDecrement = [this](CartItem i) { calls << "decrement " + i.id; };
        d.onDelete = [this](CartItem i) { calls << "delete " + i.id; };
        d.onItemNoteChanged = [this](CartItem i, QString n) { calls << "note " + i.id + " " + n; };
        d.onCustomerTap = [this] { calls << "customer"; };
        d.onOrderSourceChanged = [this](OrderSourceDialogResult) { calls << "source"; };
        return d;
    }
};

// The first line key of the mapped order.
QString firstKey(const PosOrderPanelModel &m)
{
    // Groups without lines are passed over; an order with no lines at all gives an empty key,
    // which callers assert against before using it.
    for (const PosOrderGroup &g : m.groups) {
        if (!g.lines.isEmpty()) {
            return g.lines.first().key;
        }
    }
    return {};
}

// The details carry a print callback, yet without an order the model must not offer it: binding
// depends on the order as well as on the callback.
TEST(OrderDetailsReadOnly, NothingSelectedShowsTheEmptyPanel)
{
    Recorder r;
    OrderDetails d = r.details(std::nullopt, OrderType::takeAway);
    d.readOnly = true;
    const PosOrderPanelModel m = order_details::build(d, {});
    EXPECT_EQ(m.mode, PosOrderPanelMode::readOnly);
    EXPECT_EQ(m.emptyTitle, QStringLiteral("Select an order to show details"));
    EXPECT_EQ(m.emptySubtitle, std::nullopt);
    EXPECT_EQ(m.primaryLabel, QStringLiteral("Send"));
    EXPECT_FALSE(m.primaryEnabled);
    EXPECT_FALSE(m.onPrint || m.onMoreActions || m.onEditOrder || m.onFail || m.onPrioritise);
    EXPECT_EQ(m.prioritiseLabel, QStringLiteral("Prioritise"));
}

struct LabelCase
{
    const char *name;
    // Applied to the fixture's order JSON before it is read; an empty edit leaves that order as it
    // is.
    Edit edit;
    const char *expected;
};

class ReadOnlyPrimaryLabel : public ::testing::TestWithParam<LabelCase>
{
};

// The rows walk the fallback from the top: the button name wins, then the next status name, then
// the current one, then "N/A". An order whose current status is cart gives "Send" without any
// name.
TEST_P(ReadOnlyPrimaryLabel, ButtonNameThenNextThenCurrentStatusName)
{
    const Order order = readOrder(GetParam().edit);
    EXPECT_EQ(order_details::readOnlyPrimaryLabel(&order), QString::fromUtf8(GetParam().expected));
}

// Sets the whole status block rather than merging into it, so a row has only the names it spells
// out and the fixture's button name cannot hide the fallback under test.
Edit statusDetails(Json details)
{
    return setOrder("order_status_details", std::move(details));
}

// In next_status_name the current status has no name, so "Ready" comes from the next one; in
// current_status_name there is no next status, so the label falls to "In kitchen".
INSTANTIATE_TEST_SUITE_P(Table, ReadOnlyPrimaryLabel,
    ::testing::Values(LabelCase { "button_name", {}, "Cooking" },
        LabelCase { "cart_sends", statusDetails({ { "current_status", { { "status", "cart" } } } }),
            "Send" },
        LabelCase { "next_status_name",
            statusDetails({ { "current_status", { { "status", "inkitchen" } } },
                { "next_status",
                    { { "status", "readytocollect" }, { "status_name", "Ready" } } } }),
            "Ready" },
        LabelCase { "current_status_name",
            statusDetails({ { "current_status",
                { { "status", "inkitchen" }, { "status_name", "In kitchen" } } } }),
            "In kitchen" },
        LabelCase { "no_names",
            statusDetails({ { "current_status", { { "status", "inkitchen" } } } }), "N/A" }),
    testing_support::rowName);

// Read-only mode offers the hub's actions and withholds the ones that change the cart, even though
// callbacks for clearing, counting and removing are supplied.
TEST(OrderDetailsReadOnly, BindsTheHubActionsAndNoCartActions)
{
    Recorder r;
    OrderDetails d = r.details(readOrder(), OrderType::delivery);
    d.readOnly = true;
    d.onPrioritise = [&r] { r.calls << "prioritise"; };
    d.onFail = [&r] { r.calls << "fail"; };
    // Note and item editing are supplied on purpose: the checks below would prove nothing if these
    // callbacks were simply missing.
    d.onOrderNoteChanged = [&r](QString) { r.calls << "order note"; };
    d.onEditCartItem = [&r](CartItem) { r.calls << "edit item"; };
    OrderDetailsEnvironment env;
    // The service has no HTTP client behind it. That is enough here because the test only checks
    // that onEditOrder is bound and never calls it.
    env.orders = std::make_shared<OrderService>(nullptr, nullptr);
    const PosOrderPanelModel m = order_details::build(d, env);

    EXPECT_TRUE(m.onPrint && m.onMoreActions && m.onEditOrder && m.onFail && m.onPrioritise);
    EXPECT_FALSE(m.onNote || m.onClear || m.onDiscount || m.onIncrement || m.onDecrement
        || m.onRemove || m.onEditOptions || m.onItemNote);
    EXPECT_TRUE(m.contextChips.isEmpty());
    EXPECT_EQ(m.customerChip, std::nullopt);
    EXPECT_EQ(m.primaryLabel, QStringLiteral("Cooking"));
    EXPECT_FALSE(m.primaryEnabled) << "an order in the kitchen with no next status cannot advance";
    EXPECT_FALSE(m.hintAlert);
    // Calling the actions shows that each is wired to its own callback and not just present.
    m.onFail();
    m.onPrioritise();
    m.onPay();
    EXPECT_EQ(r.calls, QStringList({ "fail", "prioritise", "pay" }));

    // Out of the kitchen the prioritise action goes; a boosted order offers to remove priority.
    const Order ready = readOrder(
        both(statusDetails({ { "current_status", { { "status", "readytocollect" } } } }),
            setOrder("boosted_at", "2026-12-14T11:00:00Z")));
    // The details still hold onPrioritise, so its absence from the next model comes from the
    // order's status alone.
    d.order = ready;
    const PosOrderPanelModel later = order_details::build(d, env);
    EXPECT_FALSE(later.onPrioritise);
    EXPECT_EQ(later.prioritiseLabel, QStringLiteral("Remove priority"));
}

// Builds a full delivery cart and checks chips, header, busy state and line actions. The model
// hands out string keys for its lines, and build has to turn a key back into the cart item that
// the callback expects.
TEST(OrderDetailsCreate, DeliveryCartBindsLineActionsByKey)
{
    Recorder r;
    OrderDetails d = r.details(readOrder(), OrderType::delivery);
    // Given in local time, so the chip reads 18:30 whatever time zone the test runs in.
    d.scheduledTime = QDateTime(QDate(2026, 12, 14), QTime(18, 30), Qt::LocalTime);
    // A name of blanks counts as no name, so both the source chip and the header fall back to the
    // code "web".
    d.orderSourceName = QStringLiteral("  ");
    d.orderSourceCode = QStringLiteral("web");
    d.primaryBusy = true;
    const PosOrderPanelModel m = order_details::build(d, {});

    ASSERT_EQ(m.contextChips.size(), 2);
    EXPECT_EQ(m.contextChips[0].label, QStringLiteral("Delivery · 18:30"));
    EXPECT_EQ(m.contextChips[1].label, QStringLiteral("web"));
    EXPECT_TRUE(m.contextChips[0].chevron && m.contextChips[1].chevron);
    ASSERT_TRUE(m.customerChip.has_value());
    EXPECT_FALSE(m.customerChip->empty);
    EXPECT_EQ(m.header.subtitle, QStringLiteral("#7001 · web"));
    EXPECT_EQ(m.primaryLabel, QStringLiteral("Send"));
    EXPECT_FALSE(m.primaryEnabled) << "busy";
    EXPECT_TRUE(m.primaryBusy);
    EXPECT_TRUE(m.hintAlert);
    EXPECT_EQ(m.emptyTitle, QStringLiteral("Your cart is empty"));
    // Optional actions the screen left out stay hidden.
    EXPECT_FALSE(m.onEditOptions || m.onNote || m.onDiscount);
    // onPrint is supplied by the recorder but belongs to the read-only panel, so a cart must not
    // show it.
    EXPECT_FALSE(m.onPrint || m.onEditOrder || m.onMoreActions || m.onFail);

    const QString key = firstKey(m);
    ASSERT_FALSE(key.isEmpty());
    m.onIncrement(key);
    // A key that matches no line must be ignored without a call. That is why four actions,
    // counting the customer tap, leave three records.
    m.onDecrement(QStringLiteral("no-such:line"));
    m.onRemove(key);
    m.customerChip->onTap();
    EXPECT_EQ(r.calls.size(), 3);
    EXPECT_TRUE(r.calls[0].startsWith("increment ci-"));
    EXPECT_TRUE(r.calls[1].startsWith("delete ci-"));
    EXPECT_EQ(r.calls[2], QStringLiteral("customer"));
}

// With neither an order nor table areas in the environment, both chips fall back to their prompts,
// and the table chip is marked empty. The clear callback is supplied but stays unbound.
TEST(OrderDetailsCreate, NewOrderHeaderAndTableChipsWithoutAreas)
{
    Recorder r;
    OrderDetails d = r.details(std::nullopt, OrderType::tableOrder);
    const PosOrderPanelModel m = order_details::build(d, {});
    EXPECT_EQ(m.header.subtitle, QStringLiteral("New order · ASAP"));
    ASSERT_EQ(m.contextChips.size(), 2);
    EXPECT_EQ(m.contextChips[0].label, QStringLiteral("Area"));
    EXPECT_EQ(m.contextChips[1].label, QStringLiteral("Choose table"));
    EXPECT_TRUE(m.contextChips[1].empty);
    EXPECT_EQ(m.customerChip, std::nullopt);
    EXPECT_FALSE(m.onClear) << "nothing to clear without an order";
}

// The panel on a window, with its flows opening over it.
class OrderDetailsOnScreen : public http_test::HttpFixture
{
protected:
    OrderDetailsOnScreen()
    {
        window.resize(1280, 800);
        // The window is the panel's parent and deletes it, so the raw pointer needs no clean-up.
        panel = new PosOrderPanelView(&window);
        panel->setGeometry(0, 0, 420, 800);
        window.show();
        // The flows open their dialogs over this widget, which is also where waitFor searches for
        // them.
        env.context = &window;
    }

    // Searches the whole window and keeps polling, because a flow may show its dialog some time
    // after the action returns. Gives null when nothing by that name and type appears.
    template<typename W> W *waitFor(const QString &name)
    {
        W *found = nullptr;
        testing_support::waitUntil([&] {
            found = window.findChild<W *>(name);
            return found != nullptr;
        });
        return found;
    }

    // Writes a picture of the panel under the build directory for people to look at. The test
    // checks only that the file could be saved; it is not compared with a reference.
    void save(const char *name)
    {
        const QString dir = QStringLiteral(POS_BINARY_DIR "/screenshots/order_details");
        QDir().mkpath(dir);
        EXPECT_TRUE(testing_support::settledPicture(panel).save(
            QDir(dir).filePath(QString::fromUtf8(name) + QStringLiteral(".png"))));
    }

    QWidget window;
    PosOrderPanelView *panel = nullptr;
    OrderDetailsEnvironment env;
    Recorder r;
};

// Covers both ways out of the clear action: a filled cart must be confirmed in a dialog, an empty
// one goes straight to the callback.
TEST_F(OrderDetailsOnScreen, ClearAsksAboutTheCartThenClears)
{
    OrderDetails d = r.details(readOrder(), OrderType::delivery);
    const PosOrderPanelModel m = order_details::build(d, env);
    ASSERT_TRUE(m.onClear);
    m.onClear();
    auto *body = waitFor<QLabel>(QStringLiteral("clearOrderBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text(),
        QStringLiteral("8 items and the customer will be removed. This can't be undone."));
    // Opening the dialog alone must not clear anything; the callback may run only after the
    // confirm button.
    EXPECT_TRUE(r.calls.isEmpty());
    waitFor<PosButton>(QStringLiteral("clearOrderConfirm"))->press();
    EXPECT_TRUE(testing_support::waitUntil([this] { return r.calls == QStringList { "clear" }; }));

    // An empty cart clears without asking, even with a customer.
    r.calls.clear();
    // Only the cart lines are emptied. The customer stays on the order, which shows that the
    // question depends on items and not on the customer.
    const Order empty = readOrder(
        [](Json &j) { j["data"]["relationships"]["cart_items"]["data"] = Json::array(); });
    // The next line looks at the calls without waiting, so for an empty cart the callback has to
    // run before onClear returns.
    order_details::build(r.details(empty, OrderType::delivery), env).onClear();
    EXPECT_EQ(r.calls, QStringList({ "clear" }));
}

// Follows onEditOrder from the panel through the real order service to the request and the hub
// message, so it checks that build passes its environment on to the flow.
TEST_F(OrderDetailsOnScreen, EditOrderFromTheHubGoesBackToTheCart)
{
    server.on("PUT", QStringLiteral("/api/v3/orders/") + readOrder().id,
        FakeResponse::json(orderJson().dump()));
    auto bus = std::make_shared<BroadcastService>();
    QStringList heard;
    // Listens to the message stream only; the order that the flow broadcasts travels on the
    // separate order stream and is not in this list.
    const auto sub = bus->subscribe([&heard](BroadcastMessage m) {
        heard << (m == BroadcastMessage::toggleOrderHub ? "toggleOrderHub" : "other");
    });
    env.orders = std::make_shared<OrderService>(sharedHttp(), nullptr);
    env.bus = bus;
    OrderDetails d = r.details(readOrder(), OrderType::delivery);
    d.readOnly = true;
    order_details::build(d, env).onEditOrder();
    ASSERT_TRUE(testing_support::waitUntil([&heard] { return !heard.isEmpty(); }));
    const auto sent = server.requestsTo("PUT", QStringLiteral("/api/v3/orders/") + d.order->id);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].body, QByteArray(R"({"order":{"order_status":"cart"}})"));
    EXPECT_EQ(heard, QStringList({ "toggleOrderHub" }));
}

// Opens the source dialog from its chip, waits for the sources to load, submits, and checks both
// the result and that the dialog was already out of the way when the callback ran.
TEST_F(OrderDetailsOnScreen, TimingChipOpensTheDialogAndSubmitClosesItFirst)
{
    // Scripted before the chip is tapped, since the dialog fetches its sources once it opens.
    server.on("GET", "/api/v3/order_sources",
        FakeResponse::json(R"({"data":[{"id":"1","type":"order_source",
            "attributes":{"name":"Website","code":"web"},"relationships":{}}]})"));
    env.customers = std::make_shared<CustomerService>(sharedHttp());
    OrderDetails d = r.details(std::nullopt, OrderType::collection);
    std::optional<OrderSourceDialogResult> got;
    bool dialogGoneFirst = false;
    d.onOrderSourceChanged = [&](OrderSourceDialogResult result) {
        // A hidden dialog counts as gone, because the widget may still exist for a while after it
        // has closed. This is sampled inside the callback; looking later would not show which came
        // first.
        dialogGoneFirst = window.findChild<OrderSourceDialog *>() == nullptr
            || !window.findChild<OrderSourceDialog *>()->isVisible();
        got = std::move(result);
    };
    const PosOrderPanelModel m = order_details::build(d, env);
    ASSERT_EQ(m.contextChips.size(), 2);
    EXPECT_EQ(m.contextChips[0].label, QStringLiteral("Collection · ASAP"));
    // No source was given, so the chip shows the default "Phone", while the dialog goes on to
    // select "web", the one source the server lists.
    EXPECT_EQ(m.contextChips[1].label, QStringLiteral("Phone"));
    m.contextChips[1].onTap();

    auto *dialog = waitFor<OrderSourceDialog>(QStringLiteral("orderSourceDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->state().isCollection());
    // The dialog appears before the answer to its request has arrived; submitting earlier could
    // send a result without a source.
    ASSERT_TRUE(
        testing_support::waitUntil([dialog] { return !dialog->model().sources.isEmpty(); }));
    EXPECT_EQ(dialog->model().selectedSource, QStringLiteral("web"));
    dialog->findChild<PosPressable *>(QStringLiteral("timingSubmit"))->press();
    ASSERT_TRUE(testing_support::waitUntil([&got] { return got.has_value(); }));
    EXPECT_TRUE(dialogGoneFirst);
    EXPECT_EQ(*got,
        (OrderSourceDialogResult {
            QStringLiteral("web"), QStringLiteral("Website"), std::nullopt, true }));
}

// The line key belongs to the panel, but the note is read from and saved to the cart item behind
// it: the dialog opens with that item's "well done", and the callback receives the id ci-pizza
// with the new text.
TEST_F(OrderDetailsOnScreen, LineNoteStartsFromTheFirstProductsNote)
{
    OrderDetails d = r.details(readOrder(), OrderType::delivery);
    const PosOrderPanelModel m = order_details::build(d, env);
    QString key;
    for (const PosOrderGroup &g : m.groups) {
        for (const PosOrderLine &line : g.lines) {
            // A line key ends in a colon and a cart item id, so the pizza line can be found
            // without knowing what stands before the colon.
            if (line.key.endsWith(QStringLiteral(":ci-pizza"))) {
                key = line.key;
            }
        }
    }
    ASSERT_FALSE(key.isEmpty());
    m.onItemNote(key);
    auto *field = waitFor<QPlainTextEdit>(QStringLiteral("noteField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("well done"));
    field->setPlainText(QStringLiteral("no basil"));
    waitFor<PosPressable>(QStringLiteral("notesSave"))->press();
    EXPECT_TRUE(testing_support::waitUntil(
        [this] { return r.calls == QStringList { "note ci-pizza no basil" }; }));
}

// Saves one picture for each kind of chip row and checks the table labels. The first model is
// built before any areas are added to the shared environment.
TEST_F(OrderDetailsOnScreen, PicturesOfTheDeliveryAndTableChips)
{
    OrderDetails delivery = r.details(readOrder(), OrderType::delivery);
    delivery.scheduledTime = QDateTime(QDate(2026, 12, 14), QTime(18, 30), Qt::LocalTime);
    panel->setContent(order_details::build(delivery, env));
    save("delivery_chips");

    TableArea terrace;
    terrace.id = QStringLiteral("a-1");
    terrace.name = QStringLiteral("Terrace");
    Table four;
    four.id = QStringLiteral("t-4");
    four.name = QStringLiteral("4");
    // Copies are stored here and in the environment below, so the table and then the area must be
    // filled in before each is added.
    terrace.tables = { four };
    env.tableAreas = { terrace };
    OrderDetails table = r.details(readOrder(), OrderType::tableOrder);
    // Only the table id is set on the details; the names "Terrace" and "4" are looked up in the
    // environment's areas.
    table.tableId = QStringLiteral("t-4");
    const PosOrderPanelModel m = order_details::build(table, env);
    ASSERT_EQ(m.contextChips.size(), 2);
    EXPECT_EQ(m.contextChips[0].label, QStringLiteral("Area · Terrace"));
    EXPECT_EQ(m.contextChips[1].label, QStringLiteral("Table 4"));
    panel->setContent(m);
    save("table_chips");
}

} // namespace
