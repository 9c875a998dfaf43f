#pragma once

#include "pages/payment/model/pos_item_split_dialog_state.h"

#include <QCoroTask>

#include <optional>

class QWidget;

// The split-by-item dialog over the context's window. A tap outside does not close it.
namespace PosItemSplitDialog {

// The edited plan when staff take payment; none for Back (the edits are dropped).
QCoro::Task<std::optional<ItemSplit>> show(
    QWidget *context, ItemSplit plan, GuestBillPrint print, ItemSplitContext splitContext);

} // namespace PosItemSplitDialog
