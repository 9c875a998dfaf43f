// What the payment screen books is what it shows: cash on an order part paid elsewhere pays
// what is owed now and the complete screen shows the amount, what was handed over and the change
// as they were sent; a cash leg is confirmed only once the keyed amount covers it. (The fixture's
// store counts in euros.)
#include "payment_root_fixture.h"

#include "root/payment_setup.h"
#include "shared/components/design/pos_button.h"
#include "shared/payment/payment_dialog.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace root_test {
namespace payment_booking_test {

using payment_screen_test::kPayments;
using payment_screen_test::PaymentInRoot;

// Order 107 (number 812) of `total`, `due` still owed, as the back office answers it.
QByteArray order107(double total, double due, const char *status = "toprepare",
    const char *paymentStatus = "unpaid")
{
    return QStringLiteral(R"({"data": {"id": "107", "type": "order", "attributes": {
        "order_id": 812, "created_at": "2026-01-05T10:00:00Z", "order_status": "%1",
        "payment_status": "%2", "payment_due": %3, "order_type_code": "take_away",
        "sub_total": %4, "total": %4}, "relationships": {}}})")
        .arg(QLatin1String(status), QLatin1String(paymentStatus))
        .arg(due, 0, 'f', 2)
        .arg(total, 0, 'f', 2)
        .toUtf8();
}

QJsonObject payment(const testing_support::RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body)
        .object()
        .value(QStringLiteral("order_payment"))
        .toObject();
}

class PaymentBooking : public PaymentInRoot
{
protected:
    QString confirmLabel() const
    {
        auto *confirm = qobject_cast<PosButton *>(visible("paymentConfirm"));
        return confirm ? confirm->label() : QString();
    }

    bool confirmEnabled() const
    {
        auto *confirm = visible("paymentConfirm");
        return confirm && confirm->isEnabled();
    }
};

// 10.00 of the 12.50 cart was paid at the hub before it was confirmed here: 20.00 handed over
// books 2.50 and gives 17.50 back, and that is what the complete screen shows.
TEST_F(PaymentBooking, CashOnAPartPaidOrderShowsWhatWasBooked)
{
    server.on("POST", payment_screen_test::kConfirm, FakeResponse::json(order107(12.5, 2.5)));
    signedInWithCart();
    openPayment();
    keys({ "2", "0", "0", "0" });
    ASSERT_TRUE(waitUntil([&] { return confirmEnabled(); }));
    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") != nullptr; }, 5s));

    ASSERT_EQ(server.requestsTo("POST", kPayments).size(), 1);
    const QJsonObject sent = payment(server.requestsTo("POST", kPayments).first());
    EXPECT_DOUBLE_EQ(sent.value("amount").toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(sent.value("tendered").toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(sent.value("change").toDouble(), 17.5);
    EXPECT_EQ(text("paymentSuccessTotal"), QStringLiteral("€2.50"));
    EXPECT_EQ(text("paymentSuccessTendered"), QStringLiteral("€20.00"));
    EXPECT_EQ(text("paymentSuccessChange"), QStringLiteral("€17.50"));
}

// The cart in two legs of 6.25: 5.00 keyed is refused, 10.00 is taken with 3.75 back.
TEST_F(PaymentBooking, ACashLegIsConfirmedOnlyOnceTheKeyedAmountCoversIt)
{
    signedInWithCart();
    openPayment();
    ASSERT_NO_FATAL_FAILURE(splitEvenlyInto(2));
    keys({ "5", "0", "0" });
    ASSERT_TRUE(waitUntil([&] { return text("paymentShort") == QStringLiteral("€1.25 short"); }));
    EXPECT_FALSE(confirmEnabled());
    EXPECT_EQ(confirmLabel(), QStringLiteral("Enter €6.25 or more"));

    keys({ "Backspace", "Backspace", "Backspace", "1", "0", "0", "0" });
    ASSERT_TRUE(
        waitUntil([&] { return text("paymentChange") == QStringLiteral("Change due €3.75"); }));
    ASSERT_TRUE(waitUntil([&] { return confirmEnabled(); }));
    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") != nullptr; }, 5s));

    ASSERT_EQ(server.requestsTo("POST", kPayments).size(), 1);
    const QJsonObject sent = payment(server.requestsTo("POST", kPayments).first());
    EXPECT_DOUBLE_EQ(sent.value("amount").toDouble(), 6.25);
    EXPECT_DOUBLE_EQ(sent.value("tendered").toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(sent.value("change").toDouble(), 3.75);
    EXPECT_EQ(text("paymentSuccessChange"), QStringLiteral("€3.75"));
}

// The terminal's own payment dialog on a placed order whose balance it was given as 20.00; the
// hub took 10.00 meanwhile. Confirm reads the order first and pays what is owed now.
TEST_F(PaymentBooking, ASinglePaymentPaysTheBalanceReadNow)
{
    signIn();
    server.on("GET", QStringLiteral("/api/v3/orders/107"), FakeResponse::json(order107(20, 10)));
    server.on("POST", kPayments, FakeResponse::json(order107(20, 0, "toprepare", "paid")));
    Order shown;
    shown.id = QStringLiteral("107");
    shown.orderId = 812;
    shown.orderStatus = OrderStatus::toPrepare;
    shown.paymentStatus = PaymentStatus::unpaid;
    shown.total = 20;
    shown.paymentDue = 20;
    PaymentInfoData info;
    info.paymentMethods
        = { PaymentMethodDto::of(1, QStringLiteral("Cash"), QStringLiteral("cash")) };
    const std::shared_ptr<PaymentDialog> dialog
        = app_main::paymentDialog(services(), app.get(), {}, readerTiming);
    std::vector<Order> paid;
    PaymentDialog::Callbacks callbacks;
    callbacks.onPaid = [&paid](Order order) -> QCoro::Task<void> {
        paid.push_back(std::move(order));
        co_return;
    };
    bool closed = false;
    QCoro::connect(
        dialog->show(shown, info, callbacks), app.get(), [&closed](bool) { closed = true; });
    ASSERT_TRUE(waitUntil([&] { return visible("paymentConfirm") != nullptr; }, 5s));
    EXPECT_EQ(text("paymentDue"), QStringLiteral("€20.00"));

    keys({ "2", "0", "0", "0" });
    ASSERT_TRUE(waitUntil([&] { return confirmEnabled(); }));
    visible("paymentConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return closed; }, 5s));

    ASSERT_EQ(server.requestsTo("POST", kPayments).size(), 1);
    const QJsonObject sent = payment(server.requestsTo("POST", kPayments).first());
    EXPECT_DOUBLE_EQ(sent.value("amount").toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(sent.value("tendered").toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(sent.value("change").toDouble(), 10.0);
    ASSERT_EQ(paid.size(), 1U);
    EXPECT_EQ(paid[0].id, QStringLiteral("107"));
    // The screen ended its own payment: the complete screen shows what was booked.
    ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") != nullptr; }, 5s));
    EXPECT_EQ(text("paymentSuccessTotal"), QStringLiteral("€10.00"));
    EXPECT_EQ(text("paymentSuccessTendered"), QStringLiteral("€20.00"));
    EXPECT_EQ(text("paymentSuccessChange"), QStringLiteral("€10.00"));
    visible("paymentSuccessNewOrder")->press();
    EXPECT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") == nullptr; }, 5s));
}

} // namespace payment_booking_test
} // namespace root_test
