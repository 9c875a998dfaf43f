#pragma once

#include "pages/payment/model/payment_screen_services.h"
#include "pages/payment/model/payment_success_state.h"
#include "shared/payment/payment_dialog.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class QWidget;
class Timers;

// The payment-complete screen (`PaymentSuccess`): the total, what was paid and the change, a
// countdown from five seconds that closes it once, "Print again" and "New order", shown as a
// dialog over the context's window. A tap outside does not close it; every close calls onClose.
namespace payment_success {

// The countdown's timers (event-loop timers unless set).
void useTimers(std::shared_ptr<Timers> timers);

// The screen for `data`, built from the services the payment screen over the same context is
// built from: its currency symbol, and "Print again" and the note from their `success` part.
QCoro::Task<void> show(QWidget *context, PaymentScreenServices services, PaymentSuccessData data,
    std::function<void()> onClose);

} // namespace payment_success
