/*
 * Answers each payment request with a toast, if the context widget still exists, and false; the
 * arguments go unused.
 */
#include "pages/payment/unavailable_payment_dialog.h"

#include "shared/components/design/pos_toast.h"

UnavailablePaymentDialog::UnavailablePaymentDialog(QWidget *context)
    : m_context(context)
{ }

QCoro::Task<bool> UnavailablePaymentDialog::show(Order, PaymentInfoData, Callbacks)
{
    if (m_context) {
        PosToast::show(m_context.data(), kMessage);
    }
    co_return false;
}
