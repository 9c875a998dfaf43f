#include "pages/payment/model/payment_state.h"

#include "cache/cache_order_service.h"
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/split_arithmetic.h"
#include "server/app_http_exception.h"
#include "server/order_service.h"
#include "utils/completion_signal.h"
#include "utils/logging.h"

#include "platform/crash_report.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kRecorded = QStringLiteral("Payment recorded. Remaining balance: ");
const QString kCheckConnection = QStringLiteral(". Check the connection and try again.");
const QString kAlreadyPaid = QStringLiteral("This order has already been paid.");

bool isValidation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ValidationException &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The server's own sentence for a failure of its API, else the failure's text.
QString staffText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppHttpException &failure) {
        return failure.message();
    } catch (...) {
        return PaymentState::getErrorMessage(error);
    }
}

void logQuietly(const std::exception_ptr &error, bool report)
{
    utils::LogErrorOptions options = utils::LogErrorOptions().withoutToast();
    if (!report) {
        options = options.withoutReport();
    }
    utils::logError(error, options);
}

// Payment routes address the order by its number.
qint64 orderNumber(const Order &order)
{
    bool ok = false;
    const qint64 number = order.id.toLongLong(&ok);
    if (!ok) {
        throw std::invalid_argument(
            QStringLiteral("The order id \"%1\" is not a number").arg(order.id).toStdString());
    }
    return number;
}

bool isPaid(const Order &order)
{
    return order.paymentStatus && order.paymentStatus->known() == PaymentStatus::paid;
}

bool isCart(const Order &order)
{
    return order.orderStatus && order.orderStatus->known() == OrderStatus::cart;
}

// "OrderStatus.cart" for a known value, the code as sent for an unknown one, null when missing.
template<class E> QVariant enumContext(const std::optional<EnumValue<E>> &value)
{
    if (!value) {
        return {};
    }
    return value->known() ? EnumCodec<E>::text(*value->known()) : value->code();
}

QCoro::Task<void> waitFor(std::shared_ptr<Timers> timers, std::chrono::milliseconds delay)
{
    const auto elapsed = std::make_shared<CompletionSignal>();
    std::function<void()> finish = [elapsed] { elapsed->finish(); };
    const Timers::Handle handle = timers->after(delay, std::move(finish));
    if (!elapsed->finished()) {
        co_await qCoro(elapsed.get(), &CompletionSignal::done);
    }
}

using SnackBar = std::function<void(QString, SnackTone, std::chrono::milliseconds)>;

// Kept free of the dialog: the kick runs on after the dialog has closed.
QCoro::Task<void> kickDrawer(
    std::function<bool()> enabled, std::function<QCoro::Task<void>()> pulse, SnackBar snackBar)
{
    if (!enabled || !enabled() || !pulse) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await pulse();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && snackBar) {
        snackBar(
            QStringLiteral("'Failed to connect to the printer: %1'").arg(describeError(failure)),
            SnackTone::plain, PaymentState::kDrawerFailureShownFor);
    }
}

} // namespace

PaymentState::PaymentState(PaymentController &controller, Order order, PaymentServices services,
    PaymentCallbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_updatedOrder(std::move(order))
    , m_services(std::move(services))
    , m_callbacks(std::move(callbacks))
{ }

PaymentState::~PaymentState() = default;

void PaymentState::setSelectedMethod(std::optional<PaymentMethodDto> method)
{
    m_selectedMethod = std::move(method);
    Q_EMIT changed();
}

void PaymentState::setUpdatedOrder(Order order)
{
    m_updatedOrder = std::move(order);
    Q_EMIT changed();
}

void PaymentState::setProcessing(bool processing)
{
    m_processing = processing;
    Q_EMIT changed();
}

void PaymentState::setReaderFlags(
    bool canCancel, bool canRetry, bool readerBusy, bool readerSucceeded, bool readerCancelling)
{
    m_canCancel = canCancel;
    m_canRetry = canRetry;
    m_readerBusy = readerBusy;
    m_readerSucceeded = readerSucceeded;
    m_readerCancelling = readerCancelling;
    Q_EMIT changed();
}

MinorUnits PaymentState::amountDue() const
{
    return order_balance::outstandingBalance(m_updatedOrder);
}

MinorUnits PaymentState::cardAmountCents() const
{
    if (m_controller.isSplit()) {
        return m_controller.legAmounts().value(m_controller.currentSplitIndex(), 0);
    }
    return amountDue();
}

bool PaymentState::isUnderPayment() const
{
    const bool payLater
        = m_selectedMethod && m_selectedMethod->paymentType == QLatin1String("pay_later");
    return !payLater && !m_controller.isSplit() && amountDue() > m_controller.amountCents();
}

MinorUnits PaymentState::serverRemaining(const Order &order)
{
    return isPaid(order) ? 0 : order_balance::outstandingBalance(order);
}

// Tenders.

QCoro::Task<void> PaymentState::cashPayment()
{
    QPointer<PaymentState> self(this);
    std::exception_ptr failure;
    std::function<void()> kick = drawerKick();
    try {
        co_await cashOrderBody(std::move(kick));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    utils::logError(failure);
    if (self && m_services.loggingEnabled && m_services.loggingEnabled()) {
        const QVariantMap hint { { QStringLiteral("location"), QStringLiteral("cashPayment") },
            { QStringLiteral("error"), describeError(failure) } };
        utils::reportException(failure, platform::ReportLevel::Error, {}, hint);
    }
}

QCoro::Task<void> PaymentState::cashOrderBody(std::function<void()> kick)
{
    QPointer<PaymentState> self(this);
    const Pending pending = co_await settleUnknownOutcome();
    if (!self || pending != Pending::none) {
        if (pending == Pending::recorded) {
            kick();
        }
        co_return;
    }
    if (m_controller.isSplit()) {
        const Order order = co_await legOrder();
        if (!self) {
            co_return;
        }
        const bool paid = co_await paySplitLeg(order);
        if (paid) {
            kick();
        }
        co_return;
    }
    co_await payCash(m_updatedOrder, kick);
}

QCoro::Task<void> PaymentState::cashPaymentCart()
{
    QPointer<PaymentState> self(this);
    std::exception_ptr failure;
    std::function<void()> kick = drawerKick();
    try {
        co_await cartBody(std::move(kick));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        failTender(failure, QStringLiteral("cashPaymentCart"), true);
    }
}

QCoro::Task<void> PaymentState::cardPayment()
{
    QPointer<PaymentState> self(this);
    std::exception_ptr failure;
    try {
        co_await cardOrderBody();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        failTender(failure, QStringLiteral("cardPayment"), false);
    }
}

QCoro::Task<void> PaymentState::cardPaymentCart()
{
    QPointer<PaymentState> self(this);
    std::exception_ptr failure;
    std::function<void()> noDrawer;
    try {
        co_await cartBody(std::move(noDrawer));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        failTender(failure, QStringLiteral("cardPaymentCart"), true);
    }
}

QCoro::Task<void> PaymentState::cardOrderBody()
{
    QPointer<PaymentState> self(this);
    if (isPaid(m_updatedOrder)) {
        alreadyPaid();
        co_return;
    }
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
    co_await payRecorded(m_updatedOrder);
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
    if (!isCart(m_updatedOrder)) {
        if (cash) {
            co_await cashOrderBody(kick);
        } else {
            co_await cardOrderBody();
        }
        co_return;
    }
    const std::shared_ptr<CacheOrderService> cache = m_services.orderCache;
    const Order confirmed = co_await cache->confirm(m_updatedOrder.id);
    if (!self) {
        co_return;
    }
    m_updatedOrder = confirmed;
    if (m_controller.isSplit()) {
        const bool paid = co_await paySplitLeg(confirmed);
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

QCoro::Task<void> PaymentState::payCash(Order order, std::function<void()> kick)
{
    QPointer<PaymentState> self(this);
    const MinorUnits tendered = m_controller.amountCents();
    const MinorUnits balance = order_balance::outstandingBalance(order);
    const MinorUnits amount = std::min(tendered, balance);
    const MinorUnits change = std::max<MinorUnits>(0, tendered - amount);
    const qint64 number = orderNumber(order);
    const qint64 method = methodId();
    std::exception_ptr failure;
    Order answer;
    try {
        answer = co_await payOrder(number, method, amount, tendered, change);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        const SingleRecovery recovery = co_await recoverSinglePayment(failure, tendered, balance);
        if (recovery == SingleRecovery::recordedHere) {
            kick();
        }
        co_return;
    }
    m_updatedOrder = answer;
    co_await completePayment(money::fromDecimal(answer.total), tendered, answer, false);
    kick();
}

// A tender taken elsewhere books what it covers of the balance, never a keyed surplus; the
// completion hands on that booked amount too, so no change is shown for it.
QCoro::Task<void> PaymentState::payRecorded(Order order)
{
    QPointer<PaymentState> self(this);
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
        co_await recoverSinglePayment(failure, amount, before);
        co_return;
    }
    m_updatedOrder = answer;
    co_await completePayment(money::fromDecimal(answer.total), amount, answer, false);
}

QCoro::Task<Order> PaymentState::payOrder(qint64 number, qint64 method, MinorUnits amount,
    std::optional<MinorUnits> tendered, std::optional<MinorUnits> change)
{
    OrderPaymentExtras extras;
    if (tendered) {
        extras.tendered = money::toWire(*tendered);
    }
    if (change) {
        extras.change = money::toWire(*change);
    }
    const std::shared_ptr<CacheOrderService> cache = m_services.orderCache;
    co_return co_await cache->pay(number, method, money::toWire(amount), std::move(extras));
}

// Legs.

QCoro::Task<Order> PaymentState::legOrder()
{
    // The first leg always starts from a fresh order.
    if (m_controller.currentSplitIndex() != 0) {
        const Order order = m_updatedOrder;
        co_return order;
    }
    co_return co_await refreshOrderFromServer();
}

QCoro::Task<bool> PaymentState::paySplitLeg(Order order)
{
    QPointer<PaymentState> self(this);
    m_updatedOrder = order;
    const MinorUnits remaining = serverRemaining(order);
    m_controller.fitRemainingSplits(remaining);
    if (remaining <= 0) {
        co_await advanceSplit(order);
        co_return false;
    }
    const MinorUnits leg = split_payment::clampSplitLeg(
        m_controller.legAmounts().value(m_controller.currentSplitIndex(), 0), remaining);
    if (leg <= 0) {
        showSplitStatus(QStringLiteral("This split is %1 \u2014 edit it or move the amount to "
                                       "another split.")
                            .arg(moneyText(0)),
            StatusColour::red);
        co_return false;
    }
    const qint64 number = orderNumber(order);
    const qint64 method = methodId();
    std::exception_ptr failure;
    Order answer;
    try {
        answer = co_await payOrder(number, method, leg);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return !failure;
    }
    if (failure) {
        co_await recoverSplitLeg(failure, remaining);
        co_return false;
    }
    recordLeg(leg);
    m_updatedOrder = answer;
    co_await advanceSplit(answer);
    co_return true;
}

QCoro::Task<void> PaymentState::recoverSplitLeg(
    std::exception_ptr error, MinorUnits remainingBefore)
{
    QPointer<PaymentState> self(this);
    const bool validation = isValidation(error);
    logQuietly(error, !validation);
    const QString text = staffText(error);
    std::exception_ptr readFailure;
    Order fresh;
    try {
        fresh = co_await refreshOrderFromServer();
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (readFailure) {
        logQuietly(readFailure, true);
        if (!validation) {
            m_unknown = UnknownOutcome { remainingBefore, m_controller.amountCents(), true };
        }
        showSplitStatus(text + kCheckConnection, StatusColour::red);
        co_return;
    }
    const MinorUnits remaining = serverRemaining(fresh);
    if (!validation && remainingBefore > remaining) {
        // The balance fell although the call failed: the server took the leg.
        recordLeg(remainingBefore - remaining);
    } else if (remaining > 0) {
        m_controller.fitRemainingSplits(remaining);
        showSplitStatus(text + QStringLiteral(". Remaining balance: ") + moneyText(remaining),
            StatusColour::red);
        co_return;
    }
    co_await advanceSplit(fresh);
}

QCoro::Task<void> PaymentState::advanceSplit(Order order)
{
    const MinorUnits remaining = serverRemaining(order);
    SplitStep step = SplitStep::collectRemainder;
    if (remaining <= 0) {
        step = SplitStep::settled;
    } else if (m_controller.currentSplitIndex() < m_controller.splitCount() - 1) {
        step = SplitStep::nextLeg;
    }
    switch (step) {
    case SplitStep::settled: {
        showSplitStatus(QString(), StatusColour::blue);
        const MinorUnits total = money::fromDecimal(order.total);
        co_await completePayment(total, total, order, false);
        co_return;
    }
    case SplitStep::nextLeg:
        m_controller.changeCurrentSplitIndex();
        m_controller.fitRemainingSplits(remaining);
        break;
    case SplitStep::collectRemainder:
        m_controller.resetSplits();
        m_controller.setAmount(remaining);
        break;
    }
    showSplitStatus(remainingText(remaining), StatusColour::blue);
}

QCoro::Task<Order> PaymentState::refreshOrderFromServer()
{
    QPointer<PaymentState> self(this);
    const QString id = m_updatedOrder.id;
    const std::shared_ptr<OrderService> orders = m_services.orders;
    const Order fresh = co_await orders->getOrder(id);
    CacheOrderService::evictOrder(id);
    if (self) {
        m_updatedOrder = fresh;
    }
    co_return fresh;
}

// Recovery.

QCoro::Task<PaymentState::Pending> PaymentState::settleUnknownOutcome()
{
    if (!m_unknown) {
        co_return Pending::none;
    }
    QPointer<PaymentState> self(this);
    const UnknownOutcome unknown = *m_unknown;
    std::exception_ptr readFailure;
    Order fresh;
    try {
        fresh = co_await refreshOrderFromServer();
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (!self) {
        co_return Pending::unresolved;
    }
    if (readFailure) {
        logQuietly(readFailure, true);
        showSplitStatus(staffText(readFailure) + kCheckConnection, StatusColour::red);
        co_return Pending::unresolved;
    }
    m_unknown.reset();
    const MinorUnits remaining = serverRemaining(fresh);
    if (unknown.balanceBefore <= remaining) {
        co_return Pending::none; // not taken: pay from the fresh order
    }
    if (unknown.split) {
        recordLeg(unknown.balanceBefore - remaining);
        co_await advanceSplit(fresh);
        co_return Pending::recorded;
    }
    const SingleRecovery outcome
        = co_await settleSingle(fresh, QString(), false, unknown.keyed, unknown.balanceBefore);
    co_return outcome == SingleRecovery::recordedHere ? Pending::recorded : Pending::unresolved;
}

QCoro::Task<SingleRecovery> PaymentState::recoverSinglePayment(
    std::exception_ptr error, MinorUnits keyed, MinorUnits balanceBefore)
{
    QPointer<PaymentState> self(this);
    const bool validation = isValidation(error);
    logQuietly(error, !validation);
    const QString text = staffText(error);
    std::exception_ptr readFailure;
    Order fresh;
    try {
        fresh = co_await refreshOrderFromServer();
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (!self) {
        co_return SingleRecovery::failed;
    }
    if (readFailure) {
        logQuietly(readFailure, true);
        if (!validation) {
            m_unknown = UnknownOutcome { balanceBefore, keyed, false };
        }
        showSplitStatus(text + kCheckConnection, StatusColour::red);
        co_return SingleRecovery::failed;
    }
    co_return co_await settleSingle(fresh, text, validation, keyed, balanceBefore);
}

QCoro::Task<SingleRecovery> PaymentState::settleSingle(
    Order fresh, QString text, bool validation, MinorUnits keyed, MinorUnits balanceBefore)
{
    const MinorUnits remaining = serverRemaining(fresh);
    const bool recorded = !validation && balanceBefore > remaining;
    if (remaining > 0) {
        m_controller.setAmount(remaining);
        if (recorded) {
            showSplitStatus(remainingText(remaining), StatusColour::blue);
            co_return SingleRecovery::recordedHere;
        }
        showSplitStatus(text + QStringLiteral(". Remaining balance: ") + moneyText(remaining),
            StatusColour::red);
        co_return SingleRecovery::failed;
    }
    showSplitStatus(QString(), StatusColour::blue);
    const MinorUnits total = money::fromDecimal(fresh.total);
    co_await completePayment(total, recorded ? keyed : total, fresh, false);
    co_return recorded ? SingleRecovery::recordedHere : SingleRecovery::settledElsewhere;
}

// Completion.

QCoro::Task<void> PaymentState::completePayment(
    MinorUnits total, MinorUnits tendered, Order order, bool viaCardReader)
{
    QPointer<PaymentState> self(this);
    m_completed = true;
    if (m_services.clearItemSplit) {
        m_services.clearItemSplit(m_updatedOrder.id);
    }
    Order paid = std::move(order);
    if (m_movedToAwaitingPayment) {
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
        showSplitStatus(staffText(failure)
                + QStringLiteral(". The order was not sent \u2014 take the rest of the payment, "
                                 "or close and try again."),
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

std::function<void()> PaymentState::drawerKick() const
{
    return [enabled = m_services.kickCashDrawer, pulse = m_services.pulseDrawer,
               snackBar = m_services.snackBar] {
        QObject *const owner = QCoreApplication::instance();
        if (owner) {
            QCoro::connect(kickDrawer(enabled, pulse, snackBar), owner, [] {});
        }
    };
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

// The status line and the dialog.

void PaymentState::showSplitStatus(const QString &text, StatusColour colour, bool busy)
{
    if (!m_shown) {
        return;
    }
    m_statusText = text;
    m_statusColour = colour;
    m_statusBusy = busy;
    Q_EMIT changed();
}

void PaymentState::dispose()
{
    m_shown = false;
}

QString PaymentState::methodWord(const std::optional<PaymentMethodDto> &method)
{
    if (!method) {
        return {};
    }
    if (method->paymentType == QLatin1String("stripe")
        || method->paymentType == QLatin1String("viva")
        || method->paymentName == QLatin1String("Stripe")) {
        return QStringLiteral("card reader");
    }
    if (method->paymentType == QLatin1String("pay_later")) {
        return QStringLiteral("pay later");
    }
    return method->paymentName.toLower();
}

QString PaymentState::getErrorMessage(const std::exception_ptr &error)
{
    const QString text = describeError(error);
    static const QString prefix = QStringLiteral("Exception: ");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

void PaymentState::recordLeg(MinorUnits amount)
{
    const int index = m_controller.currentSplitIndex();
    m_controller.recordPaidLeg(amount);
    m_paidMethods.insert(index, methodWord(m_selectedMethod));
    Q_EMIT changed();
}

QString PaymentState::moneyText(MinorUnits amount) const
{
    return money::format(m_services.currencySymbol, amount);
}

QString PaymentState::remainingText(MinorUnits remaining) const
{
    return kRecorded + moneyText(remaining);
}

void PaymentState::snack(
    const QString &text, SnackTone tone, std::chrono::milliseconds shownFor) const
{
    if (m_services.snackBar) {
        m_services.snackBar(text, tone, shownFor);
    }
}

void PaymentState::alreadyPaid()
{
    snack(kAlreadyPaid, SnackTone::attention, kAlreadyPaidShownFor);
    close();
}

void PaymentState::close()
{
    if (m_shown && m_callbacks.onClose) {
        const std::function<void()> onClose = m_callbacks.onClose;
        onClose();
    }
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

qint64 PaymentState::methodId() const
{
    if (!m_selectedMethod) {
        throw std::logic_error("No payment method is selected");
    }
    return m_selectedMethod->id;
}
