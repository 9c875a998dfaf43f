// The label of a ready order and the customer receipt of a pushed web order, printed by the
// engine through the real print manager to fake printers on 127.0.0.1.
#include "printing_fixture.h"

#include "row_name.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace printed_documents_test {

using namespace order_engine_test;
using namespace std::chrono_literals;

enum class Cart { none, empty, oneItem };

struct LabelRow
{
    const char *name;
    OrderType type;
    OrderStatus status;
    PreparationStatus item;
    Cart cart = Cart::oneItem;
    bool labelSetting = true;
    bool printed = false;
};
inline void PrintTo(const LabelRow &row, std::ostream *out)
{
    *out << row.name;
}

class LabelRuleTest : public PrintingFixture, public ::testing::WithParamInterface<LabelRow>
{
protected:
    void SetUp() override
    {
        const bool labels = GetParam().labelSetting;
        registerTerminal([labels](TerminalDetails &t) { t.labelPrinter = labels; });
        setPrinterAddresses();
        apiKey.clear(); // no push channel: only the announcements below reach the engine
        startPrinting();
    }

    Order announcedOrder() const
    {
        const LabelRow &row = GetParam();
        Order o;
        o.id = QStringLiteral("L1");
        o.orderId = 12;
        o.orderType = row.type;
        o.orderStatus = row.status;
        if (row.cart != Cart::none) {
            o.cartItems = QList<CartItem>();
        }
        if (row.cart == Cart::oneItem) {
            OrderProduct pizza = receipt_orders::product(QStringLiteral("Margherita"), 1, 9.5);
            pizza.preparationStatus = row.item;
            o.cartItems->append(
                receipt_orders::line(QStringLiteral("Margherita"), 1, 9.5, { pizza }));
        }
        return o;
    }

    void announce(const Order &o)
    {
        awaitTask(cache->insertOrReplaceOrderInCache(o));
        ASSERT_TRUE(engineIdle()) << "the announced order's rules ran to their end";
    }
};

// A label once the order is ready for its kind, and only once however often it is announced.
TEST_P(LabelRuleTest, PrintsTheLabelOfAReadyOrderOnce)
{
    const Order o = announcedOrder();
    announce(o);
    if (!GetParam().printed) {
        EXPECT_EQ(label.connectionCount(), 0);
        EXPECT_FALSE(records->has(o.id, PrintType::Label, PrintSource::Auto));
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return records->has(o.id, PrintType::Label, PrintSource::Auto); }));
    const int printed = label.connectionCount();
    EXPECT_GT(printed, 0);
    EXPECT_TRUE(label.allBytes().contains("^XA")) << "a ZPL label";

    announce(o);
    EXPECT_EQ(label.connectionCount(), printed);
    EXPECT_EQ(
        kitchen.connectionCount() + dispatch.connectionCount() + customer.connectionCount(), 0);
}

using P = PreparationStatus;
using S = OrderStatus;
using T = OrderType;
INSTANTIATE_TEST_SUITE_P(Table, LabelRuleTest,
    ::testing::Values(LabelRow { "collection_ready_to_collect", T::collection, S::readyToCollect,
                          P::toPrepare, Cart::oneItem, true, true },
        LabelRow { "take_away_ready_to_collect", T::takeAway, S::readyToCollect, P::toPrepare,
            Cart::oneItem, true, true },
        LabelRow { "delivery_ready_to_dispatch", T::delivery, S::readyToDispatch, P::preparing,
            Cart::oneItem, true, true },
        LabelRow { "delivery_item_prepared", T::delivery, S::inKitchen, P::prepared, Cart::oneItem,
            true, true },
        LabelRow { "collection_item_expo_bumped", T::collection, S::inKitchen, P::expoBumped,
            Cart::oneItem, true, true },
        LabelRow { "delivery_ready_to_collect_nothing_prepared", T::delivery, S::readyToCollect,
            P::toPrepare },
        LabelRow { "collection_ready_to_dispatch_nothing_prepared", T::collection,
            S::readyToDispatch, P::preparing },
        LabelRow { "eat_in_item_prepared", T::eatIn, S::inKitchen, P::prepared },
        LabelRow { "table_order_item_prepared", T::tableOrder, S::inKitchen, P::prepared },
        LabelRow { "no_cart_items_in_the_document", T::collection, S::readyToCollect, P::prepared,
            Cart::none },
        LabelRow { "empty_cart", T::collection, S::readyToCollect, P::prepared, Cart::empty },
        LabelRow { "label_printer_off", T::collection, S::readyToCollect, P::prepared,
            Cart::oneItem, false }),
    testing_support::rowName);

class RefusedLabelTest : public LabelRuleTest
{
};

// A label the printer refused is not counted as printed: the next announcement prints it.
TEST_P(RefusedLabelTest, IsPrintedByTheNextAnnouncement)
{
    label.setMode(FakePrinter::Mode::Refuse);
    const Order o = announcedOrder();
    announce(o);
    const TrackReceiptsController::InFlightKey key { o.id, PrintType::Label, PrintSource::Auto };
    ASSERT_TRUE(waitUntil([&] { return !records->isInFlight(key); }));
    EXPECT_EQ(label.closedConnectionCount(), 0);
    EXPECT_FALSE(records->has(o.id, PrintType::Label, PrintSource::Auto));

    label.setMode(FakePrinter::Mode::Accept);
    announce(o);
    ASSERT_TRUE(waitUntil([&] { return records->has(o.id, PrintType::Label, PrintSource::Auto); }));
    EXPECT_GT(label.connectionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedLabelTest,
    ::testing::Values(LabelRow { "collection_ready_to_collect", T::collection, S::readyToCollect,
        P::toPrepare, Cart::oneItem, true, true }),
    testing_support::rowName);

// A web order as the channel pushes it, with a note that only its pushed copy carries.
QByteArray pushedWebOrder(const char *id, const char *status)
{
    return QByteArray("{\"body\":{\"data\":{\"id\":\"") + id
        + "\",\"type\":\"order\",\"attributes\":{\"order_id\":9,\"created_at\":"
          "\"2026-01-05T10:00:00Z\",\"order_status\":\""
        + status + "\",\"is_weborder\":true,\"notes\":\"Ring the bell\"},\"relationships\":{}}}}";
}

struct ReceiptRow
{
    const char *name;
    std::optional<bool> customerReceipt;
    std::optional<bool> autoFire;
    std::optional<bool> instantly;
    bool printed;
};
inline void PrintTo(const ReceiptRow &row, std::ostream *out)
{
    *out << row.name;
}

class CustomerReceiptTest : public PrintingFixture
{
protected:
    void start(const ReceiptRow &row)
    {
        registerTerminal([&row](TerminalDetails &t) {
            t.customerReceipt = row.customerReceipt;
            t.autoFireWebOrders = row.autoFire;
            t.autoPrintWebOrdersInstantly = row.instantly;
        });
        setPrinterAddresses();
        server.on(
            "POST", kOrdersPath + "/w9/confirm", FakeResponse::json(oneOrder({ "w9", "pending" })));
        apiKey = QStringLiteral("key");
        startPrinting();
        ASSERT_TRUE(channelOpen());
    }

    void push(const char *status)
    {
        const int before = metric("totalProcessedOrders");
        server.cable().broadcast(kOrdersChannel, pushedWebOrder("w9", status));
        ASSERT_TRUE(waitUntil([&] { return metric("totalProcessedOrders") > before; }));
    }
};

class ReceiptSettingsTest : public CustomerReceiptTest,
                            public ::testing::WithParamInterface<ReceiptRow>
{
};

// The receipt is printed from the pushed copy before the confirmation, only when the terminal
// asks for it; the order is confirmed either way.
TEST_P(ReceiptSettingsTest, PrintsTheReceiptOnlyWhenTheTerminalAsks)
{
    start(GetParam());
    push("unconfirmed");
    EXPECT_EQ(confirmCalls("w9"), 1);
    if (!GetParam().printed) {
        EXPECT_EQ(customer.connectionCount(), 0);
        return;
    }
    ASSERT_TRUE(waitUntil([this] { return customer.closedConnectionCount() == 1; }));
    EXPECT_TRUE(customer.allBytes().contains("Ring the bell")) << "printed from the pushed copy";
    EXPECT_EQ(receipts->fetches, 0);
    EXPECT_TRUE(records->has(QStringLiteral("w9"), PrintType::Customer, PrintSource::Auto));

    // The same order pushed again with another status: no second receipt.
    push("pending");
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(customer.connectionCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ReceiptSettingsTest,
    ::testing::Values(ReceiptRow { "all_on", true, true, true, true },
        ReceiptRow { "customer_receipt_off", false, true, true, false },
        ReceiptRow { "customer_receipt_missing", std::nullopt, true, true, false },
        ReceiptRow { "auto_fire_off", true, false, true, false },
        ReceiptRow { "print_instantly_missing", true, true, std::nullopt, false }),
    testing_support::rowName);

// A customer printer that refuses: the order is still confirmed, the receipt is not counted as
// printed, and the next push of the order prints it.
TEST_F(CustomerReceiptTest, ARefusedReceiptIsPrintedOnTheNextPush)
{
    customer.setMode(FakePrinter::Mode::Refuse);
    start({ "all_on", true, true, true, true });
    push("unconfirmed");
    EXPECT_EQ(confirmCalls("w9"), 1);
    EXPECT_FALSE(records->has(QStringLiteral("w9"), PrintType::Customer, PrintSource::Auto));

    // Once the printer is no longer known dead, the next push tries it again.
    customer.setMode(FakePrinter::Mode::Accept);
    clock.advance(PrinterService::kKnownDeadFor);
    push("pending");
    ASSERT_TRUE(waitUntil([this] { return customer.closedConnectionCount() == 1; }));
    EXPECT_TRUE(records->has(QStringLiteral("w9"), PrintType::Customer, PrintSource::Auto));
    EXPECT_EQ(confirmCalls("w9"), 1) << "a pending order is not confirmed again";
}

// A customer printer that takes the connection and never answers holds the confirmation no
// longer than the automatic receipt's limit, timed on the engine's timers; the receipt is not
// counted as printed and goes on in the print ledger.
TEST_F(CustomerReceiptTest, AStalledPrinterHoldsTheConfirmationOnlyUntilTheLimit)
{
    customer.setMode(FakePrinter::Mode::Stall);
    printOptions.timers = timers;
    start({ "all_on", true, true, true, true });
    server.cable().broadcast(kOrdersChannel, pushedWebOrder("w9", "unconfirmed"));
    const Ms limit = PrintManagerOptions().automaticReceiptLimit;
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(limit); }));
    // The receipt is stuck at the printer and every request sent meanwhile has been answered.
    ASSERT_TRUE(waitUntil(
        [&] { return customer.stalledConnectionCount() > 0 && client->inFlightCount() == 0; }));
    EXPECT_EQ(confirmCalls("w9"), 0) << "the receipt is awaited first";

    ASSERT_TRUE(timers->fire(limit));
    ASSERT_TRUE(waitUntil([this] { return confirmCalls("w9") == 1; }));
    EXPECT_FALSE(records->has(QStringLiteral("w9"), PrintType::Customer, PrintSource::Auto));
}

// Five web orders pushed at once while the receipt printer takes connections and never answers:
// the first receipt is waited for up to the limit, and the printer is then known dead. The four
// others are confirmed without waiting, their receipts recorded in the print ledger to print
// later, and staff get the printer notice.
TEST_F(CustomerReceiptTest, ADeadPrinterDelaysNoFurtherConfirmation)
{
    customer.setMode(FakePrinter::Mode::Stall);
    printOptions.timers = timers;
    QStringList toasts;
    PrinterService::setPrintingToastPresenter(
        { [] { return true; }, [&toasts](const QString &m) { toasts << m; } });
    const auto noPresenter = qScopeGuard([] { PrinterService::setPrintingToastPresenter({}); });
    start({ "all_on", true, true, true, true });
    const QStringList ids { "w1", "w2", "w3", "w4", "w5" };
    for (const QString &id : ids) {
        server.on("POST", kOrdersPath + "/" + id + "/confirm",
            FakeResponse::json(oneOrder({ id.toUtf8().constData(), "pending" })));
    }
    for (const QString &id : ids) {
        server.cable().broadcast(
            kOrdersChannel, pushedWebOrder(id.toUtf8().constData(), "unconfirmed"));
    }
    const Ms limit = PrintManagerOptions().automaticReceiptLimit;
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(limit); }));
    ASSERT_TRUE(timers->fire(limit));
    const bool allConfirmed = waitUntil([&] {
        return std::all_of(
            ids.begin(), ids.end(), [&](const QString &id) { return confirmCalls(id) == 1; });
    });
    ASSERT_TRUE(allConfirmed) << "one wait for the dead printer, not one per order";
    EXPECT_EQ(customer.stalledConnectionCount(), 1)
        << "the dead printer is not tried again at once";
    EXPECT_FALSE(toasts.isEmpty());
    int receipts = 0;
    for (const PrintDeliveryRecord &r : awaitTask(PrinterService(config).getPrintDeliveries())) {
        receipts += r.destination == QLatin1String("customer") ? 1 : 0;
    }
    EXPECT_EQ(receipts, 5) << "every receipt waits in the print ledger";
}

} // namespace printed_documents_test
