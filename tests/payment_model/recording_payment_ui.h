#pragma once

#include "pages/payment/model/payment_ui.h"

#include "recording_screen_ui.h"

#include <functional>

namespace payment_test {

// The payment screen's port as a test sees it: every request in order in `calls`, answered as
// the test set.
class RecordingPaymentUi final : public testing_support::RecordingScreenUi<PaymentUi>
{
public:
    QCoro::Task<std::optional<bool>> askSendPartPaid(QString paidText, QString owedText) override
    {
        calls << QStringLiteral("part paid: %1 paid, %2 owed").arg(paidText, owedText);
        const std::optional<bool> answer = sendPartPaid;
        co_return answer;
    }
    QCoro::Task<std::optional<MinorUnits>> askLegAmount(
        MinorUnits amount, QString subtitle) override
    {
        calls << QStringLiteral("leg amount: %1 %2").arg(subtitle).arg(amount);
        const std::optional<MinorUnits> answer = legAmount;
        co_return answer;
    }
    QCoro::Task<std::optional<ItemSplit>> editItemSplit(
        ItemSplit, GuestBillPrint, ItemSplitContext) override
    {
        calls << QStringLiteral("item split");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<Order>> openDiscounts(Order order) override
    {
        calls << QStringLiteral("discounts: ") + order.id;
        const std::optional<Order> answer = discounts ? discounts(order) : std::nullopt;
        co_return answer;
    }
    void closeScreen(bool answer) override
    {
        calls << QStringLiteral("close: %1").arg(answer ? "sent unpaid" : "plain");
        closedWith = answer;
    }

    std::optional<bool> sendPartPaid;
    std::optional<MinorUnits> legAmount;
    // What the discounts sheet gives back; empty: it is closed with nothing changed.
    std::function<std::optional<Order>(Order)> discounts;
    std::optional<bool> closedWith;
};

} // namespace payment_test
