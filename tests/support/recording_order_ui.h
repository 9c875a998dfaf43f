#pragma once

// The order-taking screen's UI port as a test sees it: every request of the state is recorded in
// order, questions get the answers the test set, and Pay's dialog records the carts it was shown.
#include "pages/create_order/state/model/create_order_ui_port.h"

#include <QStringList>

namespace testing_support {

// A payment dialog that records what it was opened with and answers "not shown".
class RecordingPaymentDialog final : public PaymentDialog
{
public:
    QCoro::Task<bool> show(Order cart, PaymentInfoData, Callbacks) override
    {
        shownCarts << cart.id;
        co_return false;
    }
    void close() override { ++closes; }

    QStringList shownCarts;
    int closes = 0;
};

class RecordingOrderUi final : public CreateOrderUiPort
{
public:
    void toast(const MenuNotice &notice) override
    {
        calls << QStringLiteral("toast: ") + notice.text;
    }
    QCoro::Task<bool> confirmDiscardBasket() override
    {
        calls << QStringLiteral("confirm discard");
        const bool answer = discardAnswer;
        co_return answer;
    }
    QCoro::Task<void> showRepeatReport(RepeatOrderReport report) override
    {
        calls << QStringLiteral("repeat report: ") + report.paragraphs.join(QLatin1Char(' '));
        co_return;
    }
    QCoro::Task<bool> requireManagerAuth(QString reason) override
    {
        calls << QStringLiteral("manager: ") + reason;
        const bool answer = managerAnswer;
        co_return answer;
    }
    QCoro::Task<bool> requireOpenShift(QString action) override
    {
        calls << QStringLiteral("shift: ") + action;
        const bool answer = shiftOpen;
        co_return answer;
    }
    std::shared_ptr<PaymentDialog> paymentDialog() override { return payment; }
    void showPaymentSuccess(PaymentSuccessData, std::function<void()>) override
    {
        calls << QStringLiteral("payment success");
    }

    // The requests that start with `prefix`.
    QStringList callsStartingWith(const QString &prefix) const
    {
        QStringList out;
        for (const QString &call : calls) {
            if (call.startsWith(prefix)) {
                out << call;
            }
        }
        return out;
    }

    QStringList calls;
    bool discardAnswer = false;
    bool managerAnswer = true;
    bool shiftOpen = true;
    std::shared_ptr<RecordingPaymentDialog> payment = std::make_shared<RecordingPaymentDialog>();
};

} // namespace testing_support
