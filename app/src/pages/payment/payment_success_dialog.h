#pragma once

#include "pages/payment/model/payment_success_state.h"
#include "shared/payment/payment_dialog.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>

class OrderService;
class PrinterService;
class QWidget;
class TerminalSettingsSafety;
class Timers;

// The payment-complete screen (`PaymentSuccess`): the total, what was paid and the change, a
// countdown from five seconds that closes it once, "Print again" and "New order", shown as a
// dialog over the context's window. A tap outside does not close it; every close calls onClose.
namespace payment_success {

// What "Print again" and the note use, given once by the composition root.
struct Services
{
    std::function<std::shared_ptr<OrderService>()> orders;
    std::function<std::shared_ptr<PrinterService>()> printers;
    QPointer<TerminalSettingsSafety> gate;
    std::function<TerminalNotes()> terminalFlags;
};

void install(Services services);
// The countdown's timers (event-loop timers unless set).
void useTimers(std::shared_ptr<Timers> timers);

QCoro::Task<void> show(QWidget *context, PaymentSuccessData data, QString currencySymbol,
    std::function<void()> onClose);

} // namespace payment_success
