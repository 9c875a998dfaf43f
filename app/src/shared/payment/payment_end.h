#pragma once

#include "shared/payment/payment_dialog.h"

#include <QCoroTask>
#include <QString>

#include <functional>

// What the screen that opened the payment dialog shows of the end of a payment.
struct PaymentEndScreen
{
    // The payment-complete screen's primary button: "New order" (true) or "Close".
    bool showNewOrder = true;
    // This payment's end prints the order's customer receipt (when the terminal prints one).
    bool customerReceipt = true;
    // Shows the payment-complete screen; none: nothing is shown.
    std::function<void(PaymentSuccessData)> showSuccess;
};

// The one end of a payment the server recorded, whichever screen opened the payment dialog: the
// customer receipt through the print manager and its ledger, then the drawer the payment handed
// on (its pulse queued in the same printer's lane behind the receipt), then the payment-complete
// screen. The screens only react to the paid order; none of them prints or opens the drawer.
class PaymentEnd
{
public:
    virtual ~PaymentEnd() = default;

    // Answers once the payment-complete screen was asked for; the pulse goes on in the printer's
    // lane. Never fails: the payment stands whatever the printer does.
    virtual QCoro::Task<void> finish(PaymentCompletion paid, PaymentEndScreen screen) = 0;
};
