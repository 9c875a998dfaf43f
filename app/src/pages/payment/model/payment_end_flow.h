#pragma once

#include "shared/payment/payment_end.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class AppConfig;
class PrintManager;

// What the end of a payment uses, from the composition root.
struct PaymentEndServices
{
    // The registered terminal's "customer_receipt" and the settings gate the receipt prints
    // under.
    std::shared_ptr<AppConfig> config;
    std::function<std::shared_ptr<PrintManager>()> printManager;
};

// The end of a payment on this terminal (see PaymentEnd): the customer receipt when the terminal
// prints one (once per order, through the print manager), then the cash drawer the payment handed
// on, then the payment-complete screen, which says the receipt printed only when the printer took
// it. The drawer's pulse starts only once the receipt has left and goes through the printer's
// lane, so nothing puts it before the receipt.
class PaymentEndFlow final : public PaymentEnd
{
public:
    explicit PaymentEndFlow(PaymentEndServices services);

    QCoro::Task<void> finish(PaymentCompletion paid, PaymentEndScreen screen) override;

private:
    PaymentEndServices m_services;
};
