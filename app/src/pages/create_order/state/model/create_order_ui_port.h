#pragma once

#include "pages/create_order/state/model/menu_navigator.h"
#include "pages/create_order/state/model/repeat_order_flow.h"
#include "shared/payment/payment_dialog.h"
#include "shared/ports/screen_ui_port.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class DiscountsSheetOpener;

// What the order-taking screen's state asks of the screen beyond what every screen asks: the
// repeat dialogs and the payment screens. The page implements it; tests record it.
class CreateOrderUiPort : public ScreenUiPort
{
public:
    // "Start a new order?" before a repeat replaces the basket: yes or no.
    virtual QCoro::Task<bool> confirmDiscardBasket() = 0;
    // The "Repeat Order" report; completes when it is closed.
    virtual QCoro::Task<void> showRepeatReport(RepeatOrderReport report) = 0;
    // The payment dialog Pay opens; none: payment cannot be taken here.
    virtual std::shared_ptr<PaymentDialog> paymentDialog() = 0;
    // The discounts sheet the panel's discount action opens; none: no discounts here.
    virtual std::shared_ptr<DiscountsSheetOpener> discountsSheet() { return nullptr; }
};
