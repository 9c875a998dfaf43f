#pragma once

#include "pages/payment/model/payment_success_state.h"

#include <QWidget>

#include <functional>

// The payment-complete screen's content: the tick, "Paid · order #812" and its note, the Total,
// what was paid and the change (or "Paid in full"), "Print again" and the primary button with
// the seconds left and its bar. Draws one model and forwards the two taps.
class PosPaymentCompleteView : public QWidget
{
    Q_OBJECT
public:
    PosPaymentCompleteView(PosPaymentCompleteModel model, std::function<void()> onPrimary,
        std::function<void()> onPrintAgain, QWidget *parent = nullptr);

    // "New order · 4 s", or the plain label once the countdown stopped.
    static QString primaryText(const PosPaymentCompleteModel &model);

protected:
    void paintEvent(QPaintEvent *event) override;
};
