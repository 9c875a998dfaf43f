#pragma once

#include "pages/payment/model/payment_screen_services.h"
#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/payment_ui.h"
#include "shared/payment/payment_dialog.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class PaymentController;

// The rules of the payment screen for one cart or order, behind its port: which tender a
// Confirm runs (by the tender's kind), one payment at a time, what a close does with an order
// part paid or moved for the reader, what the screen's going leaves behind, the keypad and leg
// keys, pay later, and the end of a booked payment: the screen closes itself and the end runs
// (see PaymentEnd). Input is dropped while a payment is processing or complete; a close is
// refused while one is processing. The screen renders state() and forwards its taps here.
class PaymentScreenController : public QObject
{
    Q_OBJECT

public:
    // The payment model's services are made from `services` here, once for this showing; without
    // a split controller in them the screen keeps one of its own.
    PaymentScreenController(PaymentUi &ui, const PaymentScreenServices &services, Order order,
        PaymentInfoData info, PaymentDialog::Callbacks callbacks, QObject *parent = nullptr);
    ~PaymentScreenController() override;

    PaymentState &state() const { return *m_state; }
    PaymentController &splits() const { return m_splits; }
    // The payment model's services of this showing.
    const PaymentServices &services() const { return m_services; }
    const PaymentInfoData &info() const { return m_info; }
    // A payment is processing or complete: every tap is dropped.
    bool inputBlocked() const;
    // A payment of this order whose answer was lost stands: nothing on this screen moves the
    // balance (discounts) until a read of the order settles it.
    bool balanceHeld() const;
    static inline const QString kBalanceHeldText
        = QStringLiteral("A payment on this order is not settled yet. Press Confirm to check the "
                         "order before giving a discount.");
    // True when the cart left cart status here without a completed payment.
    bool result() const;
    bool finished() const { return m_finished; }

    // The tender with that id (as the view names it); the keypad follows it (a card takes what
    // is due, anything else starts from nothing).
    void selectMethod(const QString &id);
    // A card tender takes what is due: the keypad is set to it unless a payment runs.
    void followCardAmount();

    // The keypad.
    void keyDigits(const QString &digits);
    void keyBackspace();
    void keyReset();
    void keyAmount(MinorUnits amount);
    void keyQuickAmount(int index);

    // The leg keys.
    void toggleSplit();
    void moreSplits();
    void fewerSplits();
    // Evenly, or by item (the item split dialog).
    void splitMode(bool byItem);
    // Asks for a new amount for an unpaid leg and refits the other unpaid legs around it.
    QCoro::Task<void> editLeg(int index);
    // Staff say who had what; the plan comes back as one leg per guest.
    QCoro::Task<void> openItemSplit();
    QCoro::Task<void> openDiscounts();

    // Confirm: runs the selected tender (or checks a pending card payment again) unless one
    // runs or nothing is keyed.
    QCoro::Task<void> submit();
    // Close or Escape: refused while a payment is processing; a reader session is cancelled
    // first, a part-paid order asks whether it is sent, an unknown reader outcome needs a
    // manager. Returns once the close has been decided.
    QCoro::Task<void> close();
    // Closes the screen with its answer, once.
    void finish();
    // The screen has gone: a moved cart with money taken on it is sent on, any other moved cart
    // goes back to cart. Once.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> submitWithSettings();
    QCoro::Task<void> runTender();
    QCoro::Task<void> payLater();
    QCoro::Task<void> closePartPaid();
    bool partPaidOpen() const;
    void sendStrandedOrderOnDispose();
    void keyStandingAttempt();

    PaymentUi &m_ui;
    std::shared_ptr<PaymentController> m_splitsHeld;
    PaymentController &m_splits;
    Order m_original;
    PaymentInfoData m_info;
    PaymentServices m_services;
    PaymentDialog::Callbacks m_callbacks;
    PaymentState *m_state = nullptr;
    bool m_finished = false;
    bool m_disposed = false;
    // Close was asked while a reader session ran: its cancel is under way.
    bool m_closeWhenReaderStops = false;
};
