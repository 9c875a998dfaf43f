#pragma once

#include "shared/payment/payment_dialog.h"

#include <QPointer>
#include <QWidget>

// The payment dialog of this terminal until taking payment arrives: it tells staff that payment
// cannot be taken here yet and answers that nothing happened (the cart stays on the till).
class UnavailablePaymentDialog final : public PaymentDialog
{
public:
    static inline const QString kMessage = QStringLiteral(
        "Taking payment is not available on this terminal yet. Send the order instead.");

    explicit UnavailablePaymentDialog(QWidget *context);

    QCoro::Task<bool> show(Order cart, PaymentInfoData info, Callbacks callbacks) override;
    void close() override { }

private:
    QPointer<QWidget> m_context;
};
