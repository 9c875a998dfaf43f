#pragma once

#include "pages/payment/model/payment_screen_services.h"
#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/pos_item_split_dialog_state.h"
#include "pages/payment/model/pos_payment_model.h"
#include "shared/payment/payment_dialog.h"

#include <QPointer>
#include <QWidget>

namespace order_details_payment {

inline const QString kNoReader = PaymentState::kNoReaderText;
inline const QString kNoTenders
    = QStringLiteral("No payment methods are set up for this store. Add one in Back Office.");

// The payment dialog of the terminal: the payment screen over the context's window for one cart
// or order. A tap outside does not close it.
class Payment final : public PaymentDialog
{
public:
    Payment(QWidget *context, PaymentScreenServices services);

    QCoro::Task<bool> show(Order cart, PaymentInfoData info, Callbacks callbacks) override;
    void close() override;

private:
    QCoro::Task<void> showNoTenders();

    QPointer<QWidget> m_context;
    PaymentScreenServices m_services;
    QPointer<QWidget> m_screen;
};

} // namespace order_details_payment
