/*
 * Runs one card payment for an order on a Viva terminal until it is paid, failed, cancelled or
 * left open as uncertain. startSale builds the session and starts it on the next event-loop turn;
 * attempt requests the sale, keeps its session id and begins the watch, and poll compares the
 * terminal's status with that id and the order. Proof of payment is tested before anything else
 * the terminal reports. Where the card may have been charged, the session turns uncertain and
 * keeps watching instead of failing. It may end during an await, so ended() is asked again before
 * an outcome is set.
 */
#include "services/viva_sale_session.h"

#include "services/viva_app_bridge.h"
#include "services/viva_pending_app_sale.h"
#include "services/viva_terminal_service.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

#include <QTimer>

namespace {

const QString kVivaCancelled = QStringLiteral("The terminal payment was cancelled.");
const QString kVivaUnconfirmed
    = QStringLiteral("Viva's app approved this card payment but Viva hasn't confirmed it yet. "
                     "Don't charge the card again: it will be recorded once Viva has it.");
const QString kVivaTimedOut
    = QStringLiteral("No response from the Viva terminal. Check the terminal, then try again.");
const QString kVivaTakenByAnother = QStringLiteral("The terminal was used for another payment.");
const QString kVivaTakenChecking
    = QStringLiteral("The terminal was used for another payment before this one was confirmed. "
                     "Don't charge the card again: keep this screen open while we check the "
                     "order.");
const QString kVivaTakenUnread
    = QStringLiteral("The terminal was used for another payment and this order could not be "
                     "checked. Don't charge the card again: check the order first.");

ReaderSessionTexts vivaTexts()
{
    ReaderSessionTexts t;
    t.logPrefix = "[Viva] ";
    t.startLog = "sale failed: ";
    t.clearLog = "clear-terminal cancel failed: ";
    t.connecting = QStringLiteral("Connecting to the Viva terminal...");
    t.waiting = QStringLiteral("Waiting for customer to present card on the Viva terminal...");
    t.cancelled = kVivaCancelled;
    t.clearing = QStringLiteral("Clearing the Viva terminal...");
    t.clearFailed = QStringLiteral(
        "Could not clear the terminal. Check its current payment before trying again.");
    t.cancelling = QStringLiteral("Cancelling the terminal payment. Keep this screen open...");
    t.startFailed = QStringLiteral("Could not start the Viva terminal payment. Please try again.");
    t.busy = QStringLiteral("The Viva terminal is busy with another payment.");
    t.checking = QStringLiteral(
        "The Viva terminal did not answer. Checking it before taking another payment...");
    t.notStarted = QStringLiteral("The Viva terminal did not start the payment. Please try again.");
    t.timeOut = true;
    return t;
}

void vivaLog(const QString &prefix, std::exception_ptr error)
{
    qCWarning(lcCardReader).noquote() << prefix + reader_session::messageOf(std::move(error));
}

// Background calls hold the terminal service, not the session (which may be gone).
QCoro::Task<void> vivaCancelQuietly(
    std::shared_ptr<VivaTerminalService> terminals, QString readerId, QString prefix)
{
    // The caller may not await this task, so the frame owns its parameters by value and an
    // exception has to stop here.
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
        vivaLog(QStringLiteral("[Viva] timing report failed: "), std::current_exception());
    }
}

} // namespace

// Both parts are required, and the status is compared without regard to case: "SUCCESS" with a
// transaction id is an approval, "success" without one is not.
bool VivaSaleSession::approved(const QMap<QString, QString> &result)
{
    return result.value(QStringLiteral("status")).toLower() == QLatin1String("success")
        && !result.value(QStringLiteral("transactionId")).isEmpty();
}

// Keeps the digits 0 to 9 and drops mask characters and spaces: "479275******1234" gives
// 4792751234 and then 1234. A missing number or fewer than four digits gives nullopt.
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
    // Taken from approved(), not copied: a success without a transaction id goes to the server as
    // fail.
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

// bridge and pending may be null. The app route uses the bridge without testing it, so inputs with
// useAppRoute set need a bridge; startSale sees to that.
VivaSaleSession::VivaSaleSession(ReaderSessionInputs inputs,
    std::shared_ptr<VivaTerminalService> terminals, BroadcastStream<const Order &> &orderUpdated,
    OrderFetcher fetchOrder, ReaderSessionTiming timing, std::shared_ptr<VivaAppBridge> bridge,
    std::shared_ptr<VivaPendingAppSale> pending)
    : ReaderSessionCore(
        std::move(inputs), orderUpdated, std::move(fetchOrder), std::move(timing), vivaTexts())
    , m_terminals(std::move(terminals))
    , m_bridge(std::move(bridge))
    , m_pending(std::move(pending))
{ }

// Tells the bridge at most once for each session attempt opened: the flag drops before the call,
// so later endings find nothing to close. The app route does not raise it and reports through
// appSaleEnded.
void VivaSaleSession::endBridgeSession(bool approved, std::optional<QString> declineMessage)
{
    if (!m_bridgeSessionOpen) {
        return;
    }
    m_bridgeSessionOpen = false;
    if (m_bridge) {
        m_bridge->sessionEnded(approved, std::move(declineMessage));
    }
}

void VivaSaleSession::onCancelled()
{
    m_takeoverCheck.reset();
    endBridgeSession(false);
}

void VivaSaleSession::onDisposed()
{
    m_takeoverCheck.reset();
    endBridgeSession(false);
}

QCoro::Task<void> VivaSaleSession::cancel()
{
    if (m_terminalTaken) {
        // Nothing of ours is left on the terminal to cancel, and an unpaid order read now says
        // no more than the reads already under way: they decide.
        co_return;
    }
    if (!m_in.useAppRoute) {
        co_await ReaderSessionCore::cancel();
        co_return;
    }
    // The Viva app holds the sale: only the app can end it.
    if (ended() || m_cancelling || m_appSaleInFlight) {
        co_return;
    }
    // Only a note: appAttempt reads it when the server has answered the start, and cancels there
    // before the app opens.
    m_cancelRequested = true;
}

void VivaSaleSession::cancelInBackground(const char *prefix)
{
    if (m_terminalTaken) {
        return;
    }
    vivaCancelQuietly(
        m_terminals, m_in.readerId, QLatin1String(m_texts.logPrefix) + QLatin1String(prefix));
}

// Returning normally after a takeover counts as a successful cancel, so cancelAfterTimeOut goes on
// to check for payment. A cancel request that fails throws to the caller.
QCoro::Task<void> VivaSaleSession::cancelOnReader()
{
    if (m_terminalTaken) {
        co_return; // nothing of ours left on the terminal: the order alone decides
    }
    co_await m_terminals->cancel(m_in.readerId);
}

// Without a session id of our own nothing matches, not even a status that has none either.
bool VivaSaleSession::sameSession(const VivaTerminalStatus &status) const
{
    return m_sessionId && status.sessionId == m_sessionId;
}

// A paid order is enough by itself, but checking the order id is left to the caller. A part
// payment needs this session's success and a due amount lowered by the leg: with 5000 due and a
// leg of 2000, 3000 left settles it, while 5000 or a missing amount does not. With no leg amount
// the success is enough; a final leg needs the order paid.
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

QCoro::Task<void> VivaSaleSession::attempt()
{
    const auto self = shared_from_this();
    m_marks.clear();
    m_stopwatchStart = m_timing.clock->elapsed();
    if (m_in.useAppRoute) {
        co_await appAttempt();
        co_return;
    }
    beginStart();
    std::optional<VivaSaleResult> result;
    std::exception_ptr error;
    try {
        result = co_await m_terminals->sale(m_in.readerId, m_in.orderId, m_in.legAmount);
    } catch (...) {
        error = std::current_exception();
    }
    if (!endStart(error)) {
        co_return;
    }
    m_sessionId = result->sessionId;
    mark("to_sale_started");
    m_bridgeSessionOpen = true;
    if (m_bridge) {
        const std::optional<MinorUnits> amount = result->amount ? result->amount : m_in.legAmount;
        m_bridge->sessionStarted(
            amount ? std::optional<double>(money::toWire(*amount)) : std::nullopt);
    }
    if (!m_cancelling && !m_uncertain) {
        emitEvent(WiseposPhase::waitingForCard, m_texts.waiting);
    }
    watchForResult(true);
}

// Branch order decides the outcome: proof of payment first, then a running cancel, a start whose
// answer was lost, a foreign session, and last this session's own status. m_polling makes a call
// that arrives during a slow read return at once, so two reads do not overlap.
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
        const bool running = ourOrder && status.actionStatus == VivaActionStatus::inProgress;
        if (m_startUnknown && running && status.sessionId) {
            // The lost sale reached the terminal: follow it as if it had answered.
            m_sessionId = status.sessionId;
            mark("to_sale_started");
            readerSeenWhileUnknown(true);
        }
        // Computed after the adoption above, so a session just picked up already counts as ours.
        const bool same = sameSession(status);
        if (ourOrder && settled(status, same)) {
            co_await succeedWithFetched();
        } else if (m_cancelling) {
            // A cancel in flight decides the outcome; only a success is taken meanwhile.
        } else if (m_startUnknown) {
            readerSeenWhileUnknown(running);
        } else if (!same) {
            // Both ids must be known and differ; a status without a session id is no evidence of
            // another sale. m_terminalTaken keeps later polls from starting the takeover again.
            if (status.sessionId && m_sessionId && !m_terminalTaken) {
                co_await terminalTakenByAnother();
            }
        } else {
            switch (status.actionStatus) {
            case VivaActionStatus::failed:
                fail(status.failureMessage.value_or(
                    QStringLiteral("The card payment was declined.")));
                break;
            case VivaActionStatus::cancelled:
                if (m_appApproved) {
                    unconfirmed(std::nullopt);
                } else {
                    cancelled(kVivaCancelled);
                }
                break;
            case VivaActionStatus::timedOut:
                fail(status.failureMessage.value_or(
                    QStringLiteral("No response from the Viva terminal. Please try again.")));
                break;
            case VivaActionStatus::unconfirmed:
                unconfirmed(status.failureMessage);
                break;
            // A success that settled() did not accept, such as a final leg whose order is not
            // shown paid yet, is no failure: the session keeps watching.
            case VivaActionStatus::inProgress:
            case VivaActionStatus::succeeded:
            case VivaActionStatus::unknown:
                break;
            }
        }
    } catch (...) {
        log("status poll failed: ", std::current_exception());
    }
    m_polling = false;
}

// Another till's sale on the shared terminal says nothing about ours: the card may have been
// approved just before, and the back office may hear of it a moment later. Only the order tells,
// read some seconds apart; until it has shown unpaid every time the outcome stays open, and no
// other payment may start.
QCoro::Task<void> VivaSaleSession::terminalTakenByAnother()
{
    // Our sale has left the terminal: a cancel from here would end the other till's sale.
    m_terminalTaken = true;
    m_unpaidReadsAfterTakeover = 0;
    co_await checkOrderAfterTakeover();
}

QCoro::Task<void> VivaSaleSession::checkOrderAfterTakeover()
{
    const auto self = shared_from_this();
    // False is an unpaid read and nullopt a read without an answer. The latter neither adds to the
    // count nor resets it, so only real unpaid reads lead to the cancelled ending.
    const std::optional<bool> settledNow = co_await orderSettledNow();
    if (ended() || settledNow == true) {
        co_return;
    }
    // An approval the Viva app gave is never called off by the order alone.
    if (settledNow == false && !m_appApproved
        && ++m_unpaidReadsAfterTakeover >= kUnpaidReadsAfterTakeover) {
        cancelled(kVivaTakenByAnother);
        co_return;
    }
    // The test is whether there was an answer, not its value: an unpaid read picks the checking
    // text, an unreadable order the other. unconfirmed() shows a text only on entering the
    // uncertain state, so later rounds leave the first in place.
    unconfirmed(settledNow ? kVivaTakenChecking : kVivaTakenUnread);
    armTakeoverCheck();
}

void VivaSaleSession::armTakeoverCheck()
{
    // The timer callback holds no ownership, so it does not keep a dropped session alive.
    // checkOrderAfterTakeover arms the next check itself while the outcome is open.
    const std::weak_ptr<ReaderSessionCore> weak = weak_from_this();
    m_takeoverCheck = m_timing.timers->after(m_timing.takeoverRecheck, [weak] {
        const auto self = std::static_pointer_cast<VivaSaleSession>(weak.lock());
        if (self && !self->ended()) {
            self->checkOrderAfterTakeover();
        }
    });
}

QCoro::Task<bool> VivaSaleSession::confirmedUnpaid()
{
    // One status read first: this sale's approval seen there wins over the cancel.
    const auto self = shared_from_this();
    try {
        const VivaTerminalStatus status = co_await m_terminals->getStatus(m_in.readerId);
        if (ended()) {
            co_return false;
        }
        if (status.orderId == m_in.orderId && settled(status, sameSession(status))) {
            co_await succeedWithFetched();
            co_return false;
        }
    } catch (...) {
        log("status check failed: ", std::current_exception());
        // A failed read is not proof that nothing was paid, so the answer is false. False also
        // follows a success; the caller tells the two apart with ended().
        co_return false;
    }
    co_return co_await ReaderSessionCore::confirmedUnpaid();
}

// A cancel already running decides by itself, and an approval from the app must not be cancelled:
// it becomes unconfirmed instead.
void VivaSaleSession::timedOut()
{
    if (ended() || m_cancelling) {
        return;
    }
    if (m_appApproved) {
        unconfirmed(std::nullopt);
        return;
    }
    cancelAfterTimeOut();
}

QCoro::Task<void> VivaSaleSession::cancelAfterTimeOut()
{
    const auto self = shared_from_this();
    m_timeoutTimer.reset();
    m_noticeTimer.reset();
    // Stays true only if the cancel went through and confirmedUnpaid then agreed. A failed cancel
    // skips that check and leads to the uncertain state.
    bool unpaid = true;
    try {
        co_await cancelOnReader();
    } catch (...) {
        log("timeout-cancel failed: ", std::current_exception());
        unpaid = false;
    }
    if (unpaid && !ended()) {
        unpaid = co_await confirmedUnpaid();
    }
    if (ended()) {
        co_return;
    }
    if (unpaid) {
        endBridgeSession(
            false, QStringLiteral("No response from the Viva terminal. Please try again."));
        m_uncertain = false;
        m_failed = true;
        stopWatching();
        emitEvent(WiseposPhase::failed, kVivaTimedOut);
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
        emitEvent(WiseposPhase::cancellationUncertain, cancelUncertainText());
    }
}

// May be called repeatedly: the text goes out only on entering the uncertain state, and a null or
// empty message gives the standard one. Both timers are dropped, so an open outcome does not turn
// into a time-out.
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

// mark keeps the first value, so once the app has answered, to_result stays at that moment while
// to_paid_shown is taken now. Both must be set before reportTiming empties the marks.
void VivaSaleSession::onSucceeded()
{
    m_takeoverCheck.reset();
    endBridgeSession(true);
    if (m_in.useAppRoute && m_bridge) {
        m_bridge->appSaleEnded(true);
    }
    mark("to_result");
    mark("to_paid_shown");
    reportTiming("paid");
}

// Only one of the two bridge calls takes effect, depending on the route. State is settled before
// emitEvent, so a listener that reacts at once finds the session failed and no longer watching.
void VivaSaleSession::fail(const QString &message)
{
    mark("to_result");
    reportTiming("failed");
    endBridgeSession(false, message);
    if (m_in.useAppRoute && m_bridge) {
        m_bridge->appSaleEnded(false, message);
    }
    m_uncertain = false;
    m_failed = true;
    m_takeoverCheck.reset();
    stopWatching();
    emitEvent(WiseposPhase::failed, message);
}

// Milliseconds since the attempt began, and the first call wins: with a start at 1000 and a call
// at 1850 the mark is 850, and another call at 4000 leaves it.
void VivaSaleSession::mark(const char *name)
{
    const QString key = QLatin1String(name);
    if (!m_marks.contains(key)) {
        m_marks.insert(key, (m_timing.clock->elapsed() - m_stopwatchStart).count());
    }
}

// Sends nothing until a session id is known. The swap leaves the member empty, so marks already
// handed over are not sent a second time.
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

std::shared_ptr<ServerReaderSession> VivaPaymentService::startSale(
    std::optional<MinorUnits> legAmount, bool useAppRoute, bool isFinalLeg, QString orderId,
    QString readerId, MinorUnits amountDue)
{
    // The app route needs the Viva app beside the till (the caller asked the bridge).
    ReaderSessionInputs in { std::move(readerId), std::move(orderId), legAmount, amountDue,
        isFinalLeg, useAppRoute && m_bridge };
    auto session = std::make_shared<VivaSaleSession>(
        std::move(in), m_terminals, m_orderUpdated, m_fetchOrder, m_timing, m_bridge, m_pending);
    const std::weak_ptr<VivaSaleSession> weak = session;
    // Starting on the next event-loop turn lets the caller connect to the session it receives. If
    // the caller has dropped it by then, the weak pointer is empty and no sale is requested.
    QTimer::singleShot(0, [weak] {
        if (const auto s = weak.lock()) {
            s->start();
        }
    });
    return session;
}
