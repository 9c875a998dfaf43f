/*
 * Takes one card payment on a reader through the reader service and follows it until it succeeds,
 * fails or is cancelled. startCollect builds a session and starts it on the next event loop turn;
 * attempt sends the collect request and begins watching, and poll then reads the reader's status
 * and decides the outcome. The payment intent id ties the two together: a status counts as this
 * payment's only when it names the same order or intent. The shared base supplies the start,
 * cancel and end handling, with flags for a start or cancel whose outcome is not known.
 */
#include "services/wisepos_collect_session.h"

#include "services/stripe_terminal_reader_service.h"
#include "utils/log_categories.h"

#include <QTimer>

namespace {

// The log fragments are plain literals that get joined behind the prefix; the others are the texts
// shown to staff.
ReaderSessionTexts wiseposTexts()
{
    ReaderSessionTexts t;
    t.logPrefix = "[WisePOS] ";
    t.startLog = "collect failed: ";
    t.clearLog = "clear-reader cancel failed: ";
    t.connecting = QStringLiteral("Connecting to card reader...");
    t.waiting = QStringLiteral("Waiting for customer to present card on the reader...");
    t.cancelled = QStringLiteral("The reader prompt was cancelled.");
    t.clearing = QStringLiteral("Clearing the card reader...");
    t.clearFailed = QStringLiteral(
        "Could not clear the reader. Check its current payment before trying again.");
    t.cancelling = QStringLiteral("Cancelling the reader payment. Keep this screen open...");
    t.startFailed = QStringLiteral("Could not start the card reader payment. Please try again.");
    t.checking
        = QStringLiteral("The reader did not answer. Checking it before taking another payment...");
    t.notStarted = QStringLiteral("The reader did not start the payment. Please try again.");
    return t;
}

// A background cancel that holds the reader service, not the session (which may be gone).
QCoro::Task<void> wiseposCancelQuietly(
    std::shared_ptr<StripeTerminalReaderService> readers, QString readerId, QString prefix)
{
    // Nobody awaits this task, so a failed cancel is logged here and goes no further.
    try {
        co_await readers->cancel(readerId);
    } catch (...) {
        qCWarning(lcCardReader).noquote()
            << prefix + reader_session::messageOf(std::current_exception());
    }
}

// No payment is under way on the intent: none, waiting for a card, or cancelled.
bool wiseposIntentReleased(const std::optional<QString> &intentStatus)
{
    // Any other status, such as "processing" or "succeeded", means money may be moving or has
    // moved, and the prompt's absence must not be read as a cancel.
    return !intentStatus || *intentStatus == QLatin1String("requires_payment_method")
        || *intentStatus == QLatin1String("canceled");
}

} // namespace

WiseposCollectSession::WiseposCollectSession(ReaderSessionInputs inputs,
    std::shared_ptr<StripeTerminalReaderService> readers,
    BroadcastStream<const Order &> &orderUpdated, OrderFetcher fetchOrder,
    ReaderSessionTiming timing)
    : ReaderSessionCore(
        std::move(inputs), orderUpdated, std::move(fetchOrder), std::move(timing), wiseposTexts())
    , m_readers(std::move(readers))
{ }

void WiseposCollectSession::cancelInBackground(const char *prefix)
{
    // The arguments are copied into the coroutine, which therefore needs nothing from the session
    // once it is running.
    wiseposCancelQuietly(
        m_readers, m_in.readerId, QLatin1String(m_texts.logPrefix) + QLatin1String(prefix));
}

QCoro::Task<void> WiseposCollectSession::cancelOnReader()
{
    co_await m_readers->cancel(m_in.readerId);
}

// Sends the collect request once. Its error is kept and given to endStart, which decides whether
// the session goes on to watch this payment.
QCoro::Task<void> WiseposCollectSession::attempt()
{
    // Keeps the session alive across the await even if its owner lets go of it meanwhile.
    const auto self = shared_from_this();
    beginStart();
    std::optional<TerminalCollectResult> result;
    std::exception_ptr error;
    try {
        // Without a leg amount none is sent, which differs from sending zero.
        const std::optional<double> amount
            = m_in.legAmount ? std::optional<double>(money::toWire(*m_in.legAmount)) : std::nullopt;
        result = co_await m_readers->collect(m_in.readerId, m_in.orderId, amount);
    } catch (...) {
        error = std::current_exception();
    }
    if (!endStart(error)) {
        co_return;
    }
    // From here on poll can tell this payment from another one on the same reader.
    m_paymentIntentId = result->paymentIntentId;
    // A cancel may have been asked for while the request was under way; its message must not be
    // replaced by the waiting prompt. Watching starts either way, because the reader may still
    // take the card.
    if (!m_cancelling && !m_uncertain) {
        emitEvent(WiseposPhase::waitingForCard, m_texts.waiting);
    }
    watchForResult(true);
}

// Reads the status once and acts on the first case that applies. Success comes first, so a payment
// that went through wins even over a cancel in flight; the cases for an unknown start or
// unconfirmed cancel come before the ordinary failed and cancelled ones.
QCoro::Task<void> WiseposCollectSession::poll()
{
    // Polls do not overlap: a slow answer makes later ticks return at once, so an older status
    // cannot be handled after a newer one.
    if (m_polling || ended()) {
        co_return;
    }
    const auto self = shared_from_this();
    m_polling = true;
    try {
        const TerminalReaderStatus status = co_await m_readers->getStatus(m_in.readerId);
        // The session may have ended while the answer was on its way, and a late status must not
        // reopen it.
        if (ended()) {
            m_polling = false;
            co_return;
        }
        const bool sameOrder = status.orderId == m_in.orderId;
        const bool hasAction = status.action.has_value();
        if (m_startUnknown && sameOrder && hasAction && status.paymentIntentId) {
            // The lost collect reached the reader: follow it as if it had answered.
            m_paymentIntentId = status.paymentIntentId;
            readerSeenWhileUnknown(true);
        }
        // The first test matters: without it, two absent ids would compare equal and an idle
        // reader would pass as this payment.
        const bool ourIntent = m_paymentIntentId && status.paymentIntentId == m_paymentIntentId;
        bool success = false;
        // The last leg is done when the order is paid in full. An earlier leg leaves it unpaid, so
        // its own intent decides: after 20.00 of a 50.00 order the order is still open, but the
        // leg has succeeded.
        if (m_in.isFinalLeg) {
            success = sameOrder && status.orderIsPaid();
        } else {
            success = ourIntent
                && ((hasAction && status.action->status == TerminalActionStatus::succeeded)
                    || status.paymentIntentStatus == QLatin1String("succeeded"));
        }
        if (success) {
            // Set before the await, so that if the order cannot be fetched yet, later polls do not
            // turn the payment into a failure or a cancel.
            m_successSeen = true;
            co_await succeedWithFetched();
        } else if (m_successSeen || m_cancelling) {
            // A success waits for its order; a cancel in flight decides the rest.
        } else if (m_startUnknown) {
            readerSeenWhileUnknown(false);
        } else if (m_uncertain
            && !(ourIntent && status.paymentIntentStatus
                && wiseposIntentReleased(status.paymentIntentStatus))) {
            // After an unconfirmed cancel only a payment released by the reader decides.
        } else if (sameOrder && hasAction) {
            // The prompt is visible again, so an earlier poll without it no longer counts.
            m_missingActionPolls = 0;
            if (status.action->status == TerminalActionStatus::failed) {
                m_uncertain = false;
                m_failed = true;
                stopWatching();
                emitEvent(WiseposPhase::failed,
                    status.action->failureMessage.value_or(
                        QStringLiteral("The card payment failed. Please try again.")));
            } else if (status.action->status == TerminalActionStatus::cancelled) {
                cancelled(m_texts.cancelled);
            }
        } else if (sameOrder) {
            // The prompt is gone; that means cancelled only while the intent is not being paid.
            if (!wiseposIntentReleased(status.paymentIntentStatus)) {
                // The card is being processed, so the count starts again.
                m_missingActionPolls = 0;
            } else if (++m_missingActionPolls >= 2) {
                // One poll without a prompt is not enough, as the status may be caught between two
                // steps. The first raises the count to 1, and a second with no action or payment
                // seen in between makes it 2 and ends the session as cancelled.
                cancelled(m_texts.cancelled);
            }
        }
    } catch (...) {
        // A failed poll decides nothing: the state and the count stay as they are for the next
        // one.
        log("status poll failed: ", std::current_exception());
    }
    m_polling = false;
}

std::shared_ptr<ServerReaderSession> WiseposPaymentService::startCollect(
    std::optional<MinorUnits> legAmount, bool isFinalLeg, QString orderId, QString readerId,
    MinorUnits amountDue)
{
    ReaderSessionInputs in { std::move(readerId), std::move(orderId), legAmount, amountDue,
        isFinalLeg, false };
    auto session = std::make_shared<WiseposCollectSession>(
        std::move(in), m_readers, m_orderUpdated, m_fetchOrder, m_timing);
    const std::weak_ptr<WiseposCollectSession> weak = session;
    // Deferred so that the caller has the session in hand before its first event. The weak pointer
    // means a session dropped before then never starts a payment.
    QTimer::singleShot(0, [weak] {
        if (const auto s = weak.lock()) {
            s->start();
        }
    });
    return session;
}
