#pragma once

#include "pages/create_order/state/model/menu_navigator.h"
#include "pages/create_order/state/model/repeat_order_flow.h"
#include "shared/payment/payment_dialog.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class DiscountsSheetOpener;

// What the order-taking screen's state asks of the screen: short messages, the dialogs that
// need an answer from staff, and the payment screens. The page implements it; tests record it.
class CreateOrderUiPort
{
public:
    virtual ~CreateOrderUiPort() = default;

    // A short floating message in the tone given.
    virtual void toast(const MenuNotice &notice) = 0;
    // "Start a new order?" before a repeat replaces the basket: yes or no.
    virtual QCoro::Task<bool> confirmDiscardBasket() = 0;
    // The "Repeat Order" report; completes when it is closed.
    virtual QCoro::Task<void> showRepeatReport(RepeatOrderReport report) = 0;
    // A manager's PIN for the reason given: true once a manager allowed it.
    virtual QCoro::Task<bool> requireManagerAuth(QString reason) = 0;
    // The open-shift check of a trading action ("send_order", "pay_order").
    virtual QCoro::Task<bool> requireOpenShift(QString action) = 0;
    // The payment dialog Pay opens; none: payment cannot be taken here.
    virtual std::shared_ptr<PaymentDialog> paymentDialog() = 0;
    // The discounts sheet the panel's discount action opens; none: no discounts here.
    virtual std::shared_ptr<DiscountsSheetOpener> discountsSheet() { return nullptr; }
    // The payment-complete screen; `onClose` is for its "New order" and its auto-close.
    virtual void showPaymentSuccess(PaymentSuccessData data, std::function<void()> onClose) = 0;
};
