// The order shown in the hub's panel after staff pay it there: the panel shows it paid at once, so
// it no longer offers Pay.
#include "hub_state_fixture.h"

#include "shared/payment/payment_dialog.h"
#include "utils/completion_signal.h"

#include <QCoroSignal>

#include <gtest/gtest.h>

namespace {

using namespace hub_state_test;

// A payment dialog in which the order is paid as soon as it opens; it stays open until the test
// closes it, as the payment-complete screen does.
class PayingDialog : public PaymentDialog
{
public:
    QCoro::Task<bool> show(Order order, PaymentInfoData, Callbacks callbacks) override
    {
        order.paymentStatus = PaymentStatus::paid;
        co_await callbacks.onPaid(order);
        if (!closed.finished()) {
            co_await qCoro(&closed, &CompletionSignal::done);
        }
        co_return false;
    }
    void close() override { closed.finish(); }

    CompletionSignal closed;
};

class PaidPanel : public HubStateFixture
{
protected:
    OrderHubServices hubServices() override
    {
        OrderHubServices services = HubStateFixture::hubServices();
        services.paymentDialog = dialog;
        return services;
    }

    std::optional<PaymentStatus> shownPayment() const
    {
        const std::shared_ptr<ViewedOrder> &viewed = hub->viewedOrder();
        if (!viewed || !viewed->done() || !viewed->order()) {
            return std::nullopt;
        }
        return knownValue(viewed->order()->paymentStatus);
    }

    std::shared_ptr<PayingDialog> dialog = std::make_shared<PayingDialog>();
};

TEST_F(PaidPanel, ShowsTheOrderPaidOnceThePaymentIsBooked)
{
    const HubOrder unpaid = hubOrder("7", 1105, "pending", "unpaid", "inkitchen");
    open({ unpaid });
    server.on("GET", QStringLiteral("/api/v3/note_values"), FakeResponse::json(R"({"data":[]})"));
    server.on(
        "GET", QStringLiteral("/api/v3/payment_methods"), FakeResponse::json(R"({"data":[]})"));
    server.on("GET", orderPath("7"), FakeResponse::json(hubOrderDocument(unpaid)));
    hub->selectOrder(QStringLiteral("7"), listed("7"));
    ASSERT_TRUE(waitUntil([&] { return shownPayment() == PaymentStatus::unpaid; }));

    HubOrder paid = unpaid;
    paid.payment = "paid";
    server.on("GET", orderPath("7"), FakeResponse::json(hubOrderDocument(paid)));
    QCoro::Task<void> paying = hub->payAction(listed("7"));
    EXPECT_TRUE(waitUntil([&] { return shownPayment() == PaymentStatus::paid; }))
        << "while the payment's end is still showing";
    dialog->close();
    testing_support::awaitTask(std::move(paying), 10s);
    EXPECT_EQ(shownPayment(), PaymentStatus::paid);
}

} // namespace
