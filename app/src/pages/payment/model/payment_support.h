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

// The drawer of one cash tender: it opens once the tender asks for it (the server took the cash
// here) and, when a completion handed it on, once the payment's end lets it (the receipt has
// left), whichever comes last; at most once. A completion that took no cash here (settled
// elsewhere) hands it on without it ever being asked for.
class TenderDrawer : public std::enable_shared_from_this<TenderDrawer>
{
public:
    // `outcome`: what became of the kick's pulse, handed on with the completion.
    explicit TenderDrawer(
        std::function<void()> kick, std::shared_ptr<DrawerOutcome> outcome = nullptr);

    void ask();
    const std::shared_ptr<DrawerOutcome> &outcome() const { return m_outcome; }
    // The end's go-ahead, for the completion to carry.
    std::function<void()> handOn();

private:
    void openIfDue();

    std::function<void()> m_kick;
    std::shared_ptr<DrawerOutcome> m_outcome;
    bool m_asked = false;
    bool m_handedOn = false;
    bool m_endReady = false;
};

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
// The ids of the payment legs the order lists.
QStringList legIds(const Order &order);
// Still a cart, or a cart moved to awaiting payment: not yet sent to the kitchen.
bool awaitsSending(const Order &order);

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
// `enabled` says so; a failed pulse is shown on the snack bar. True once the printer took the
// pulse; false when it failed or none was sent.
QCoro::Task<bool> kickDrawer(
    std::function<bool()> enabled, std::function<QCoro::Task<void>()> pulse, SnackBar snackBar);

// The kick of a cash payment's drawer (as kickDrawer), whose outcome settles when the pulse ends,
// or as not opened once `within` has passed on `timers` without an answer.
QCoro::Task<void> kickDrawerAndTell(std::function<bool()> enabled,
    std::function<QCoro::Task<void>()> pulse, SnackBar snackBar, std::shared_ptr<Timers> timers,
    std::chrono::milliseconds within, std::shared_ptr<DrawerOutcome> outcome);

} // namespace payment_support
