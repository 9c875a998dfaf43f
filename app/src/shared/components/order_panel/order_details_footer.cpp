/*
 * Decides which actions an order offers and builds them as action sheet items. The terminal's
 * settings choose the documents, while the order's status and payment decide on editing and
 * refunding. Both sheets make their print items through the same helper, so a tap ends in the
 * caller's print callback with the document's type. The print sheet also looks up the receipt
 * records to word each item. Nothing is kept between calls: a changed setting or record shows once
 * the items are built again.
 */
#include "shared/components/order_panel/order_details_footer.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"

namespace order_details_footer {

namespace {

bool on(const std::optional<bool> &flag)
{
    // A setting that is absent counts as switched off.
    return flag.value_or(false);
}

PosActionSheetItem printItem(const QString &label, const PrintCallback &onPrint, ReceiptType type)
{
    PosActionSheetItem item;
    item.label = label;
    item.icon = PosIcon::print;
    // The item holds its own copy of the callback, so it can outlive the caller's; an empty
    // callback leaves the item listed but its tap does nothing.
    item.onTap = [onPrint, type] {
        if (onPrint) {
            onPrint(type);
        }
    };
    return item;
}

} // namespace

bool canFailStatus(std::optional<OrderStatus> status)
{
    if (!status) {
        return false;
    }
    switch (*status) {
    case OrderStatus::delivered:
    case OrderStatus::collected:
    case OrderStatus::served:
    case OrderStatus::failed:
    case OrderStatus::voided:
    case OrderStatus::refunded:
        return false;
    // A status not listed above can still fail, so a new enumerator lands here unless it is added
    // to the list.
    default:
        return true;
    }
}

bool canEditOrderStatus(std::optional<OrderStatus> status, std::optional<PaymentStatus> payment)
{
    // An absent payment status differs from unpaid, so it rules out editing too.
    if (payment != PaymentStatus::unpaid || !status) {
        return false;
    }
    switch (*status) {
    case OrderStatus::inKitchen:
    case OrderStatus::readyToCollect:
    case OrderStatus::readyToServe:
    case OrderStatus::toPrepare:
    case OrderStatus::assigned:
    case OrderStatus::readyToDispatch:
    // A served order can still be edited while unpaid, although canFailStatus treats it as over.
    case OrderStatus::served:
        return true;
    default:
        return false;
    }
}

bool alreadyPrinted(const TrackReceiptsController *receipts, const QString &orderId, PrintType type)
{
    return receipts != nullptr && receipts->hasAny(orderId, type);
}

QList<PosActionSheetItem> printActionItems(
    const OrderActionContext &context, const PrintCallback &onPrint, const QString &orderId)
{
    // Without a terminal there are no print items; moreActionItems can still offer its other
    // actions.
    if (!context.terminal) {
        return {};
    }
    const TerminalDetails &terminal = *context.terminal;
    QList<PosActionSheetItem> items;
    const auto add = [&](const QString &label, const QString &subtitle, ReceiptType type) {
        PosActionSheetItem item = printItem(label, onPrint, type);
        item.subtitle = subtitle;
        item.detail = alreadyPrinted(context.receipts.get(), orderId, printTypeOf(type))
            ? QStringLiteral("Reprint")
            : QStringLiteral("Print");
        items.append(std::move(item));
    };
    if (on(terminal.customerReceipt)) {
        add(QStringLiteral("Customer receipt"), QStringLiteral("Counter printer"),
            ReceiptType::customer);
    }
    // The flag alone is not enough: the printer list must be present, though it may be empty. A
    // count of 0 or 1 gives the plain subtitle, 3 gives "3 kitchen printers · routed by category".
    if (on(terminal.kitchen) && terminal.kitchenPrinters) {
        const qsizetype count = terminal.kitchenPrinters->size();
        add(QStringLiteral("Kitchen tickets"),
            count < 2
                ? QStringLiteral("Kitchen printer")
                : QString::number(count) + QStringLiteral(" kitchen printers · routed by category"),
            ReceiptType::kitchen);
    }
    if (on(terminal.dispatchPrinter)) {
        add(QStringLiteral("Dispatch slip"),
            context.dispatchPrinterSet ? QStringLiteral("Dispatch printer")
                                       : QStringLiteral("Counter printer"),
            ReceiptType::dispatch);
    }
    if (on(terminal.labelPrinter)) {
        // Unlike for the kitchen, an absent list does not hide the item: it counts as 0 and reads
        // "Label printer".
        const qsizetype count = terminal.labelPrinters ? terminal.labelPrinters->size() : 0;
        add(QStringLiteral("Labels"),
            count < 2 ? QStringLiteral("Label printer")
                      : QString::number(count) + QStringLiteral(" label printers"),
            ReceiptType::label);
    }
    return items;
}

QList<PosActionSheetItem> moreActionItems(const OrderActionContext &context,
    const std::function<void()> &onEdit, bool boosted, std::optional<PaymentStatus> payment,
    const PrintCallback &onPrint, const std::function<void()> &onPrioritise,
    const std::function<void()> &onRefund, std::optional<OrderStatus> status)
{
    QList<PosActionSheetItem> items;
    if (context.terminal) {
        const TerminalDetails &terminal = *context.terminal;
        if (on(terminal.customerReceipt)) {
            items.append(
                printItem(QStringLiteral("Print customer"), onPrint, ReceiptType::customer));
        }
        if (on(terminal.kitchen) && terminal.kitchenPrinters) {
            items.append(printItem(QStringLiteral("Print kitchen"), onPrint, ReceiptType::kitchen));
        }
        if (on(terminal.dispatchPrinter)) {
            items.append(
                printItem(QStringLiteral("Print dispatch"), onPrint, ReceiptType::dispatch));
        }
        if (on(terminal.labelPrinter)) {
            items.append(printItem(QStringLiteral("Print label"), onPrint, ReceiptType::label));
        }
    }
    // Edit depends on the order's state alone, prioritise on having a callback, and refund on
    // both.
    if (canEditOrderStatus(status, payment)) {
        items.append({ QStringLiteral("Edit order"), PosIcon::edit, onEdit, false,
            QStringLiteral("back to till"), {} });
    }
    if (onPrioritise) {
        items.append({ boosted ? QStringLiteral("Remove priority") : QStringLiteral("Prioritise"),
            PosIcon::bolt, onPrioritise, false, {}, {} });
    }
    // An unpaid or fully refunded order, or one without a payment status, gets no refund item.
    if (onRefund
        && (payment == PaymentStatus::paid || payment == PaymentStatus::partiallyRefunded)) {
        items.append({ QStringLiteral("Refund…"), PosIcon::undo, onRefund, true,
            QStringLiteral("manager PIN"), {} });
    }
    return items;
}

} // namespace order_details_footer
