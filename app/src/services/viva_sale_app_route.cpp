// The app route of a Viva sale: the server prepares the sale, the Viva app on this device takes
// the card, and the app's result goes back to the server, which answers the terminal's status.
// Whatever the app approved is never called failed: an approval the server has not confirmed is
// watched until it settles.
#include "services/viva_sale_session.h"

#include "services/viva_app_bridge.h"
#include "services/viva_pending_app_sale.h"
#include "services/viva_terminal_service.h"
#include "utils/clock.h"
#include "utils/completion_signal.h"
#include "utils/log_categories.h"

#include <QCoroSignal>

namespace {

const QString kAppWaiting = QStringLiteral("Waiting for customer to tap their card...");
const QString kAppConfirming = QStringLiteral("Confirming the card payment...");
const QString kAppNoAnswer
    = QStringLiteral("No answer from Viva's app. Check the payment on Viva before trying again.");
const QString kAppNotConfirmed = QStringLiteral(
    "We couldn't confirm the payment. Check the network, then check the order before trying "
    "again.");
const QString kAppIncomplete
    = QStringLiteral("The card payment did not complete. Please try again.");
const QString kAppDeclined = QStringLiteral("The card payment was declined.");
// Reports are retried for 200 seconds with 2 seconds between them, so a server that refuses at
// once is asked about 100 times: at 0, 2, 4 and so on up to about 198 seconds.
constexpr std::chrono::milliseconds kAppReportDeadline { 200000 };
constexpr std::chrono::milliseconds kAppReportPause { 2000 };

// Holds the terminal service, not the session, which may be gone by the answer.
QCoro::Task<void> vivaAppSaleCancel(std::shared_ptr<VivaTerminalService> terminals, QString reader)
{
    try {
        co_await terminals->cancel(reader);
    } catch (...) {
        qCWarning(lcCardReader).noquote() << QStringLiteral("[Viva] app-sale cancel failed: ")
                + reader_session::messageOf(std::current_exception());
    }
}

} // namespace

QCoro::Task<void> VivaSaleSession::pause(std::chrono::milliseconds delay)
{
    auto woken = std::make_shared<CompletionSignal>();
    const Timers::Handle handle = m_timing.timers->after(delay, [woken] { woken->finish(); });
    co_await qCoro(woken.get(), &CompletionSignal::done);
}

// True means the status proved payment for this order and the success path has run. False also
// covers a session that has already ended, so callers ask ended() before they report a failure.
QCoro::Task<bool> VivaSaleSession::settledNow(VivaTerminalStatus status)
{
    if (ended() || status.orderId != m_in.orderId || !settled(status, sameSession(status))) {
        co_return false;
    }
    co_await succeedWithFetched();
    co_return true;
}

QCoro::Task<bool> VivaSaleSession::settledAfterSilence()
{
    const auto self = shared_from_this();
    try {
        const VivaTerminalStatus status = co_await m_terminals->getStatus(m_in.readerId);
        co_return co_await settledNow(status);
    } catch (...) {
        log("status check failed: ", std::current_exception());
    }
    co_return false;
}

QCoro::Task<std::optional<VivaTerminalStatus>> VivaSaleSession::reportUntilDeadline(
    QString clientTransactionId, QMap<QString, QString> result)
{
    const auto self = shared_from_this();
    const std::chrono::milliseconds deadline = m_timing.clock->elapsed() + kAppReportDeadline;
    // The app's answer is worth giving the server even after the screen has gone.
    for (;;) {
        try {
            co_return co_await reportAppResult(
                m_terminals, m_in.readerId, clientTransactionId, result);
        } catch (...) {
            log("app result report failed: ", std::current_exception());
        }
        // Tested before the pause, to avoid a useless sleep, and again after it, to avoid a late
        // report. A report failing at 199 seconds sleeps until 201 and then gives up with nullopt.
        if (m_timing.clock->elapsed() >= deadline) {
            break;
        }
        co_await pause(kAppReportPause);
        if (m_timing.clock->elapsed() >= deadline) {
            break;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> VivaSaleSession::appAttempt()
{
    const auto self = shared_from_this();
    beginStart();
    std::optional<VivaAppSale> sale;
    std::exception_ptr error;
    try {
        sale = co_await m_terminals->appSale(m_in.readerId, m_in.orderId, m_in.legAmount);
    } catch (...) {
        error = std::current_exception();
    }
    // sale is empty when the request threw and is dereferenced next, so this relies on endStart
    // answering false for an error.
    if (!endStart(error)) {
        co_return;
    }
    const QString transaction = sale->clientTransactionId;
    // The client transaction id serves as the session id, which lets sameSession recognise this
    // sale in the server's status.
    m_sessionId = transaction;
    mark("to_sale_started");
    if (m_cancelRequested) {
        // Asked before the app had the sale: the app never sees it.
        co_await vivaAppSaleCancel(m_terminals, m_in.readerId);
        if (!ended()) {
            cancelled(QStringLiteral("The terminal payment was cancelled."));
        }
        co_return;
    }
    // From here cancel() does nothing, since this flag tells it that the app holds the sale. The
    // branches below lower it again.
    m_appSaleInFlight = true;
    // Saved before the app opens, so the mark covers the whole time the card may be taken. It is
    // cleared once the server has the answer, or when the app has none.
    if (m_pending) {
        m_pending->save(m_in.readerId, transaction);
    }
    emitEvent(WiseposPhase::waitingForCard, kAppWaiting);
    mark("to_viva_shown");

    std::optional<QMap<QString, QString>> result = co_await m_bridge->sale(*sale);
    mark("to_result");
    bool fromDetails = false;
    // No direct answer is not yet a failure: the app is asked what it knows of the same
    // transaction. fromDetails later affects only the wording of a decline.
    if (!result) {
        result = co_await m_bridge->transactionDetails(transaction);
        fromDetails = true;
    }
    if (!result) {
        if (m_pending) {
            m_pending->clear();
        }
        m_appSaleInFlight = false;
        // The server's side is cancelled first and read afterwards; a payment that shows in that
        // read still ends as a success.
        co_await vivaAppSaleCancel(m_terminals, m_in.readerId);
        const bool settled = co_await settledAfterSilence();
        if (settled) {
            co_return;
        }
        if (!ended()) {
            fail(kAppNoAnswer);
        }
        co_return;
    }

    if (!ended()) {
        emitEvent(WiseposPhase::waitingForCard, kAppConfirming);
    }
    const std::optional<VivaTerminalStatus> status
        = co_await reportUntilDeadline(transaction, *result);
    const bool approvedByApp = approved(*result);
    if (!status) {
        // The mark stays: the app's answer has still to reach the server.
        m_appSaleInFlight = false;
        if (approvedByApp) {
            // Set before unconfirmed() resumes the watch, because poll, timedOut and the takeover
            // check read it to avoid calling off an approved payment.
            m_appApproved = true;
            unconfirmed(std::nullopt);
        } else if (!ended()) {
            fail(kAppNotConfirmed);
        }
        co_return;
    }
    if (m_pending) {
        m_pending->clear();
    }
    m_appSaleInFlight = false;
    if (ended()) {
        co_return;
    }
    if (approvedByApp) {
        const bool settled = co_await settledNow(*status);
        if (settled) {
            co_return;
        }
        m_appApproved = true;
        // An approval the status does not prove yet stays open: the server's own unconfirmed
        // answer is shown with its text, otherwise the normal watch goes on.
        if (sameSession(*status) && status->actionStatus == VivaActionStatus::unconfirmed) {
            unconfirmed(status->failureMessage);
        } else if (!ended()) {
            watchForResult(true);
        }
        co_return;
    }
    QString message = kAppDeclined;
    // A result from the details lookup gets the incomplete text even if it carries a message. A
    // direct answer uses the app's message, or the declined text when that is empty.
    if (fromDetails) {
        message = kAppIncomplete;
    } else if (!result->value(QStringLiteral("message")).isEmpty()) {
        message = result->value(QStringLiteral("message"));
    }
    // The order may be paid although the app reported no approval, so payment is tested before
    // failing.
    const bool settled = co_await settledNow(*status);
    if (!settled && !ended()) {
        fail(message);
    }
}
