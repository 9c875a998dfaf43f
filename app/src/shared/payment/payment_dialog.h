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

// A payment taken inside the payment dialog, as it was booked: the amount the payment booked (the
// order's total once split legs settle it) and what was handed over; the change is the
// difference (cash_tender::changeFor), as it was sent.
struct PaymentCompletion
{
    qint64 totalPence = 0;
    qint64 tenderedPence = 0;
    Order order; // the paid order
    bool viaCardReader = false;
    // Opens the cash drawer for this payment (cash on a terminal that kicks it); none: no drawer
    // for it. Handed on so that the end of the payment opens it after the customer receipt; once
    // started it runs on by itself, whatever becomes of the dialog.
    std::function<void()> openDrawer;
};

// The payment dialog for one cart, behind a seam: the order-taking screen opens it and follows
// its outcome.
class PaymentDialog
{
public:
    struct Callbacks
    {
        // A payment was completed; the dialog stays up until close() is called.
        std::function<void(PaymentCompletion)> onPaymentComplete;
        // A discount changed the order inside the dialog.
        std::function<void(Order)> onDiscountApplied;
    };

    virtual ~PaymentDialog() = default;

    // Shows the dialog for the cart; a tap outside does not dismiss it. Answers once it is
    // closed: true when the cart left cart status inside it without a completed payment (it was
    // sent unpaid), false otherwise.
    virtual QCoro::Task<bool> show(Order cart, PaymentInfoData info, Callbacks callbacks) = 0;
    // Closes the dialog on show, if any.
    virtual void close() = 0;
};

// The payment-complete screen's content: the amounts of the PaymentCompletion.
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
