#include "pages/payment/model/payment_screen_controller.h"

#include "cache/cache_order_service.h"
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_end_flow.h"
#include "pages/payment/model/payment_support.h"
#include "pages/payment/model/pos_payment_model.h"
#include "services/terminal_settings_safety.h"
#include "shared/utils/amount_input/amount_input.h"
#include "utils/logging.h"

#include <QCoreApplication>

#include <utility>

namespace {

QCoro::Task<void> resolveReaderAhead(
    std::function<QCoro::Task<std::optional<CardReaderSelection>>()> resolve)
{
    try {
        co_await resolve();
    } catch (...) {
        payment_support::logQuietly(std::current_exception(), true);
    }
}

// The item split dialog's bill print, while the payment model is there.
QCoro::Task<std::optional<QString>> guestBillsOf(QPointer<PaymentState> state, ItemSplit plan)
{
    if (!state) {
        co_return std::nullopt;
    }
    co_return co_await state->printGuestBills(std::move(plan));
}

} // namespace

PaymentScreenController::PaymentScreenController(PaymentUi &ui,
    const PaymentScreenServices &services, Order order, PaymentInfoData info,
    PaymentDialog::Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_ui(ui)
    , m_splitsHeld(services.splits ? services.splits : std::make_shared<PaymentController>())
    , m_splits(*m_splitsHeld)
    , m_original(order)
    , m_info(std::move(info))
    , m_services(services.payment ? services.payment() : PaymentServices {})
    , m_callbacks(std::move(callbacks))
{
    if (m_services.gate) {
        // No remote settings are applied while the screen is open.
        m_services.gate->registerCheck(this, [] { return true; });
    }
    m_splits.resetSplits();
    const QPointer<PaymentScreenController> self(this);
    PaymentCallbacks stateCallbacks;
    // The screen ends its own payments: it closes, and the end (the opener's reaction, the
    // receipt, the drawer, the payment-complete screen) runs on without it.
    const std::shared_ptr<PaymentEnd> end
        = services.end ? services.end : std::make_shared<PaymentEndFlow>(PaymentEndServices {});
    stateCallbacks.onPaymentComplete
        = [self, end, opener = m_callbacks](PaymentCompletion completion) {
              if (self) {
                  self->finish();
              }
              QCoro::connect(
                  end->finish(std::move(completion), opener), QCoreApplication::instance(), [] {});
          };
    stateCallbacks.onClose = [self] {
        if (self) {
            self->finish();
        }
    };
    m_state = new PaymentState(m_splits, std::move(order), m_services, stateCallbacks, this);
    if (!m_info.paymentMethods.isEmpty()) {
        m_state->setSelectedMethod(m_info.paymentMethods.first());
    }
    keyStandingAttempt();
    m_state->restoreItemSplit();
    connect(m_state, &PaymentState::changed, this, &PaymentScreenController::changed);
    connect(&m_splits, &PaymentController::changed, this, &PaymentScreenController::changed);
    // Queued: the session has finished telling before the screen closes and ends it.
    connect(
        m_state, &PaymentState::readerStopped, this,
        [this] {
            if (std::exchange(m_closeWhenReaderStops, false)) {
                QCoro::connect(close(), this, [] {});
            }
        },
        Qt::QueuedConnection);
    if (m_services.readers.resolve) {
        // The reader lists are loaded before a card reader payment is asked for.
        QCoro::connect(resolveReaderAhead(m_services.readers.resolve), this, [] {});
    }
}

PaymentScreenController::~PaymentScreenController()
{
    dispose();
}

bool PaymentScreenController::inputBlocked() const
{
    return m_state->processing() || m_state->completed();
}

// A payment of this order whose answer was lost (before a restart, or in an earlier showing)
// opens with its tender and what was handed over keyed, so that Confirm again is its retry (the
// same body under the same request id) rather than a new payment.
void PaymentScreenController::keyStandingAttempt()
{
    const std::optional<UnknownOutcome> standing = m_state->standingOutcome();
    if (!standing) {
        return;
    }
    for (const PaymentMethodDto &method : m_info.paymentMethods) {
        if (QString::number(method.id) == standing->tender) {
            m_state->setSelectedMethod(method);
            // A leg of a split is keyed once the split is set up again; the screen opens whole.
            if (!standing->split) {
                m_splits.setAmount(standing->keyed);
            }
            return;
        }
    }
}

bool PaymentScreenController::balanceHeld() const
{
    return m_state->outcomeUnknown();
}

bool PaymentScreenController::partPaidOpen() const
{
    return m_state->movedToAwaitingPayment() && m_state->readerLegPaid() && !m_state->completed();
}

bool PaymentScreenController::result() const
{
    return !m_state->completed() && payment_support::isCart(m_original)
        && !payment_support::isCart(m_state->updatedOrder());
}

// Tender and keypad.

void PaymentScreenController::selectMethod(const QString &id)
{
    if (inputBlocked()) {
        return;
    }
    for (const PaymentMethodDto &method : m_info.paymentMethods) {
        if (QString::number(method.id) == id) {
            m_state->setSelectedMethod(method);
            m_splits.setAmount(method.isCard() ? m_state->cardAmountCents() : 0);
            return;
        }
    }
}

void PaymentScreenController::followCardAmount()
{
    const std::optional<PaymentMethodDto> &selected = m_state->selectedMethod();
    if (selected && selected->isCard() && !inputBlocked()
        && m_splits.amountCents() != m_state->cardAmountCents()) {
        m_splits.setAmount(m_state->cardAmountCents());
    }
}

void PaymentScreenController::keyDigits(const QString &digits)
{
    if (!inputBlocked()) {
        m_splits.setAmount(amount_input::appendAmountDigit(m_splits.amountCents(), digits));
    }
}

void PaymentScreenController::keyBackspace()
{
    if (!inputBlocked()) {
        m_splits.setAmount(amount_input::removeAmountDigit(m_splits.amountCents()));
    }
}

void PaymentScreenController::keyReset()
{
    if (inputBlocked()) {
        return;
    }
    if (m_splits.isSplit() && m_splits.currentSplitIndex() == 0) {
        m_splits.toggleSplitPayment(m_state->amountDue());
    }
    m_splits.setAmount(0);
}

void PaymentScreenController::keyAmount(MinorUnits amount)
{
    if (!inputBlocked()) {
        m_splits.setAmount(amount);
    }
}

void PaymentScreenController::keyQuickAmount(int index)
{
    if (!inputBlocked() && index >= 0 && index < m_info.noteValues.size()) {
        m_splits.setAmount(m_info.noteValues.at(index).value * 100);
    }
}

// The leg keys.

void PaymentScreenController::toggleSplit()
{
    if (!inputBlocked()) {
        m_splits.toggleSplitPayment(m_state->amountDue());
    }
}

void PaymentScreenController::moreSplits()
{
    if (inputBlocked()) {
        return;
    }
    if (m_splits.isSplit()) {
        m_splits.increaseSplits();
    } else {
        m_splits.toggleSplitPayment(m_state->amountDue());
    }
}

void PaymentScreenController::fewerSplits()
{
    if (inputBlocked() || !m_splits.isSplit()) {
        return;
    }
    if (m_splits.splitCount() > 2) {
        m_splits.decreaseSplits();
    } else {
        m_splits.toggleSplitPayment(m_state->amountDue());
    }
}

// Evenly: two even legs from no split, or the legs of a split by item made even (while none is
// paid); an even split stays as it is.
void PaymentScreenController::splitMode(bool byItem)
{
    if (inputBlocked()) {
        return;
    }
    if (byItem) {
        QCoro::connect(openItemSplit(), this, [] {});
    } else if (m_splits.splitByItem()) {
        m_splits.useEvenSplit();
    } else if (!m_splits.isSplit()) {
        m_splits.toggleSplitPayment(m_state->amountDue());
    }
}

QCoro::Task<void> PaymentScreenController::editLeg(int index)
{
    if (inputBlocked() || !m_splits.isSplit() || index < 0 || index >= m_splits.legAmounts().size()
        || m_splits.isSplitPaid(index)) {
        co_return;
    }
    const QPointer<PaymentScreenController> self(this);
    const QString subtitle
        = QStringLiteral("Split %1 of %2").arg(index + 1).arg(m_splits.splitCount());
    const std::optional<MinorUnits> amount
        = co_await m_ui.askLegAmount(m_splits.legAmounts().at(index), subtitle);
    // The legs may have moved on while the dialog was up; a paid leg is never changed.
    if (!amount || !self || inputBlocked() || !m_splits.isSplit() || index >= m_splits.splitCount()
        || m_splits.isSplitPaid(index)) {
        co_return;
    }
    m_splits.setEditingIndex(index);
    m_splits.changeSplitAmountForPerson(*amount);
}

// Back leaves the legs as they were.
QCoro::Task<void> PaymentScreenController::openItemSplit()
{
    const std::optional<ItemSplit> plan = m_state->itemSplitToEdit();
    if (!plan) {
        co_return;
    }
    const QPointer<PaymentScreenController> self(this);
    // Named before the wait: a callable built inside a co_await operand is destroyed twice.
    GuestBillPrint print;
    if (m_services.printGuestBills) {
        print = [state = QPointer<PaymentState>(m_state)](
                    ItemSplit bills) { return guestBillsOf(state, std::move(bills)); };
    }
    ItemSplitContext context = m_state->itemSplitContext(*plan);
    const std::optional<ItemSplit> edited
        = co_await m_ui.editItemSplit(*plan, std::move(print), std::move(context));
    if (edited && self && !inputBlocked()) {
        m_state->takeItemSplit(*edited);
    }
}

// A change is taken as the order's new totals and handed to the one who opened the screen.
QCoro::Task<void> PaymentScreenController::openDiscounts()
{
    if (inputBlocked()) {
        co_return;
    }
    if (balanceHeld()) {
        // A discount would move the balance under a payment that may have been taken: staff
        // settle that first.
        m_state->showSplitStatus(kBalanceHeldText, StatusColour::orange);
        co_return;
    }
    const QPointer<PaymentScreenController> self(this);
    const Order shown = m_state->updatedOrder();
    const std::optional<Order> changed = co_await m_ui.openDiscounts(shown);
    if (!changed || !self || m_finished || inputBlocked() || balanceHeld()
        || changed->id != shown.id) {
        co_return;
    }
    m_state->takeDiscountedOrder(*changed);
    if (m_callbacks.onDiscountApplied) {
        const auto onDiscountApplied = m_callbacks.onDiscountApplied;
        onDiscountApplied(m_state->updatedOrder());
    }
}

// Paying.

QCoro::Task<void> PaymentScreenController::submit()
{
    const bool payLaterChosen = payment_view_model::isPayLater(m_state->selectedMethod());
    if (m_splits.amountCents() == 0 && !payLaterChosen && !m_state->nativePaymentPending()) {
        co_return;
    }
    if (!m_services.gate) {
        co_await submitWithSettings();
        co_return;
    }
    const QPointer<PaymentScreenController> self(this);
    const QPointer<TerminalSettingsSafety> gate = m_services.gate;
    std::function<QCoro::Task<void>()> body = [self]() -> QCoro::Task<void> {
        if (self) {
            co_await self->submitWithSettings();
        }
    };
    co_await gate->operation(body);
}

QCoro::Task<void> PaymentScreenController::submitWithSettings()
{
    // One payment at a time: nothing while a reader waits for the card, checks a cancel or
    // has approved.
    if (m_state->processing() || m_state->completed() || m_state->readerSucceeded()
        || m_state->statusBusy() || m_state->canCancel() || m_state->readerSessionActive()) {
        co_return;
    }
    const QPointer<PaymentScreenController> self(this);
    m_state->setProcessing(true);
    std::exception_ptr failure;
    try {
        co_await runTender();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    m_state->setProcessing(false);
    if (failure) {
        utils::logError(failure);
        finish();
    }
}

// The tender of the selected method, by its kind; a cart takes the cart variants.
QCoro::Task<void> PaymentScreenController::runTender()
{
    const Order order = m_state->updatedOrder();
    if (m_services.markCustomerReceiptAuto) {
        m_services.markCustomerReceiptAuto(order.id);
    }
    // A card payment pending on the till's reader is checked again, whatever is selected.
    if (m_state->nativePaymentPending()) {
        co_await m_state->nativePayment(false);
        co_return;
    }
    const std::optional<PaymentMethodDto> method = m_state->selectedMethod();
    if (!method) {
        co_return;
    }
    const bool cart = payment_support::isCart(order);
    // One await per branch: a conditional inside the operand is destroyed twice (g++ 12).
    switch (method->kind) {
    case TenderKind::payLater:
        co_await payLater();
        break;
    case TenderKind::cash:
        if (cart) {
            co_await m_state->cashPaymentCart();
        } else {
            co_await m_state->cashPayment();
        }
        break;
    case TenderKind::cardReader:
        // A cart is moved to awaiting payment before the reader is asked for money.
        co_await m_state->wiseposPayment(cart);
        break;
    case TenderKind::cardRecorded:
    case TenderKind::other:
        if (cart) {
            co_await m_state->cardPaymentCart();
        } else {
            co_await m_state->cardPayment();
        }
        break;
    }
}

// Pay later books nothing: a cart is sent to the kitchen unpaid and the screen answers that it
// left cart status; an order just closes.
QCoro::Task<void> PaymentScreenController::payLater()
{
    const QPointer<PaymentScreenController> self(this);
    const Order order = m_state->updatedOrder();
    if (payment_support::isCart(order) && m_services.orderCache) {
        const std::shared_ptr<CacheOrderService> cache = m_services.orderCache;
        const Order confirmed = co_await cache->confirm(order.id);
        if (!self) {
            co_return;
        }
        m_state->setUpdatedOrder(confirmed);
    }
    finish();
}

// Closing.

QCoro::Task<void> PaymentScreenController::close()
{
    if (m_finished || m_state->processing() || m_state->nativePaymentPending()) {
        co_return;
    }
    const QPointer<PaymentScreenController> self(this);
    if (m_state->readerOutcomeUnknown()) {
        const bool allowed = co_await m_state->closeWithUnknownReaderOutcome();
        if (self && allowed) {
            finish();
        }
        co_return;
    }
    if (m_state->readerCancelling()) {
        co_return;
    }
    if (m_state->readerSessionActive()) {
        // The reader is cancelled first; the screen closes once it has stopped.
        m_closeWhenReaderStops = true;
        co_await m_state->cancelReaderPayment();
        co_return;
    }
    if (partPaidOpen()) {
        co_await closePartPaid();
        co_return;
    }
    finish();
}

// Part of a split was taken on the reader and the rest is owed: staff choose between sending
// the order unpaid and staying to take the rest. Every flag is read again after each wait.
QCoro::Task<void> PaymentScreenController::closePartPaid()
{
    const QPointer<PaymentScreenController> self(this);
    const QString symbol = m_services.currencySymbol;
    const MinorUnits owed = m_state->amountDue();
    const MinorUnits paid
        = std::max<MinorUnits>(0, money::fromDecimal(m_state->updatedOrder().total) - owed);
    const std::optional<bool> send
        = co_await m_ui.askSendPartPaid(money::format(symbol, paid), money::format(symbol, owed));
    if (!self || !send || !*send || !partPaidOpen() || m_finished) {
        co_return;
    }
    const bool sent = co_await m_state->sendPartPaidOrder();
    if (self && sent) {
        finish();
    }
}

void PaymentScreenController::finish()
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    const bool answer = result();
    dispose();
    m_ui.closeScreen(answer);
}

void PaymentScreenController::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    if (m_services.gate) {
        m_services.gate->unregister(this);
    }
    m_state->dispose();
    m_state->endReaderSession();
    // Approved on the reader but closed before the completion ran: the money is taken, so the
    // moved cart is sent on like a part-paid one.
    const bool approvedUnfinished
        = m_state->readerSucceeded() && !m_state->completed() && m_state->movedToAwaitingPayment();
    if (partPaidOpen() || approvedUnfinished) {
        sendStrandedOrderOnDispose();
    } else if (!m_state->readerSucceeded()) {
        m_state->revertOrderToCart();
    }
}

// A cart moved for the reader with a leg paid on it goes to the kitchen rather than back to a
// cart. The money is taken, so the confirm is tried again and a last failure is shown to staff
// (not only logged); the tries run on after the screen has gone.
void PaymentScreenController::sendStrandedOrderOnDispose()
{
    if (!m_services.orderCache) {
        m_state->setMovedToAwaitingPayment(false);
        return;
    }
    QObject *const owner = QCoreApplication::instance();
    QCoro::connect(
        m_state->confirmReaderCart(m_state->updatedOrder()), owner, [](const Order &) {});
}
