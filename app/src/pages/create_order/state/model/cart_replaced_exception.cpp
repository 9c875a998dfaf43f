/*
 * Carries the facts of a cart change that the server answered with a different order, and turns
 * them into text for staff and data for reports. ensureSameOrder compares ids and throws; the
 * recovery that catches the exception reads the order again, asks isEditable whether it may stay
 * the cart, and passes the chosen outcome to message() and context(). The exception keeps the
 * draft id and the returned order's id and status, so wording can change through withMessage while
 * those facts stay the same.
 */
#include "pages/create_order/state/model/cart_replaced_exception.h"

#include "server/dto/enums/payment_status.h"

namespace {

QString statusCode(const std::optional<EnumValue<OrderStatus>> &status)
{
    // An absent status gives an empty string here, so context() tests for a status first and
    // writes null instead.
    return status ? status->code() : QString();
}

QVariant orNull(const std::optional<QString> &text)
{
    // A null QVariant keeps the key in the report's map, which tells an absent value from an empty
    // text.
    return text ? QVariant(*text) : QVariant();
}

} // namespace

QString cartReplacedOutcomeName(CartReplacedOutcome outcome)
{
    switch (outcome) {
    case CartReplacedOutcome::reloaded:
        return QStringLiteral("reloaded");
    case CartReplacedOutcome::closed:
        return QStringLiteral("closed");
    case CartReplacedOutcome::refetchFailed:
        return QStringLiteral("refetchFailed");
    case CartReplacedOutcome::ignoredStale:
        break;
    }
    // Reached for ignoredStale, and also for a value outside the enum, since the switch has no
    // default.
    return QStringLiteral("ignoredStale");
}

CartReplacedException::CartReplacedException(QString location, QString draftId,
    QString returnedOrderId, std::optional<EnumValue<OrderStatus>> returnedOrderStatus,
    QString message)
    : AppHttpException(std::move(message))
    , m_location(std::move(location))
    , m_draftId(std::move(draftId))
    , m_returnedOrderId(std::move(returnedOrderId))
    , m_returnedOrderStatus(std::move(returnedOrderStatus))
{ }

void CartReplacedException::ensureSameOrder(
    const Order &order, const QString &cartId, const QString &location)
{
    // Identity is the id alone; a changed status on the same order passes. With cartId "A" and an
    // answer "B" this throws with draft "A" and returned order "B", plus B's status for the
    // report.
    if (order.id == cartId) {
        return;
    }
    throw CartReplacedException(
        location, cartId, order.id, order.orderStatus, cart_replaced::kNotSaved);
}

CartReplacedException CartReplacedException::withMessage(QString message) const
{
    return CartReplacedException(
        m_location, m_draftId, m_returnedOrderId, m_returnedOrderStatus, std::move(message));
}

QString CartReplacedException::toString() const
{
    // One arg() call with all four texts fills the placeholders in a single pass, so a "%2" inside
    // an id or the message is not taken for a placeholder.
    return QStringLiteral("CartReplacedException(%1: draft %2, server returned %3): %4")
        .arg(m_location, m_draftId, m_returnedOrderId, message());
}

namespace cart_replaced {

QString orderStatusLabel(const EnumValue<OrderStatus> &status)
{
    // known() may be dereferenced further down because codes this build does not know have already
    // left here.
    if (!status.isKnown()) {
        return status.code();
    }
    switch (*status.known()) {
    case OrderStatus::unconfirmedUnpaid:
        return QStringLiteral("awaiting payment");
    case OrderStatus::inKitchen:
        return QStringLiteral("in the kitchen");
    case OrderStatus::readyToCollect:
        return QStringLiteral("ready to collect");
    case OrderStatus::readyToServe:
        return QStringLiteral("ready to serve");
    case OrderStatus::onTheWay:
        return QStringLiteral("on the way");
    case OrderStatus::toPrepare:
        return QStringLiteral("being prepared");
    case OrderStatus::cart:
        return QStringLiteral("a cart");
    case OrderStatus::readyToDispatch:
        return QStringLiteral("ready to dispatch");
    default:
        break;
    }
    return EnumCodec<OrderStatus>::name(*status.known()).toLower();
}

QString message(CartReplacedOutcome outcome, const std::optional<QString> &errorText,
    const Order *refreshedOrder)
{
    switch (outcome) {
    case CartReplacedOutcome::reloaded:
        return kNotSaved + QStringLiteral(" It has been reloaded, please try again.");
    case CartReplacedOutcome::closed: {
        QString text = QStringLiteral("Order");
        // The number is added from 1 upwards. Order 57 with status onTheWay reads "Order #57 is
        // already on the way on another till…"; with no order it reads "Order has already been
        // completed on another till…".
        if (refreshedOrder && refreshedOrder->orderId >= 1) {
            text += QStringLiteral(" #") + QString::number(refreshedOrder->orderId);
        }
        text += QLatin1Char(' ');
        if (refreshedOrder && refreshedOrder->orderStatus) {
            text += QStringLiteral("is already ") + orderStatusLabel(*refreshedOrder->orderStatus);
        } else {
            text += QStringLiteral("has already been completed");
        }
        return text
            + QStringLiteral(" on another till and can no longer be edited here. It has been "
                             "closed on this screen.");
    }
    case CartReplacedOutcome::refetchFailed: {
        QString text = kNotSaved + QStringLiteral(" Reloading it failed, please try again.");
        if (errorText && !errorText->isEmpty()) {
            text += QLatin1Char(' ') + *errorText;
        }
        return text;
    }
    case CartReplacedOutcome::ignoredStale:
        break;
    }
    return kNotSaved;
}

QVariantMap context(const CartReplacedException &error, CartReplacedOutcome outcome,
    const std::optional<QString> &refetchError, const Order *refreshedOrder,
    const std::optional<QString> &storeId, const std::optional<QString> &terminalId)
{
    QVariantMap map;
    map.insert(QStringLiteral("location"), error.location());
    map.insert(QStringLiteral("draft_id"), error.draftId());
    map.insert(QStringLiteral("returned_order_id"), error.returnedOrderId());
    map.insert(QStringLiteral("returned_order_status"),
        error.returnedOrderStatus() ? QVariant(statusCode(error.returnedOrderStatus()))
                                    : QVariant());
    map.insert(QStringLiteral("outcome"), cartReplacedOutcomeName(outcome));
    map.insert(QStringLiteral("refreshed_status"),
        refreshedOrder && refreshedOrder->orderStatus
            ? QVariant(statusCode(refreshedOrder->orderStatus))
            : QVariant());
    // Unlike the order status, which goes out as its code, a known payment status goes out as its
    // enum name; the code is used when the value is unknown.
    map.insert(QStringLiteral("refreshed_payment_status"),
        refreshedOrder && refreshedOrder->paymentStatus
            ? QVariant(refreshedOrder->paymentStatus->isKnown()
                    ? EnumCodec<PaymentStatus>::name(*refreshedOrder->paymentStatus->known())
                    : refreshedOrder->paymentStatus->code())
            : QVariant());
    map.insert(QStringLiteral("refetch_error"), orNull(refetchError));
    map.insert(QStringLiteral("terminal_id"), orNull(terminalId));
    map.insert(QStringLiteral("store_id"), orNull(storeId));
    return map;
}

bool isEditable(const Order &order)
{
    // An absent or unknown status leaves the optional empty, which equals none of the three
    // values, so such an order counts as not editable and the recovery closes it.
    const std::optional<OrderStatus> status = knownValue(order.orderStatus);
    return status == OrderStatus::cart || status == OrderStatus::unconfirmedUnpaid
        || status == OrderStatus::inKitchen;
}

} // namespace cart_replaced
