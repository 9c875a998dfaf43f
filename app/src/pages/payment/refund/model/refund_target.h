#pragma once

#include "utils/money.h"

#include <QList>
#include <QString>

#include <optional>

class Payment;

// One payment leg an order's money can go back to: every payment of one method without a card
// charge, or one card charge.
struct RefundTarget
{
    qint64 paymentMethodId = 0;
    QString methodName; // "Unknown" when the method has no name
    QString label; // what staff and the receipt call the leg: "Card · Visa ****4242", "Cash"
    std::optional<QString> chargeId; // the card charge of the leg's first payment
    bool isStripe = false;
    bool isViva = false;
    MinorUnits paid = 0; // what the leg took
    MinorUnits refundable = 0; // what it can still give back, never below 0

    bool operator==(const RefundTarget &) const = default;
};

// An order's refundable legs, in the order their first payments appear.
struct RefundResolution
{
    QList<RefundTarget> targets;

    // The leg when there is exactly one.
    std::optional<RefundTarget> single() const;
    bool isUnresolvable() const { return targets.isEmpty(); }
    bool isAmbiguous() const { return targets.size() >= 2; }
};

namespace refund_target {

// Groups the positive payments into legs (by method and card charge) and works out what each can
// still return: its payments less the refunds counted against it, and never more than the order
// still holds (all payments less all refunds). Payments without a method are no leg.
RefundResolution resolveRefundTargets(const std::optional<QList<Payment>> &payments);

// What was already given back from the leg whose first payment is `first`. A card charge the
// provider refunds (Stripe, Viva) counts the provider's refunds of that charge; any other leg
// counts the refunds recorded on the till, those naming a method only against legs of that
// method.
MinorUnits refundedAgainst(const Payment &first, const QList<Payment> &refunds);

// The payment's method is a Viva one.
bool isVivaLeg(const Payment &payment);

} // namespace refund_target
