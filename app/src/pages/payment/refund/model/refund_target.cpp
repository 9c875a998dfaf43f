/*
 * Turns an order's payments into the legs that money can go back to. One pass sorts them by sign:
 * negative amounts are collected as refunds, positive ones are grouped by method and charge, and
 * the net sum is kept. Only then is each group's remaining amount worked out, because a refund may
 * stand anywhere in the list.
 */
#include "pages/payment/refund/model/refund_target.h"

#include "peripheral/escpos/customer_receipt.h"
#include "server/dto/payment.h"

#include <algorithm>

namespace {

// Only the stored type is lower-cased, so `type` must be passed in lower case to match. A payment
// without a method never matches.
bool refundTargetOfType(const Payment &payment, QLatin1String type)
{
    return payment.paymentMethod && payment.paymentMethod->paymentType.toLower() == type;
}

QString refundMethodName(const PaymentMethod &method)
{
    return method.paymentName.isEmpty() ? QStringLiteral("Unknown") : method.paymentName;
}

// Payments with equal keys form one leg. Method 7 without a charge gives "7|null", so all such
// payments fall together, while each distinct charge id makes its own leg.
QString refundLegKey(const Payment &payment)
{
    const QString method = payment.paymentMethod ? QString::number(payment.paymentMethod->methodId)
                                                 : QStringLiteral("null");
    return method + QLatin1Char('|') + payment.remoteChargeId.value_or(QStringLiteral("null"));
}

// Refunds are stored as negative amounts; this gives the positive size, so -5.00 counts as 5.00.
MinorUnits refundSize(const Payment &refund)
{
    return -money::fromDecimal(refund.amount);
}

} // namespace

std::optional<RefundTarget> RefundResolution::single() const
{
    if (targets.size() == 1) {
        return targets.first();
    }
    return std::nullopt;
}

namespace refund_target {

bool isVivaLeg(const Payment &payment)
{
    return refundTargetOfType(payment, QLatin1String("viva"));
}

MinorUnits refundedAgainst(const Payment &first, const QList<Payment> &refunds)
{
    MinorUnits sum = 0;
    // A Stripe or Viva leg without a charge id has nothing to match on and is handled like a till
    // leg below.
    if ((first.isStripeLeg() || isVivaLeg(first)) && first.remoteChargeId) {
        for (const Payment &refund : refunds) {
            if (refund.remoteRefunded && refund.remoteChargeId == first.remoteChargeId) {
                sum += refundSize(refund);
            }
        }
        return sum;
    }
    for (const Payment &refund : refunds) {
        // Refunds made through the provider belong to a card charge and must not reduce a leg
        // settled on the till.
        if (refund.remoteRefunded) {
            continue;
        }
        // A cash refund must not empty a voucher leg: a refund that names its method counts
        // only against legs of that method.
        if (refund.paymentMethod && first.paymentMethod
            && refund.paymentMethod->methodId != first.paymentMethod->methodId) {
            continue;
        }
        // Also reached by a refund that names no method, which therefore counts against whichever
        // till leg is being asked about.
        sum += refundSize(refund);
    }
    return sum;
}

RefundResolution resolveRefundTargets(const std::optional<QList<Payment>> &payments)
{
    RefundResolution resolution;
    if (!payments || payments->isEmpty()) {
        return resolution;
    }
    QList<Payment> refunds;
    QList<QString> keys;
    QList<QList<Payment>> groups;
    MinorUnits netPaid = 0;
    for (const Payment &payment : *payments) {
        const MinorUnits amount = money::fromDecimal(payment.amount);
        netPaid += amount;
        if (amount < 0) {
            refunds.append(payment);
        } else if (amount > 0) {
            const QString key = refundLegKey(payment);
            // `keys` and `groups` run in parallel, so the position of a key is the position of its
            // group. Lists rather than a map keep the legs in order of first appearance.
            const qsizetype at = keys.indexOf(key);
            if (at < 0) {
                keys.append(key);
                groups.append({ payment });
            } else {
                groups[at].append(payment);
            }
        }
    }
    for (const QList<Payment> &group : groups) {
        const Payment &first = group.first();
        // The key includes the method id, so a first payment without a method means the whole
        // group has none.
        if (!first.paymentMethod) {
            continue;
        }
        RefundTarget target;
        target.paymentMethodId = first.paymentMethod->methodId;
        target.methodName = refundMethodName(*first.paymentMethod);
        target.label = first.isCard() ? escpos::customerPaymentLabel(first) : target.methodName;
        target.chargeId = first.remoteChargeId;
        target.isStripe = first.isStripeLeg();
        target.isViva = isVivaLeg(first);
        for (const Payment &payment : group) {
            target.paid += money::fromDecimal(payment.amount);
        }
        // Never more than the order still holds, whatever the refunds' flags say.
        const MinorUnits left = target.paid - refundedAgainst(first, refunds);
        // With 20.00 paid, 5.00 refunded against the leg and 12.00 left on the order, this gives
        // min(15.00, 12.00) = 12.00. The limit applies to each leg separately, so several legs
        // together can show more than the order holds.
        target.refundable = std::max<MinorUnits>(0, std::min(left, netPaid));
        resolution.targets.append(target);
    }
    return resolution;
}

} // namespace refund_target
