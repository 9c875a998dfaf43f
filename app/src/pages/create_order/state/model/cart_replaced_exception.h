#pragma once

#include "server/app_http_exception.h"
#include "server/dto/enums/order_status.h"
#include "server/dto/order.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// How the screen came out of a cart change that the server answered with another order.
enum class CartReplacedOutcome {
    reloaded, // the order read again is still editable and became the cart
    closed, // it is no longer editable (or gone): the till was cleared
    refetchFailed, // reading it again failed: the cart stays as it was
    ignoredStale, // the screen no longer held that cart: nothing shown
};

QString cartReplacedOutcomeName(CartReplacedOutcome outcome);

// A cart change (add, quantity, removal, edited-line save) answered with an order other than the
// cart it named: another till changed that cart meanwhile. `message` is what staff are shown.
class CartReplacedException : public AppHttpException
{
public:
    CartReplacedException(QString location, QString draftId, QString returnedOrderId,
        std::optional<EnumValue<OrderStatus>> returnedOrderStatus, QString message);

    // Returns when the order is the cart that was named; otherwise throws, with the location of
    // the operation that noticed.
    static void ensureSameOrder(const Order &order, const QString &cartId, const QString &location);

    const QString &location() const { return m_location; }
    const QString &draftId() const { return m_draftId; }
    const QString &returnedOrderId() const { return m_returnedOrderId; }
    const std::optional<EnumValue<OrderStatus>> &returnedOrderStatus() const
    {
        return m_returnedOrderStatus;
    }

    CartReplacedException withMessage(QString message) const;
    // "CartReplacedException(<location>: draft <id>, server returned <id>): <message>"
    QString toString() const;

private:
    QString m_location;
    QString m_draftId;
    QString m_returnedOrderId;
    std::optional<EnumValue<OrderStatus>> m_returnedOrderStatus;
};

namespace cart_replaced {

inline const QString kNotSaved
    = QStringLiteral("This order was changed on another till, so your last change was not saved.");

// The sentence staff read after the recovery. `errorText` is the humanised read failure.
QString message(CartReplacedOutcome outcome, const std::optional<QString> &errorText,
    const Order *refreshedOrder);
// "awaiting payment", "in the kitchen", …; other statuses by their name in lower case, an
// unknown code as sent.
QString orderStatusLabel(const EnumValue<OrderStatus> &status);
// The report's "cart_replaced" context; absent values are null.
QVariantMap context(const CartReplacedException &error, CartReplacedOutcome outcome,
    const std::optional<QString> &refetchError, const Order *refreshedOrder,
    const std::optional<QString> &storeId, const std::optional<QString> &terminalId);
// The statuses in which an order read again may become the cart again.
bool isEditable(const Order &order);

} // namespace cart_replaced
