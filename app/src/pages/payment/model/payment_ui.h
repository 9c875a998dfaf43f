#pragma once

#include "pages/payment/model/item_split.h"
#include "pages/payment/model/pos_item_split_dialog_state.h"
#include "pages/payment/model/pos_item_split_model.h"
#include "server/dto/order.h"
#include "shared/ports/screen_ui_port.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// What the payment screen's controller asks of the screen that shows it: the shell's requests
// (toasts, a question, a manager's PIN, an open shift), the dialogs whose answer a rule waits
// for, and the close of the screen itself.
class PaymentUi : public ScreenUiPort
{
public:
    // Part of a split was taken on the reader and the rest is owed: true to send the order
    // unpaid, false to stay and take the rest, none when the question was dismissed.
    virtual QCoro::Task<std::optional<bool>> askSendPartPaid(QString paidText, QString owedText)
        = 0;
    // A new amount for an unpaid leg; none when staff went back.
    virtual QCoro::Task<std::optional<MinorUnits>> askLegAmount(MinorUnits amount, QString subtitle)
        = 0;
    // The item split dialog over the plan; none when staff went back.
    virtual QCoro::Task<std::optional<ItemSplit>> editItemSplit(
        ItemSplit plan, GuestBillPrint print, ItemSplitContext context)
        = 0;
    // The discounts sheet over the order being paid: the order as the server left it, or none
    // when nothing changed.
    virtual QCoro::Task<std::optional<Order>> openDiscounts(Order order) = 0;
    // Takes the screen down, answering the one who opened it.
    virtual void closeScreen(bool answer) = 0;
};
