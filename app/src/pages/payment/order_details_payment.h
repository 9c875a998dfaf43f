#pragma once

#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/pos_item_split_dialog_state.h"
#include "pages/payment/model/pos_payment_model.h"
#include "shared/payment/payment_dialog.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class PaymentController;

namespace order_details_payment {

// What the payment dialog takes from the composition root.
struct PaymentDeps
{
    // The payment model's services, made at each opening (settings are read on every use).
    std::function<PaymentServices()> services;
    std::function<QString()> currencySymbol;
    // The one split controller of the process; reset at each opening.
    std::shared_ptr<PaymentController> controller;
    // The card reader card's subtitle; none: "Not set".
    std::function<payment_view_model::ReaderSubtitle()> readerSubtitle;
    // The discounts sheet over the context for the order being paid: the order as the server
    // left it, or none when nothing changed. None: the Discount key is disabled.
    std::function<QCoro::Task<std::optional<Order>>(QWidget *context, Order order)> openDiscounts;
};

inline const QString kNoReader = PaymentState::kNoReaderText;
inline const QString kNoTenders
    = QStringLiteral("No payment methods are set up for this store. Add one in Back Office.");

// The payment dialog of the terminal: the payment screen over the context's window for one cart
// or order. A tap outside does not close it.
class Payment final : public PaymentDialog
{
public:
    Payment(QWidget *context, PaymentDeps deps);

    QCoro::Task<bool> show(Order cart, PaymentInfoData info, Callbacks callbacks) override;
    void close() override;

private:
    QCoro::Task<void> showNoTenders();

    QPointer<QWidget> m_context;
    PaymentDeps m_deps;
    QPointer<QWidget> m_screen;
};

} // namespace order_details_payment
