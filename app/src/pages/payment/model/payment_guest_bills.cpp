// The bills a table splitting by item prints, one per guest, from the plan and the order held by
// the payment dialog.
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/payment_support.h"
#include "pages/payment/model/pos_item_split_model.h"
#include "pages/payment/model/split_arithmetic.h"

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

// A guest's extras as rows: the order's charges and its discount each shared by the plan's
// weights, so every bill shows them apart (a service charge is never netted against a
// discount). What is left of the guest's extras is what was paid before the split, a row of its
// own, or else the pennies the rounding leaves, which go to the charges row, else the discount
// row, else a row of their own.
QList<GuestBillExtra> extrasRows(MinorUnits extras, MinorUnits chargeShare,
    MinorUnits discountShare, bool paidBefore, const ItemSplitContext &context)
{
    MinorUnits rest = extras - chargeShare - discountShare;
    QList<GuestBillExtra> rows;
    if (paidBefore) {
        rows << GuestBillExtra { item_split::capitalised(context.chargesLabel), chargeShare }
             << GuestBillExtra { QStringLiteral("Discount"), discountShare }
             << GuestBillExtra { QStringLiteral("Paid earlier"), rest };
        rows.removeIf([](const GuestBillExtra &row) { return row.amount == 0; });
        return rows;
    }
    if (chargeShare != 0) {
        rows << GuestBillExtra { item_split::capitalised(context.chargesLabel),
            chargeShare + rest };
        rest = 0;
    }
    if (discountShare != 0) {
        rows << GuestBillExtra { QStringLiteral("Discount"), discountShare + rest };
        rest = 0;
    }
    if (rest != 0) {
        rows << GuestBillExtra {
            item_split::capitalised(rest < 0 ? context.reductionLabel : context.chargesLabel), rest
        };
    }
    return rows;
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
    MinorUnits charges = 0;
    for (const Charge &charge : m_updatedOrder.charges.value_or(QList<Charge> {})) {
        charges += money::fromDecimal(charge.amount);
    }
    const MinorUnits discount = split_payment::round2(m_updatedOrder.discount);
    MinorUnits paidByLegs = 0;
    for (const MinorUnits leg : context.paidPennies) {
        paidByLegs += leg;
    }
    // Payments the order took before the split (at the hub, on another till).
    const bool paidBefore = tableTotal - context.balancePennies - paidByLegs > 0;
    const QList<MinorUnits> weights = plan.weights();
    const QList<MinorUnits> chargeShares = charges > 0
        ? split_payment::fitLegsToBalance(weights, charges)
        : QList<MinorUnits>(weights.size(), 0);
    const QList<MinorUnits> discountShares = discount > 0
        ? split_payment::fitLegsToBalance(weights, discount)
        : QList<MinorUnits>(weights.size(), 0);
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
        if (context.hasExtras) {
            bill.extras = extrasRows(part.extrasPennies, chargeShares.value(guest),
                -discountShares.value(guest), paidBefore, context);
        }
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
