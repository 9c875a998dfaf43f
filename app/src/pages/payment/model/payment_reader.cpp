// The card reader route of the payment dialog: a session on a reader that the back office drives
// (a Viva terminal or a WisePOS reader), the cart's status around it, and what each of the
// session's steps shows. The money is only ever counted from the server's answers: a session
// that may have charged the card is never treated as failed.
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/payment_support.h"
#include "pages/payment/model/split_arithmetic.h"

#include "cache/cache_order_service.h"
#include "server/dto/requests/update_order_request.h"
#include "server/order_service.h"
#include "services/viva_payment_service.h"
#include "services/wisepos_payment_service.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include <QCoreApplication>
#include <QPointer>

using namespace payment_support;

namespace {

const QString kReaderConnecting = QStringLiteral("Connecting to card reader...");
const QString kReaderWaiting
    = QStringLiteral("Waiting for customer to present card on the reader...");
const QString kReaderChecking = QStringLiteral("Checking the original reader payment...");
const QString kReaderApproved = QStringLiteral("Payment approved");
const QString kReaderFailed = QStringLiteral("The card payment failed.");
const QString kReaderCancelled = QStringLiteral("Payment cancelled");
const QString kReaderNextSplit = QStringLiteral("Split payment approved. Present the next split.");
const QString kUnknownOutcomeReason
    = QStringLiteral("close a card payment that could not be recorded");

// The cart's status on the server; the answer is not kept.
QCoro::Task<void> putOrderStatus(
    std::shared_ptr<OrderService> orders, QString orderId, OrderStatus status)
{
    // The parameters are taken by value because a coroutine can outlive the caller's own
    // variables.
    UpdateOrderRequest request;
    request.withOrderStatus(status);
    co_await orders->updateOrder(std::move(orderId), std::move(request));
}

// Runs on after the dialog has gone; a failure is only written to the console.
QCoro::Task<void> revertCartQuietly(std::shared_ptr<OrderService> orders, QString orderId)
{
    // Nobody waits for this task's result, so its failure is dealt with here.
    try {
        co_await putOrderStatus(std::move(orders), std::move(orderId), OrderStatus::cart);
    } catch (...) {
        qCWarning(lcCardReader).noquote() << QStringLiteral("[WisePOS] revert to cart failed: ")
                + PaymentState::getErrorMessage(std::current_exception());
    }
}

} // namespace

std::optional<WiseposPhase> PaymentState::readerPhase() const
{
    // A phase counts only while a session is held; without one the answer is empty.
    return m_readerSession ? m_readerPhase : std::nullopt;
}

bool PaymentState::readerSessionActive() const
{
    // The three end phases count as inactive. Cancelling and cancellationUncertain still count as
    // active, since the card may yet turn out to be charged.
    const std::optional<WiseposPhase> phase = readerPhase();
    return phase && *phase != WiseposPhase::failed && *phase != WiseposPhase::cancelled
        && *phase != WiseposPhase::succeeded;
}

void PaymentState::endReaderSession()
{
    // Unsubscribing comes first so that disposing of the session can't send further events to the
    // handler.
    m_readerSubscription.cancel();
    // The member is emptied before dispose() runs, so a nested call finds no session and can't
    // dispose of it twice.
    if (const std::shared_ptr<ServerReaderSession> session = std::exchange(m_readerSession, {})) {
        session->dispose();
    }
    m_readerPhase.reset();
}

// Takes the cart out of cart status on the server, at most once until it is reverted. A failed
// update throws to the caller and leaves the flag unset, so the next try sends it again. The order
// held here keeps its cart status.
QCoro::Task<void> PaymentState::moveOrderToAwaitingPayment()
{
    if (!isCart(m_updatedOrder) || m_movedToAwaitingPayment) {
        co_return;
    }
    QPointer<PaymentState> self(this);
    co_await putOrderStatus(m_services.orders, m_updatedOrder.id, OrderStatus::unconfirmedUnpaid);
    if (self) {
        // revertOrderToCart relies on this flag, so it is set only after the server has accepted
        // the change.
        m_movedToAwaitingPayment = true;
    }
}

// Resolves the reader, checks with the server what is still owed, moves the cart if asked, then
// starts a session and listens to it. It returns once the session is running; the outcome arrives
// through handleWiseposEvent.
QCoro::Task<void> PaymentState::wiseposPayment(bool moveToAwaiting)
{
    // While a sale can be cancelled, one is already waiting on the reader, so a second start is
    // ignored.
    if (m_canCancel) {
        co_return;
    }
    QPointer<PaymentState> self(this);
    const PaymentReaderServices readers = m_services.readers;
    std::optional<CardReaderSelection> choice;
    if (readers.resolve) {
        choice = co_await readers.resolve();
        if (!self) {
            co_return;
        }
    }
    // The reader id is read only after this check has ruled out an empty choice and one that is
    // not server driven.
    if (!choice || !choice->isServerDriven()) {
        showSplitStatus(kNoReaderText, StatusColour::red);
        co_return;
    }
    const QString readerId = *choice->readerId;
    // On false the check has already shown its status or moved the dialog on, so nothing is shown
    // here.
    const bool stillOwed = co_await readBeforeReaderSale();
    if (!self || !stillOwed) {
        co_return;
    }
    showSplitStatus(kReaderConnecting, StatusColour::blue, true);
    setReaderFlags(m_canCancel, false, false, m_readerSucceeded, m_readerCancelling);
    if (moveToAwaiting) {
        std::exception_ptr failure;
        try {
            co_await moveOrderToAwaitingPayment();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        // The sale is not started if the order could not be moved, so no card is charged for an
        // order whose status change failed.
        if (failure) {
            logQuietly(failure, true);
            showSplitStatus(getErrorMessage(failure), StatusColour::red);
            co_return;
        }
    }
    // An earlier session is ended before its replacement is made, so its late events can't be
    // taken for those of the new sale.
    endReaderSession();
    const bool split = m_controller.isSplit();
    const int leg = m_controller.currentSplitIndex();
    // Empty for an unsplit payment, where the session gets only the amount due. For a split it is
    // this leg's amount, or 0 if the index has none.
    const std::optional<MinorUnits> legAmount
        = split ? std::optional<MinorUnits>(m_controller.legAmounts().value(leg, 0)) : std::nullopt;
    const bool finalLeg = !split || m_controller.splitCount() == leg + 1;
    bool appRoute = false;
    // The app route is used only when both questions answer yes; the second is not asked after a
    // no or once the dialog is gone.
    if (choice->isViva() && readers.vivaAppRoute && readers.vivaAppInstalled) {
        appRoute = co_await readers.vivaAppRoute(readerId);
        if (appRoute && self) {
            appRoute = co_await readers.vivaAppInstalled();
        }
    }
    // The last check before money can move: no sale is started for a dialog that was hidden during
    // the waits above.
    if (!self || !m_shown) {
        co_return;
    }
    const Order order = m_updatedOrder;
    const MinorUnits due = order_balance::outstandingBalance(order);
    std::shared_ptr<ServerReaderSession> session;
    if (choice->isViva()) {
        const std::shared_ptr<VivaPaymentService> viva = readers.viva ? readers.viva() : nullptr;
        if (viva) {
            session = viva->startSale(legAmount, appRoute, finalLeg, order.id, readerId, due);
        }
    } else {
        const std::shared_ptr<WiseposPaymentService> wisepos
            = readers.wisepos ? readers.wisepos() : nullptr;
        if (wisepos) {
            session = wisepos->startCollect(legAmount, finalLeg, order.id, readerId, due);
        }
    }
    if (!session) {
        showSplitStatus(kNoReaderText, StatusColour::red);
        co_return;
    }
    m_readerSession = session;
    // Set by hand so that readerSessionActive() is already true before the first event comes in.
    m_readerPhase = WiseposPhase::collecting;
    // The listener holds a QPointer, so an event that arrives after the dialog's destruction is
    // dropped.
    m_readerSubscription = session->events().listen([self](const WiseposPaymentEvent &event) {
        if (self) {
            self->handleWiseposEvent(event);
        }
    });
}

// A sale is never started on what the dialog last knew: an earlier attempt (an answer lost, an
// approval that another till's session on a shared terminal hid) may have been paid since.
QCoro::Task<bool> PaymentState::readBeforeReaderSale()
{
    QPointer<PaymentState> self(this);
    if (outcomeUnknown()) {
        // A payment whose answer was lost is settled (or warned of) first, as for any tender.
        const Pending pending = co_await settleUnknownOutcome();
        // Only Pending::none lets the sale go on; any other result leaves the unknown payment to
        // be dealt with first.
        if (!self || pending != Pending::none) {
            co_return false;
        }
    }
    // Taken before the server is asked, so the two amounts can be compared to see whether
    // something was paid meanwhile.
    const MinorUnits before = serverRemaining(m_updatedOrder);
    const QString id = m_updatedOrder.id;
    const std::shared_ptr<OrderService> orders = m_services.orders;
    std::exception_ptr failure;
    Order fresh;
    try {
        fresh = co_await orders->getOrder(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    if (failure) {
        logQuietly(failure, true);
        // Without an answer from the server the sale is refused, since an earlier charge can't be
        // ruled out.
        showSplitStatus(followedBy(staffText(failure), kCheckConnection), StatusColour::red);
        co_return false;
    }
    const MinorUnits remaining = serverRemaining(fresh);
    // With 5000 owed before, an answer of 5000 lets the sale go on. An answer of 3000 means 2000
    // was paid elsewhere, so the sale stops and the dialog catches up. An answer of 0 stops it as
    // well.
    if (remaining > 0 && remaining >= before) {
        // Still owed: the sale goes on the order as the dialog holds it (a cart stays a cart).
        co_return true;
    }
    // The server's order differs from what the till knew, so the cached copy is dropped.
    if (m_services.orderCache) {
        m_services.orderCache->evictOrder(id);
    }
    m_updatedOrder = fresh;
    if (m_controller.isSplit()) {
        // The difference is recorded as a paid leg: 5000 before and 3000 now gives 2000. With no
        // drop there is no leg to record.
        if (before > remaining) {
            recordLeg(before - remaining);
        }
        co_await advanceSplit(fresh);
        co_return false;
    }
    if (remaining > 0) {
        // Part was paid, so the amount is lowered to the rest and staff have to start the payment
        // again themselves.
        m_controller.setAmount(remaining);
        showSplitStatus(remainingText(remaining), StatusColour::blue);
        co_return false;
    }
    showSplitStatus(QString(), StatusColour::blue);
    const MinorUnits total = money::fromDecimal(fresh.total);
    // Nothing is owed any more, so the order is completed without using the reader.
    co_await completePayment(total, total, fresh, false);
    co_return false;
}

// Turns a session step into flags and a status. The phase and the cancelling mark are stored
// before the switch, because the calls in it pass m_readerCancelling on. Events for a hidden
// dialog change nothing.
void PaymentState::handleWiseposEvent(const WiseposPaymentEvent &event)
{
    if (!m_shown) {
        return;
    }
    m_readerPhase = event.phase;
    m_readerCancelling = event.phase == WiseposPhase::cancelling
        || event.phase == WiseposPhase::cancellationUncertain;
    // The session's own message wins; a missing or empty one gives the fallback.
    const auto text = [&event](const QString &fallback) {
        return event.message && !event.message->isEmpty() ? *event.message : fallback;
    };
    switch (event.phase) {
    case WiseposPhase::collecting:
        setReaderFlags(false, false, false, m_readerSucceeded, m_readerCancelling);
        showSplitStatus(text(kReaderConnecting), StatusColour::blue, true);
        break;
    case WiseposPhase::waitingForCard:
        // The first flag allows cancelling, which from now on also makes wiseposPayment ignore a
        // second start.
        setReaderFlags(true, m_canRetry, m_readerBusy, m_readerSucceeded, m_readerCancelling);
        showSplitStatus(text(kReaderWaiting), StatusColour::blue, true);
        break;
    case WiseposPhase::cancelling:
        setReaderFlags(false, false, false, m_readerSucceeded, m_readerCancelling);
        showSplitStatus(text(kReaderChecking), StatusColour::orange, true);
        break;
    case WiseposPhase::cancellationUncertain:
        // Cancelling is allowed again here, unlike in the cancelling phase, so staff can repeat
        // the request while the outcome is open.
        setReaderFlags(true, false, false, m_readerSucceeded, m_readerCancelling);
        showSplitStatus(text(kReaderChecking), StatusColour::orange, true);
        break;
    case WiseposPhase::succeeded: {
        // The succeeded flag also keeps revertOrderToCart from putting a paid order back to cart.
        setReaderFlags(false, false, m_readerBusy, true, m_readerCancelling);
        showSplitStatus(kReaderApproved, StatusColour::approvalGreen);
        if (event.order) {
            // After the session has finished telling: finishing may end the session.
            QMetaObject::invokeMethod(
                this,
                [this, paid = *event.order] {
                    QCoro::connect(onWiseposSucceeded(paid), this, [] {});
                },
                Qt::QueuedConnection);
        }
        break;
    }
    case WiseposPhase::failed:
        // Allows a retry and stores whether the reader was busy, which decides the kind of retry
        // in retryReaderPayment. The order stays awaiting payment, as only a cancelled session
        // reverts it.
        setReaderFlags(false, true, event.busy, m_readerSucceeded, m_readerCancelling);
        showSplitStatus(text(kReaderFailed), StatusColour::red);
        Q_EMIT readerStopped();
        break;
    case WiseposPhase::cancelled:
        setReaderFlags(false, false, false, m_readerSucceeded, m_readerCancelling);
        showSplitStatus(text(kReaderCancelled), StatusColour::grey);
        revertOrderToCart();
        Q_EMIT readerStopped();
        break;
    }
}

// Moves a split on to its next leg, or completes the order. With two legs, index 0 and 1500 still
// owed, the next leg follows; if nothing is owed the order is completed even though a leg was
// left.
QCoro::Task<void> PaymentState::onWiseposSucceeded(Order paid)
{
    const MinorUnits balance = order_balance::outstandingBalance(paid);
    const bool split = m_controller.isSplit();
    const int leg = m_controller.currentSplitIndex();
    if (split && m_controller.splitCount() != leg + 1 && balance > 0) {
        // From now on the order holds money, so a later cancelled leg must not send it back to
        // cart.
        m_readerLegPaid = true;
        // The leg's method is stored under its own index before that index moves on.
        m_paidMethods.insert(leg, methodWord(m_selectedMethod));
        m_updatedOrder = paid;
        m_controller.changeCurrentSplitIndex();
        m_controller.fitRemainingSplits(balance);
        endReaderSession();
        if (m_shown) {
            // All flags are cleared, the succeeded one included, so the next leg doesn't start out
            // looking paid.
            setReaderFlags(false, false, false, false, false);
            showSplitStatus(kReaderNextSplit, StatusColour::approvalGreen);
        }
        co_return;
    }
    if (!m_shown) {
        co_return;
    }
    const MinorUnits total = money::fromDecimal(paid.total);
    co_await completePayment(total, total, std::move(paid), true);
}

void PaymentState::revertOrderToCart()
{
    // Reverts only an order this dialog moved itself, and not once a payment was approved, a leg
    // was paid or the outcome was left open.
    if (!m_movedToAwaitingPayment || m_readerSucceeded || m_readerLegPaid
        || m_readerOutcomeLeftOpen) {
        return;
    }
    // Cleared before the request goes out, so a second call sends nothing.
    m_movedToAwaitingPayment = false;
    // The application object owns the task rather than the dialog, so the request can finish after
    // the dialog has closed.
    QObject *const owner = QCoreApplication::instance();
    if (owner && m_services.orders) {
        QCoro::connect(revertCartQuietly(m_services.orders, m_updatedOrder.id), owner, [] {});
    }
}

QCoro::Task<void> PaymentState::cancelReaderPayment()
{
    // The local copy keeps the session alive during the wait, even if endReaderSession drops the
    // member meanwhile.
    const std::shared_ptr<ServerReaderSession> session = m_readerSession;
    if (session) {
        co_await session->cancel();
    }
}

QCoro::Task<void> PaymentState::retryReaderPayment()
{
    const std::shared_ptr<ServerReaderSession> session = m_readerSession;
    if (!session) {
        co_return;
    }
    // The flag comes from the last failed event: a busy reader is cleared before the sale is tried
    // again.
    if (m_readerBusy) {
        co_await session->clearReaderAndRetry();
    } else {
        co_await session->retry();
    }
}

// Returns true only if a manager approved and the outcome is still unknown afterwards. It marks
// and reports the order but doesn't close the dialog or end the session itself.
QCoro::Task<bool> PaymentState::closeWithUnknownReaderOutcome()
{
    QPointer<PaymentState> self(this);
    const std::function<QCoro::Task<bool>(QString)> auth = m_services.requireManagerAuth;
    if (!auth) {
        co_return false;
    }
    const bool granted = co_await auth(kUnknownOutcomeReason);
    // The reader may have answered while the manager was being asked; a known outcome then takes
    // the normal way and nothing is left open.
    if (!granted || !self || !m_shown || !readerOutcomeUnknown()) {
        co_return false;
    }
    // The reader may have charged the card: the order stays awaiting payment for the back
    // office to settle, and the report goes whatever the logging switch says.
    m_readerOutcomeLeftOpen = true;
    // The cart has left cart status on the server: the till lets it go.
    m_updatedOrder.orderStatus = OrderStatus::unconfirmedUnpaid;
    // The report carries the order and the last status shown, so the payment can be looked up
    // later.
    platform::ReportScope scope;
    scope.contexts.insert(QStringLiteral("card_reader_payment"),
        QVariantMap { { QStringLiteral("order_id"), m_updatedOrder.id },
            { QStringLiteral("order_number"), m_updatedOrder.orderId },
            { QStringLiteral("last_status"), m_statusText } });
    scope.fingerprint = QStringList { QStringLiteral("card-reader-outcome-unknown") };
    utils::reportMessage(QStringLiteral("Card reader payment closed with its outcome unknown"),
        platform::ReportLevel::Error, scope);
    co_return true;
}
