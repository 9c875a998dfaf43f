#pragma once

#include "pages/payment/model/payment_state.h"
#include "shared/payment/payment_dialog.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class AppConfig;
class PrintManager;

// The end of a payment the server booked, run by the payment screen that took it: the opener
// hears which order was paid, then the customer receipt prints, then the drawer the payment
// handed on opens, then the payment-complete screen shows; the opener hears when it is over.
class PaymentEnd
{
public:
    virtual ~PaymentEnd() = default;

    // Runs on by itself, whatever becomes of the payment screen and its opener meanwhile; answers
    // once the payment-complete screen has gone. Never fails: the payment stands whatever the
    // printer does.
    virtual QCoro::Task<void> finish(PaymentCompletion paid, PaymentDialog::Callbacks opener) = 0;
};

// What the end of a payment uses, from the composition root.
struct PaymentEndServices
{
    // The registered terminal's "customer_receipt" and the settings gate the receipt prints
    // under.
    std::shared_ptr<AppConfig> config;
    std::function<std::shared_ptr<PrintManager>()> printManager;
    // Shows the payment-complete screen and answers once it has gone; none: nothing is shown.
    std::function<QCoro::Task<void>(PaymentSuccessData)> showSuccess;
};

// The end of a payment on this terminal (see PaymentEnd): the customer receipt when the terminal
// prints one and the opener wants it (once per order, through the print manager), then the cash
// drawer, then the payment-complete screen, which says the receipt printed only when the printer
// took it. The drawer's pulse starts only once the receipt has left and goes through the
// printer's lane, so nothing puts it before the receipt. The screen does not wait for the pulse:
// it carries the pulse's outcome, and says so once a drawer did not open.
class PaymentEndFlow final : public PaymentEnd
{
public:
    explicit PaymentEndFlow(PaymentEndServices services);

    QCoro::Task<void> finish(PaymentCompletion paid, PaymentDialog::Callbacks opener) override;

private:
    PaymentEndServices m_services;
};
