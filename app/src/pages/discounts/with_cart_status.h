#pragma once

#include "server/dto/order.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

struct DiscountServices;

// A discount or coupon change that did not end with the server's answer to it. `cause` is the
// failure staff are told about; `latest` is the server's copy of the order as it stands after
// the attempt, when one could be had (the answer of putting its status back, or the order read
// again), so the screen shows what the server holds rather than what it showed before.
class DiscountChangeFailed : public std::exception
{
public:
    DiscountChangeFailed(
        std::exception_ptr cause, std::optional<Order> latest, bool outcomeUnknown);

    const std::exception_ptr &cause() const { return m_cause; }
    const std::optional<Order> &latest() const { return m_latest; }
    // The change may have been made (the transport's unknown outcome: no answer, a time-out, a
    // reset, a 409 or a 5xx, an answer that is not an order).
    bool outcomeUnknown() const { return m_outcomeUnknown; }
    const char *what() const noexcept override;

private:
    std::exception_ptr m_cause;
    std::optional<Order> m_latest;
    bool m_outcomeUnknown;
};

namespace discount_changes {

using Change = std::function<QCoro::Task<Order>()>;

// Whether the order goes through cart while it changes: a status the terminal knows that is not
// cart. An unknown or absent status is changed as it is, with no status to put back.
bool needsCartRoundTrip(const Order &order);

// Makes the change on an order that may not be a cart. A cart (or an order whose status the
// terminal does not know) is changed as it is. Any other order is set to cart first, changed,
// then set back to its previous status, and the answer of that last update is the result; the
// status is sent back also when the change failed or its outcome is unknown, so an order never
// stays a cart because of a discount.
//
// Failures come as DiscountChangeFailed. When the change's answer never came, the order is read
// again (after its status went back) and that copy rides along as `latest`.
QCoro::Task<Order> withCartStatus(DiscountServices services, Order order, Change change);

} // namespace discount_changes
