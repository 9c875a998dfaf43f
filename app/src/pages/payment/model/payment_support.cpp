/*
 * Reads failures and orders for the payment flow, and times the opening of the cash drawer.
 * TenderDrawer holds a kick back until both the tender and, if handed on, the payment's end have
 * spoken. The coroutines at the end send the pulse and settle the shared outcome. They take their
 * callbacks and shared pointers by value, so they do not depend on the caller's objects while
 * suspended.
 */
#include "pages/payment/model/payment_support.h"

#include "server/app_http_exception.h"
#include "utils/completion_signal.h"
#include "utils/logging.h"

#include <QCoroSignal>

#include <stdexcept>

namespace payment_support {

QString followedBy(QString text, const QString &tail)
{
    text = text.trimmed();
    if (tail.startsWith(QLatin1Char('.'))) {
        // With a tail of ". Check", "Printer offline..." becomes "Printer offline. Check"; a tail
        // that starts otherwise leaves the text's stops alone.
        while (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text + tail;
}

bool isValidation(const std::exception_ptr &error)
{
    try {
        // Rethrowing is how the held type is read. The pointer must not be null:
        // std::rethrow_exception has undefined behaviour then.
        std::rethrow_exception(error);
    } catch (const ValidationException &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString staffText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppHttpException &failure) {
        return failure.message();
    } catch (...) {
        return PaymentState::getErrorMessage(error);
    }
}

void logQuietly(const std::exception_ptr &error, bool report)
{
    utils::LogErrorOptions options = utils::LogErrorOptions().withoutToast();
    if (!report) {
        options = options.withoutReport();
    }
    utils::logError(error, options);
}

qint64 orderNumber(const Order &order)
{
    bool ok = false;
    const qint64 number = order.id.toLongLong(&ok);
    // An empty id, "12a" or a number too large for qint64 ends here; "812" gives 812.
    if (!ok) {
        throw std::invalid_argument(
            QStringLiteral("The order id \"%1\" is not a number").arg(order.id).toStdString());
    }
    return number;
}

bool isPaid(const Order &order)
{
    return order.paymentStatus && order.paymentStatus->known() == PaymentStatus::paid;
}

QStringList legIds(const Order &order)
{
    QStringList ids;
    for (const Payment &leg : order.orderPayments.value_or(QList<Payment>())) {
        ids << leg.id;
    }
    return ids;
}

bool isCart(const Order &order)
{
    return order.orderStatus && order.orderStatus->known() == OrderStatus::cart;
}

bool awaitsSending(const Order &order)
{
    return isCart(order)
        || (order.orderStatus && order.orderStatus->known() == OrderStatus::unconfirmedUnpaid);
}

QCoro::Task<void> waitFor(std::shared_ptr<Timers> timers, std::chrono::milliseconds delay)
{
    const auto elapsed = std::make_shared<CompletionSignal>();
    std::function<void()> finish = [elapsed] { elapsed->finish(); };
    const Timers::Handle handle = timers->after(delay, std::move(finish));
    // A timer that has already finished would have signalled before anyone listened, and the await
    // would then hang.
    if (!elapsed->finished()) {
        co_await qCoro(elapsed.get(), &CompletionSignal::done);
    }
}

} // namespace payment_support

TenderDrawer::TenderDrawer(std::function<void()> kick, std::shared_ptr<DrawerOutcome> outcome)
    : m_kick(std::move(kick))
    , m_outcome(std::move(outcome))
{ }

void TenderDrawer::ask()
{
    m_asked = true;
    openIfDue();
}

std::function<void()> TenderDrawer::handOn()
{
    m_handedOn = true;
    // The callback shares ownership, so the drawer outlives the tender that made it; the object
    // must therefore be held by a shared_ptr. Called after ask(), this holds nothing back, as the
    // kick has already gone.
    return [self = shared_from_this()] {
        self->m_endReady = true;
        self->openIfDue();
    };
}

void TenderDrawer::openIfDue()
{
    if (m_asked && (!m_handedOn || m_endReady) && m_kick) {
        // Emptied before the call, so a repeated or re-entrant request finds no kick and the
        // drawer opens once.
        const std::function<void()> kick = std::move(m_kick);
        m_kick = nullptr;
        kick();
    }
}

namespace payment_support {

QCoro::Task<bool> kickDrawer(
    std::function<bool()> enabled, std::function<QCoro::Task<void>()> pulse, SnackBar snackBar)
{
    if (!enabled || !enabled() || !pulse) {
        co_return false;
    }
    std::exception_ptr failure;
    try {
        co_await pulse();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && snackBar) {
        snackBar(
            QStringLiteral("'Failed to connect to the printer: %1'").arg(describeError(failure)),
            SnackTone::plain, PaymentState::kDrawerFailureShownFor);
    }
    co_return !failure;
}

QCoro::Task<void> kickDrawerAndTell(std::function<bool()> enabled,
    std::function<QCoro::Task<void>()> pulse, SnackBar snackBar, std::shared_ptr<Timers> timers,
    std::chrono::milliseconds within, std::shared_ptr<DrawerOutcome> outcome)
{
    // Checked here as well because kickDrawer also returns false when nothing was sent, which
    // would settle as a drawer that failed to open.
    if (!enabled || !enabled() || !pulse) {
        co_return; // no drawer is kicked here: nothing to tell
    }
    // Staff are not kept waiting on a pulse that does not answer; the pulse's own limits keep it
    // from firing the drawer after this.
    const Timers::Handle late
        = timers ? timers->after(within, [outcome] { outcome->settle(false); }) : nullptr;
    const bool opened = co_await kickDrawer(std::move(enabled), std::move(pulse), snackBar);
    outcome->settle(opened);
}

} // namespace payment_support
