#pragma once

#include "pages/payment/order_details_payment.h"
#include "pages/payment/pos_payment_view.h"

#include <QPointer>
#include <QWidget>

class PosDialogRoute;

namespace order_details_payment {

// The payment screen on its route: owns the dialog's state, rebuilds the view from it, routes
// the view's taps to the tenders and closes the route with the dialog's answer. Input is ignored
// while a payment is processing or complete; back (Escape) is refused while processing.
class PaymentScreen : public QWidget
{
    Q_OBJECT
public:
    PaymentScreen(PosDialogRoute *route, Order order, PaymentInfoData info,
        PaymentDialog::Callbacks callbacks, const PaymentDeps &deps);
    ~PaymentScreen() override;

    PaymentState &state() const { return *m_state; }
    // Closes with the dialog's answer unless a payment is processing (then nothing happens).
    void back();
    // Closes the route with the dialog's answer.
    void finish();

    QCoro::Task<void> submitPayment();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> submitPaymentWithSettings();
    QCoro::Task<void> handlePayment();
    QCoro::Task<void> confirmPayLater();
    QCoro::Task<void> closePartPaid();
    QCoro::Task<void> closeWithUnknownReaderOutcome();
    // Asks for a new amount for an unpaid leg and refits the other unpaid legs around it.
    QCoro::Task<void> editLeg(int index);
    void onSplitMode(bool byItem);
    QCoro::Task<void> openItemSplit();
    QString currencySymbol() const;
    bool inputBlocked() const;
    bool partPaidOpen() const;
    // True when the cart left cart status here without a completed payment.
    bool result() const;
    void scheduleRebuild();
    void rebuild();
    void showCardPending();
    PosPaymentActions actions();
    void dispose();
    void sendStrandedOrderOnDispose();

    QPointer<PosDialogRoute> m_route;
    Order m_original;
    PaymentInfoData m_info;
    PaymentDialog::Callbacks m_callbacks;
    PaymentDeps m_deps;
    PaymentServices m_services;
    PaymentController &m_controller;
    PaymentState *m_state = nullptr;
    PosPaymentView *m_view = nullptr;
    QWidget *m_cardPending = nullptr;
    bool m_rebuildQueued = false;
    bool m_finished = false;
    bool m_disposed = false;
    // Close was asked while a reader session ran: its cancel is under way.
    bool m_closeWhenReaderStops = false;
};

} // namespace order_details_payment
