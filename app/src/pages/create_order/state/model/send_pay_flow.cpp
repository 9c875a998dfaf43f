#include "pages/create_order/state/model/send_pay_flow.h"

#include "cache/cache_order_service.h"
#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/order_context_edits.h"
#include "server/order_service.h"
#include "shared/discounts/discount_answer.h"
#include "utils/logging.h"
#include "utils/logging_hooks.h"

#include <QScopeGuard>
#include <QVariantMap>

#include <stdexcept>

namespace {

bool needsCustomer(OrderType type)
{
    return type == OrderType::delivery || type == OrderType::collection;
}

template<typename T> std::shared_ptr<T> lookUp(const std::function<std::shared_ptr<T>()> &lookup)
{
    std::shared_ptr<T> service = lookup ? lookup() : nullptr;
    if (!service) {
        throw std::logic_error("The order-taking screen was given no service for this action");
    }
    return service;
}

} // namespace

namespace send_pay {

OrderType orderTypeOf(const CartChain &chain)
{
    return chain.context().orderType;
}

QString sentUnpaidMessage(qint64 orderNumber)
{
    QString text = QStringLiteral("Order");
    if (orderNumber >= 1) {
        text += QStringLiteral(" #") + QString::number(orderNumber);
    }
    return text + QStringLiteral(" was sent unpaid. Take payment from Track.");
}

} // namespace send_pay

SendPayFlow::SendPayFlow(CartChain &chain, SendPayDeps deps, QObject *parent)
    : QObject(parent)
    , m_chain(&chain)
    , m_deps(std::move(deps))
{
    // Once the till has moved on (cleared, or another cart on it), the order may come back to
    // it (from Track, to take the rest of a payment) and be paid as any other.
    connect(m_chain, &CartChain::cartChanged, this, [this](const std::optional<Order> &cart) {
        if (!cart || cart->id != m_endedCartId) {
            m_endedCartId.clear();
        }
    });
}

SendPayFlow::~SendPayFlow() = default;

bool SendPayFlow::orderCanBeSent()
{
    if (!m_chain || !m_chain->cart()) {
        toast(QStringLiteral("Add an item to the order first."));
        return false;
    }
    const OrderType type = send_pay::orderTypeOf(*m_chain);
    // The cart itself must carry the customer: one picked on screen whose patch failed would
    // otherwise reach the kitchen without a name or an address.
    const bool hasCustomer = m_chain->cart()->customer.has_value();
    if (needsCustomer(type) && !hasCustomer) {
        toast(QStringLiteral("Add a customer to this ")
            + (type == OrderType::delivery ? QStringLiteral("delivery")
                                           : QStringLiteral("collection"))
            + QStringLiteral(" order first."));
        if (m_chain->isShown() && m_deps.openCustomerList) {
            m_deps.openCustomerList();
        }
        return false;
    }
    // Likewise the table: one picked on screen whose patch failed leaves the cart without it.
    if (type == OrderType::tableOrder && !m_chain->cart()->table) {
        toast(QStringLiteral("Choose a table for this order first."));
        return false;
    }
    return true;
}

bool SendPayFlow::tableAsShown(const std::optional<QString> &shownTable)
{
    if (!shownTable || !m_chain || !m_chain->cart()
        || send_pay::orderTypeOf(*m_chain) != OrderType::tableOrder) {
        return true;
    }
    const std::optional<Table> &held = m_chain->cart()->table;
    if (held && held->id == *shownTable) {
        return true;
    }
    toast(QStringLiteral("The table you picked could not be set on this order, so nothing was "
                         "sent. Pick the table again."));
    return false;
}

FailedAdds SendPayFlow::failedAdds() const
{
    return m_deps.failedAdds ? m_deps.failedAdds() : FailedAdds {};
}

bool SendPayFlow::addsLanded(const FailedAdds &before)
{
    const FailedAdds now = failedAdds();
    if (now.count == before.count) {
        return true;
    }
    const QString item
        = now.lastItem.isEmpty() ? QStringLiteral("The item you added last") : now.lastItem;
    toast(item
        + QStringLiteral(" could not be added to this order, so nothing was sent. Add it again."));
    return false;
}

bool SendPayFlow::orderCanBePaid()
{
    return orderCanBeSent() && m_chain->cart()->total != 0;
}

QCoro::Task<void> SendPayFlow::settlePending()
{
    const QPointer<SendPayFlow> self(this);
    if (m_deps.flushPendingChanges) {
        const std::function<QCoro::Task<void>()> flush = m_deps.flushPendingChanges;
        co_await flush();
    }
    // The screen may have gone while the changes were sent.
    if (self && m_chain) {
        co_await m_chain->drain();
    }
}

QScopeGuard<std::function<void()>> SendPayFlow::holdBusy(bool sending)
{
    m_sending = sending;
    setBusy(true);
    return QScopeGuard<std::function<void()>>([self = QPointer<SendPayFlow>(this)] {
        if (self) {
            self->setBusy(false);
        }
    });
}

bool SendPayFlow::hasEnded(const Order &cart) const
{
    // The till's own copy, still a cart; the order brought back from Track is no longer one.
    return !m_endedCartId.isEmpty() && cart.id == m_endedCartId
        && cart.orderStatus == OrderStatus::cart;
}

bool SendPayFlow::cartHasEnded() const
{
    return m_chain && m_chain->cart() && hasEnded(*m_chain->cart());
}

bool SendPayFlow::hasCart()
{
    if (cartHasEnded()) {
        // Paid or sent already: the till is about to clear.
        return false;
    }
    if (m_chain && m_chain->cart()) {
        return true;
    }
    toast(QStringLiteral("Add an item to the order first."));
    return false;
}

QCoro::Task<void> SendPayFlow::send()
{
    if (m_busy || !hasCart()) {
        co_return;
    }
    const QPointer<SendPayFlow> self(this);
    const auto idle = holdBusy(true);
    // The table staff saw when they pressed Send: a change of it that fails meanwhile leaves the
    // cart at another one.
    const std::optional<QString> shownTable = m_chain->context().tableId;
    // Likewise the adds under way, and those of taps still in their quiet time: one that fails
    // leaves its item off the cart.
    const FailedAdds addsBefore = failedAdds();
    // The checks read the cart as it is once every waiting change has reached it (a customer
    // being patched on counts only once the cart carries it).
    co_await settlePending();
    if (!self || !m_chain || !orderCanBeSent() || !addsLanded(addsBefore)
        || !tableAsShown(shownTable)) {
        co_return;
    }
    if (m_deps.requireOpenShift) {
        const bool allowed = co_await m_deps.requireOpenShift(QStringLiteral("send_order"));
        if (!allowed || !self || !m_chain) {
            co_return;
        }
    }
    if (!m_chain->isShown() || !m_chain->cart() || cartHasEnded()) {
        co_return;
    }
    const CartTicket ticket = m_chain->ticket();
    const QString cartId = m_chain->cart()->id;
    std::exception_ptr failure;
    try {
        const auto cache = lookUp(m_deps.orderCache);
        co_await cache->confirm(cartId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // The till keeps the cart, so staff can send it again.
        utils::logError(failure);
        if (utils::loggingSwitchOn()) {
            const QVariantMap hint { { QStringLiteral("location"), QStringLiteral("sendOrder") },
                { QStringLiteral("error"), platform::reportExceptionFrom(failure).value } };
            utils::reportException(failure, platform::ReportLevel::Error, {}, hint);
        }
        co_return;
    }
    m_endedCartId = cartId;
    // Another cart opened meanwhile is not the one that was sent.
    if (m_chain && m_chain->isCurrent(ticket) && m_deps.resetCart) {
        m_deps.resetCart();
    }
}

QCoro::Task<void> SendPayFlow::pay()
{
    if (m_busy || !hasCart()) {
        co_return;
    }
    const QPointer<SendPayFlow> self(this);
    const auto idle = holdBusy(false);
    const std::optional<QString> shownTable = m_chain->context().tableId;
    const FailedAdds addsBefore = failedAdds();
    co_await settlePending();
    if (!self || !m_chain || !orderCanBePaid() || !addsLanded(addsBefore)
        || !tableAsShown(shownTable)) {
        co_return;
    }
    if (m_deps.requireOpenShift) {
        const bool allowed = co_await m_deps.requireOpenShift(QStringLiteral("pay_order"));
        if (!allowed || !self || !m_chain || !m_chain->isShown()) {
            co_return;
        }
    }
    PaymentInfoData info;
    std::exception_ptr failure;
    try {
        const auto orders = lookUp(m_deps.orders);
        info.noteValues = co_await orders->getNoteValues();
        info.paymentMethods = co_await orders->getPaymentMethods();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_chain) {
        co_return;
    }
    if (failure) {
        utils::logError(failure);
        co_return;
    }
    if (!m_chain->isShown() || !m_chain->cart() || cartHasEnded() || !m_deps.paymentDialog) {
        co_return;
    }
    const Order cart = *m_chain->cart();
    PaymentDialog::Callbacks callbacks;
    callbacks.onPaid = [self, cartId = cart.id](
                           Order paid) { return paymentTaken(self, cartId, std::move(paid)); };
    callbacks.onEnded = [self] {
        // The paid cart leaves the till once the payment-complete screen has gone.
        if (self && self->m_deps.resetCart) {
            self->m_deps.resetCart();
        }
    };
    callbacks.end.showNewOrder = true;
    callbacks.onDiscountApplied = [self](Order order) {
        if (!self || !self->m_chain) {
            return;
        }
        Order updated = self->withCurrentLines(std::move(order));
        if (self->m_deps.setCart) {
            self->m_deps.setCart(std::move(updated));
        } else {
            self->m_chain->setCart(std::move(updated));
        }
    };
    const std::shared_ptr<PaymentDialog> dialog = m_deps.paymentDialog;
    // The busy mark covers the checks above; the dialog itself keeps staff from tapping again.
    setBusy(false);
    const bool sentUnpaid = co_await dialog->show(cart, std::move(info), std::move(callbacks));
    if (!sentUnpaid || !self || !m_chain || !m_chain->isShown()) {
        co_return;
    }
    const qint64 number = m_chain->cart() ? m_chain->cart()->orderId : cart.orderId;
    if (m_deps.resetCart) {
        m_deps.resetCart();
    }
    toast(send_pay::sentUnpaidMessage(number));
}

QCoro::Task<void> SendPayFlow::paymentTaken(QPointer<SendPayFlow> flow, QString cartId, Order paid)
{
    if (!flow) {
        co_return;
    }
    flow->m_endedCartId = cartId;
    if (flow->m_deps.paymentApproved) {
        try {
            flow->m_deps.paymentApproved(paid.orderId);
        } catch (...) {
            // The customer display is a courtesy; the payment stands.
        }
    }
}

Order SendPayFlow::withCurrentLines(Order order) const
{
    return discount_answer::withCurrentLines(
        std::move(order), m_chain ? m_chain->cart() : std::optional<Order>());
}

void SendPayFlow::setBusy(bool busy)
{
    if (m_busy != busy) {
        m_busy = busy;
        Q_EMIT busyChanged(busy);
    }
}

void SendPayFlow::toast(const QString &text) const
{
    if (m_deps.toast) {
        m_deps.toast(text);
    }
}
