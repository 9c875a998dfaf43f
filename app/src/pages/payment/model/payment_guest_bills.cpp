// The bills a table splitting by item prints, one per guest, from the plan and the order held by
// the payment dialog.
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/payment_support.h"
#include "pages/payment/model/pos_item_split_model.h"

#include "peripheral/escpos/guest_bill.h"
#include "server/order_service.h"

namespace {

const QString kBillsMayNotHavePrinted
    = QStringLiteral("The bills may not have printed. Check the customer printer.");

// "Card" for a reader payment, else the method word with a capital ("Cash", "Pay later").
QString paidWithCaption(const QString &word)
{
    return item_split::capitalised(
        word == QLatin1String("card reader") ? QStringLiteral("card") : word);
}

} // namespace

QList<GuestBill> PaymentState::guestBills(const ItemSplit &plan) const
{
    const ItemSplitContext context = itemSplitContext(plan);
    const QList<MinorUnits> amounts = plan.amounts(context.balancePennies, context.paidPennies);
    QStringList sharedLabels;
    for (const UnitGroup &group : item_split::groupByLine(plan.sharedUnits())) {
        sharedLabels << (group.count == 1
                ? group.first.title
                : QString::number(group.count) + QStringLiteral(" x ") + group.first.title);
    }
    const MinorUnits tableTotal = money::fromDecimal(m_updatedOrder.total);
    QList<GuestBill> bills;
    for (int guest = 0; guest < plan.guests(); ++guest) {
        const MinorUnits amount = amounts.value(guest);
        const GuestBreakdown part = plan.breakdown(guest, amount, context.hasExtras);
        GuestBill bill;
        bill.guestIndex = guest;
        bill.guestCount = plan.guests();
        for (const UnitGroup &group : item_split::groupByLine(part.units)) {
            bill.lines << GuestBillLine { group.count, group.first.title, group.first.detail,
                group.pennies };
        }
        bill.sharedAmount = part.sharePennies;
        bill.sharedLabels = sharedLabels;
        bill.extrasAmount = part.extrasPennies;
        bill.extrasLabel = item_split::capitalised(
            part.extrasPennies < 0 ? context.reductionLabel : context.chargesLabel);
        bill.guestTotal = amount;
        bill.tableTotal = tableTotal;
        if (const std::optional<QString> word = context.paidMethods.value(guest)) {
            bill.paidWith = paidWithCaption(*word);
        }
        bill.paid = guest < plan.paidGuests();
        bills << bill;
    }
    return bills;
}

QCoro::Task<std::optional<QString>> PaymentState::printGuestBills(ItemSplit plan)
{
    const QList<GuestBill> bills = guestBills(plan);
    const std::shared_ptr<OrderService> orders = m_services.orders;
    const auto print = m_services.printGuestBills;
    Order order = m_updatedOrder;
    if (!print) {
        co_return kBillsMayNotHavePrinted;
    }
    try {
        if (orders) {
            order = co_await orders->getReceipt(order.id);
        }
    } catch (...) {
        // The bills still print, with the order as the dialog holds it.
        payment_support::logQuietly(std::current_exception(), true);
    }
    // Nothing of the dialog is used from here on: it may have gone while the bills print.
    std::optional<QString> answer;
    try {
        const bool sent = co_await print(std::move(order), bills);
        if (!sent) {
            answer = kBillsMayNotHavePrinted;
        }
    } catch (...) {
        payment_support::logQuietly(std::current_exception(), true);
        answer = payment_support::staffText(std::current_exception());
    }
    co_return answer;
}
