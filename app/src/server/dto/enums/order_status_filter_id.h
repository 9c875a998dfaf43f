#pragma once

#include "server/dto/enums/enum_codec.h"
#include "server/dto/enums/order_status.h"

#include <optional>

// An order-list tab. Its wire code is its name: the "status" value of the order-list query and
// the id of the server's tab resources, compared without regard to case ("READY" is `ready`,
// "ready " is none). Note that the tab `pending` holds orders in the kitchen; orders whose status
// is OrderStatus::pending are under `scheduled`.
enum class OrderStatusFilterId {
    scheduled,
    pending,
    ready,
    completed,
};

template<> struct EnumTable<OrderStatusFilterId>
{
    static constexpr const char *enumeration = "OrderStatusFilterId";
    static constexpr bool ignoreCase = true;
    static constexpr EnumEntry<OrderStatusFilterId> entries[] = {
        { OrderStatusFilterId::scheduled, "scheduled", "scheduled" },
        { OrderStatusFilterId::pending, "pending", "pending" },
        { OrderStatusFilterId::ready, "ready", "ready" },
        { OrderStatusFilterId::completed, "completed", "completed" },
    };
};

namespace order_filter {

// The tab that shows an order of this status; `scheduled` for `refunded`, `paid` and none.
OrderStatusFilterId orderStatusFilterIdByStatus(std::optional<OrderStatus> status);

} // namespace order_filter
