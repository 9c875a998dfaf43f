#pragma once

#include "pages/payment/model/payment_state.h"
#include "server/dto/order.h"
#include "utils/money.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// What the payment model's files share: how a failure is read and logged, what an order says
// about itself, and the waits that run on after the dialog has gone.
namespace payment_support {

using SnackBar = std::function<void(QString, SnackTone, std::chrono::milliseconds)>;

inline const QString kCheckConnection = QStringLiteral(". Check the connection and try again.");

// A sentence that goes on after the staff text ("... Remaining balance: £2.50"): the text's own
// closing stop is dropped, so "Please try again later." does not end up as "later..".
QString followedBy(QString text, const QString &tail);
// The server refused the request's content (nothing was taken).
bool isValidation(const std::exception_ptr &error);
// The server's own sentence for a failure of its API, else the failure's text.
QString staffText(const std::exception_ptr &error);
// Logged without a toast; reported unless `report` is false.
void logQuietly(const std::exception_ptr &error, bool report);
// Payment routes address the order by its number; throws when the id is not one.
qint64 orderNumber(const Order &order);
bool isPaid(const Order &order);
bool isCart(const Order &order);

// "OrderStatus.cart" for a known value, the code as sent for an unknown one, null when missing.
template<class E> QVariant enumContext(const std::optional<EnumValue<E>> &value)
{
    if (!value) {
        return {};
    }
    return value->known() ? EnumCodec<E>::text(*value->known()) : value->code();
}

QCoro::Task<void> waitFor(std::shared_ptr<Timers> timers, std::chrono::milliseconds delay);

// Kept free of the dialog: the kick runs on after the dialog has closed. Does nothing unless
// `enabled` says so; a failed pulse is shown on the snack bar.
QCoro::Task<void> kickDrawer(
    std::function<bool()> enabled, std::function<QCoro::Task<void>()> pulse, SnackBar snackBar);

} // namespace payment_support
