#pragma once

#include "pages/create_order/state/model/repeat_order_flow.h"

#include <QCoroTask>

class QWidget;

// The two dialogs of a repeat, shown over the order-taking screen's window.
namespace repeat_order_dialogs {

// "Start a new order?": true for "Repeat Order"; "Cancel" or dismissing answer false.
QCoro::Task<bool> confirmDiscardCurrentBasket(QWidget *context);
// "Repeat Order": the humanised failure first, in the error colour, then each paragraph; the
// content scrolls. Completes when "Ok" closes it.
QCoro::Task<void> showReport(QWidget *context, RepeatOrderReport report);

} // namespace repeat_order_dialogs
