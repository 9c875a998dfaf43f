// The end of a payment: the completion handed to the payment screen (whose end prints, opens the
// drawer and shows it), the confirm of a cart moved for the reader (tried again after the money
// was taken), the part-paid send and the cash drawer.
#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/payment_support.h"

#include "cache/cache_order_service.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

using namespace payment_support;

QCoro::Task<void> PaymentState::completePayment(
    MinorUnits total, MinorUnits tendered, Order order, bool viaCardReader)
{
    QPointer<PaymentState> self(this);
    m_completed = true;
    forgetItemSplit();
    Order paid = std::move(order);
    // A cart moved here for the reader goes on to the kitchen once paid; so does a paid order
    // that still reads as a cart or as awaiting payment (a reader sale that looked cancelled,
    // its cart moved back, then found paid), or it would never reach the kitchen.
    if (m_movedToAwaitingPayment || awaitsSending(paid)) {
        paid = co_await confirmReaderCart(paid);
        if (!self) {
            co_return;
        }
    }
    if (!m_shown || !m_callbacks.onPaymentComplete) {
        co_return;
    }
    PaymentCompletion completion;
    completion.totalPence = total;
    completion.tenderedPence = tendered;
    completion.order = std::move(paid);
    completion.viaCardReader = viaCardReader;
    if (m_tenderDrawer) {
        completion.openDrawer = m_tenderDrawer->handOn();
        completion.drawer = m_tenderDrawer->outcome();
    }
    // The caller may close (and delete) the dialog from inside the callback.
    const std::function<void(PaymentCompletion)> onComplete = m_callbacks.onPaymentComplete;
    onComplete(std::move(completion));
}

// The money is taken: the confirm that sends the order to the kitchen is tried again before
// staff are told to send it from Track. The tries go on even when the dialog has closed.
QCoro::Task<Order> PaymentState::confirmReaderCart(Order order)
{
    m_movedToAwaitingPayment = false;
    const std::shared_ptr<CacheOrderService> cache = m_services.orderCache;
    const std::shared_ptr<Timers> timers = m_services.timers;
    const std::chrono::milliseconds delay = m_services.confirmRetryDelay;
    const int attempts = std::max(1, m_services.confirmAttempts);
    const SnackBar snackBar = m_services.snackBar;
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        std::optional<Order> confirmed;
        try {
            confirmed = co_await cache->confirm(order.id);
        } catch (...) {
            failure = std::current_exception();
        }
        if (confirmed) {
            co_return *confirmed;
        }
        logQuietly(failure, true);
        if (attempt >= attempts) {
            break;
        }
        co_await waitFor(timers, delay);
    }
    if (snackBar) {
        snackBar(QStringLiteral("Paid, but order #%1 was not sent to the kitchen. Send it from "
                                "Track.")
                     .arg(order.orderId),
            SnackTone::negative, kFailureShownFor);
    }
    co_return order;
}

QCoro::Task<bool> PaymentState::sendPartPaidOrder()
{
    QPointer<PaymentState> self(this);
    setProcessing(true);
    const std::shared_ptr<CacheOrderService> cache = m_services.orderCache;
    std::exception_ptr failure;
    Order confirmed;
    try {
        confirmed = co_await cache->confirm(m_updatedOrder.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return !failure;
    }
    if (failure) {
        logQuietly(failure, true);
        showSplitStatus(followedBy(staffText(failure),
                            QStringLiteral(". The order was not sent \u2014 take the rest of the "
                                           "payment, or close and try again.")),
            StatusColour::red);
        setProcessing(false);
        co_return false;
    }
    m_updatedOrder = confirmed;
    m_movedToAwaitingPayment = false;
    setProcessing(false);
    co_return true;
}

// The drawer.

std::function<void()> PaymentState::drawerKick(std::shared_ptr<DrawerOutcome> outcome) const
{
    return [enabled = m_services.kickCashDrawer, pulse = m_services.pulseDrawer,
               snackBar = m_services.snackBar, timers = m_services.timers,
               within = m_services.drawerAnswerWithin, outcome] {
        QObject *const owner = QCoreApplication::instance();
        if (owner) {
            QCoro::connect(
                kickDrawerAndTell(enabled, pulse, snackBar, timers, within, outcome), owner, [] {});
        }
    };
}

void PaymentState::tellDrawerOfLeg(std::shared_ptr<DrawerOutcome> outcome)
{
    if (!outcome || m_completed) {
        return; // the last leg's drawer is told on the payment-complete screen
    }
    const QPointer<PaymentState> self(this);
    // The drawer's word goes after the note between legs, while that note is still up.
    const QString note = m_statusText;
    // The outcome keeps this callback: it holds the outcome weakly, not to keep itself alive.
    const std::weak_ptr<DrawerOutcome> weak = outcome;
    outcome->onSettled([self, weak, note] {
        const std::shared_ptr<DrawerOutcome> settled = weak.lock();
        if (!self || !settled || !self->m_shown || self->m_completed || self->m_statusText != note
            || !settled->failed()) {
            return;
        }
        const QString lead = note.trimmed();
        self->showSplitStatus((lead.isEmpty() ? QString() : lead + QLatin1Char(' '))
                + DrawerOutcome::kNotOpenedText + QLatin1Char('.'),
            self->m_statusColour);
    });
}

QCoro::Task<void> PaymentState::openCashDrawer()
{
    co_await kickDrawer(m_services.kickCashDrawer, m_services.pulseDrawer, m_services.snackBar);
}

QCoro::Task<void> PaymentState::openDrawerKey()
{
    QPointer<PaymentState> self(this);
    const std::function<QCoro::Task<bool>(QString)> auth = m_services.requireManagerAuth;
    if (!auth) {
        co_return;
    }
    const bool granted = co_await auth(QStringLiteral("Open the cash drawer"));
    if (granted && self && m_shown) {
        co_await openCashDrawer();
    }
}
