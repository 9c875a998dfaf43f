/*
 * Takes one order's card payment on a reader through start, watching, retry, cancel and close, and
 * announces each phase as an event. beginStart() and endStart() bracket a start request; while a
 * result is awaited, order updates and a repeating poll look for it, and succeed() closes the
 * session. The order fetched from the server decides whether money was taken, so it is read before
 * a retry and after a cancel. The failed, busy, cancelling and uncertain flags decide which
 * actions are accepted, and they are checked again after a wait because the session may have ended
 * meanwhile.
 */
#include "services/reader_session_core.h"

#include "utils/clock.h"
#include "utils/completion_signal.h"
#include "utils/log_categories.h"

#include <QCoroSignal>

namespace {

const QString kReaderNotice = QStringLiteral(
    "Still waiting for the card... You can cancel and retry, or take another payment method.");
const QString kReaderCancelUncertain
    = QStringLiteral("Cancellation was not confirmed. Keep this screen open while we check the "
                     "original payment. Do not take another payment yet.");
const QString kReaderOrderUnread = QStringLiteral(
    "Could not check the order before trying again. Check the network, then try again.");

} // namespace

ReaderSessionCore::ReaderSessionCore(ReaderSessionInputs inputs,
    BroadcastStream<const Order &> &orderUpdated, OrderFetcher fetchOrder,
    ReaderSessionTiming timing, ReaderSessionTexts texts)
    : m_in(std::move(inputs))
    , m_orderUpdated(orderUpdated)
    , m_fetchOrder(std::move(fetchOrder))
    , m_timing(std::move(timing))
    , m_texts(std::move(texts))
{
    if (!m_timing.timers) {
        m_timing.timers = Timers::eventLoop();
    }
    if (!m_timing.clock) {
        m_timing.clock = &Clock::instance();
    }
}

ReaderSessionCore::~ReaderSessionCore() = default;

const QString &ReaderSessionCore::cancelUncertainText()
{
    return kReaderCancelUncertain;
}

void ReaderSessionCore::log(const char *what, std::exception_ptr error) const
{
    qCWarning(lcCardReader).noquote() << QLatin1String(m_texts.logPrefix) + QLatin1String(what)
            + reader_session::messageOf(std::move(error));
}

void ReaderSessionCore::emitEvent(WiseposPhase phase, std::optional<QString> message, bool busy)
{
    WiseposPaymentEvent event;
    event.phase = phase;
    event.message = std::move(message);
    event.busy = busy;
    m_events.add(event);
}

void ReaderSessionCore::start()
{
    if (ended()) {
        return;
    }
    emitEvent(WiseposPhase::collecting, m_texts.connecting);
    attempt();
}

// Must run before the request is sent: cancel() waits on the signal made here, and flags left from
// the last attempt would allow a retry during this one.
void ReaderSessionCore::beginStart()
{
    m_failed = false;
    m_busy = false;
    m_startUnknown = false;
    m_startInFlight = true;
    m_startDone = std::make_shared<CompletionSignal>();
}

// Takes null for an accepted start. Gives true only when the start was accepted and the session is
// still open, so the caller knows whether to go on.
bool ReaderSessionCore::endStart(std::exception_ptr error)
{
    // Done before the early returns, since a cancel() waiting on the signal would otherwise hang.
    m_startInFlight = false;
    if (m_startDone) {
        m_startDone->finish();
    }
    const reader_session::StartFailure kind
        = error ? reader_session::classify(error) : reader_session::StartFailure::refused;
    if (m_disposed) {
        // Closed while the request was on its way: clear what it may have started.
        if (!error || kind == reader_session::StartFailure::unknown) {
            cancelInBackground("dispose-cancel failed: ");
        }
        return false;
    }
    if (m_finished) {
        return false;
    }
    if (!error) {
        return true;
    }
    switch (kind) {
    // The request may have reached the reader, so this is not marked as failed: that would open
    // retry() while a payment could be running.
    case reader_session::StartFailure::unknown:
        log(m_texts.startLog, error);
        startUnknown();
        break;
    case reader_session::StartFailure::busy:
    case reader_session::StartFailure::refused:
        // Both cases count as failed, but busy also keeps retry() shut and opens
        // clearReaderAndRetry(). The flags are set even during a cancel; only the event is held
        // back, so the cancelling phase stays on show.
        m_busy = kind == reader_session::StartFailure::busy;
        m_failed = true;
        if (!m_cancelling) {
            emitEvent(WiseposPhase::failed,
                m_busy && m_texts.busy ? *m_texts.busy : reader_session::messageOf(error), m_busy);
        }
        break;
    case reader_session::StartFailure::other:
        log(m_texts.startLog, error);
        m_failed = true;
        if (!m_cancelling) {
            emitEvent(WiseposPhase::failed, m_texts.startFailed);
        }
        break;
    }
    return false;
}

void ReaderSessionCore::startUnknown()
{
    m_startUnknown = true;
    m_idlePollsWhileUnknown = 0;
    if (!m_cancelling) {
        emitEvent(WiseposPhase::waitingForCard, m_texts.checking);
    }
    if (!m_orderSubscription.isActive()) {
        watchForResult(m_texts.timeOut);
    }
}

// With an unknown start, one idle sighting raises the count to 1 and changes nothing; the second
// makes it 2, stops the watch and marks the attempt failed, which lets staff retry. A running
// sighting settles the doubt at once.
void ReaderSessionCore::readerSeenWhileUnknown(bool running)
{
    if (running) {
        m_startUnknown = false;
        if (!m_cancelling && !m_uncertain) {
            emitEvent(WiseposPhase::waitingForCard, m_texts.waiting);
        }
        return;
    }
    // Try again only once the reader shows nothing for this order, twice running.
    if (++m_idlePollsWhileUnknown >= 2) {
        m_startUnknown = false;
        m_failed = true;
        stopWatching();
        emitEvent(WiseposPhase::failed, m_texts.notStarted);
    }
}

// The callbacks hold weak pointers because the session owns the subscription and the timers;
// strong ones would keep it alive through itself. With the timeOut text setting off, only the
// notice is armed; with it on, notice and timeout are armed together, or neither when the caller
// passes false.
void ReaderSessionCore::watchForResult(bool withTimeout)
{
    onWatchStarted();
    const std::weak_ptr<ReaderSessionCore> weak = weak_from_this();
    m_orderSubscription = m_orderUpdated.listen([weak](const Order &order) {
        const auto self = weak.lock();
        if (self && order.id == self->m_in.orderId && order.paymentStatus
            && order.paymentStatus->known() == PaymentStatus::paid) {
            self->succeed(order);
        }
    });
    armPoll();
    if (!withTimeout && m_texts.timeOut) {
        return;
    }
    m_noticeTimer = m_timing.timers->after(m_timing.noticeAfter, [weak] {
        const auto self = weak.lock();
        if (self && !self->ended() && !self->m_cancelling && !self->m_uncertain) {
            self->emitEvent(WiseposPhase::waitingForCard, kReaderNotice);
        }
    });
    if (withTimeout && m_texts.timeOut) {
        m_timeoutTimer = m_timing.timers->after(m_timing.timeout, [weak] {
            if (const auto self = weak.lock()) {
                self->timedOut();
            }
        });
    }
}

void ReaderSessionCore::armPoll()
{
    const std::weak_ptr<ReaderSessionCore> weak = weak_from_this();
    m_pollTimer = m_timing.timers->after(m_timing.pollInterval, [weak] {
        if (const auto self = weak.lock()) {
            // Re-armed before polling, because poll() may end the watch: stopWatching() then drops
            // the new timer, whereas arming afterwards would start polling again.
            self->armPoll();
            self->poll();
        }
    });
}

void ReaderSessionCore::stopWatching()
{
    m_orderSubscription.cancel();
    m_pollTimer.reset();
    m_noticeTimer.reset();
    m_timeoutTimer.reset();
}

// An order update and a fetch can both report the payment; the check lets only the first one
// through, so success is announced once.
void ReaderSessionCore::succeed(const Order &order)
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
    onSucceeded();
}

// Does not check that the fetched order is paid, and lets a failed fetch reach the caller.
QCoro::Task<void> ReaderSessionCore::succeedWithFetched()
{
    const Order order = co_await m_fetchOrder(m_in.orderId);
    succeed(order);
}

void ReaderSessionCore::cancelled(const QString &message)
{
    m_finished = true;
    onCancelled();
    stopWatching();
    emitEvent(WiseposPhase::cancelled, message);
}

// True means paid or the session ended during the read, false means read and not settled, and none
// means the order could not be read. Callers must keep none apart from false, or an unread order
// would pass for unpaid.
QCoro::Task<std::optional<bool>> ReaderSessionCore::orderSettledNow()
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
        log("order check failed: ", std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ReaderSessionCore::confirmedUnpaid()
{
    // An empty optional does not equal false, so a failed read gives false here and cancel()
    // reports uncertainty.
    co_return co_await orderSettledNow() == false;
}

QCoro::Task<bool> ReaderSessionCore::settledBeforeRetry()
{
    const std::optional<bool> settledNow = co_await orderSettledNow();
    if (!settledNow && !ended()) {
        emitEvent(WiseposPhase::failed, kReaderOrderUnread, m_busy);
    }
    // An unread order counts as settled, which blocks the new charge. m_failed stays set, so staff
    // can press retry again.
    co_return settledNow.value_or(true);
}

QCoro::Task<void> ReaderSessionCore::retry()
{
    // Needs a definite failure. A busy reader must be cleared first, and after an uncertain cancel
    // no new charge may start.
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
    emitEvent(WiseposPhase::collecting, m_texts.connecting);
    co_await attempt();
}

QCoro::Task<void> ReaderSessionCore::clearReaderAndRetry()
{
    if (ended() || m_cancelling || m_uncertain || !m_busy) {
        co_return;
    }
    const auto self = shared_from_this();
    // Shuts out cancel() and retry() while the reader is being cleared.
    m_cancelling = true;
    emitEvent(WiseposPhase::collecting, m_texts.clearing);
    std::exception_ptr failure;
    try {
        co_await cancelOnReader();
    } catch (...) {
        failure = std::current_exception();
    }
    // Lowered before retry(), which returns at once while it is set; m_busy is cleared below for
    // the same reason. On failure m_busy stays set, so clearing can be tried again.
    m_cancelling = false;
    if (failure) {
        log(m_texts.clearLog, failure);
        if (!ended()) {
            emitEvent(WiseposPhase::failed, m_texts.clearFailed, true);
        }
        co_return;
    }
    m_busy = false;
    co_await retry();
}

QCoro::Task<void> ReaderSessionCore::cancel()
{
    if (ended() || m_cancelling) {
        co_return;
    }
    const auto self = shared_from_this();
    m_cancelling = true;
    m_noticeTimer.reset();
    emitEvent(WiseposPhase::cancelling, m_texts.cancelling);
    // A cancel never overtakes the start request.
    const std::shared_ptr<CompletionSignal> startDone = m_startDone;
    if (m_startInFlight && startDone && !startDone->finished()) {
        co_await qCoro(startDone.get(), &CompletionSignal::done);
    }
    if (ended()) {
        m_cancelling = false;
        co_return;
    }
    // Needs both a cancel that did not fail and an order read as unpaid. If the cancel works but
    // the fetch fails, this ends false and the session becomes uncertain.
    bool confirmed = true;
    try {
        co_await cancelOnReader();
    } catch (...) {
        log("cancel failed: ", std::current_exception());
        confirmed = false;
    }
    // A payment may have gone through just before the cancel: the order tells.
    if (confirmed && !ended() && !m_successSeen) {
        confirmed = co_await confirmedUnpaid();
    }
    m_cancelling = false;
    if (ended() || m_successSeen) {
        co_return;
    }
    if (confirmed) {
        cancelled(m_texts.cancelled);
        co_return;
    }
    // Blocks retrying from here on, while cancel() can still be called again. The watch goes on,
    // so a late payment is still noticed.
    m_uncertain = true;
    if (!m_orderSubscription.isActive()) {
        watchForResult(true);
    }
    emitEvent(WiseposPhase::cancellationUncertain, kReaderCancelUncertain);
}

void ReaderSessionCore::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    // Read before m_finished is set on the next line, which would otherwise make this false every
    // time and leave a started payment on the reader.
    const bool clear = !m_finished && startedSomething();
    m_finished = true;
    stopWatching();
    // A start request still on its way is cancelled once it has answered (see endStart).
    if (clear && !m_startInFlight) {
        cancelInBackground("dispose-cancel failed: ");
    }
    onDisposed();
    m_events.close();
}
