#pragma once

#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/payment_success_state.h"
#include "pages/payment/model/pos_payment_model.h"
#include "server/dto/order.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PaymentController;
class PaymentEnd;
class QWidget;

// Everything the payment screen and the payment-complete screen are built from, made by the
// composition root for the screen they open over. What one showing reports back (the paid order,
// a discount) is not in here: it goes with each showing.
struct PaymentScreenServices
{
    // The payment model's services, made at each opening (settings are read on every use).
    std::function<PaymentServices()> payment;
    // The one split controller of the process; reset at each opening.
    std::shared_ptr<PaymentController> splits;
    std::function<QString()> currencySymbol;
    // The card reader card's subtitle; none: "Not set".
    std::function<payment_view_model::ReaderSubtitle()> readerSubtitle;
    // The discounts sheet over the context for the order being paid: the order as the server
    // left it, or none when nothing changed. None: the Discount key is disabled.
    std::function<QCoro::Task<std::optional<Order>>(QWidget *context, Order order)> openDiscounts;
    // "Print again" and the note of the payment-complete screen. Without orders and printers the
    // screen offers no "Print again".
    PaymentSuccessServices success;
    // The end of each payment the screen takes (the receipt, the drawer, the payment-complete
    // screen over the same context); none: an end that prints and shows nothing (the opener
    // still hears of the paid order, and the drawer still opens).
    std::shared_ptr<PaymentEnd> end;
};
