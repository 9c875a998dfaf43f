#include "services/viva_sale_session.h"

#include "services/viva_terminal_service.h"
#include "utils/clock.h"
#include "utils/completion_signal.h"
#include "utils/log_categories.h"

#include <QCoroSignal>
#include <QTimer>

namespace {

const QString kVivaConnecting = QStringLiteral("Connecting to the Viva terminal...");
const QString kVivaWaiting
    = QStringLiteral("Waiting for customer to present card on the Viva terminal...");
const QString kVivaNotice = QStringLiteral(
    "Still waiting for the card... You can cancel and retry, or take another payment method.");
const QString kVivaCancelled = QStringLiteral("The terminal payment was cancelled.");
const QString kVivaCancelUncertain
    = QStringLiteral("Cancellation was not confirmed. Keep this screen open while we check the "
                     "original payment. Do not take another payment yet.");
const QString kVivaUnconfirmed
    = QStringLiteral("Viva's app approved this card payment but Viva hasn't confirmed it yet. "
                     "Don't charge the card again: it will be recorded once Viva has it.");
const QString kVivaTimedOut
    = QStringLiteral("No response from the Viva terminal. Check the terminal, then try again.");
const QString kVivaChecking = QStringLiteral(
    "The Viva terminal did not answer. Checking it before taking another payment...");
const QString kVivaNotStarted
    = QStringLiteral("The Viva terminal did not start the payment. Please try again.");
const QString kVivaOrderUnread = QStringLiteral(
    "Could not check the order before trying again. Check the network, then try again.");

void vivaLog(const char *prefix, std::exception_ptr error)
{
    qCWarning(lcCardReader).noquote()
        << QLatin1String(prefix) + reader_session::messageOf(std::move(error));
}

// Background calls hold the terminal service, not the session (which may be gone).
QCoro::Task<void> vivaCancelQuietly(
    std::shared_ptr<VivaTerminalService> terminals, QString readerId, const char *prefix)
{
    try {
        co_await terminals->cancel(readerId);
    } catch (...) {
        vivaLog(prefix, std::current_exception());
    }
}

QCoro::Task<void> vivaSendTiming(std::shared_ptr<VivaTerminalService> terminals, QString readerId,
    QString orderId, QString outcome, QString route, QMap<QString, qint64> marks)
{
    try {
        co_await terminals->reportTiming(readerId, orderId, outcome, route, marks);
    } catch (...) {
        vivaLog("[Viva] timing report failed: ", std::current_exception());
    }
}

} // namespace

bool VivaSaleSession::approved(const QMap<QString, QString> &result)
{
    return result.value(QStringLiteral("status")).toLower() == QLatin1String("success")
        && !result.value(QStringLiteral("transactionId")).isEmpty();
}

std::optional<QString> VivaSaleSession::last4(const std::optional<QString> &accountNumber)
{
    QString digits;
    for (const QChar c : accountNumber.value_or(QString())) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(c);
        }
    }
    if (digits.size() < 4) {
        return std::nullopt;
    }
    return digits.right(4);
}

VivaAppResultReport VivaSaleSession::appResultReport(
    const QString &clientTransactionId, const QMap<QString, QString> &result)
{
    const auto optional = [&result](const char *key) -> std::optional<QString> {
        const auto it = result.constFind(QLatin1String(key));
        return it == result.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    VivaAppResultReport r;
    r.clientTransactionId = clientTransactionId;
    r.status = approved(result) ? QStringLiteral("success") : QStringLiteral("fail");
    r.transactionId = optional("transactionId");
    r.message = optional("message");
    r.cardBrand = optional("cardType");
    r.cardLast4 = last4(optional("accountNumber"));
    return r;
}

QCoro::Task<VivaTerminalStatus> VivaSaleSession::reportAppResult(
    std::shared_ptr<VivaTerminalService> service, QString terminal, QString clientTransactionId,
    QMap<QString, QString> result)
{
    co_return co_await service->appResult(terminal, appResultReport(clientTransactionId, result));
}

VivaSaleSession::VivaSaleSession(Inputs inputs, std::shared_ptr<VivaTerminalService> terminals,
    BroadcastStream<const Order &> &orderUpdated, OrderFetcher fetchOrder,
    ReaderSessionTiming timing)
    : m_in(std::move(inputs))
    , m_terminals(std::move(terminals))
    , m_orderUpdated(orderUpdated)
    , m_fetchOrder(std::move(fetchOrder))
    , m_timing(std::move(timing))
{
    if (!m_timing.timers) {
        m_timing.timers = Timers::eventLoop();
    }
    if (!m_timing.clock) {
        m_timing.clock = &Clock::instance();
    }
}

VivaSaleSession::~VivaSaleSession() = default;

void VivaSaleSession::emitEvent(WiseposPhase phase, std::optional<QString> message, bool busy)
{
    WiseposPaymentEvent event;
    event.phase = phase;
    event.message = std::move(message);
    event.busy = busy;
    m_events.add(event);
}

bool VivaSaleSession::sameSession(const VivaTerminalStatus &status) const
{
    return m_sessionId && status.sessionId == m_sessionId;
}

bool VivaSaleSession::settled(const VivaTerminalStatus &status, bool same) const
{
    if (status.orderIsPaid()) {
        return true;
    }
    if (m_in.isFinalLeg || !same || status.actionStatus != VivaActionStatus::succeeded) {
        return false;
    }
    if (!m_in.legAmount) {
        return true;
    }
    return status.orderPaymentDue && *status.orderPaymentDue <= m_in.amountDue - *m_in.legAmount;
}

void VivaSaleSession::start()
{
    if (ended()) {
        return;
    }
    emitEvent(WiseposPhase::collecting, kVivaConnecting);
    sale();
}

QCoro::Task<void> VivaSaleSession::sale()
{
    const auto self = shared_from_this();
    m_failed = false;
    m_busy = false;
    m_startUnknown = false;
    m_marks.clear();
    m_stopwatchStart = m_timing.clock->elapsed();
    m_saleInFlight = true;
    const auto done = std::make_shared<CompletionSignal>();
    m_saleDone = done;
    std::optional<VivaSaleResult> result;
    std::exception_ptr error;
    try {
        result = co_await m_terminals->sale(m_in.readerId, m_in.orderId, m_in.legAmount);
    } catch (...) {
        error = std::current_exception();
    }
    m_saleInFlight = false;
    done->finish();
    if (m_disposed) {
        // Closed while the request was on its way: clear what it may have started.
        if (!error || reader_session::classify(error) == reader_session::StartFailure::unknown) {
            vivaCancelQuietly(m_terminals, m_in.readerId, "[Viva] dispose-cancel failed: ");
        }
        co_return;
    }
    if (m_finished) {
        co_return;
    }
    if (error) {
        saleFailed(error);
        co_return;
    }
    m_sessionId = result->sessionId;
    mark("to_sale_started");
    if (!m_cancelling && !m_uncertain) {
        emitEvent(WiseposPhase::waitingForCard, kVivaWaiting);
    }
    watchForResult(true);
}

void VivaSaleSession::saleFailed(std::exception_ptr error)
{
    if (ended()) {
        return;
    }
    switch (reader_session::classify(error)) {
    case reader_session::StartFailure::unknown:
        vivaLog("[Viva] sale failed: ", error);
        startUnknown();
        return;
    case reader_session::StartFailure::busy:
    case reader_session::StartFailure::refused:
        m_busy = reader_session::classify(error) == reader_session::StartFailure::busy;
        m_failed = true;
        if (!m_cancelling) {
            emitEvent(WiseposPhase::failed,
                m_busy ? QStringLiteral("The Viva terminal is busy with another payment.")
                       : reader_session::messageOf(error),
                m_busy);
        }
        return;
    case reader_session::StartFailure::other:
        vivaLog("[Viva] sale failed: ", error);
        m_failed = true;
        if (!m_cancelling) {
            emitEvent(WiseposPhase::failed,
                QStringLiteral("Could not start the Viva terminal payment. Please try again."));
        }
        return;
    }
}

void VivaSaleSession::startUnknown()
{
    m_startUnknown = true;
    m_idlePollsWhileUnknown = 0;
    if (!m_cancelling) {
        emitEvent(WiseposPhase::waitingForCard, kVivaChecking);
    }
    if (!m_orderSubscription.isActive()) {
        watchForResult(true);
    }
}

void VivaSaleSession::watchForResult(bool withTimeout)
{
    const std::weak_ptr<VivaSaleSession> weak = weak_from_this();
    m_orderSubscription = m_orderUpdated.listen([weak](const Order &order) {
        const auto self = weak.lock();
        if (self && order.id == self->m_in.orderId && order.paymentStatus
            && order.paymentStatus->known() == PaymentStatus::paid) {
            self->succeed(order);
        }
    });
    armPoll();
    if (!withTimeout) {
        return;
    }
    m_noticeTimer = m_timing.timers->after(m_timing.noticeAfter, [weak] {
        const auto self = weak.lock();
        if (self && !self->ended() && !self->m_cancelling && !self->m_uncertain) {
            self->emitEvent(WiseposPhase::waitingForCard, kVivaNotice);
        }
    });
    m_timeoutTimer = m_timing.timers->after(m_timing.timeout, [weak] {
        if (const auto self = weak.lock()) {
            self->timedOut();
        }
    });
}

void VivaSaleSession::armPoll()
{
    const std::weak_ptr<VivaSaleSession> weak = weak_from_this();
    m_pollTimer = m_timing.timers->after(m_timing.pollInterval, [weak] {
        if (const auto self = weak.lock()) {
            self->armPoll();
            self->poll();
        }
    });
}

void VivaSaleSession::stopWatching()
{
    m_orderSubscription.cancel();
    m_pollTimer.reset();
    m_noticeTimer.reset();
    m_timeoutTimer.reset();
}

QCoro::Task<void> VivaSaleSession::poll()
{
    if (m_polling || ended()) {
        co_return;
    }
    const auto self = shared_from_this();
    m_polling = true;
    try {
        const VivaTerminalStatus status = co_await m_terminals->getStatus(m_in.readerId);
        if (ended()) {
            m_polling = false;
            co_return;
        }
        const bool ourOrder = status.orderId == m_in.orderId;
        const bool inProgress = status.actionStatus == VivaActionStatus::inProgress;
        if (m_startUnknown && ourOrder && inProgress && status.sessionId) {
            // The lost sale reached the terminal: follow it as if it had answered.
            m_startUnknown = false;
            m_sessionId = status.sessionId;
            mark("to_sale_started");
            if (!m_cancelling && !m_uncertain) {
                emitEvent(WiseposPhase::waitingForCard, kVivaWaiting);
            }
        }
        const bool same = sameSession(status);
        if (ourOrder && settled(status, same)) {
            const Order order = co_await m_fetchOrder(m_in.orderId);
            succeed(order);
        } else if (m_cancelling) {
            // A cancel in flight decides the outcome; only a success is taken meanwhile.
        } else if (m_startUnknown) {
            // Try again only once the terminal shows nothing running for this order, twice.
            if (ourOrder && inProgress) {
                m_idlePollsWhileUnknown = 0;
            } else if (++m_idlePollsWhileUnknown >= 2) {
                m_startUnknown = false;
                m_failed = true;
                stopWatching();
                emitEvent(WiseposPhase::failed, kVivaNotStarted);
            }
        } else if (!same) {
            if (status.sessionId && m_sessionId) {
                cancelled(QStringLiteral("The terminal was used for another payment."));
            }
        } else {
            switch (status.actionStatus) {
            case VivaActionStatus::failed:
                fail(status.failureMessage.value_or(
                    QStringLiteral("The card payment was declined.")));
                break;
            case VivaActionStatus::cancelled:
                cancelled(kVivaCancelled);
                break;
            case VivaActionStatus::timedOut:
                fail(status.failureMessage.value_or(
                    QStringLiteral("No response from the Viva terminal. Please try again.")));
                break;
            case VivaActionStatus::unconfirmed:
                unconfirmed(status.failureMessage);
                break;
            case VivaActionStatus::inProgress:
            case VivaActionStatus::succeeded:
            case VivaActionStatus::unknown:
                break;
            }
        }
    } catch (...) {
        vivaLog("[Viva] status poll failed: ", std::current_exception());
    }
    m_polling = false;
}

QCoro::Task<bool> VivaSaleSession::confirmedUnpaid()
{
    // One status and one order read: an approval seen there wins over the cancel.
    try {
        const VivaTerminalStatus status = co_await m_terminals->getStatus(m_in.readerId);
        if (ended()) {
            co_return false;
        }
        if (status.orderId == m_in.orderId && settled(status, sameSession(status))) {
            const Order paid = co_await m_fetchOrder(m_in.orderId);
            succeed(paid);
            co_return false;
        }
        const Order order = co_await m_fetchOrder(m_in.orderId);
        if (ended()) {
            co_return false;
        }
        if (reader_session::orderSettles(order, m_in.legAmount, m_in.amountDue)) {
            succeed(order);
            co_return false;
        }
        co_return true;
    } catch (...) {
        vivaLog("[Viva] status check failed: ", std::current_exception());
    }
    co_return false;
}

QCoro::Task<void> VivaSaleSession::timedOut()
{
    if (ended() || m_cancelling) {
        co_return;
    }
    const auto self = shared_from_this();
    m_timeoutTimer.reset();
    m_noticeTimer.reset();
    bool cancelConfirmed = true;
    try {
        co_await m_terminals->cancel(m_in.readerId);
    } catch (...) {
        vivaLog("[Viva] timeout-cancel failed: ", std::current_exception());
        cancelConfirmed = false;
    }
    if (ended()) {
        co_return;
    }
    const bool unpaid = cancelConfirmed && co_await confirmedUnpaid();
    if (unpaid) {
        m_uncertain = false;
        m_failed = true;
        stopWatching();
        emitEvent(WiseposPhase::failed, kVivaTimedOut);
        co_return;
    }
    if (ended()) {
        co_return;
    }
    // The terminal may still have charged: keep watching, with no further time-out.
    const bool wasUncertain = m_uncertain;
    m_uncertain = true;
    m_failed = false;
    if (!m_orderSubscription.isActive()) {
        watchForResult(false);
    }
    if (!wasUncertain) {
        emitEvent(WiseposPhase::cancellationUncertain, kVivaCancelUncertain);
    }
}

void VivaSaleSession::unconfirmed(std::optional<QString> message)
{
    if (ended()) {
        return;
    }
    const bool wasUncertain = m_uncertain;
    m_uncertain = true;
    m_failed = false;
    m_timeoutTimer.reset();
    m_noticeTimer.reset();
    if (!m_orderSubscription.isActive()) {
        watchForResult(false);
    }
    if (!wasUncertain) {
        emitEvent(WiseposPhase::cancellationUncertain,
            message && !message->isEmpty() ? *message : kVivaUnconfirmed);
    }
}

void VivaSaleSession::succeed(const Order &order)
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
    mark("to_result");
    mark("to_paid_shown");
    reportTiming("paid");
}

void VivaSaleSession::fail(const QString &message)
{
    mark("to_result");
    reportTiming("failed");
    m_uncertain = false;
    m_failed = true;
    stopWatching();
    emitEvent(WiseposPhase::failed, message);
}

void VivaSaleSession::cancelled(const QString &message)
{
    m_finished = true;
    stopWatching();
    emitEvent(WiseposPhase::cancelled, message);
}

void VivaSaleSession::mark(const char *name)
{
    const QString key = QLatin1String(name);
    if (!m_marks.contains(key)) {
        m_marks.insert(key, (m_timing.clock->elapsed() - m_stopwatchStart).count());
    }
}

void VivaSaleSession::reportTiming(const char *outcome)
{
    if (!m_sessionId || m_marks.isEmpty()) {
        return;
    }
    QMap<QString, qint64> marks;
    marks.swap(m_marks);
    vivaSendTiming(m_terminals, m_in.readerId, m_in.orderId, QLatin1String(outcome),
        m_in.useAppRoute ? QStringLiteral("app") : QStringLiteral("cloud"), std::move(marks));
}

QCoro::Task<bool> VivaSaleSession::settledBeforeRetry()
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
        vivaLog("[Viva] order check failed: ", std::current_exception());
    }
    if (!ended()) {
        emitEvent(WiseposPhase::failed, kVivaOrderUnread, m_busy);
    }
    co_return true;
}

QCoro::Task<void> VivaSaleSession::retry()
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
    emitEvent(WiseposPhase::collecting, kVivaConnecting);
    co_await sale();
}

QCoro::Task<void> VivaSaleSession::clearReaderAndRetry()
{
    if (ended() || m_cancelling || m_uncertain || !m_busy) {
        co_return;
    }
    const auto self = shared_from_this();
    m_cancelling = true;
    emitEvent(WiseposPhase::collecting, QStringLiteral("Clearing the Viva terminal..."));
    try {
        co_await m_terminals->cancel(m_in.readerId);
    } catch (...) {
        vivaLog("[Viva] clear-terminal cancel failed: ", std::current_exception());
        if (!ended()) {
            emitEvent(WiseposPhase::failed,
                QStringLiteral("Could not clear the terminal. Check its current payment before "
                               "trying again."),
                true);
        }
        m_cancelling = false;
        co_return;
    }
    m_cancelling = false;
    m_busy = false;
    co_await retry();
}

QCoro::Task<void> VivaSaleSession::cancel()
{
    if (ended() || m_cancelling) {
        co_return;
    }
    const auto self = shared_from_this();
    m_cancelling = true;
    m_noticeTimer.reset();
    emitEvent(WiseposPhase::cancelling,
        QStringLiteral("Cancelling the terminal payment. Keep this screen open..."));
    // A cancel never overtakes the sale request.
    const std::shared_ptr<CompletionSignal> saleDone = m_saleDone;
    if (m_saleInFlight && saleDone && !saleDone->finished()) {
        co_await qCoro(saleDone.get(), &CompletionSignal::done);
    }
    if (ended()) {
        m_cancelling = false;
        co_return;
    }
    bool confirmed = true;
    try {
        co_await m_terminals->cancel(m_in.readerId);
    } catch (...) {
        vivaLog("[Viva] cancel failed: ", std::current_exception());
        confirmed = false;
    }
    if (confirmed && !ended()) {
        confirmed = co_await confirmedUnpaid();
    }
    m_cancelling = false;
    if (ended()) {
        co_return;
    }
    if (confirmed) {
        cancelled(kVivaCancelled);
        co_return;
    }
    m_uncertain = true;
    if (!m_orderSubscription.isActive()) {
        watchForResult(true);
    }
    emitEvent(WiseposPhase::cancellationUncertain, kVivaCancelUncertain);
}

void VivaSaleSession::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    const bool clear = !m_finished && (m_sessionId || m_startUnknown);
    m_finished = true;
    stopWatching();
    // A sale still on its way is cancelled once it has answered (see sale).
    if (clear && !m_saleInFlight) {
        vivaCancelQuietly(m_terminals, m_in.readerId, "[Viva] dispose-cancel failed: ");
    }
    m_events.close();
}

std::shared_ptr<ServerReaderSession> VivaPaymentService::startSale(
    std::optional<MinorUnits> legAmount, bool useAppRoute, bool isFinalLeg, QString orderId,
    QString readerId, MinorUnits amountDue)
{
    // The Viva app cannot run beside this terminal (the bridge reports itself unsupported), so
    // every sale takes the cloud route whatever the caller asked.
    (void)useAppRoute;
    VivaSaleSession::Inputs in { std::move(readerId), std::move(orderId), legAmount, amountDue,
        isFinalLeg, false };
    auto session = std::make_shared<VivaSaleSession>(
        std::move(in), m_terminals, m_orderUpdated, m_fetchOrder, m_timing);
    const std::weak_ptr<VivaSaleSession> weak = session;
    QTimer::singleShot(0, [weak] {
        if (const auto s = weak.lock()) {
            s->start();
        }
    });
    return session;
}
