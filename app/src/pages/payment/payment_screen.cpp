#include "pages/payment/payment_screen.h"

#include "cache/cache_order_service.h"
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_support.h"
#include "pages/payment/payment_view_parts.h"
#include "pages/payment/pos_card_pending_view.h"
#include "pages/payment/pos_item_split_dialog.h"
#include "pages/payment/pos_part_paid_close_dialog.h"
#include "pages/payment/pos_payment_view.h"
#include "pages/payment/pos_split_amount_dialog.h"
#include "services/terminal_settings_safety.h"
#include "shared/components/pos_dialog.h"
#include "shared/components/view_utils.h"
#include "shared/utils/amount_input/amount_input.h"
#include "theme/pos_colors.h"
#include "utils/logging.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace order_details_payment {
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

constexpr int kMaxWidth = 1000;
constexpr int kMaxHeight = 780;

} // namespace

PaymentScreen::PaymentScreen(PosDialogRoute *route, Order order, PaymentInfoData info,
    PaymentDialog::Callbacks callbacks, const PaymentDeps &deps)
    : m_route(route)
    , m_original(order)
    , m_info(std::move(info))
    , m_callbacks(std::move(callbacks))
    , m_deps(deps)
    , m_services(deps.services ? deps.services() : PaymentServices {})
    , m_controller(*deps.controller)
{
    setObjectName(QStringLiteral("paymentScreen"));
    setFocusPolicy(Qt::StrongFocus);
    if (route) {
        const QSize window = route->size();
        setFixedSize(std::min(kMaxWidth, static_cast<int>(window.width() * 0.95)),
            std::min(kMaxHeight, static_cast<int>(window.height() * 0.95)));
    }
    if (m_deps.gate) {
        // No remote settings are applied while the dialog is open.
        m_deps.gate->registerCheck(this, [] { return true; });
    }
    m_controller.resetSplits();
    const QPointer<PaymentScreen> self(this);
    PaymentCallbacks stateCallbacks;
    stateCallbacks.onPaymentComplete = [self](PaymentCompletion completion) {
        if (self && self->m_callbacks.onPaymentComplete) {
            const auto onComplete = self->m_callbacks.onPaymentComplete;
            onComplete(std::move(completion));
        } else if (completion.openDrawer) {
            // No one follows the payment any more; the cash taken still opens the drawer.
            completion.openDrawer();
        }
    };
    stateCallbacks.onClose = [self] {
        if (self) {
            self->finish();
        }
    };
    m_state = new PaymentState(m_controller, std::move(order), m_services, stateCallbacks, this);
    if (!m_info.paymentMethods.isEmpty()) {
        m_state->setSelectedMethod(m_info.paymentMethods.first());
    }
    m_state->restoreItemSplit();
    connect(m_state, &PaymentState::changed, this, &PaymentScreen::scheduleRebuild);
    // Queued: the session has finished telling before the screen closes and ends it.
    connect(
        m_state, &PaymentState::readerStopped, this,
        [this] {
            if (std::exchange(m_closeWhenReaderStops, false)) {
                back();
            }
        },
        Qt::QueuedConnection);
    if (m_services.readers.resolve) {
        // The reader lists are loaded before a card reader payment is asked for.
        QCoro::connect(resolveReaderAhead(m_services.readers.resolve), this, [] {});
    }
    connect(&m_controller, &PaymentController::changed, this, &PaymentScreen::scheduleRebuild);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

PaymentScreen::~PaymentScreen()
{
    dispose();
}

void PaymentScreen::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    if (m_deps.gate) {
        m_deps.gate->unregister(this);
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
void PaymentScreen::sendStrandedOrderOnDispose()
{
    if (!m_services.orderCache) {
        m_state->setMovedToAwaitingPayment(false);
        return;
    }
    QObject *const owner = QCoreApplication::instance();
    QCoro::connect(
        m_state->confirmReaderCart(m_state->updatedOrder()), owner, [](const Order &) {});
}

bool PaymentScreen::inputBlocked() const
{
    return m_state->processing() || m_state->completed();
}

bool PaymentScreen::partPaidOpen() const
{
    return m_state->movedToAwaitingPayment() && m_state->readerLegPaid() && !m_state->completed();
}

bool PaymentScreen::result() const
{
    return !m_state->completed() && payment_support::isCart(m_original)
        && !payment_support::isCart(m_state->updatedOrder());
}

void PaymentScreen::back()
{
    if (m_state->processing() || m_state->nativePaymentPending()) {
        return;
    }
    if (m_state->readerOutcomeUnknown()) {
        QCoro::connect(closeWithUnknownReaderOutcome(), this, [] {});
        return;
    }
    if (m_state->readerCancelling()) {
        return;
    }
    if (m_state->readerSessionActive()) {
        // The reader is cancelled first; the screen closes once it has stopped.
        m_closeWhenReaderStops = true;
        QCoro::connect(m_state->cancelReaderPayment(), this, [] {});
        return;
    }
    if (partPaidOpen()) {
        QCoro::connect(closePartPaid(), this, [] {});
        return;
    }
    finish();
}

// Part of a split was taken on the reader and the rest is owed: staff choose between sending
// the order unpaid and staying to take the rest. Every flag is read again after each wait.
QCoro::Task<void> PaymentScreen::closePartPaid()
{
    const QPointer<PaymentScreen> self(this);
    const QString symbol = currencySymbol();
    const MinorUnits owed = m_state->amountDue();
    const MinorUnits paid
        = std::max<MinorUnits>(0, money::fromDecimal(m_state->updatedOrder().total) - owed);
    const std::optional<bool> send = co_await pos_part_paid_close_dialog::show(
        this, money::format(symbol, paid), money::format(symbol, owed));
    if (!self || !send || !*send || !partPaidOpen() || m_finished) {
        co_return;
    }
    const bool sent = co_await m_state->sendPartPaidOrder();
    if (self && sent) {
        finish();
    }
}

QCoro::Task<void> PaymentScreen::closeWithUnknownReaderOutcome()
{
    const QPointer<PaymentScreen> self(this);
    const bool allowed = co_await m_state->closeWithUnknownReaderOutcome();
    if (self && allowed) {
        finish();
    }
}

void PaymentScreen::finish()
{
    if (m_finished || !m_route) {
        return;
    }
    m_finished = true;
    const bool answer = result();
    dispose();
    m_route->close(QVariant(answer));
}

void PaymentScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        back();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PaymentScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(frame, PosColors::white);
}

void PaymentScreen::scheduleRebuild()
{
    if (m_rebuildQueued || m_finished) {
        return;
    }
    m_rebuildQueued = true;
    // The view is replaced after the tap that changed the state has returned.
    QMetaObject::invokeMethod(this, &PaymentScreen::rebuild, Qt::QueuedConnection);
}

void PaymentScreen::rebuild()
{
    m_rebuildQueued = false;
    const std::optional<PaymentMethodDto> selected = m_state->selectedMethod();
    if (selected && payment_view_model::isCardMethod(*selected) && !inputBlocked()
        && m_controller.amountCents() != m_state->cardAmountCents()) {
        // A card takes what is due; the change announces itself and rebuilds again.
        m_controller.setAmount(m_state->cardAmountCents());
    }
    const QString symbol = currencySymbol();
    const payment_view_model::ReaderSubtitle reader
        = m_deps.readerSubtitle ? m_deps.readerSubtitle() : payment_view_model::ReaderSubtitle {};
    auto *view = new PosPaymentView(
        payment_view_model::buildPosPayment(*m_state, m_info, symbol, reader), actions(), this);
    payment_view_parts::swapView(this, m_view, view);
    showCardPending();
}

// A card payment on the till's reader that may have been charged hides the payment view: staff
// can only check it again or close it with a manager's PIN.
void PaymentScreen::showCardPending()
{
    if (m_cardPending) {
        m_cardPending->hide();
        m_cardPending->deleteLater();
        m_cardPending = nullptr;
    }
    if (!m_state->nativePaymentPending() || m_state->processing()) {
        return;
    }
    const QPointer<PaymentScreen> self(this);
    m_cardPending = pos_card_pending_view::build(
        m_state->statusText(),
        [self] {
            if (self && !self->inputBlocked()) {
                QCoro::connect(self->m_state->closeUnrecordedCharge(), self.data(), [] {});
            }
        },
        [self] {
            if (self && !self->inputBlocked()) {
                QCoro::connect(self->submitPayment(), self.data(), [] {});
            }
        },
        this);
    layout()->addWidget(m_cardPending);
    if (m_view) {
        m_view->hide();
    }
}

PosPaymentActions PaymentScreen::actions()
{
    const QPointer<PaymentScreen> self(this);
    // Every tap is dropped while a payment is processing or complete.
    const auto guarded = [self](std::function<void(PaymentScreen &)> body) {
        return [self, body] {
            if (self && !self->inputBlocked()) {
                body(*self);
            }
        };
    };
    PosPaymentActions a;
    a.onMethodSelected = [self](QString id) {
        if (!self || self->inputBlocked()) {
            return;
        }
        for (const PaymentMethodDto &method : self->m_info.paymentMethods) {
            if (QString::number(method.id) == id) {
                self->m_state->setSelectedMethod(method);
                self->m_controller.setAmount(payment_view_model::isCardMethod(method)
                        ? self->m_state->cardAmountCents()
                        : 0);
                return;
            }
        }
    };
    a.onDigit = [self](QString digits) {
        if (self && !self->inputBlocked()) {
            self->m_controller.setAmount(
                amount_input::appendAmountDigit(self->m_controller.amountCents(), digits));
        }
    };
    a.onBackspace = guarded([](PaymentScreen &s) {
        s.m_controller.setAmount(amount_input::removeAmountDigit(s.m_controller.amountCents()));
    });
    a.onReset = guarded([](PaymentScreen &s) {
        if (s.m_controller.isSplit() && s.m_controller.currentSplitIndex() == 0) {
            s.m_controller.toggleSplitPayment(s.m_state->amountDue());
        }
        s.m_controller.setAmount(0);
    });
    a.onExact = guarded([](PaymentScreen &s) {
        if (s.m_view) {
            s.m_controller.setAmount(s.m_view->model().exactMinor);
        }
    });
    a.onToggleSplit = guarded(
        [](PaymentScreen &s) { s.m_controller.toggleSplitPayment(s.m_state->amountDue()); });
    a.onOpenDrawer
        = guarded([](PaymentScreen &s) { QCoro::connect(s.m_state->openDrawerKey(), &s, [] {}); });
    a.onQuickAmount = [self](int index) {
        if (self && !self->inputBlocked() && index >= 0 && index < self->m_info.noteValues.size()) {
            self->m_controller.setAmount(self->m_info.noteValues.at(index).value * 100);
        }
    };
    a.onConfirm = guarded([](PaymentScreen &s) { QCoro::connect(s.submitPayment(), &s, [] {}); });
    a.onCancelPayment = guarded(
        [](PaymentScreen &s) { QCoro::connect(s.m_state->cancelReaderPayment(), &s, [] {}); });
    a.onRetry = guarded(
        [](PaymentScreen &s) { QCoro::connect(s.m_state->retryReaderPayment(), &s, [] {}); });
    a.onClose = [self] {
        if (self) {
            self->back();
        }
    };
    a.onMoreSplits = guarded([](PaymentScreen &s) {
        if (s.m_controller.isSplit()) {
            s.m_controller.increaseSplits();
        } else {
            s.m_controller.toggleSplitPayment(s.m_state->amountDue());
        }
    });
    a.onFewerSplits = guarded([](PaymentScreen &s) {
        if (!s.m_controller.isSplit()) {
            return;
        }
        if (s.m_controller.splitCount() > 2) {
            s.m_controller.decreaseSplits();
        } else {
            s.m_controller.toggleSplitPayment(s.m_state->amountDue());
        }
    });
    a.onEditLeg = [self](int index) {
        if (self && !self->inputBlocked()) {
            QCoro::connect(self->editLeg(index), self.data(), [] {});
        }
    };
    a.onSplitMode = [self](bool byItem) {
        if (self && !self->inputBlocked()) {
            self->onSplitMode(byItem);
        }
    };
    a.onChangeItems = guarded([](PaymentScreen &s) { s.onSplitMode(true); });
    if (m_deps.openDiscounts) {
        a.onDiscount
            = guarded([](PaymentScreen &s) { QCoro::connect(s.openDiscountSheet(), &s, [] {}); });
    }
    return a;
}

// Evenly: two even legs from no split, or the legs of a split by item made even (while none is
// paid); an even split stays as it is.
void PaymentScreen::onSplitMode(bool byItem)
{
    if (byItem) {
        QCoro::connect(openItemSplit(), this, [] {});
    } else if (m_controller.splitByItem()) {
        m_controller.useEvenSplit();
    } else if (!m_controller.isSplit()) {
        m_controller.toggleSplitPayment(m_state->amountDue());
    }
}

// Staff say who had what; the plan comes back as one leg per guest. Back leaves the legs as
// they were.
QCoro::Task<void> PaymentScreen::openItemSplit()
{
    const std::optional<ItemSplit> plan = m_state->itemSplitToEdit();
    if (!plan) {
        co_return;
    }
    const QPointer<PaymentScreen> self(this);
    // Named before the wait: a callable built inside a co_await operand is destroyed twice.
    GuestBillPrint print;
    if (m_deps.printGuestBills) {
        print = m_deps.printGuestBills(m_state);
    }
    ItemSplitContext context = m_state->itemSplitContext(*plan);
    const std::optional<ItemSplit> edited
        = co_await PosItemSplitDialog::show(this, *plan, std::move(print), std::move(context));
    if (edited && self && !inputBlocked()) {
        m_state->takeItemSplit(*edited);
    }
}

// The discounts sheet for the order being paid; a change is taken as the order's new totals and
// handed to the caller.
QCoro::Task<void> PaymentScreen::openDiscountSheet()
{
    const QPointer<PaymentScreen> self(this);
    const auto open = m_deps.openDiscounts;
    const Order shown = m_state->updatedOrder();
    const std::optional<Order> changed = co_await open(this, shown);
    if (!changed || !self || m_finished || inputBlocked() || changed->id != shown.id) {
        co_return;
    }
    m_state->takeDiscountedOrder(*changed);
    if (m_callbacks.onDiscountApplied) {
        view_rebuild::callCopy(m_callbacks.onDiscountApplied, m_state->updatedOrder());
    }
}

QCoro::Task<void> PaymentScreen::editLeg(int index)
{
    if (!m_controller.isSplit() || index < 0 || index >= m_controller.legAmounts().size()
        || m_controller.isSplitPaid(index)) {
        co_return;
    }
    const QPointer<PaymentScreen> self(this);
    const QString subtitle
        = QStringLiteral("Split %1 of %2").arg(index + 1).arg(m_controller.splitCount());
    const std::optional<MinorUnits> amount = co_await PosSplitAmountDialog::show(
        this, currencySymbol(), m_controller.legAmounts().at(index), subtitle);
    // The legs may have moved on while the dialog was up; a paid leg is never changed.
    if (!amount || !self || inputBlocked() || !m_controller.isSplit()
        || index >= m_controller.splitCount() || m_controller.isSplitPaid(index)) {
        co_return;
    }
    m_controller.setEditingIndex(index);
    m_controller.changeSplitAmountForPerson(*amount);
}

QString PaymentScreen::currencySymbol() const
{
    return m_deps.currencySymbol ? m_deps.currencySymbol() : money::kDefaultSymbol;
}

QCoro::Task<void> PaymentScreen::submitPayment()
{
    const bool payLater = payment_view_model::isPayLater(m_state->selectedMethod());
    if (m_controller.amountCents() == 0 && !payLater && !m_state->nativePaymentPending()) {
        co_return;
    }
    if (!m_deps.gate) {
        co_await submitPaymentWithSettings();
        co_return;
    }
    const QPointer<PaymentScreen> self(this);
    const QPointer<TerminalSettingsSafety> gate = m_deps.gate;
    std::function<QCoro::Task<void>()> body = [self]() -> QCoro::Task<void> {
        if (self) {
            co_await self->submitPaymentWithSettings();
        }
    };
    co_await gate->operation(body);
}

QCoro::Task<void> PaymentScreen::submitPaymentWithSettings()
{
    // One payment at a time: nothing while a reader waits for the card, checks a cancel or
    // has approved.
    if (m_state->processing() || m_state->completed() || m_state->readerSucceeded()
        || m_state->statusBusy() || m_state->canCancel() || m_state->readerSessionActive()) {
        co_return;
    }
    const QPointer<PaymentScreen> self(this);
    m_state->setProcessing(true);
    std::exception_ptr failure;
    try {
        co_await handlePayment();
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

// The tender of the selected method; a cart takes the cart variants.
QCoro::Task<void> PaymentScreen::handlePayment()
{
    const Order order = m_state->updatedOrder();
    if (m_deps.markCustomerReceiptAuto) {
        m_deps.markCustomerReceiptAuto(order.id);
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
    if (payment_view_model::isPayLater(method)) {
        co_await confirmPayLater();
    } else if (method->kind == TenderKind::cash) {
        // One await per branch: a conditional inside the operand is destroyed twice (g++ 12).
        if (cart) {
            co_await m_state->cashPaymentCart();
        } else {
            co_await m_state->cashPayment();
        }
    } else if (method->kind == TenderKind::cardReader) {
        // A cart is moved to awaiting payment before the reader is asked for money.
        co_await m_state->wiseposPayment(cart);
    } else {
        if (cart) {
            co_await m_state->cardPaymentCart();
        } else {
            co_await m_state->cardPayment();
        }
    }
}

// Pay later books nothing: a cart is sent to the kitchen unpaid and the dialog answers that it
// left cart status; an order just closes.
QCoro::Task<void> PaymentScreen::confirmPayLater()
{
    const QPointer<PaymentScreen> self(this);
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

} // namespace order_details_payment
