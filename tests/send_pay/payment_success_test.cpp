// The payment-complete screen: its figures and "New order".
#include "pages/payment/payment_success_dialog.h"

#include "shared/components/design/pos_pressable.h"

#include "await.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using testing_support::waitUntil;

TEST(PaymentSuccessScreen, ShowsTheFiguresAndNewOrderClosesThenStartsANewOrder)
{
    QWidget window;
    window.resize(1280, 800);
    window.show();
    PaymentSuccessData data;
    data.totalPence = 950;
    data.tenderedPence = 2000;
    data.order.orderId = 12;
    int newOrders = 0;
    bool ended = false;
    QCoro::connect(payment_success::show(&window, data, QStringLiteral("£"), [&] { ++newOrders; }),
        &window, [&] { ended = true; });

    const auto text = [&window](const char *name) {
        auto *label = window.findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    };
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QLabel *>("paymentSuccessTotal"); }));
    EXPECT_EQ(text("paymentSuccessTotal"), "£9.50");
    EXPECT_EQ(text("paymentSuccessTendered"), "£20.00");
    EXPECT_EQ(text("paymentSuccessChange"), "£10.50");
    EXPECT_EQ(newOrders, 0);

    window.findChild<PosPressable *>(QStringLiteral("paymentSuccessNewOrder"))->press();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(newOrders, 1);
    EXPECT_TRUE(waitUntil([&] {
        return window.findChild<QWidget *>(QStringLiteral("paymentSuccessDialog")) == nullptr;
    }));
}

} // namespace
