/*
 * Serialises the changes to one cart as a linked chain of coroutines, each waiting on the
 * completion signal of the step before it. enqueue takes a ticket and becomes the new tail;
 * runStep waits its turn, checks the ticket and runs the step. setCart decides whether queued work
 * survives a new cart, and the generation counter is what makes old tickets fail.
 */
#include "pages/create_order/state/model/cart_chain.h"

#include "utils/completion_signal.h"
#include "utils/logging.h"

#include <QCoroSignal>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace {

bool isOwnDraft(const Order &order, const QString &draftId)
{
    return order.id == draftId && knownValue(order.orderStatus) == OrderStatus::cart
        && knownValue(order.paymentStatus) == PaymentStatus::unpaid && !order.kitchenSentAt;
}

} // namespace

CartChain::CartChain(QObject *parent)
    : QObject(parent)
{ }

CartChain::~CartChain() = default;

std::optional<QString> CartChain::cartId() const
{
    return m_cart ? std::optional<QString>(m_cart->id) : std::nullopt;
}

bool CartChain::isCurrent(const CartTicket &ticket) const
{
    return m_shown && ticket.generation == m_generation && ticket.cartId == cartId();
}

bool CartChain::isCurrentItem(const CartTicket &ticket, const QString &itemId) const
{
    if (!isCurrent(ticket) || !m_cart || !m_cart->cartItems) {
        return false;
    }
    return std::any_of(m_cart->cartItems->cbegin(), m_cart->cartItems->cend(),
        [&itemId](const CartItem &item) { return item.id == itemId; });
}

void CartChain::setCart(std::optional<Order> cart)
{
    const std::optional<QString> newId = cart ? std::optional<QString>(cart->id) : std::nullopt;
    const bool hadCart = m_cart.has_value();
    // The cart this screen's own first change just made on an empty till is where the taps
    // queued behind that change belong: they go to it, in tap order, rather than being dropped.
    const bool madeHere = !hadCart && newId && m_ownDraftCartId == newId;
    if (madeHere) {
        m_madeHereId = newId;
    } else if (newId != cartId()) {
        ++m_generation;
        m_madeHereId.reset();
        // pendingCancelled goes out here with the generation already moved on but cart() still
        // returning the old cart.
        cancelPending();
    }
    if (m_ownDraftCartId && !(cart && isOwnDraft(*cart, *m_ownDraftCartId))) {
        m_ownDraftCartId.reset();
    }
    m_cart = std::move(cart);
    Q_EMIT cartChanged(m_cart);
    if (hadCart && !m_cart) {
        Q_EMIT cartCleared();
    }
}

void CartChain::updateContext(const std::function<void(OrderContext &)> &change)
{
    change(m_context);
    Q_EMIT contextChanged();
}

void CartChain::startNewGeneration()
{
    ++m_generation;
    m_madeHereId.reset();
    cancelPending();
}

QCoro::Task<void> CartChain::enqueue(Step step, Counting counting)
{
    const bool counted = counting == Counting::counted;
    const CartTicket captured = ticket();
    std::shared_ptr<CompletionSignal> previous = m_tail;
    auto own = std::make_shared<CompletionSignal>();
    m_tail = own;
    if (counted) {
        setPending(m_pendingMutations + 1);
    }
    co_await runStep(std::move(step), captured, std::move(previous), std::move(own), counted);
}

QCoro::Task<void> CartChain::drain()
{
    // An empty uncounted step finishes after all that the tail stands for, without touching the
    // busy flag.
    const Step nothing = [](CartTicket) -> QCoro::Task<void> { co_return; };
    co_await enqueue(nothing);
}

QCoro::Task<void> CartChain::runStep(Step step, CartTicket ticket,
    std::shared_ptr<CompletionSignal> previous, std::shared_ptr<CompletionSignal> own, bool counted)
{
    const QPointer<CartChain> self(this);
    // Later steps wait on `own`: it is finished however this step ends.
    const auto finish = qScopeGuard([own] { own->finish(); });
    // A finished signal is not emitted again, so awaiting it would hang the chain.
    if (previous && !previous->finished()) {
        co_await qCoro(previous.get(), &CompletionSignal::done);
    }
    if (!self) {
        co_return;
    }
    if (!ticket.cartId && ticket.generation == m_generation && m_madeHereId
        && m_madeHereId == cartId()) {
        ticket.cartId = m_madeHereId; // queued before the first change made the cart
    }
    if (isCurrent(ticket)) {
        try {
            co_await step(ticket);
        } catch (...) {
            // Steps report their own failures; one that escapes must not stop the chain.
            utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        }
    }
    if (!self) {
        co_return;
    }
    // cancelPending has zeroed the count for older generations. If two old steps were dropped and
    // one new step is pending, an old step ending here must not lower that 1 to 0.
    if (counted && ticket.generation == m_generation && m_shown && m_pendingMutations > 0) {
        setPending(m_pendingMutations - 1);
    }
}

void CartChain::cancelPending()
{
    setPending(0);
    // The next step starts a fresh chain instead of waiting for old ones; those keep their
    // predecessor through their own shared pointer.
    m_tail.reset();
    Q_EMIT pendingCancelled();
}

void CartChain::setPending(int pending)
{
    const bool wasBusy = isBusy();
    m_pendingMutations = pending;
    if (wasBusy != isBusy()) {
        Q_EMIT busyChanged(isBusy());
    }
}
