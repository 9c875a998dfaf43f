// Paying by item through the real root view: a table's plan kept between payments and across a
// restart, the bills per guest on the customer printer, and the payment screen's own discounts.
#include "payment_root_fixture.h"

#include "config/preferences_store.h"
#include "pages/discounts/pos_discounts_view.h"
#include "peripheral/escpos/printer_columns.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/print_delivery_record.h"
#include "server/json/server_document.h"
#include "shared/components/design/pos_button.h"
#include "shared/services/broadcast_service.h"
#include "theme/pos_colors.h"

#include <QLabel>

namespace root_test {
namespace item_split_root_test {

using namespace payment_screen_test;

// Table 5 pays by item: three guests, one leg each; guest 1 pays cash and the plan is kept on
// the terminal with the paid leg, so that the next opening on the order finds it again.
class ItemSplitInRoot : public PaymentInRoot
{
protected:
    // A €12.00 pizza, two €5.00 salads on one line and an €8.00 pasta: €30.00 at table 5.
    static Order tableCart()
    {
        Order cart;
        cart.id = QStringLiteral("107");
        cart.orderId = 812;
        cart.orderType = OrderType::takeAway;
        cart.orderStatus = OrderStatus::cart;
        cart.total = 30;
        cart.subTotal = 30;
        Table table;
        table.id = QStringLiteral("tb-5");
        table.name = QStringLiteral("5");
        cart.table = table;
        const auto line = [](const char *id, const char *name, qint64 quantity, double total) {
            CartItem item;
            item.id = QString::fromLatin1(id);
            item.name = QString::fromLatin1(name);
            item.quantity = quantity;
            item.price = total;
            OrderProduct product;
            product.quantity = quantity;
            product.price = total / double(quantity);
            item.orderProducts = { product };
            return item;
        };
        cart.cartItems = QList<CartItem> { line("ci-a", "Pizza", 1, 12),
            line("ci-b", "Salad", 2, 10), line("ci-c", "Pasta", 1, 8) };
        return cart;
    }

    void signedInWithTableCart()
    {
        signIn();
        putOnTill(tableCart());
    }

    // The order on the till, as when it is opened again; returns once Pay can be pressed.
    void putOnTill(const Order &order)
    {
        services().get<BroadcastService>()->broadCastOrder(order);
        ASSERT_TRUE(waitUntil([&] {
            return state().cart() && state().cart()->paymentDue == order.paymentDue
                && visible("orderPanelPay") != nullptr && visible("orderPanelPay")->isEnabled();
        }));
    }

    // In the item split dialog: guest 3 takes the pasta, guest 1 the pizza and guest 2 both
    // salads; returns once every item has a guest.
    void pickThreeGuests()
    {
        tap(QStringLiteral("guestsMore")); // guest 3 picks next
        tap(QStringLiteral("itemCard_ci-c#0"));
        ASSERT_TRUE(waitUntil([&] {
            return text("itemSplitNoticeText")
                == QStringLiteral("3 items not picked · shared evenly, €7.33 each");
        }));
        tap(QStringLiteral("guest-0"));
        tap(QStringLiteral("itemCard_ci-a#0"));
        tap(QStringLiteral("guest-1"));
        tap(QStringLiteral("itemCard_ci-b#0"));
        tap(QStringLiteral("itemCard_ci-b#1"));
        ASSERT_TRUE(waitUntil([&] {
            return text("itemSplitNoticeText") == QStringLiteral("Every item has a guest");
        }));
    }

    void openItemSplit()
    {
        ASSERT_TRUE(waitUntil([&] { return visible("splitByItem") != nullptr; }));
        tap(QStringLiteral("splitByItem"));
        ASSERT_TRUE(waitUntil([&] { return visible("itemSplitTake") != nullptr; }, 5s));
    }

    // Guest 1 pays their €12.00 in cash; returns once their leg shows paid.
    void guestOnePaysCash()
    {
        keys({ "1", "2", "0", "0" });
        visible("paymentConfirm")->press();
        ASSERT_TRUE(waitUntil(
            [&] { return text("splitLegState_0") == QStringLiteral("Paid · cash"); }, 5s));
    }

    // The dialog's legs as the restored plan shows them: guest 1 paid, guest 2 paying.
    void expectGuestTwoPayingNext()
    {
        ASSERT_TRUE(
            waitUntil([&] { return text("splitLegState_0") == QStringLiteral("Paid · cash"); }));
        EXPECT_EQ(text("splitLegState_1"), QStringLiteral("Paying now · cash"));
        EXPECT_EQ(text("splitLegState_2"), QStringLiteral("Next"));
        EXPECT_EQ(
            text("paymentBalanceNote"), QStringLiteral("Guest 2 €10.00 · remaining after €8.00"));
    }

    // The order as the back office has it once guest 1 has paid: sent, €18.00 still owed.
    static Order sentWithEighteenOwed()
    {
        Order sent = tableCart();
        sent.orderStatus = OrderStatus::toPrepare;
        sent.paymentDue = 18;
        return sent;
    }

    static QByteArray tableOrder(double due)
    {
        return QStringLiteral(R"({"data": {"id": "107", "type": "order", "attributes": {
            "order_id": 812, "created_at": "2026-01-05T10:00:00Z", "order_status": "toprepare",
            "payment_status": "%1", "payment_due": %2, "order_type_code": "table_order",
            "sub_total": 30, "total": 30}, "relationships": {}}})")
            .arg(due > 0 ? QLatin1String("partially_paid") : QLatin1String("paid"))
            .arg(due, 0, 'f', 2)
            .toUtf8();
    }

    void tap(const QString &name)
    {
        ASSERT_TRUE(waitUntil([&] { return visible(name.toLatin1().constData()) != nullptr; }))
            << name.toStdString();
        visible(name.toLatin1().constData())->press();
        settleApp();
    }

    std::optional<QString> savedPlans() const
    {
        return config->preferences()->text(QStringLiteral("item_split_plans"));
    }
};

TEST_F(ItemSplitInRoot, ThreeGuestsPayTheirOwnItemsAndThePlanIsKeptBetweenPayments)
{
    server.on("POST", kConfirm, FakeResponse::json(tableOrder(30)));
    server.on("POST", kPayments, FakeResponse::json(tableOrder(18)));
    signedInWithTableCart();
    openPayment();

    openItemSplit();
    EXPECT_EQ(text("itemSplitSubtitle"), QStringLiteral("Order #812 · Table 5 · 4 items"));
    EXPECT_EQ(text("itemSplitNoticeText"),
        QStringLiteral("4 items not picked · shared evenly, €15.00 each"));
    pickThreeGuests();
    EXPECT_EQ(static_cast<PosButton *>(visible("itemSplitTake"))->label(),
        QStringLiteral("Take payment · 3 guests  €30.00"));
    screenshot(QStringLiteral("item_split_assigned"));
    tap(QStringLiteral("itemSplitTake"));

    // One leg per guest, guest 1 paying first, with what they pay for.
    ASSERT_TRUE(waitUntil([&] { return text("splitLegState_2") == QStringLiteral("Next"); }, 5s));
    EXPECT_EQ(text("splitLegState_0"), QStringLiteral("Paying now · cash"));
    ASSERT_NE(app->findChild<QWidget *>(QStringLiteral("splitBreakdown")), nullptr);
    EXPECT_TRUE(app->findChild<QWidget *>(QStringLiteral("splitBreakdown"))->isVisible());
    EXPECT_EQ(
        text("paymentBalanceNote"), QStringLiteral("Guest 1 €12.00 · remaining after €18.00"));
    screenshot(QStringLiteral("item_split_legs"));
    ASSERT_TRUE(savedPlans().has_value()) << "the plan is saved as soon as it is taken";

    guestOnePaysCash();
    EXPECT_EQ(text("splitLegState_1"), QStringLiteral("Paying now · cash"));
    ASSERT_TRUE(savedPlans().has_value());
    EXPECT_TRUE(
        savedPlans()->contains(QStringLiteral(R"("paid_pennies":[1200],"paid_methods":["cash"])")))
        << savedPlans()->toStdString();

    // The next opening on the order restores it: guest 1 paid, guest 2 paying.
    ASSERT_NO_FATAL_FAILURE(closePartPaid());
    ASSERT_NO_FATAL_FAILURE(putOnTill(sentWithEighteenOwed()));
    ASSERT_NO_FATAL_FAILURE(openPayment());
    expectGuestTwoPayingNext();

    // Guests 2 and 3 pay, each leg from the order read first; the last payment forgets the plan.
    server.on("GET", QStringLiteral("/api/v3/orders/107"), FakeResponse::json(tableOrder(18)));
    server.on("POST", kPayments, FakeResponse::json(tableOrder(8)));
    keys({ "1", "0", "0", "0" });
    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil(
        [&] { return text("splitLegState_2") == QStringLiteral("Paying now · cash"); }, 5s));
    server.on("GET", QStringLiteral("/api/v3/orders/107"), FakeResponse::json(tableOrder(8)));
    server.on("POST", kPayments, FakeResponse::json(tableOrder(0)));
    keys({ "8", "0", "0" });
    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") != nullptr; }, 5s));
    EXPECT_FALSE(config->preferences()->contains(QStringLiteral("item_split_plans")));
}

// The same plan, with the program closed and started again on the same preferences file between
// guest 1's payment and the next opening.
class ItemSplitAcrossRestart : public ItemSplitInRoot
{
protected:
    void SetUp() override
    {
        ItemSplitInRoot::SetUp();
        startProcess(preferencesOnDisk());
    }

    // The preferences file as a new process opens it.
    std::shared_ptr<PreferencesStore> preferencesOnDisk()
    {
        return std::make_shared<SettingsPreferencesStore>(tempPath("preferences.ini"));
    }
};

TEST_F(ItemSplitAcrossRestart, ThePlanAndThePaidGuestAreBackAfterTheProgramStartsAgain)
{
    server.on("POST", kConfirm, FakeResponse::json(tableOrder(30)));
    server.on("POST", kPayments, FakeResponse::json(tableOrder(18)));
    signedInWithTableCart();
    openPayment();
    openItemSplit();
    pickThreeGuests();
    tap(QStringLiteral("itemSplitTake"));
    ASSERT_TRUE(waitUntil([&] { return text("splitLegState_2") == QStringLiteral("Next"); }, 5s));
    guestOnePaysCash();
    visible("paymentClose")->press();
    ASSERT_TRUE(waitUntil([&] { return screen() == nullptr; }, 5s));

    closeApp();
    startProcess(preferencesOnDisk());
    startAndSignIn();
    ASSERT_TRUE(savedPlans().has_value()) << "the plan is in the preferences file";
    putOnTill(sentWithEighteenOwed());
    openPayment();
    expectGuestTwoPayingNext();
}

// "Print a bill per guest": what the customer printer and the receipt read do, and what the
// dialog says.
struct BillPrintCase
{
    const char *name;
    bool printerAccepts;
    int receiptStatus;
    QString message;
    bool failed;
};

class GuestBillsInRoot : public ItemSplitInRoot, public testing::WithParamInterface<BillPrintCase>
{
};

TEST_P(GuestBillsInRoot, OneBillPerGuestGoesToTheCustomerPrinterAndIntoPrintHistory)
{
    testing_support::FakePrinter printer;
    if (!GetParam().printerAccepts) {
        printer.setMode(testing_support::FakePrinter::Mode::Refuse);
    }
    const QString address = QStringLiteral("127.0.0.1:%1").arg(printer.port());
    awaitTask(config->setCustomerPrinter(address));
    config->preferences()->setValue(escpos::PrinterColumns::columnsPrefsKey(address), 48);
    server.on("GET", "/api/v3/receipts/107",
        FakeResponse::json(tableOrder(30), GetParam().receiptStatus));
    signedInWithTableCart();
    openPayment();
    openItemSplit();
    pickThreeGuests();
    tap(QStringLiteral("itemSplitPrint"));

    ASSERT_TRUE(waitUntil([&] { return text("itemSplitPrintMessage") == GetParam().message; }, 10s))
        << text("itemSplitPrintMessage").toStdString();
    auto *message = app->findChild<QLabel *>(QStringLiteral("itemSplitPrintMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(
        message->palette().color(QPalette::WindowText) == PosColors::dangerDark, GetParam().failed);
    const QList<PrintDeliveryRecord> history
        = awaitTask(services().get<PrinterService>()->getPrintDeliveries());
    QStringList destinations;
    for (const PrintDeliveryRecord &record : history) {
        destinations << record.destination;
        EXPECT_EQ(record.status == PrintDeliveryStatus::dispatched, GetParam().printerAccepts);
    }
    destinations.sort();
    EXPECT_EQ(destinations,
        QStringList({ QStringLiteral("customer:guest-1"), QStringLiteral("customer:guest-2"),
            QStringLiteral("customer:guest-3") }))
        << "one record per bill, kept for a reprint";
    if (GetParam().printerAccepts) {
        ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() == 3; }, 5s));
        const QList<QByteArray> bills = printer.connections();
        for (int guest = 1; guest <= 3; ++guest) {
            const QByteArray banner = QStringLiteral("GUEST %1 OF 3").arg(guest).toLatin1();
            EXPECT_EQ(std::count_if(bills.begin(), bills.end(),
                          [&](const QByteArray &bill) { return bill.contains(banner); }),
                1)
                << banner.toStdString();
        }
        EXPECT_TRUE(bills.first().contains("Table total"));
    }
    screenshot(QStringLiteral("item_split_bills_") + QString::fromLatin1(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Printers, GuestBillsInRoot,
    testing::Values(BillPrintCase { "PrinterTakesThem", true, 200,
                        QStringLiteral("Sent to the customer printer"), false },
        BillPrintCase {
            "ReceiptReadFails", true, 500, QStringLiteral("Sent to the customer printer"), false },
        BillPrintCase { "PrinterRefuses", false, 200,
            QStringLiteral("The bills may not have printed. Check the customer printer."), true }),
    [](const testing::TestParamInfo<BillPrintCase> &info) { return std::string(info.param.name); });

// The payment screen's Discount key opens the discounts sheet for the order being paid; a
// discount made there lowers what is due at once.
TEST_F(PaymentInRoot, TheDiscountKeyAppliesAStaffDiscountAndTheDueDrops)
{
    server.on("GET", "/api/v3/store", FakeResponse::json(R"({"data":{"id":"s-1","type":"store",
        "attributes":{"name":"High St","logo":{"url":null},"discount_templates":[
        {"id":1,"name":"Staff 10%","pricing_type":"percentage_off","pricing_value":10.0}]},
        "relationships":{}}})"));
    server.on("POST", "/api/v3/orders/107/manual_discount",
        FakeResponse::json(R"({"data":{"id":"107","type":"order","attributes":{"order_id":812,
        "created_at":"2026-01-05T10:00:00Z","order_status":"cart","payment_status":"unpaid",
        "order_type_code":"take_away","sub_total":"12.50","discount":"1.25",
        "discount_total":"1.25","total":"11.25"},
        "relationships":{"discounts":{"data":[{"type":"discount","id":"d1"}]}}},
        "included":[{"type":"discount","id":"d1","attributes":{"description":"Staff 10%",
        "pricing_type":"percentage_off","pricing_value":"10.0","amount":"1.25"}}]})"));
    signedInWithCart();
    openPayment();
    ASSERT_EQ(text("paymentDue"), QStringLiteral("€12.50"));
    ASSERT_NE(mainPad()->keyNamed(QStringLiteral("Discount")), nullptr);
    mainPad()->keyNamed(QStringLiteral("Discount"))->press();
    const auto discountsSheet = [&] {
        return app->window()->findChild<PosDiscountsView *>(QStringLiteral("discountsView"));
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            return discountsSheet() && !discountsSheet()->model().loading
                && discountsSheet()->tileButtons().size() == 1;
        },
        5s));
    PosDiscountsView *sheet = discountsSheet();
    sheet->tileButtons().first()->press();
    ASSERT_TRUE(waitUntil([&] {
        return server.requestsTo("POST", QStringLiteral("/api/v3/orders/107/manual_discount"))
                   .size()
            == 1
            && !sheet->model().busy;
    }));
    sheet->findChild<PosButton *>(QStringLiteral("discountsDone"))->press();

    ASSERT_TRUE(waitUntil([&] { return text("paymentDue") == QStringLiteral("€11.25"); }, 5s))
        << text("paymentDue").toStdString();
    EXPECT_TRUE(text("paymentDiscount").startsWith(QStringLiteral("Discount 10% applied")))
        << text("paymentDiscount").toStdString();
    ASSERT_TRUE(waitUntil([&] { return state().cart() && state().cart()->total == 11.25; }))
        << "the till takes the discounted order too";
    // The payment view is laid out again for the new balance: type once it is back.
    ASSERT_TRUE(waitUntil([&] { return visible("paymentConfirm") != nullptr; }));
    keys({ "1", "1", "2", "5" });
    ASSERT_TRUE(waitUntil([&] {
        const auto *confirm = visible("paymentConfirm");
        return confirm != nullptr && confirm->isEnabled();
    })) << "the discounted total is enough";
    screenshot(QStringLiteral("payment_discount_applied"));
}

} // namespace item_split_root_test
} // namespace root_test
