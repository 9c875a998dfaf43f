#pragma once

#include "server/dto/enums/order_status.h"
#include "server/dto/enums/payment_status.h"
#include "shared/components/design/pos_action_sheet.h"
#include "shared/components/order_panel/model/receipt_type.h"

#include <functional>
#include <memory>
#include <optional>

// The rules and item lists behind the read-only order panel's buttons and sheets.
namespace order_details_footer {

using PrintCallback = std::function<void(ReceiptType)>;

// False without a status and for an order that is over (delivered, collected, served, failed,
// voided, refunded).
bool canFailStatus(std::optional<OrderStatus> status);
// Only an unpaid order the kitchen or the counter is working on goes back to the till.
bool canEditOrderStatus(std::optional<OrderStatus> status, std::optional<PaymentStatus> payment);
// The document was printed by any source; false without records.
bool alreadyPrinted(
    const TrackReceiptsController *receipts, const QString &orderId, PrintType type);

// The print sheet: one item per document this terminal prints, marked "Print" or "Reprint".
QList<PosActionSheetItem> printActionItems(
    const OrderActionContext &context, const PrintCallback &onPrint, const QString &orderId);

// The "More actions" sheet: prints, then edit, prioritise and refund where they apply.
QList<PosActionSheetItem> moreActionItems(const OrderActionContext &context,
    const std::function<void()> &onEdit, bool boosted, std::optional<PaymentStatus> payment,
    const PrintCallback &onPrint, const std::function<void()> &onPrioritise,
    const std::function<void()> &onRefund, std::optional<OrderStatus> status);

} // namespace order_details_footer
