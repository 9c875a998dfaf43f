#pragma once

#include "pages/payment/model/payment_dialog.h"

#include <QCoroTask>

#include <functional>

class QWidget;

// The payment-complete screen: the total, what was tendered and the change, and "New order",
// shown as a dialog over the context's window. A tap outside does not close it; "New order"
// closes it and then calls onClose.
namespace payment_success {

QCoro::Task<void> show(QWidget *context, PaymentSuccessData data, QString currencySymbol,
    std::function<void()> onClose);

} // namespace payment_success
