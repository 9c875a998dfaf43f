#pragma once

// The order-taking screen's UI port as a test sees it: every request of the state is recorded in
// order, questions get the answers the test set, and Pay's dialog records the carts it was shown.
#include "pages/create_order/state/model/create_order_ui_port.h"
#include "pages/create_order/state/model/order_context_edits.h"
#include "recording_screen_ui.h"
#include "utils/completion_signal.h"

#include <QCoroSignal>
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

// A discounts sheet that records the carts it was opened on and is closed without a change.
class RecordingDiscountsSheet final : public DiscountsSheetOpener
{
public:
    QCoro::Task<std::optional<Order>> open(Order cart) override
    {
        openedOn << cart.id;
        co_return std::nullopt;
    }

    QStringList openedOn;
};

class RecordingOrderUi final : public RecordingScreenUi<CreateOrderUiPort>
{
public:
    QCoro::Task<bool> confirmDiscardBasket() override
    {
        calls << QStringLiteral("confirm discard");
        if (const std::shared_ptr<CompletionSignal> hold = confirmHold; hold && !hold->finished()) {
            co_await qCoro(hold.get(), &CompletionSignal::done);
        }
        const bool answer = discardAnswer;
        co_return answer;
    }
    QCoro::Task<void> showRepeatReport(RepeatOrderReport report) override
    {
        calls << QStringLiteral("repeat report: ") + report.paragraphs.join(QLatin1Char(' '));
        co_return;
    }
    std::shared_ptr<PaymentDialog> paymentDialog() override { return payment; }
    std::shared_ptr<DiscountsSheetOpener> discountsSheet() override { return discounts; }

    bool discardAnswer = false;
    // While set and not finished, the discard question stays open (a repeat stays under way).
    std::shared_ptr<CompletionSignal> confirmHold;
    std::shared_ptr<RecordingPaymentDialog> payment = std::make_shared<RecordingPaymentDialog>();
    // The screen's discounts sheet, given to the state when it is built; none offers no discount.
    std::shared_ptr<RecordingDiscountsSheet> discounts;
};

} // namespace testing_support
