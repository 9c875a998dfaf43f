/*
 * Runs a refund on a Viva terminal or through the Viva app and finds out how it ended. start()
 * asks the server to begin, and waitForResult() takes the returned VivaRefundStart along one of
 * two routes. With an appRefund, the app does the refund and its answer is reported to the server
 * before the terminal status is polled; without one, polling starts at once. The waits work on
 * copies of the service's members and may outlive it. An outcome that cannot be established is
 * returned as unknown, never as declined.
 */
#include "services/viva_refund_service.h"

#include "server/dto/viva_terminal.h"
#include "services/server_reader_session.h"
#include "services/viva_app_bridge.h"
#include "services/viva_pending_app_sale.h"
#include "services/viva_sale_session.h"
#include "services/viva_terminal_service.h"
#include "utils/clock.h"
#include "utils/completion_signal.h"
#include "utils/log_categories.h"
#include "utils/timers.h"

#include <QCoroSignal>

namespace {

// What a running refund wait holds: its own copies, so that the wait outlives the service object
// (a refund screen closed early leaves the wait running).
struct VivaRefundWait
{
    std::shared_ptr<VivaTerminalService> terminals;
    std::shared_ptr<VivaAppBridge> bridge;
    std::shared_ptr<VivaPendingAppSale> pending;
    std::shared_ptr<Timers> timers;
    // Not owned: a clock passed in must outlive the waits, which can run longer than the service.
    const Clock *clock;
    std::chrono::milliseconds interval;
    std::chrono::milliseconds deadline;

    std::chrono::milliseconds now() const { return (clock ? *clock : Clock::instance()).elapsed(); }
};

void vivaRefundLog(const char *prefix, std::exception_ptr error)
{
    qCWarning(lcCardReader).noquote()
        << QString::fromLatin1(prefix) + reader_session::messageOf(std::move(error));
}

QCoro::Task<void> vivaRefundSleep(std::shared_ptr<Timers> timers, std::chrono::milliseconds delay)
{
    auto woken = std::make_shared<CompletionSignal>();
    // The handle is a named local so that the timer is held until the wait is over.
    const Timers::Handle handle = timers->after(delay, [woken] { woken->finish(); });
    co_await qCoro(woken.get(), &CompletionSignal::done);
}

QCoro::Task<void> vivaRefundCancelQuietly(
    std::shared_ptr<VivaTerminalService> terminals, QString terminalId, const char *prefix)
{
    // A failed cancel is only logged, so the caller can still return the outcome it has reached.
    try {
        co_await terminals->cancel(terminalId);
    } catch (...) {
        vivaRefundLog(prefix, std::current_exception());
    }
}

std::optional<VivaRefundResult> vivaRefundSettled(const VivaTerminalStatus &status)
{
    switch (status.actionStatus) {
    case VivaActionStatus::succeeded:
        return VivaRefundResult { VivaRefundOutcome::refunded, std::nullopt };
    case VivaActionStatus::failed:
        return VivaRefundResult { VivaRefundOutcome::declined,
            status.failureMessage.value_or(VivaRefundResult::kDeclined) };
    case VivaActionStatus::cancelled:
        return VivaRefundResult { VivaRefundOutcome::cancelled, VivaRefundResult::kCancelled };
    case VivaActionStatus::timedOut:
        // A timeout does not prove that no money moved, so it is unknown and not declined.
        return VivaRefundResult { VivaRefundOutcome::unknown,
            status.failureMessage.value_or(VivaRefundResult::kNoResponse) };
    case VivaActionStatus::inProgress:
    case VivaActionStatus::unconfirmed:
    case VivaActionStatus::unknown:
        // These states are not final; none tells vivaRefundPoll() to ask again.
        break;
    }
    return std::nullopt;
}

QCoro::Task<VivaRefundResult> vivaRefundPoll(VivaRefundWait wait, VivaRefundStart start)
{
    const std::chrono::milliseconds deadline = wait.now() + wait.deadline;
    while (wait.now() < deadline) {
        // The sleep comes first, so the first status is read one interval after the start. The
        // deadline is checked only between rounds: with an interval of 2 s and a deadline of 60 s,
        // a round begun at 59 s still reads the status at about 61 s.
        co_await vivaRefundSleep(wait.timers, wait.interval);
        VivaTerminalStatus status;
        try {
            status = co_await wait.terminals->getStatus(start.terminalId);
        } catch (...) {
            vivaRefundLog("[Viva] refund status poll failed: ", std::current_exception());
            // One failed read says nothing about the refund, so polling goes on until the
            // deadline.
            continue;
        }
        if (!status.sessionId) {
            continue;
        }
        // Must come before the status is judged: a success belonging to another session would
        // otherwise be returned as this refund's.
        if (*status.sessionId != start.sessionId) {
            co_return VivaRefundResult { VivaRefundOutcome::unknown,
                VivaRefundResult::kOtherSession };
        }
        if (const std::optional<VivaRefundResult> settled = vivaRefundSettled(status)) {
            co_return *settled;
        }
    }
    // A card tapped after the till gave up would be refunded unnoticed: stop the terminal first.
    co_await vivaRefundCancelQuietly(
        wait.terminals, start.terminalId, "[Viva] refund cancel after the deadline failed: ");
    co_return VivaRefundResult { VivaRefundOutcome::unknown, VivaRefundResult::kNoResponse };
}

// None once the app's answer reached the server (the terminal's status then tells the outcome).
QCoro::Task<std::optional<VivaRefundResult>> vivaRefundThroughApp(
    VivaRefundWait wait, VivaRefundStart start)
{
    // Needs start.appRefund to be set; waitForResult() checks that before it takes this route.
    const VivaAppRefund appRefund = *start.appRefund;
    if (wait.pending) {
        wait.pending->save(start.terminalId, start.sessionId);
    }
    std::optional<QMap<QString, QString>> answer = co_await wait.bridge->refund(appRefund);
    if (!answer) {
        // The app may have made the refund although its answer was lost, so it is asked once more
        // by the same transaction id before the attempt is given up.
        answer = co_await wait.bridge->transactionDetails(appRefund.clientTransactionId);
    }
    if (!answer) {
        if (wait.pending) {
            wait.pending->clear();
        }
        co_await vivaRefundCancelQuietly(
            wait.terminals, start.terminalId, "[Viva] app refund cancel failed: ");
        co_return VivaRefundResult { VivaRefundOutcome::unknown, VivaRefundResult::kNoAppAnswer };
    }
    // Counted from the app's answer, so the time spent in the app does not shorten the time for
    // reporting it.
    const std::chrono::milliseconds deadline = wait.now() + wait.deadline;
    while (wait.now() < deadline) {
        try {
            co_await VivaSaleSession::reportAppResult(
                wait.terminals, start.terminalId, start.sessionId, *answer);
            if (wait.pending) {
                // Inside the try block this is harmless to the loop: clear() lets no exception
                // out, so a delivered report is not sent again because of it.
                wait.pending->clear();
            }
            co_return std::nullopt;
        } catch (...) {
            vivaRefundLog("[Viva] app refund report failed: ", std::current_exception());
        }
        // Placed after the handler because C++ does not allow co_await inside a catch block.
        co_await vivaRefundSleep(wait.timers, wait.interval);
    }
    // The mark is left in place here, as the server has not received the app's answer.
    co_return VivaRefundResult { VivaRefundOutcome::unknown, VivaRefundResult::kAppNotReported };
}

} // namespace

VivaRefundService::VivaRefundService(std::shared_ptr<VivaTerminalService> terminals,
    std::chrono::milliseconds pollInterval, std::chrono::milliseconds deadline,
    std::shared_ptr<VivaAppBridge> bridge, VivaRefundServiceExtras extras)
    : m_terminals(std::move(terminals))
    , m_pollInterval(pollInterval)
    , m_deadline(deadline)
    , m_bridge(bridge ? std::move(bridge) : std::make_shared<VivaAppBridge>())
    , m_extras(std::move(extras))
{
    setTimers(std::move(m_extras.timers));
}

void VivaRefundService::setTimers(std::shared_ptr<Timers> timers)
{
    // Waits already running keep the timers they copied; only later ones use these.
    m_extras.timers = timers ? std::move(timers) : Timers::eventLoop();
}

QCoro::Task<VivaRefundStart> VivaRefundService::start(QString orderId,
    std::optional<QString> chargeId, qint64 paymentMethodId, QString userPin, MinorUnits amount)
{
    // Local copies, as the service may be destroyed while this coroutine is suspended.
    const std::shared_ptr<VivaAppBridge> bridge = m_bridge;
    const std::shared_ptr<VivaTerminalService> terminals = m_terminals;
    VivaRefundRequest request;
    request.orderId = std::move(orderId);
    request.amount = amount;
    request.chargeId = std::move(chargeId);
    request.paymentMethodId = paymentMethodId;
    request.userPin = std::move(userPin);
    // The server has to know whether the app is installed before it starts the refund, so this
    // comes first.
    request.vivaApp = co_await bridge->appInstalled();
    const VivaRefundStart started = co_await terminals->startRefund(std::move(request));
    // Without an appRefund the card is handled in a terminal session, so the Viva app is brought
    // to the front. If startRefund() throws, this is not reached.
    if (!started.appRefund) {
        co_await bridge->bringVivaForward();
    }
    co_return started;
}

QCoro::Task<VivaRefundResult> VivaRefundService::waitForResult(VivaRefundStart start)
{
    const VivaRefundWait wait { m_terminals, m_bridge, m_extras.pending, m_extras.timers,
        m_extras.clock, m_pollInterval, m_deadline };
    if (start.appRefund) {
        const std::optional<VivaRefundResult> handed = co_await vivaRefundThroughApp(wait, start);
        if (handed) {
            co_return *handed;
        }
        // The poll sets its own full deadline, on top of the time used on the app route.
        co_return co_await vivaRefundPoll(wait, start);
    }
    const VivaRefundResult result = co_await vivaRefundPoll(wait, start);
    // Called without arguments, it announces no outcome and only schedules the return to the till.
    // It goes through the copy in wait because the service may be gone by now.
    wait.bridge->sessionEnded();
    co_return result;
}

QCoro::Task<void> VivaRefundService::cancel(VivaRefundStart start)
{
    const std::shared_ptr<VivaTerminalService> terminals = m_terminals;
    // A failure reaches the caller here. A running waitForResult() is not stopped; it ends when a
    // later poll reads a final status or its deadline passes.
    co_await terminals->cancel(start.terminalId);
}
