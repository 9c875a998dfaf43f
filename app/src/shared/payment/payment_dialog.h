#pragma once

#include "server/dto/note_value.h"
#include "server/dto/order.h"
#include "server/dto/payment.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

// What became of the drawer pulse of a cash payment: unknown until the pulse ends or its time is
// up, then settled once. Shared by the payment that starts the pulse and the screens that tell
// staff, which may come and go before it settles.
class DrawerOutcome
{
public:
    // What staff are told of a drawer that did not open.
    static inline const QString kNotOpenedText
        = QStringLiteral("Cash drawer did not open \u2014 open it with the key or Open drawer");

    // None while the pulse runs; true once the printer took it, false when it did not.
    std::optional<bool> opened() const { return m_opened; }
    bool failed() const { return m_opened == false; }
    // The first answer stands; the listeners hear it once, the later ones at once.
    void settle(bool opened)
    {
        if (m_opened) {
            return;
        }
        m_opened = opened;
        const std::vector<std::function<void()>> listeners = std::move(m_listeners);
        m_listeners.clear();
        for (const std::function<void()> &listener : listeners) {
            listener();
        }
    }
    void onSettled(std::function<void()> listener)
    {
        if (m_opened) {
            listener();
        } else {
            m_listeners.push_back(std::move(listener));
        }
    }

private:
    std::optional<bool> m_opened;
    std::vector<std::function<void()>> m_listeners;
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
    // The drawer this payment opened; none: it opened none (the screen then says nothing of it).
    std::shared_ptr<DrawerOutcome> drawer;
};
