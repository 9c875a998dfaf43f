#pragma once

#include "server/dto/note_value.h"
#include "server/dto/order.h"
#include "server/dto/payment.h"

#include <QCoroTask>
#include <QList>

#include <functional>

// What the payment dialog offers: the preset note values and the store's payment methods.
struct PaymentInfoData
{
    QList<NoteValue> noteValues;
    QList<PaymentMethodDto> paymentMethods;
};

// How the end of a payment goes for the screen that opened the payment dialog.
struct PaymentEndOptions
{
    // The payment-complete screen's primary button: "New order" (true) or "Close".
    bool showNewOrder = true;
    // The paid orders whose customer receipt the end prints (when the terminal prints one);
    // none: every one.
    std::function<bool(const Order &paid)> customerReceiptFor;
};

// The payment dialog for one cart or order, behind a seam. It ends its own payments: once the
// server booked one, the dialog closes itself and its end runs (the customer receipt, the cash
// drawer, the payment-complete screen) whatever becomes of the screen that opened it, which only
// learns which order was paid and reacts to it.
class PaymentDialog
{
public:
    struct Callbacks
    {
        // A payment was booked: the paid order, once. The end waits for the answer before the
        // customer receipt, so paper the opener prints for the order comes out first.
        std::function<QCoro::Task<void>(Order paid)> onPaid;
        // The end of that payment is over: the payment-complete screen has gone (or none was
        // shown).
        std::function<void()> onEnded;
        // A discount changed the order inside the dialog.
        std::function<void(Order)> onDiscountApplied;
        PaymentEndOptions end;
    };

    virtual ~PaymentDialog() = default;

    // Shows the dialog for the cart; a tap outside does not dismiss it. Answers once it is
    // closed: true when the cart left cart status inside it without a completed payment (it was
    // sent unpaid), false otherwise.
    virtual QCoro::Task<bool> show(Order cart, PaymentInfoData info, Callbacks callbacks) = 0;
    // Closes the dialog on show, if any.
    virtual void close() = 0;
};

// The payment-complete screen's content: the amounts of the payment as it was booked.
struct PaymentSuccessData
{
    qint64 totalPence = 0;
    qint64 tenderedPence = 0;
    Order order;
    bool viaCardReader = false;
    bool showNewOrder = true;
    // This payment's customer receipt reached its printer (the screen claims no more).
    bool customerReceiptPrinted = false;
};
