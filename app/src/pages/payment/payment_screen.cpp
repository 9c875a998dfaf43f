/*
 * Joins the payment controller to the widgets: the controller holds the state and the screen draws
 * it. Taps and keys go to the controller or its state; a change signal then queues a rebuild,
 * which makes a new view from a fresh model and swaps out the old one. In the other direction, the
 * controller asks its questions through the port methods, which open dialogs or toasts over this
 * widget. Tasks started by a tap are not awaited but tied to the screen as their context. The
 * controller is created before the first rebuild and disposed of before the widget goes.
 */
#include "pages/payment/payment_screen.h"

#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_screen_controller.h"
#include "pages/payment/payment_view_parts.h"
#include "pages/payment/pos_card_pending_view.h"
#include "pages/payment/pos_item_split_dialog.h"
#include "pages/payment/pos_part_paid_close_dialog.h"
#include "pages/payment/pos_payment_view.h"
#include "pages/payment/pos_split_amount_dialog.h"
#include "shared/components/pos_dialog.h"
#include "shared/components/screen_shell.h"
#include "theme/pos_colors.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace order_details_payment {
namespace {

constexpr int kMaxWidth = 1000;
constexpr int kMaxHeight = 780;

// Wraps an answer known at once in a task, as the port's methods must return one.
QCoro::Task<bool> granted(bool answer)
{
    co_return answer;
}

} // namespace

PaymentScreen::PaymentScreen(PosDialogRoute *route, Order order, PaymentInfoData info,
    PaymentDialog::Callbacks callbacks, const PaymentScreenServices &services)
    : m_route(route)
    , m_services(services)
{
    setObjectName(QStringLiteral("paymentScreen"));
    setFocusPolicy(Qt::StrongFocus);
    if (route) {
        const QSize window = route->size();
        // At most 95% of the window each way, up to the fixed limits: a 1280 by 800 window gives
        // 1000 by 760, a 1024 by 768 one gives 972 by 729.
        setFixedSize(std::min(kMaxWidth, static_cast<int>(window.width() * 0.95)),
            std::min(kMaxHeight, static_cast<int>(window.height() * 0.95)));
    }
    m_controller = std::make_unique<PaymentScreenController>(
        *this, services, std::move(order), std::move(info), std::move(callbacks));
    // Read back from the controller's own services and not from the `services` argument, so the
    // screen asks with the same check the controller's side uses.
    m_managerAuth = m_controller->services().requireManagerAuth;
    // Connected before the first rebuild(), because that call can itself change the amount, and
    // the signal must then queue another pass.
    connect(m_controller.get(), &PaymentScreenController::changed, this,
        &PaymentScreen::scheduleRebuild);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// The controller goes before the widget does: what it leaves behind is decided while the
// screen it talks to is whole.
PaymentScreen::~PaymentScreen()
{
    m_controller->dispose();
    m_controller.reset();
}

PaymentState &PaymentScreen::state() const
{
    return m_controller->state();
}

void PaymentScreen::back()
{
    QCoro::connect(m_controller->close(), this, [] {});
}

void PaymentScreen::finish()
{
    m_controller->finish();
}

// The port.

void PaymentScreen::toast(const ScreenNotice &notice)
{
    screen_shell::toast(this, notice);
}

QCoro::Task<bool> PaymentScreen::confirm(ScreenQuestion question)
{
    return screen_shell::confirm(this, std::move(question));
}

QCoro::Task<bool> PaymentScreen::requireManagerAuth(QString reason)
{
    // With no manager check set up the answer is a refusal, never a silent yes.
    return m_managerAuth ? m_managerAuth(std::move(reason)) : granted(false);
}

// Pay opens this screen only once the order-taking screen has found a shift open.
QCoro::Task<bool> PaymentScreen::requireOpenShift(QString)
{
    return granted(true);
}

QCoro::Task<std::optional<bool>> PaymentScreen::askSendPartPaid(QString paidText, QString owedText)
{
    return pos_part_paid_close_dialog::show(this, std::move(paidText), std::move(owedText));
}

QCoro::Task<std::optional<MinorUnits>> PaymentScreen::askLegAmount(
    MinorUnits amount, QString subtitle)
{
    return PosSplitAmountDialog::show(this, currencySymbol(), amount, std::move(subtitle));
}

QCoro::Task<std::optional<ItemSplit>> PaymentScreen::editItemSplit(
    ItemSplit plan, GuestBillPrint print, ItemSplitContext context)
{
    return PosItemSplitDialog::show(this, std::move(plan), std::move(print), std::move(context));
}

QCoro::Task<std::optional<Order>> PaymentScreen::openDiscounts(Order order)
{
    // Needs openDiscounts to be set; actions() leaves the discount tap unwired when it is not.
    return m_services.openDiscounts(this, std::move(order));
}

void PaymentScreen::closeScreen(bool answer)
{
    // The route may already be gone. Otherwise the answer travels as its result to
    // Payment::show(), which reads it as a bool.
    if (m_route) {
        m_route->close(QVariant(answer));
    }
}

// The view.

// A keyboard works the amount as the pad does: digits, Backspace, and Enter for Confirm.
void PaymentScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape is taken before the blocked-input test, so it reaches the controller's close() in
    // every state and the controller decides whether to leave.
    if (event->key() == Qt::Key_Escape) {
        back();
        event->accept();
        return;
    }
    if (!m_controller || m_controller->inputBlocked()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    // isDigit() also accepts digits of other scripts; the limit of 128 lets only 0 to 9 through to
    // the keyed amount.
    if (text.size() == 1 && text.at(0).isDigit() && text.at(0).unicode() < 128) {
        m_controller->keyDigits(text);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        m_controller->keyBackspace();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // As the Confirm button: not while the amount falls short of what is due.
        if (!state().isUnderPayment()) {
            QCoro::connect(m_controller->submit(), this, [] {});
        }
        // Enter is consumed even when the amount is short, so it does not travel on to a parent
        // widget.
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

// The first view is made before the screen sits in its window, for a size of its own; it is made
// again for the window before it is drawn, so that no key moves once staff see the screen.
void PaymentScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only a window size other than the one last built for needs a new view. Once the controller
    // has finished, the view is left as it is.
    if (window()->size() != m_builtFor && !m_controller->finished()) {
        rebuild();
    }
}

void PaymentScreen::scheduleRebuild()
{
    // Several changes before the event loop runs again share one queued rebuild.
    if (m_rebuildQueued || m_controller->finished()) {
        return;
    }
    m_rebuildQueued = true;
    // The view is replaced after the tap that changed the state has returned.
    QMetaObject::invokeMethod(this, &PaymentScreen::rebuild, Qt::QueuedConnection);
}

void PaymentScreen::rebuild()
{
    // Cleared before followCardAmount(), as a change announced from there has to queue another
    // pass; with the flag still set, scheduleRebuild() would drop it.
    m_rebuildQueued = false;
    // A card takes what is due; the change announces itself and rebuilds again.
    m_controller->followCardAmount();
    const QString symbol = currencySymbol();
    const payment_view_model::ReaderSubtitle reader = m_services.readerSubtitle
        ? m_services.readerSubtitle()
        : payment_view_model::ReaderSubtitle {};
    // Remembered for showEvent(), which compares it with the window the screen really ends up in.
    m_builtFor = window()->size();
    auto *view = new PosPaymentView(
        payment_view_model::buildPosPayment(state(), m_controller->info(), symbol, reader),
        actions(), this);
    payment_view_parts::swapView(this, m_view, view);
    // Runs after the swap because it hides m_view, and each rebuild brings a new view that has to
    // be hidden again while a card payment is pending.
    showCardPending();
}

// A card payment on the till's reader that may have been charged hides the payment view: staff
// can only check it again or close it with a manager's PIN.
void PaymentScreen::showCardPending()
{
    // The old panel is dropped on every rebuild, so its status text is never stale. It is hidden
    // at once because deleteLater() removes it only when control returns to the event loop.
    if (m_cardPending) {
        m_cardPending->hide();
        m_cardPending->deleteLater();
        m_cardPending = nullptr;
    }
    // While a check is running the payment view stays visible to show its progress; the panel
    // returns on a later rebuild if the payment is still pending.
    if (!state().nativePaymentPending() || state().processing()) {
        return;
    }
    const QPointer<PaymentScreen> self(this);
    m_cardPending = pos_card_pending_view::build(
        state().statusText(),
        [self] {
            // Tested when tapped, not when built, since the state can change while the panel is
            // up. The same holds for the second callback, which submits again.
            if (self && !self->m_controller->inputBlocked()) {
                QCoro::connect(self->state().closeUnrecordedCharge(), self.data(), [] {});
            }
        },
        [self] {
            if (self && !self->m_controller->inputBlocked()) {
                QCoro::connect(self->m_controller->submit(), self.data(), [] {});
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
    // The view keeps these callbacks, so they hold the screen weakly and do nothing once it is
    // gone.
    const QPointer<PaymentScreen> self(this);
    // Every tap is dropped while a payment is processing or complete.
    const auto guarded = [self](std::function<void(PaymentScreen &)> body) {
        // The wrapped body takes no argument, so the taps that carry an index, text or mode are
        // written out separately below; of those, onEditLeg makes the blocked-input test itself.
        return [self, body] {
            if (self && !self->m_controller->inputBlocked()) {
                body(*self);
            }
        };
    };
    // Starts a task without waiting for it, with the screen as the context of its completion
    // callback.
    const auto start = [](PaymentScreen &s, QCoro::Task<void> task) {
        QCoro::connect(std::move(task), &s, [] {});
    };
    PosPaymentActions a;
    a.onMethodSelected = [self](QString id) {
        if (self) {
            self->m_controller->selectMethod(id);
        }
    };
    a.onDigit = [self](QString digits) {
        if (self) {
            self->m_controller->keyDigits(digits);
        }
    };
    a.onBackspace = guarded([](PaymentScreen &s) { s.m_controller->keyBackspace(); });
    a.onReset = guarded([](PaymentScreen &s) { s.m_controller->keyReset(); });
    a.onExact = guarded([](PaymentScreen &s) {
        if (s.m_view) {
            // Keys the figure held by the view on screen, so the amount entered is the one staff
            // see on the button.
            s.m_controller->keyAmount(s.m_view->model().exactMinor);
        }
    });
    a.onToggleSplit = guarded([](PaymentScreen &s) { s.m_controller->toggleSplit(); });
    a.onOpenDrawer = guarded([start](PaymentScreen &s) { start(s, s.state().openDrawerKey()); });
    a.onQuickAmount = [self](int index) {
        if (self) {
            self->m_controller->keyQuickAmount(index);
        }
    };
    a.onConfirm = guarded([start](PaymentScreen &s) { start(s, s.m_controller->submit()); });
    a.onCancelPayment
        = guarded([start](PaymentScreen &s) { start(s, s.state().cancelReaderPayment()); });
    a.onRetry = guarded([start](PaymentScreen &s) { start(s, s.state().retryReaderPayment()); });
    // Not guarded: a close request must reach the controller in every state, and the controller
    // decides what comes of it.
    a.onClose = [self] {
        if (self) {
            self->back();
        }
    };
    a.onMoreSplits = guarded([](PaymentScreen &s) { s.m_controller->moreSplits(); });
    a.onFewerSplits = guarded([](PaymentScreen &s) { s.m_controller->fewerSplits(); });
    a.onEditLeg = [self](int index) {
        if (self && !self->m_controller->inputBlocked()) {
            QCoro::connect(self->m_controller->editLeg(index), self.data(), [] {});
        }
    };
    a.onSplitMode = [self](bool byItem) {
        if (self) {
            self->m_controller->splitMode(byItem);
        }
    };
    // Changing the items is the same request as choosing the split by item again.
    a.onChangeItems = guarded([](PaymentScreen &s) { s.m_controller->splitMode(true); });
    // Without a discount service the action stays empty.
    if (m_services.openDiscounts) {
        a.onDiscount
            = guarded([start](PaymentScreen &s) { start(s, s.m_controller->openDiscounts()); });
    }
    return a;
}

QString PaymentScreen::currencySymbol() const
{
    // Asked afresh on each call, so a changed symbol shows at the next rebuild; the default stands
    // in when no source is set.
    return m_services.currencySymbol ? m_services.currencySymbol() : money::kDefaultSymbol;
}

} // namespace order_details_payment
