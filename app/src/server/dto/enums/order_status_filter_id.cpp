#include "server/dto/enums/order_status_filter_id.h"

#include <array>
#include <utility>

namespace {

using S = OrderStatus;
using F = OrderStatusFilterId;

// The tab of each status, by the status's index; refunded and paid orders have no tab of their
// own and stay under `scheduled`.
constexpr std::array<F, EnumCodec<OrderStatus>::size> kTabByStatus = {
    F::scheduled, // pending
    F::scheduled, // unconfirmed
    F::scheduled, // unconfirmedUnpaid
    F::scheduled, // sent
    F::pending, // inKitchen
    F::ready, // readyToCollect
    F::ready, // readyToServe
    F::ready, // onTheWay
    F::ready, // assigned
    F::ready, // arrived
    F::completed, // delivered
    F::completed, // collected
    F::scheduled, // toPrepare
    F::scheduled, // accepted
    F::scheduled, // cart
    F::ready, // readyToDispatch
    F::completed, // failed
    F::completed, // served
    F::completed, // voided
    F::scheduled, // refunded
    F::scheduled, // paid
};

} // namespace

namespace order_filter {

OrderStatusFilterId orderStatusFilterIdByStatus(std::optional<OrderStatus> status)
{
    return status ? kTabByStatus[std::size_t(*status)] : F::scheduled;
}

} // namespace order_filter
