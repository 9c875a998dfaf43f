#pragma once

#include "server/dto/enums/order_type.h"
#include "server/dto/enums/payment_status.h"
#include "server/dto/ordered_set.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class OrderFilterCriteria;

// One active filter as the order list shows it; removing it gives the criteria without it.
struct FilterChip
{
    QString label;
    std::function<OrderFilterCriteria()> onRemove;
};

// The order hub's filter: order types, order sources, delivery platforms and payment states.
// A value: every change makes a new criteria, and unchanged sets are shared with the old one.
class OrderFilterCriteria
{
public:
    OrderedSet<OrderType> orderTypes;
    OrderedSet<QString> orderSourceCodes;
    OrderedSet<QString> webOrderSourceCodes; // delivery-platform codes
    OrderedSet<PaymentStatus> paymentStatuses;

    // The empty criteria: the hub's starting filter and what clearing all filters gives.
    static const OrderFilterCriteria &empty();

    // The sets to replace; one left as none keeps the current set (none never clears a set, an
    // empty set does):  criteria.copyWith(Changes().withOrderTypes({ OrderType::delivery }))
    struct Changes
    {
        std::optional<OrderedSet<OrderType>> orderTypes;
        std::optional<OrderedSet<QString>> orderSourceCodes;
        std::optional<OrderedSet<QString>> webOrderSourceCodes;
        std::optional<OrderedSet<PaymentStatus>> paymentStatuses;

        Changes withOrderTypes(std::optional<OrderedSet<OrderType>> set) const
        {
            Changes c = *this;
            c.orderTypes = std::move(set);
            return c;
        }
        Changes withOrderSourceCodes(std::optional<OrderedSet<QString>> set) const
        {
            Changes c = *this;
            c.orderSourceCodes = std::move(set);
            return c;
        }
        Changes withWebOrderSourceCodes(std::optional<OrderedSet<QString>> set) const
        {
            Changes c = *this;
            c.webOrderSourceCodes = std::move(set);
            return c;
        }
        Changes withPaymentStatuses(std::optional<OrderedSet<PaymentStatus>> set) const
        {
            Changes c = *this;
            c.paymentStatuses = std::move(set);
            return c;
        }
    };
    OrderFilterCriteria copyWith(const Changes &changes) const;

    bool hasActiveFilters() const;

    // Order types, then order sources (labelled by `sourceNames`, else by their code), then one
    // "Delivery Platforms" chip for all platforms, then payment states.
    QList<FilterChip> getActiveFilterChips(const QHash<QString, QString> &sourceNames) const;

    bool operator==(const OrderFilterCriteria &other) const = default;
};
