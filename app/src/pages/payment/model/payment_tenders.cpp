// The tenders that record a payment with the server: cash (with the drawer), cards taken
// elsewhere and any other recorded tender, on an order or on a cart confirmed first.
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/payment_support.h"
#include "pages/payment/model/split_arithmetic.h"

#include "cache/cache_order_service.h"
#include "server/app_http_exception.h"
#include "utils/logging.h"

#include "platform/crash_report.h"

#include <QPointer>

#include <algorithm>

using namespace payment_support;

namespace {
const QString kAlreadyPaidText = QStringLiteral("This order has already been paid.");
} // namespace

QCoro::Task<void> PaymentState::cashPayment()
{
    return runTender(Tender { true, false, QStringLiteral("cashPayment") });
}

QCoro::Task<void> PaymentState::cashPaymentCart()
{
    return runTender(Tender { true, true, QStringLiteral("cashPaymentCart") });
}

QCoro::Task<void> PaymentState::cardPayment()
{
    return runTender(Tender { false, false, QStringLiteral("cardPayment") });
}

QCoro::Task<void> PaymentState::cardPaymentCart()
{
    return runTender(Tender { false, true, QStringLiteral("cardPaymentCart") });
}

QCoro::Task<void> PaymentState::runTender(Tender tender)
{
    QPointer<PaymentState> self(this);
    std::exception_ptr failure;
    std::function<void()> kick;
    if (tender.cash) {
        // A payment that completes the order hands its drawer on with the completion (it opens
        // after the receipt); a leg that leaves a balance opens it here.
        const auto outcome = std::make_shared<DrawerOutcome>();
        m_tenderDrawer = std::make_shared<TenderDrawer>(drawerKick(outcome), outcome);
        kick = [drawer = m_tenderDrawer] { drawer->ask(); };
    }
    try {
        if (tender.cart) {
            co_await cartBody(std::move(kick));
        } else if (tender.cash) {
            co_await cashOrderBody(std::move(kick));
        } else {
            co_await cardOrderBody();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (m_tenderDrawer && !failure) {
            tellDrawerOfLeg(m_tenderDrawer->outcome());
        }
        m_tenderDrawer.reset();
    }
    if (!failure) {
        co_return;
    }
    if (tender.cart || !tender.cash) {
        if (self) {
            failTender(failure, tender.location, tender.cart);
        }
        co_return;
    }
    // Cash on an order keeps the dialog: the failure is logged and reported only.
    utils::logError(failure);
    if (self && m_services.loggingEnabled && m_services.loggingEnabled()) {
        const QVariantMap hint { { QStringLiteral("location"), tender.location },
            { QStringLiteral("error"), describeError(failure) } };
        utils::reportException(failure, platform::ReportLevel::Error, {}, hint);
    }
}

QCoro::Task<void> PaymentState::cashOrderBody(std::function<void()> kick)
{
    QPointer<PaymentState> self(this);
    const bool readFirst = !outcomeUnknown();
    // A payment found taken opens the drawer by its own tender.
    const Pending pending = co_await settleUnknownOutcome();
    if (!self || pending != Pending::none) {
        co_return;
    }
    if (m_controller.isSplit()) {
        const MinorUnits tendered = m_controller.amountCents();
        const Order order = co_await legOrder();
        if (!self) {
            co_return;
        }
        const bool paid = co_await paySplitLeg(order, tendered);
        if (paid) {
            kick();
        }
        co_return;
    }
    const Order order = co_await singlePaymentOrder(readFirst);
    if (self) {
        co_await payCash(order, kick);
    }
}

QCoro::Task<void> PaymentState::cardOrderBody()
{
    QPointer<PaymentState> self(this);
    if (isPaid(m_updatedOrder)) {
        alreadyPaid();
        co_return;
    }
    const bool readFirst = !outcomeUnknown();
    const Pending pending = co_await settleUnknownOutcome();
    if (!self || pending != Pending::none) {
        co_return;
    }
    if (m_controller.isSplit()) {
        const Order order = co_await legOrder();
        if (self) {
            co_await paySplitLeg(order);
        }
        co_return;
    }
    const Order order = co_await singlePaymentOrder(readFirst);
    if (self) {
        co_await payRecorded(order);
    }
}

// The balance the dialog was opened with may be old (the hub or another till may have taken part
// of it), so a single payment pays from the order read now, as the first leg of a split does.
// An unknown outcome settled just before has read it already.
QCoro::Task<Order> PaymentState::singlePaymentOrder(bool read)
{
    if (!read) {
        const Order order = m_updatedOrder;
        co_return order;
    }
    co_return co_await refreshOrderFromServer();
}

// Nothing is sent when the order read now leaves nothing to pay, or more than was keyed; staff
// are told why and the dialog shows the order as read.
bool PaymentState::refusedSinglePayment(const Order &order, MinorUnits keyed)
{
    const MinorUnits balance = serverRemaining(order);
    if (balance <= 0) {
        if (isPaid(order)) {
            alreadyPaid();
        } else {
            showSplitStatus(kNothingToPayText, StatusColour::orange);
        }
        return true;
    }
    if (keyed < balance) {
        showSplitStatus(
            QStringLiteral("The balance is now %1.").arg(moneyText(balance)), StatusColour::red);
        return true;
    }
    return false;
}

// A cart is confirmed first and then paid as the order it became; once confirmed inside this
// dialog, the next try is an ordinary order payment (the cart is not confirmed twice).
QCoro::Task<void> PaymentState::cartBody(std::function<void()> kick)
{
    QPointer<PaymentState> self(this);
    const bool cash = bool(kick);
    if (isPaid(m_updatedOrder)) {
        alreadyPaid();
        co_return;
    }
    if (isCart(m_updatedOrder) && outcomeUnknown()) {
        // Paid on the server from an earlier opening: the order's read comes first.
        const Pending pending = co_await settleUnknownOutcome();
        if (!self || pending != Pending::none) {
            co_return;
        }
    }
    if (!isCart(m_updatedOrder)) {
        if (cash) {
            co_await cashOrderBody(kick);
        } else {
            co_await cardOrderBody();
        }
        co_return;
    }
    const std::shared_ptr<CacheOrderService> cache = m_services.orderCache;
    std::exception_ptr confirmFailure;
    Order confirmed;
    try {
        confirmed = co_await cache->confirm(m_updatedOrder.id);
    } catch (...) {
        confirmFailure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (confirmFailure) {
        // The confirm may have gone through with its answer lost (then a second one is refused
        // as "not a cart"): the order read now says. No longer a cart, it is paid as an order.
        const bool stillCart = co_await stillACart();
        if (!self) {
            co_return;
        }
        if (stillCart) {
            std::rethrow_exception(confirmFailure);
        }
        if (cash) {
            co_await cashOrderBody(kick);
        } else {
            co_await cardOrderBody();
        }
        co_return;
    }
    m_updatedOrder = confirmed;
    if (m_controller.isSplit()) {
        const std::optional<MinorUnits> tendered
            = cash ? std::optional(m_controller.amountCents()) : std::nullopt;
        const bool paid = co_await paySplitLeg(confirmed, tendered);
        if (paid && cash) {
            kick();
        }
        co_return;
    }
    if (cash) {
        co_await payCash(confirmed, kick);
    } else {
        co_await payRecorded(confirmed);
    }
}

// True unless the order read now has left cart status; a failed read counts as a cart.
QCoro::Task<bool> PaymentState::stillACart()
{
    QPointer<PaymentState> self(this);
    std::exception_ptr readFailure;
    Order fresh;
    try {
        fresh = co_await refreshOrderFromServer();
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (readFailure) {
        logQuietly(readFailure, true);
        co_return true;
    }
    co_return !self || isCart(fresh);
}

// The complete screen shows what was booked: the amount, what was handed over and the change,
// as they were sent.
QCoro::Task<void> PaymentState::payCash(Order order, std::function<void()> kick)
{
    QPointer<PaymentState> self(this);
    const MinorUnits tendered = m_controller.amountCents();
    if (refusedSinglePayment(order, tendered)) {
        co_return;
    }
    const MinorUnits balance = serverRemaining(order);
    const cash_tender::Booking booking = cash_tender::book(tendered, balance);
    const qint64 number = orderNumber(order);
    const qint64 method = methodId();
    std::exception_ptr failure;
    Order answer;
    try {
        answer
            = co_await payOrder(number, method, booking.amount, booking.tendered, booking.change);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        const SingleRecovery recovery = co_await recoverSinglePayment(failure);
        if (recovery == SingleRecovery::recordedHere) {
            kick();
        }
        co_return;
    }
    m_updatedOrder = answer;
    co_await completePayment(booking.amount, booking.tendered, answer, false);
    kick();
}

// A tender taken elsewhere books what it covers of the balance, never a keyed surplus; the
// completion hands on that booked amount too, so no change is shown for it.
QCoro::Task<void> PaymentState::payRecorded(Order order)
{
    QPointer<PaymentState> self(this);
    if (refusedSinglePayment(order, m_controller.amountCents())) {
        co_return;
    }
    const MinorUnits before = serverRemaining(order);
    const MinorUnits amount = std::min(m_controller.amountCents(), before);
    const qint64 number = orderNumber(order);
    const qint64 method = methodId();
    std::exception_ptr failure;
    Order answer;
    try {
        answer = co_await payOrder(number, method, amount);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        co_await recoverSinglePayment(failure);
        co_return;
    }
    m_updatedOrder = answer;
    co_await completePayment(amount, amount, answer, false);
}

// The call is noted before it goes, so that an answer lost (or a restart while it is on its way)
// leaves it standing for the order until a read settles it. It is the attempt: the same body sent
// again goes under the same request id, any other body under a new one. Only an answer (done or
// refused) forgets it here; a 409 or a 5xx may have been booked and leaves it standing.
QCoro::Task<Order> PaymentState::payOrder(qint64 number, qint64 method, MinorUnits amount,
    std::optional<MinorUnits> tendered, std::optional<MinorUnits> change)
{
    QPointer<PaymentState> self(this);
    const std::shared_ptr<UnknownOutcomeStore> outcomes = m_services.outcomes;
    UnknownOutcome call;
    call.kind = UnknownOutcome::kPayment;
    call.subjectId = m_updatedOrder.id;
    call.tender = QString::number(method);
    call.amount = amount;
    call.before = serverRemaining(m_updatedOrder);
    call.keyed = tendered.value_or(amount);
    call.change = change.value_or(0);
    call.split = m_controller.isSplit();
    call.legsBefore = legIds(m_updatedOrder);
    call.requestId = outcomes->requestIdFor(call);
    const std::optional<UnknownOutcome> standing = outcomes->find(call.kind, call.subjectId);
    if (standing && standing->requestId == call.requestId) {
        // A retry: its booking is a leg the order did not list when it was first sent.
        call.legsBefore = standing->legsBefore;
    }
    m_attempt = call;
    // Not noted on disk it still stands for this program (a retry keeps its request id), but a
    // restart before the answer would forget it: staff are told before it goes.
    m_attemptNotNoted = !outcomes->keep(call);
    if (m_attemptNotNoted) {
        snack(kNotNotedText, SnackTone::attention, kNotNotedShownFor);
    }
    OrderPaymentExtras extras;
    if (tendered) {
        extras.tendered = money::toWire(*tendered);
    }
    if (change) {
        extras.change = money::toWire(*change);
    }
    extras.requestId = call.requestId;
    const std::shared_ptr<CacheOrderService> cache = m_services.orderCache;
    std::exception_ptr failure;
    Order answer;
    try {
        answer = co_await cache->pay(number, method, money::toWire(amount), std::move(extras));
    } catch (...) {
        failure = std::current_exception();
    }
    if (callOutcome(failure) != CallOutcome::unknown) {
        outcomes->settle(call.kind, call.subjectId);
    } else if (self && !m_warnedRequest.isEmpty()) {
        m_warningOutrun = true;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return answer;
}

// The screen stays up saying so: staff opened it to take money, and a screen that just closed
// would leave them guessing whether anything was taken.
void PaymentState::alreadyPaid()
{
    snack(kAlreadyPaidText, SnackTone::attention, kAlreadyPaidShownFor);
    showSplitStatus(kAlreadyPaidStatus, StatusColour::orange);
}

void PaymentState::failTender(
    const std::exception_ptr &error, const QString &location, bool cartContext)
{
    // The bar below is the one message staff see for it.
    utils::logError(error, utils::LogErrorOptions().withoutToast());
    const bool validation = isValidation(error);
    snack(validation ? QStringLiteral("Payment validation failed: ") + staffText(error)
                     : QStringLiteral("Payment failed. Please try again."),
        SnackTone::negative, kFailureShownFor);
    if (m_services.loggingEnabled && m_services.loggingEnabled()) {
        const QString text = describeError(error);
        QVariantMap hint { { QStringLiteral("location"), location },
            { QStringLiteral("error"), text }, { QStringLiteral("order_id"), m_updatedOrder.id },
            { QStringLiteral("order_status"), enumContext(m_updatedOrder.orderStatus) },
            { QStringLiteral("payment_status"), enumContext(m_updatedOrder.paymentStatus) } };
        if (cartContext) {
            hint.insert(QStringLiteral("is_web_order"),
                m_updatedOrder.isWeborder ? QVariant(*m_updatedOrder.isWeborder) : QVariant());
            hint.insert(QStringLiteral("amount_cents"), m_controller.amountCents());
            hint.insert(QStringLiteral("payment_method_id"),
                m_selectedMethod ? QVariant(m_selectedMethod->id) : QVariant());
            hint.insert(QStringLiteral("api_error_details"), text);
        }
        utils::reportException(error, platform::ReportLevel::Error, {}, hint);
    }
    close();
}
