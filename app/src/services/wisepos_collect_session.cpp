#include "services/wisepos_collect_session.h"

#include "services/stripe_terminal_reader_service.h"
#include "utils/completion_signal.h"
#include "utils/log_categories.h"

#include <QCoroSignal>
#include <QTimer>

namespace {

const QString kWiseposConnecting = QStringLiteral("Connecting to card reader...");
const QString kWiseposWaiting
    = QStringLiteral("Waiting for customer to present card on the reader...");
const QString kWiseposNotice = QStringLiteral(
    "Still waiting for the card... You can cancel and retry, or take another payment method.");
const QString kWiseposPromptCancelled = QStringLiteral("The reader prompt was cancelled.");
const QString kWiseposUncertain
    = QStringLiteral("Cancellation was not confirmed. Keep this screen open while we check the "
                     "original payment. Do not take another payment yet.");
const QString kWiseposChecking
    = QStringLiteral("The reader did not answer. Checking it before taking another payment...");
const QString kWiseposNotStarted
    = QStringLiteral("The reader did not start the payment. Please try again.");
const QString kWiseposOrderUnread = QStringLiteral(
    "Could not check the order before trying again. Check the network, then try again.");

// A background cancel that holds the reader service, not the session (which may be gone).
QCoro::Task<void> wiseposCancelQuietly(
    std::shared_ptr<StripeTerminalReaderService> readers, QString readerId, const char *prefix)
{
    try {
        co_await readers->cancel(readerId);
    } catch (...) {
        qCWarning(lcCardReader).noquote()
            << QLatin1String(prefix) + reader_session::messageOf(std::current_exception());
    }
}

void wiseposLog(const char *prefix, std::exception_ptr error)
{
    qCWarning(lcCardReader).noquote()
        << QLatin1String(prefix) + reader_session::messageOf(std::move(error));
}

bool wiseposIntentReleased(const std::optional<QString> &intentStatus)
{
    return !intentStatus || *intentStatus == QLatin1String("requires_payment_method")
        || *intentStatus == QLatin1String("canceled");
}

} // namespace

WiseposCollectSession::WiseposCollectSession(Inputs inputs,
    std::shared_ptr<StripeTerminalReaderService> readers,
    BroadcastStream<const Order &> &orderUpdated, OrderFetcher fetchOrder,
    ReaderSessionTiming timing)
    : m_in(std::move(inputs))
    , m_readers(std::move(readers))
    , m_orderUpdated(orderUpdated)
    , m_fetchOrder(std::move(fetchOrder))
    , m_timing(std::move(timing))
{
    if (!m_timing.timers) {
        m_timing.timers = Timers::eventLoop();
    }
}

WiseposCollectSession::~WiseposCollectSession() = default;

void WiseposCollectSession::emitEvent(WiseposPhase phase, std::optional<QString> message, bool busy)
{
    WiseposPaymentEvent event;
    event.phase = phase;
    event.message = std::move(message);
    event.busy = busy;
    m_events.add(event);
}

void WiseposCollectSession::start()
{
    if (ended()) {
        return;
    }
    emitEvent(WiseposPhase::collecting, kWiseposConnecting);
    collect();
}

QCoro::Task<void> WiseposCollectSession::collect()
{
    const auto self = shared_from_this();
    m_failed = false;
    m_busy = false;
    m_startUnknown = false;
    m_collectInFlight = true;
    const auto done = std::make_shared<CompletionSignal>();
    m_collectDone = done;
    std::optional<TerminalCollectResult> result;
    std::exception_ptr error;
    try {
        const std::optional<double> amount
            = m_in.legAmount ? std::optional<double>(money::toWire(*m_in.legAmount)) : std::nullopt;
        result = co_await m_readers->collect(m_in.readerId, m_in.orderId, amount);
    } catch (...) {
        error = std::current_exception();
    }
    m_collectInFlight = false;
    done->finish();
    const reader_session::StartFailure kind
        = error ? reader_session::classify(error) : reader_session::StartFailure::refused;
    if (m_disposed) {
        // Closed while the request was on its way: clear what it may have started.
        if (!error || kind == reader_session::StartFailure::unknown) {
            wiseposCancelQuietly(m_readers, m_in.readerId, "[WisePOS] dispose-cancel failed: ");
        }
        co_return;
    }
    if (m_finished) {
        co_return;
    }
    if (error) {
        switch (kind) {
        case reader_session::StartFailure::unknown:
            wiseposLog("[WisePOS] collect failed: ", error);
            startUnknown();
            co_return;
        case reader_session::StartFailure::busy:
        case reader_session::StartFailure::refused:
            m_busy = kind == reader_session::StartFailure::busy;
            m_failed = true;
            if (!m_cancelling) {
                emitEvent(WiseposPhase::failed, reader_session::messageOf(error), m_busy);
            }
            co_return;
        case reader_session::StartFailure::other:
            wiseposLog("[WisePOS] collect failed: ", error);
            m_failed = true;
            if (!m_cancelling) {
                emitEvent(WiseposPhase::failed,
                    QStringLiteral("Could not start the card reader payment. Please try again."));
            }
            co_return;
        }
    }
    m_paymentIntentId = result->paymentIntentId;
    if (!m_cancelling && !m_uncertain) {
        emitEvent(WiseposPhase::waitingForCard, kWiseposWaiting);
    }
    watchForResult();
}

void WiseposCollectSession::startUnknown()
{
    m_startUnknown = true;
    m_idlePollsWhileUnknown = 0;
    if (!m_cancelling) {
        emitEvent(WiseposPhase::waitingForCard, kWiseposChecking);
    }
    if (!m_orderSubscription.isActive()) {
        watchForResult();
    }
}

void WiseposCollectSession::watchForResult()
{
    m_missingActionPolls = 0;
    const std::weak_ptr<WiseposCollectSession> weak = weak_from_this();
    m_orderSubscription = m_orderUpdated.listen([weak](const Order &order) {
        const auto self = weak.lock();
        if (self && order.id == self->m_in.orderId && order.paymentStatus
            && order.paymentStatus->known() == PaymentStatus::paid) {
            self->succeed(order);
        }
    });
    armPoll();
    m_noticeTimer = m_timing.timers->after(m_timing.noticeAfter, [weak] {
        const auto self = weak.lock();
        if (self && !self->ended() && !self->m_cancelling && !self->m_uncertain) {
            self->emitEvent(WiseposPhase::waitingForCard, kWiseposNotice);
        }
    });
}

void WiseposCollectSession::armPoll()
{
    const std::weak_ptr<WiseposCollectSession> weak = weak_from_this();
    m_pollTimer = m_timing.timers->after(m_timing.pollInterval, [weak] {
        if (const auto self = weak.lock()) {
            self->armPoll();
            self->poll();
        }
    });
}

void WiseposCollectSession::stopWatching()
{
    m_orderSubscription.cancel();
    m_pollTimer.reset();
    m_noticeTimer.reset();
}

QCoro::Task<void> WiseposCollectSession::poll()
{
    if (m_polling || ended()) {
        co_return;
    }
    const auto self = shared_from_this();
    m_polling = true;
    try {
        const TerminalReaderStatus status = co_await m_readers->getStatus(m_in.readerId);
        if (ended()) {
            m_polling = false;
            co_return;
        }
        const bool sameOrder = status.orderId == m_in.orderId;
        const bool hasAction = status.action.has_value();
        if (m_startUnknown && sameOrder && hasAction && status.paymentIntentId) {
            // The lost collect reached the reader: follow it as if it had answered.
            m_startUnknown = false;
            m_paymentIntentId = status.paymentIntentId;
            if (!m_cancelling && !m_uncertain) {
                emitEvent(WiseposPhase::waitingForCard, kWiseposWaiting);
            }
        }
        const bool ourIntent = m_paymentIntentId && status.paymentIntentId == m_paymentIntentId;
        bool success = false;
        if (m_in.isFinalLeg) {
            success = sameOrder && status.orderIsPaid();
        } else {
            success = ourIntent
                && ((hasAction && status.action->status == TerminalActionStatus::succeeded)
                    || status.paymentIntentStatus == QLatin1String("succeeded"));
        }
        if (success) {
            m_successSeen = true;
            co_await succeedWithFetched();
        } else if (m_successSeen || m_cancelling) {
            // A success waits for its order; a cancel in flight decides the rest.
        } else if (m_startUnknown) {
            // Try again only once the reader shows no action for this order, twice running.
            if (sameOrder && hasAction) {
                m_idlePollsWhileUnknown = 0;
            } else if (++m_idlePollsWhileUnknown >= 2) {
                m_startUnknown = false;
                m_failed = true;
                stopWatching();
                emitEvent(WiseposPhase::failed, kWiseposNotStarted);
            }
        } else if (m_uncertain
            && !(ourIntent && status.paymentIntentStatus
                && wiseposIntentReleased(status.paymentIntentStatus))) {
            // After an unconfirmed cancel only a payment released by the reader decides.
        } else if (sameOrder && hasAction) {
            m_missingActionPolls = 0;
            if (status.action->status == TerminalActionStatus::failed) {
                m_uncertain = false;
                m_failed = true;
                stopWatching();
                emitEvent(WiseposPhase::failed,
                    status.action->failureMessage.value_or(
                        QStringLiteral("The card payment failed. Please try again.")));
            } else if (status.action->status == TerminalActionStatus::cancelled) {
                cancelledRemotely();
            }
        } else if (sameOrder) {
            // The prompt is gone; that means cancelled only while the intent is not being paid.
            if (!wiseposIntentReleased(status.paymentIntentStatus)) {
                m_missingActionPolls = 0;
            } else if (++m_missingActionPolls >= 2) {
                cancelledRemotely();
            }
        }
    } catch (...) {
        wiseposLog("[WisePOS] status poll failed: ", std::current_exception());
    }
    m_polling = false;
}

QCoro::Task<void> WiseposCollectSession::succeedWithFetched()
{
    const Order order = co_await m_fetchOrder(m_in.orderId);
    succeed(order);
}

void WiseposCollectSession::succeed(const Order &order)
{
    if (ended()) {
        return;
    }
    m_finished = true;
    stopWatching();
    WiseposPaymentEvent event;
    event.phase = WiseposPhase::succeeded;
    event.order = order;
    m_events.add(event);
}

void WiseposCollectSession::cancelledRemotely()
{
    m_finished = true;
    stopWatching();
    emitEvent(WiseposPhase::cancelled, kWiseposPromptCancelled);
}

QCoro::Task<bool> WiseposCollectSession::settledBeforeRetry()
{
    const auto self = shared_from_this();
    try {
        const Order order = co_await m_fetchOrder(m_in.orderId);
        if (ended()) {
            co_return true;
        }
        if (reader_session::orderSettles(order, m_in.legAmount, m_in.amountDue)) {
            succeed(order);
            co_return true;
        }
        co_return false;
    } catch (...) {
        wiseposLog("[WisePOS] order check failed: ", std::current_exception());
    }
    if (!ended()) {
        emitEvent(WiseposPhase::failed, kWiseposOrderUnread, m_busy);
    }
    co_return true;
}

QCoro::Task<void> WiseposCollectSession::retry()
{
    if (ended() || m_cancelling || m_uncertain || !m_failed || m_busy) {
        co_return;
    }
    const auto self = shared_from_this();
    stopWatching();
    // The last attempt may have been paid after all: never charge twice.
    const bool settled = co_await settledBeforeRetry();
    if (settled) {
        co_return;
    }
    emitEvent(WiseposPhase::collecting, kWiseposConnecting);
    co_await collect();
}

QCoro::Task<void> WiseposCollectSession::clearReaderAndRetry()
{
    if (ended() || m_cancelling || m_uncertain || !m_busy) {
        co_return;
    }
    const auto self = shared_from_this();
    m_cancelling = true;
    emitEvent(WiseposPhase::collecting, QStringLiteral("Clearing the card reader..."));
    try {
        co_await m_readers->cancel(m_in.readerId);
    } catch (...) {
        wiseposLog("[WisePOS] clear-reader cancel failed: ", std::current_exception());
        if (!ended()) {
            emitEvent(WiseposPhase::failed,
                QStringLiteral(
                    "Could not clear the reader. Check its current payment before trying again."),
                true);
        }
        m_cancelling = false;
        co_return;
    }
    m_cancelling = false;
    m_busy = false;
    co_await retry();
}

QCoro::Task<void> WiseposCollectSession::cancel()
{
    if (ended() || m_cancelling) {
        co_return;
    }
    const auto self = shared_from_this();
    m_cancelling = true;
    m_noticeTimer.reset();
    emitEvent(WiseposPhase::cancelling,
        QStringLiteral("Cancelling the reader payment. Keep this screen open..."));
    const std::shared_ptr<CompletionSignal> collectDone = m_collectDone;
    if (m_collectInFlight && collectDone && !collectDone->finished()) {
        co_await qCoro(collectDone.get(), &CompletionSignal::done);
    }
    if (ended()) {
        m_cancelling = false;
        co_return;
    }
    bool confirmed = true;
    try {
        co_await m_readers->cancel(m_in.readerId);
    } catch (...) {
        wiseposLog("[WisePOS] cancel failed: ", std::current_exception());
        confirmed = false;
    }
    if (confirmed && !ended() && !m_successSeen) {
        // A payment may have gone through just before the cancel: the order tells.
        try {
            const Order order = co_await m_fetchOrder(m_in.orderId);
            if (!ended() && reader_session::orderSettles(order, m_in.legAmount, m_in.amountDue)) {
                succeed(order);
            }
        } catch (...) {
            wiseposLog("[WisePOS] order check failed: ", std::current_exception());
            confirmed = false;
        }
    }
    m_cancelling = false;
    if (ended() || m_successSeen) {
        co_return;
    }
    if (confirmed) {
        cancelledRemotely();
        co_return;
    }
    m_uncertain = true;
    if (!m_orderSubscription.isActive()) {
        watchForResult();
    }
    emitEvent(WiseposPhase::cancellationUncertain, kWiseposUncertain);
}

void WiseposCollectSession::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    const bool clear = !m_finished;
    m_finished = true;
    stopWatching();
    // A collect still on its way is cancelled once it has answered (see collect).
    if (clear && !m_collectInFlight) {
        wiseposCancelQuietly(m_readers, m_in.readerId, "[WisePOS] dispose-cancel failed: ");
    }
    m_events.close();
}

std::shared_ptr<ServerReaderSession> WiseposPaymentService::startCollect(
    std::optional<MinorUnits> legAmount, bool isFinalLeg, QString orderId, QString readerId,
    MinorUnits amountDue)
{
    WiseposCollectSession::Inputs in { std::move(readerId), std::move(orderId), legAmount,
        isFinalLeg, amountDue };
    auto session = std::make_shared<WiseposCollectSession>(
        std::move(in), m_readers, m_orderUpdated, m_fetchOrder, m_timing);
    const std::weak_ptr<WiseposCollectSession> weak = session;
    QTimer::singleShot(0, [weak] {
        if (const auto s = weak.lock()) {
            s->start();
        }
    });
    return session;
}
