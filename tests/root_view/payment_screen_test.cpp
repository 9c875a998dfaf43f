// Pay on the running order-taking screen opens the payment screen; cash with change is taken,
// the payment-complete screen follows and closes once, clearing the till. (The fixture's store
// counts in euros.)
#include "root_fixture.h"

#include "pages/payment/order_details_payment.h"
#include "pages/payment/payment_success_dialog.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/services/broadcast_service.h"
#include "utils/completion_signal.h"

#include "hand_timers.h"

#include <QLabel>
#include <QTest>

namespace root_test {
// Named, not anonymous: the test files share one unity translation unit.
namespace payment_screen_test {

const QByteArray kOpenShift = R"({"success": true, "shift": {"id": "7", "terminal_id": 12,
    "opening_amount": 50, "start_time": "2026-01-05T08:00:00Z"}})";

QByteArray orderAnswer(const char *paymentStatus, double due)
{
    return QStringLiteral(R"({"data": {"id": "107", "type": "order", "attributes": {
        "order_id": 812, "created_at": "2026-01-05T10:00:00Z", "order_status": "toprepare",
        "payment_status": "%1", "payment_due": %2, "order_type_code": "take_away",
        "sub_total": 12.5, "total": 12.5}, "relationships": {}}})")
        .arg(QLatin1String(paymentStatus))
        .arg(due, 0, 'f', 2)
        .toUtf8();
}

// The paid order as the back office answers a cash payment: its payment and method included.
const QByteArray kPaidInCash = R"({"data": {"id": "107", "type": "order", "attributes": {
    "order_id": 812, "created_at": "2026-01-05T10:00:00Z", "order_status": "toprepare",
    "payment_status": "paid", "payment_due": 0, "order_type_code": "take_away",
    "sub_total": 12.5, "total": 12.5},
    "relationships": {"order_payments": {"data": [{"id": "p1", "type": "payment"}]}}},
    "included": [
    {"id": "p1", "type": "payment", "attributes": {"id": 1, "amount": "12.5", "tendered": "20.0",
        "change": "7.5"}, "relationships": {"payment_method": {"data": {"id": "1",
        "type": "payment_method"}}}},
    {"id": "1", "type": "payment_method", "attributes": {"id": 1, "payment_name": "Cash",
        "payment_type": "cash"}}]})";

const QByteArray kTenders = R"({"data":[
    {"id":"1","type":"payment_method","attributes":{"id":1,"payment_name":"Cash","payment_type":"cash"}},
    {"id":"2","type":"payment_method","attributes":{"id":2,"payment_name":"Card","payment_type":"card"}},
    {"id":"3","type":"payment_method","attributes":{"id":3,"payment_name":"Stripe","payment_type":"stripe"}},
    {"id":"4","type":"payment_method","attributes":{"id":4,"payment_name":"Pay later","payment_type":"pay_later"}}]})";
const QByteArray kNoteValues = R"({"data":[
    {"id":"1","type":"note_value","attributes":{"value":5}},
    {"id":"2","type":"note_value","attributes":{"value":10}},
    {"id":"3","type":"note_value","attributes":{"value":20}}]})";

const QString kConfirm = QStringLiteral("/api/v3/orders/107/confirm");
const QString kPayments = QStringLiteral("/api/v3/orders/107/payments");

class PaymentInRoot : public RootViewTest
{
protected:
    void SetUp() override
    {
        RootViewTest::SetUp();
        payment_success::useTimers(timers);
        server.on("GET", "/api/v3/shifts", FakeResponse::json(kOpenShift));
        server.on("POST", kConfirm, FakeResponse::json(orderAnswer("unpaid", 12.5)));
        server.on("POST", kPayments, FakeResponse::json(kPaidInCash));
        server.on("GET", "/api/v3/payment_methods", FakeResponse::json(kTenders));
        server.on("GET", "/api/v3/note_values", FakeResponse::json(kNoteValues));
    }

    void TearDown() override
    {
        RootViewTest::TearDown();
        payment_success::useTimers(nullptr);
    }

    void signedInWithCart()
    {
        signInToOrderTaking();
        Order cart;
        cart.id = QStringLiteral("107");
        cart.orderId = 812;
        cart.orderType = OrderType::takeAway;
        cart.orderStatus = OrderStatus::cart;
        cart.total = 12.5;
        cart.subTotal = 12.5;
        CartItem item;
        item.id = QStringLiteral("ci-1");
        item.name = QStringLiteral("Margherita");
        item.quantity = 1;
        item.price = 12.5;
        OrderProduct product;
        product.quantity = 1;
        product.price = 12.5;
        item.orderProducts = { product };
        cart.cartItems = QList<CartItem> { item };
        services().get<BroadcastService>()->broadCastOrder(cart);
        ASSERT_TRUE(waitUntil([&] {
            return visible("orderPanelPay") != nullptr && visible("orderPanelPay")->isEnabled();
        }));
    }

    PosPressable *visible(const char *name) const
    {
        for (auto *candidate : app->findChildren<PosPressable *>(QLatin1String(name))) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    QString text(const char *name) const
    {
        for (auto *label : app->findChildren<QLabel *>(QLatin1String(name))) {
            if (label->isVisible()) {
                return label->text();
            }
        }
        return {};
    }

    void openPayment()
    {
        visible("orderPanelPay")->press();
        ASSERT_TRUE(waitUntil([&] { return visible("paymentConfirm") != nullptr; }, 5s))
            << server.requestsTo("GET", "/api/v3/payment_methods").size() << " tender reads, "
            << app->findChildren<QWidget *>(QStringLiteral("paymentScreen")).size() << " screens";
    }

    void key(const QString &label)
    {
        // The pad comes with the tenders, which may land after the confirm button on a slow run.
        PosKeypad *pad = nullptr;
        waitUntil(
            [&] {
                pad = nullptr;
                for (auto *candidate : app->findChildren<PosKeypad *>(QStringLiteral("mainPad"))) {
                    if (candidate->isVisible()) {
                        pad = candidate;
                    }
                }
                return pad != nullptr;
            },
            5s);
        ASSERT_NE(pad, nullptr);
        pad->keyNamed(label)->press();
        spin(5ms);
    }

    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
};

TEST_F(PaymentInRoot, CashWithChangeIsTakenAndTheCompleteScreenClosesOnce)
{
    signedInWithCart();
    openPayment();
    EXPECT_EQ(text("paymentOverline"), QStringLiteral("TO PAY \u00b7 ORDER #812"));
    EXPECT_EQ(text("paymentDue"), QStringLiteral("€12.50"));

    for (const char *digit : { "2", "0", "0", "0" }) {
        key(QString::fromLatin1(digit));
    }
    ASSERT_TRUE(
        waitUntil([&] { return text("paymentChange") == QStringLiteral("Change due €7.50"); }));
    screenshot(QStringLiteral("payment_cash_change"));

    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil(
        [&] { return text("paymentCompleteTitle") == QStringLiteral("Paid \u00b7 order #812"); },
        5s));
    EXPECT_EQ(server.requestsTo("POST", kConfirm).size(), 1);
    ASSERT_EQ(server.requestsTo("POST", kPayments).size(), 1);
    EXPECT_EQ(text("paymentSuccessTotal"), QStringLiteral("€12.50"));
    EXPECT_EQ(text("paymentSuccessTendered"), QStringLiteral("€20.00"));
    EXPECT_EQ(text("paymentSuccessTenderedLabel"), QStringLiteral("Paid \u00b7 cash"));
    EXPECT_EQ(text("paymentSuccessChange"), QStringLiteral("€7.50"));
    EXPECT_EQ(visible("paymentConfirm"), nullptr) << "the payment screen has closed";
    screenshot(QStringLiteral("payment_complete_change"));

    for (int second = 0; second < 4; ++second) {
        ASSERT_TRUE(timers->fire(1000ms));
    }
    EXPECT_TRUE(state().cart().has_value()) << "one second is left";
    ASSERT_TRUE(timers->fire(1000ms));
    ASSERT_TRUE(waitUntil([&] { return !state().cart().has_value(); }, 5s));
    ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") == nullptr; }));
    EXPECT_FALSE(timers->isArmed(1000ms)) << "the countdown ends with the close";
}

TEST_F(PaymentInRoot, UnderpaymentKeepsConfirmDisabledAndEscapeWhileProcessingDoesNothing)
{
    signedInWithCart();
    openPayment();
    for (const char *digit : { "1", "2", "4", "9" }) {
        key(QString::fromLatin1(digit));
    }
    ASSERT_TRUE(waitUntil([&] {
        auto *confirm = visible("paymentConfirm");
        return confirm && !confirm->isEnabled();
    }));
    // 1249 → 12 → 1250
    key(QStringLiteral("Backspace"));
    key(QStringLiteral("Backspace"));
    key(QStringLiteral("5"));
    key(QStringLiteral("0"));
    ASSERT_TRUE(waitUntil([&] {
        auto *confirm = visible("paymentConfirm");
        return confirm && confirm->isEnabled();
    }));

    // The payment is held on the wire: a second tap and Escape change nothing meanwhile.
    const auto release = std::make_shared<CompletionSignal>();
    FakeResponse held = FakeResponse::json(orderAnswer("paid", 0));
    held.until(release);
    server.on("POST", kPayments, held);
    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("POST", kPayments).size() == 1; }, 5s));
    QWidget *screen = app->findChild<QWidget *>(QStringLiteral("paymentScreen"));
    ASSERT_NE(screen, nullptr);
    visible("paymentConfirm")->press();
    QTest::keyClick(screen, Qt::Key_Escape);
    spin(20ms);
    EXPECT_TRUE(screen->isVisible()) << "back is refused while the payment runs";
    release->finish();
    ASSERT_TRUE(waitUntil(
        [&] { return text("paymentCompleteTitle") == QStringLiteral("Paid \u00b7 order #812"); },
        5s));
    EXPECT_EQ(server.requestsTo("POST", kPayments).size(), 1);
}

TEST_F(PaymentInRoot, PayLaterSendsTheCartUnpaid)
{
    signedInWithCart();
    openPayment();
    visible("paymentMethod_4")->press();
    ASSERT_TRUE(
        waitUntil([&] { return app->findChild<QWidget *>(QStringLiteral("payLaterNote")); }));
    ASSERT_TRUE(waitUntil([&] {
        auto *note = app->findChild<QWidget *>(QStringLiteral("payLaterNote"));
        return note && note->isVisible();
    }));
    screenshot(QStringLiteral("payment_pay_later"));
    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return !state().cart().has_value(); }, 5s));
    EXPECT_EQ(server.requestsTo("POST", kConfirm).size(), 1);
    EXPECT_TRUE(server.requestsTo("POST", kPayments).isEmpty()) << "nothing is booked";
}

TEST_F(PaymentInRoot, TheCardReaderSaysNoneIsSelected)
{
    signedInWithCart();
    openPayment();
    visible("paymentMethod_3")->press();
    ASSERT_TRUE(waitUntil([&] {
        auto *confirm = visible("paymentConfirm");
        return confirm && confirm->isEnabled();
    }));
    visible("paymentConfirm")->press();
    ASSERT_TRUE(
        waitUntil([&] { return text("statusMessage") == order_details_payment::kNoReader; }, 5s));
    EXPECT_TRUE(server.requestsTo("POST", kPayments).isEmpty());
    screenshot(QStringLiteral("payment_reader_status"));
}

TEST_F(PaymentInRoot, ThreeEvenLegsShowTheSplitChip)
{
    signedInWithCart();
    openPayment();
    visible("splitMore")->press();
    ASSERT_TRUE(
        waitUntil([&] { return visible("splitMore") && visible("splitMore")->isEnabled(); }));
    spin(10ms);
    visible("splitMore")->press();
    ASSERT_TRUE(waitUntil([&] {
        return text("paymentSplitChip").startsWith(QStringLiteral("Split \u00b7 paying 1 of 3"));
    }));
    EXPECT_EQ(text("splitLegState_0"), QStringLiteral("Paying now \u00b7 cash"));
    EXPECT_EQ(text("splitLegState_2"), QStringLiteral("Next"));
    screenshot(QStringLiteral("payment_three_legs"));
}

} // namespace payment_screen_test
} // namespace root_test
