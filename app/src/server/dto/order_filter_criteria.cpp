/*
 * Keeps the order filter as a value: a change copies the criteria, replaces whole sets in the copy
 * and leaves the source untouched. The chips are built on the same path, since each one's callback
 * calls copyWith and returns new criteria for the caller to put in place. Nothing here stores the
 * current filter.
 */
#include "server/dto/order_filter_criteria.h"

namespace {

QString orderTypeLabel(OrderType type)
{
    switch (type) {
    case OrderType::eatIn:
        return QStringLiteral("Eat In");
    case OrderType::tableOrder:
        return QStringLiteral("Table Order");
    case OrderType::collection:
        return QStringLiteral("Collection");
    case OrderType::delivery:
        return QStringLiteral("Delivery");
    // Leaves the switch for the return below it, which also serves a value outside the listed
    // cases; a new order type would therefore read "Take Away" until it gets its own case.
    case OrderType::takeAway:
        break;
    }
    return QStringLiteral("Take Away");
}

QString paymentStatusLabel(PaymentStatus status)
{
    switch (status) {
    case PaymentStatus::unpaid:
        return QStringLiteral("Unpaid");
    case PaymentStatus::paid:
        return QStringLiteral("Paid");
    case PaymentStatus::refunded:
        return QStringLiteral("Refunded");
    case PaymentStatus::partiallyRefunded:
        break;
    }
    return QStringLiteral("Partially Refunded");
}

// Takes the set by value, so the removal works on a copy and the caller's set stays as it was.
template<class T> OrderedSet<T> without(OrderedSet<T> set, const T &member)
{
    set.remove(member);
    return set;
}

} // namespace

const OrderFilterCriteria &OrderFilterCriteria::empty()
{
    // Created on first use and kept until the program ends, so the returned reference can be held.
    static const OrderFilterCriteria none;
    return none;
}

OrderFilterCriteria OrderFilterCriteria::copyWith(const Changes &changes) const
{
    OrderFilterCriteria out = *this;
    if (changes.orderTypes) {
        out.orderTypes = *changes.orderTypes;
    }
    if (changes.orderSourceCodes) {
        out.orderSourceCodes = *changes.orderSourceCodes;
    }
    if (changes.webOrderSourceCodes) {
        out.webOrderSourceCodes = *changes.webOrderSourceCodes;
    }
    if (changes.paymentStatuses) {
        out.paymentStatuses = *changes.paymentStatuses;
    }
    return out;
}

bool OrderFilterCriteria::hasActiveFilters() const
{
    return !orderTypes.isEmpty() || !orderSourceCodes.isEmpty() || !webOrderSourceCodes.isEmpty()
        || !paymentStatuses.isEmpty();
}

QList<FilterChip> OrderFilterCriteria::getActiveFilterChips(
    const QHash<QString, QString> &sourceNames) const
{
    QList<FilterChip> chips;
    // The callbacks capture this copy, not the object itself, so they still work after the
    // criteria are gone. They also stay bound to it: with delivery and eatIn active, removing
    // delivery gives eatIn alone, but the eatIn chip from that same list gives delivery alone.
    // Build the chips anew after a change.
    const OrderFilterCriteria self = *this;
    for (const OrderType type : orderTypes) {
        chips.append({ orderTypeLabel(type), [self, type] {
                          return self.copyWith(
                              Changes().withOrderTypes(without(self.orderTypes, type)));
                      } });
    }
    for (const QString &code : orderSourceCodes) {
        // A code with no entry in the names is shown as it is.
        chips.append({ sourceNames.value(code, code), [self, code] {
                          return self.copyWith(
                              Changes().withOrderSourceCodes(without(self.orderSourceCodes, code)));
                      } });
    }
    if (!webOrderSourceCodes.isEmpty()) {
        chips.append({ QStringLiteral("Delivery Platforms"), [self] {
                          // Passes an empty set, not none, because copyWith would read none as
                          // "keep the current platforms".
                          return self.copyWith(
                              Changes().withWebOrderSourceCodes(OrderedSet<QString>()));
                      } });
    }
    for (const PaymentStatus status : paymentStatuses) {
        chips.append({ paymentStatusLabel(status), [self, status] {
                          return self.copyWith(
                              Changes().withPaymentStatuses(without(self.paymentStatuses, status)));
                      } });
    }
    return chips;
}
