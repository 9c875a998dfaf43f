/*
 * Gathers quantity taps per cart line into one delta, waits out a quiet period, and then sends the
 * line's new total through the cart chain. Removals go through the same chain, and repeated taps
 * on one line share a single pending record and its answer. After a wait the steps check that the
 * object still exists and that the ticket's line is still current before they touch the shown
 * cart. A server answer replaces that cart through the hook or the chain; a failure goes to
 * replaced-cart recovery or is logged and reported. Clearing the pending state drops deltas,
 * timers and removals together and voids open manager questions.
 */
#include "pages/create_order/state/model/cart_line_changes.h"

#include "server/app_http_exception.h"
#include "server/cart_service.h"
#include "server/dto/enums/payment_status.h"
#include "server/dto/requests/cart_requests.h"
#include "server/json/json_write.h"
#include "utils/completion_signal.h"
#include "utils/logging.h"

#include <QCoroSignal>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace {

const QString kQuantityLocation = QStringLiteral("_flushQuantityUpdate");
const QString kRemoveLocation = QStringLiteral("_performDelete");
const QString kRemoveReportLocation = QStringLiteral("_onDelete");

// A removal the server refused because the line is not there any more.
bool isLineGone(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ValidationException &e) {
        // A validation error counts as "gone" only by its message text, in any letter case; other
        // validation errors stay ordinary failures.
        return e.message().contains(QLatin1String("not found"), Qt::CaseInsensitive);
    } catch (const NotFoundException &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Unpacks the stored exception into a value, so that callers can co_await the recovery outside a
// catch block, where C++ does not allow co_await.
std::optional<CartReplacedException> replacedCart(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CartReplacedException &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

namespace cart_lines {

// Generation 3 and line "a1" give "3:a1". The generation keeps work left over from an earlier cart
// apart from new work on a line with the same id.
QString lineKey(int generation, const QString &itemId)
{
    return QString::number(generation) + QLatin1Char(':') + itemId;
}

// The pointer leads into the chain's cart and must not be kept across a co_await, because the cart
// can be replaced meanwhile; look the line up again, as quantityStep does.
const CartItem *lineOf(const CartChain &chain, const QString &itemId)
{
    const std::optional<Order> &cart = chain.cart();
    if (!cart || !cart->cartItems) {
        return nullptr;
    }
    for (const CartItem &line : *cart->cartItems) {
        if (line.id == itemId) {
            return &line;
        }
    }
    return nullptr;
}

// Every condition must hold, and no cart means false. Both reducing a quantity and removing a line
// ask a manager when this is false.
bool isOwnUnsentDraft(const CartChain &chain)
{
    const std::optional<Order> &cart = chain.cart();
    return cart && chain.ownDraftCartId() == cart->id
        && knownValue(cart->orderStatus) == OrderStatus::cart
        && knownValue(cart->paymentStatus) == PaymentStatus::unpaid && !cart->kitchenSentAt;
}

void applyCart(CartChain &chain, const std::function<void(Order)> &hook, Order order)
{
    // With a hook set, setCart is not called here: showing the order is then wholly the hook's
    // work.
    if (hook) {
        hook(std::move(order));
    } else {
        chain.setCart(std::move(order));
    }
}

// The callers that log a failure switch off that log's own report, and this sends one with the
// line's details instead. The context should carry "location", which is also passed on separately.
void reportAlways(const std::exception_ptr &error, const QVariantMap &context)
{
    try {
        platform::ReportScope scope;
        scope.contexts.insert(QStringLiteral("cart_line"), context);
        utils::reportException(error, platform::ReportLevel::Error, std::move(scope),
            QVariantMap { { QStringLiteral("location"), context.value("location") } });
    } catch (...) {
        // A report that cannot be handed over changes nothing for the cart.
    }
}

} // namespace cart_lines

// One removal that later taps on the same line wait for.
struct CartLineChanges::PendingRemoval
{
    std::shared_ptr<CompletionSignal> done = std::make_shared<CompletionSignal>();
    bool removed = false;

    bool open() const { return !done->finished(); }
    // The first answer wins and later calls do nothing. The result is stored before the signal
    // fires, because waiters read it as soon as they wake.
    void complete(bool answer)
    {
        if (open()) {
            removed = answer;
            done->finish();
        }
    }
};

CartLineChanges::CartLineChanges(CartChain &chain, CartLineDeps deps, QObject *parent)
    : QObject(parent)
    , m_chain(chain)
    , m_deps(std::move(deps))
{
    connect(&m_chain, &CartChain::pendingCancelled, this, &CartLineChanges::clearPending);
}

CartLineChanges::~CartLineChanges()
{
    // Answers open removals with false, so callers still waiting for one are not left hanging.
    clearPending();
}

void CartLineChanges::start(QCoro::Task<void> &&task)
{
    // A task runs at once up to its first suspension. Destroying this object does not stop a
    // suspended task, which is why the coroutines here test a QPointer after each wait that
    // matters.
    QCoro::connect(std::move(task), this, [] {});
}

bool CartLineChanges::hasPendingChanges() const
{
    // A net change of zero still counts until its flush takes it: +1 and then -1 leaves an entry
    // of 0 in m_deltas.
    return !m_deltas.isEmpty() || !m_timers.isEmpty() || !m_flushesInFlight.isEmpty()
        || !m_pendingDeletes.isEmpty();
}

QHash<QString, qint64> CartLineChanges::pendingQuantities() const
{
    QHash<QString, qint64> out;
    // Adds each change on top of what is already collected, starting from the cart's quantity. A
    // line of 3 with +1 being sent and +2 still waiting gives 4, then 6. Lines no longer in the
    // cart are left out.
    const auto add = [this, &out](const QHash<QString, int> &changes) {
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            const CartItem *line = cart_lines::lineOf(m_chain, it.key());
            if (line && it.value() != 0) {
                out.insert(it.key(), out.value(it.key(), line->quantity) + it.value());
            }
        }
    };
    add(m_sending);
    add(m_deltas);
    return out;
}

void CartLineChanges::clearPending()
{
    // A step waiting for a manager compares this count before and after, so an approval given
    // after a cancel has no effect.
    ++m_cancels;
    m_sending.clear();
    m_deltas.clear();
    m_timers.clear();
    m_flushesInFlight.clear();
    // Completing a removal wakes its waiters, and their code may start new removals; walking a
    // copy keeps the loop valid if the map changes.
    const QHash<QString, std::shared_ptr<PendingRemoval>> removals = m_pendingDeletes;
    m_pendingDeletes.clear();
    for (const std::shared_ptr<PendingRemoval> &removal : removals) {
        removal->complete(false);
    }
    Q_EMIT pendingChanged();
}

bool CartLineChanges::canRemoveDraftItemWithoutManager() const
{
    return cart_lines::isOwnUnsentDraft(m_chain);
}

QCoro::Task<bool> CartLineChanges::askManager(QString reason)
{
    if (!m_deps.requireManagerAuth) {
        co_return false; // nobody can approve: the line stays
    }
    QCoro::Task<bool> approval = m_deps.requireManagerAuth(std::move(reason));
    const bool approved = co_await std::move(approval);
    co_return approved;
}

QCoro::Task<void> CartLineChanges::recover(CartReplacedException error, int generation)
{
    // Without a recovery hook the error is only logged and the shown cart stays as it is.
    if (!m_deps.recoverReplacedCart) {
        utils::logError(std::make_exception_ptr(error), utils::LogErrorOptions().withoutReport());
        co_return;
    }
    QCoro::Task<void> recovery = m_deps.recoverReplacedCart(std::move(error), generation);
    co_await std::move(recovery);
}

void CartLineChanges::onQuantityChange(const CartItem &item, int delta)
{
    if (!m_chain.isShown()) {
        return;
    }
    // Only the id of the passed item is used; the quantity comes from the chain's cart, as the
    // caller's copy may be out of date.
    const CartItem *line = cart_lines::lineOf(m_chain, item.id);
    if (!line) {
        return;
    }
    qint64 entry = m_deltas.value(item.id) + delta;
    // Minus taps stop at one unit and never remove the line. With 3 on the line and -2 collected,
    // another -1 would give 0, so the entry is set back to 1 - 3 = -2.
    if (line->quantity + entry < 1) {
        entry = 1 - line->quantity;
    }
    m_deltas.insert(item.id, static_cast<int>(entry));
    scheduleQuantityUpdate(item.id);
    Q_EMIT pendingChanged();
}

void CartLineChanges::scheduleQuantityUpdate(const QString &itemId)
{
    // Each tap starts the quiet period again, so a quick run of taps goes out as one update.
    m_timers.remove(itemId);
    m_timers.insert(itemId, m_deps.timers->after(quietPeriod, [this, itemId] {
        m_timers.remove(itemId);
        start(flushQuantityUpdate(itemId));
    }));
}

QCoro::Task<void> CartLineChanges::flushQuantityUpdate(QString itemId)
{
    const CartTicket ticket = m_chain.ticket();
    // The collected delta is kept here; it is dropped only below, when the line itself is no
    // longer current.
    if (!ticket.cartId || !m_chain.isShown()) {
        co_return;
    }
    if (!m_chain.isCurrentItem(ticket, itemId)) {
        m_deltas.remove(itemId);
        co_return;
    }
    const QString key = cart_lines::lineKey(ticket.generation, itemId);
    if (m_flushesInFlight.contains(key)) {
        co_return; // the running update sends what was collected meanwhile when it ends
    }
    // The key stays from queueing until the step has ended, so a line has one update at a time per
    // generation. The step takes the delta when it runs, so taps made while it is still queued
    // join the same request.
    m_flushesInFlight.insert(key);
    const QPointer<CartLineChanges> self(this);
    const CartChain::Step step = [this, self, itemId](CartTicket t) -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        co_await quantityStep(t, itemId);
    };
    co_await m_chain.enqueue(step);
    if (!self) {
        co_return;
    }
    m_flushesInFlight.remove(key);
    if (m_chain.isCurrentItem(ticket, itemId) && m_deltas.value(itemId) != 0) {
        // Taps made while the update ran go out now, without another quiet period.
        m_timers.remove(itemId);
        co_await flushQuantityUpdate(itemId);
    }
}

QCoro::Task<void> CartLineChanges::quantityStep(CartTicket ticket, QString itemId)
{
    const QPointer<CartLineChanges> self(this);
    const QString cartId = ticket.cartId.value_or(QString());
    std::optional<qint64> requested;
    std::exception_ptr failure;
    // The change stays on show as pending until its answer (or its failure) is in.
    const auto answered = qScopeGuard([self, itemId] {
        if (self && self->m_sending.remove(itemId) > 0) {
            Q_EMIT self->pendingChanged();
        }
    });
    try {
        // Moves the delta from waiting to sending, so pendingQuantities still shows the same total
        // while the request runs.
        const int delta = m_deltas.take(itemId);
        if (delta != 0) {
            m_sending.insert(itemId, delta);
        }
        const CartItem *line = cart_lines::lineOf(m_chain, itemId);
        // The lower limit applied on tapping does not count units being sent. With 3 on the line
        // and -2 on its way, a further -1 is accepted; once the answer brings 1, that leaves 0 and
        // the change is dropped here.
        if (delta == 0 || !line || line->quantity + delta <= 0) {
            co_return;
        }
        if (delta < 0 && !canRemoveDraftItemWithoutManager()) {
            const quint64 cancels = m_cancels;
            const bool approved = co_await askManager(manager_reasons::kReduceQuantity);
            if (!self || !approved || cancels != m_cancels
                || !m_chain.isCurrentItem(ticket, itemId)) {
                co_return; // refused: the line keeps its units
            }
            // The cart may have been replaced during the dialog, so the old pointer cannot be used
            // and the total is worked out from the line as it is now.
            line = cart_lines::lineOf(m_chain, itemId);
        }
        const qint64 quantity = line->quantity + delta;
        if (quantity <= 0) {
            co_return;
        }
        // The server gets the new total, not the difference: 3 on the line and a delta of 2 sends
        // 5. It is kept outside the try for the failure report and stays empty if the step failed
        // earlier.
        requested = quantity;
        UpdateCartItemRequest request;
        request.quantity = quantity;
        const std::shared_ptr<CartService> carts = m_deps.cartService();
        const Order order = co_await carts->updateItem(cartId, itemId, request);
        if (!self || !m_chain.isCurrentItem(ticket, itemId)) {
            co_return; // overtaken: the answer belongs to a cart no longer shown
        }
        CartReplacedException::ensureSameOrder(order, cartId, kQuantityLocation);
        // Must come before the cart is applied. With 3 + 2 answered as 5, a delta still listed as
        // sending would make pendingQuantities show 7. The guard above then finds nothing left to
        // remove.
        m_sending.remove(itemId); // the answer carries it now
        cart_lines::applyCart(m_chain, m_deps.applyCart, order);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self) {
        co_return;
    }
    // A failed change is not tried again: its delta has already left m_deltas, and the line falls
    // back to the cart's quantity plus any newer taps.
    if (std::optional<CartReplacedException> replaced = replacedCart(failure)) {
        co_await recover(std::move(*replaced), ticket.generation);
        co_return;
    }
    utils::LogErrorOptions options = utils::LogErrorOptions().withoutReport();
    // Staff see no message about a line that is no longer shown, but the failure is still logged
    // and reported.
    if (!m_chain.isCurrentItem(ticket, itemId)) {
        options = options.withoutToast();
    }
    utils::logError(failure, options);
    cart_lines::reportAlways(failure,
        QVariantMap { { QStringLiteral("location"), kQuantityLocation },
            { QStringLiteral("cartId"), cartId }, { QStringLiteral("cartItemId"), itemId },
            { QStringLiteral("quantity"), requested ? QVariant(*requested) : QVariant() } });
}

// Returning does not prove that everything was sent, since the rounds can run out with deltas
// left; hasPendingChanges tells.
QCoro::Task<void> CartLineChanges::flushAll()
{
    const QPointer<CartLineChanges> self(this);
    // Taps made while the chain settles are sent in the next round; a few rounds bound an
    // operator who keeps tapping while Send waits.
    for (int round = 0; round < 8; ++round) {
        // In the order of the cart's lines, so the updates go out in the order staff see.
        QStringList lines;
        if (m_chain.cart() && m_chain.cart()->cartItems) {
            for (const CartItem &line : *m_chain.cart()->cartItems) {
                if (m_deltas.contains(line.id)) {
                    lines.append(line.id);
                }
            }
        }
        for (const QString &itemId : m_deltas.keys()) {
            if (!lines.contains(itemId)) {
                lines.append(itemId); // no longer in the cart: its flush drops it
            }
        }
        for (const QString &itemId : std::as_const(lines)) {
            // The flush goes out now, so the line's quiet period must not start a second one.
            m_timers.remove(itemId);
            start(flushQuantityUpdate(itemId));
        }
        // The flushes started above run at once as far as queueing their steps, so this wait
        // covers them.
        co_await m_chain.drain();
        if (!self) {
            co_return;
        }
        if (m_deltas.isEmpty() && m_flushesInFlight.isEmpty()) {
            co_return;
        }
    }
}

QCoro::Task<bool> CartLineChanges::answerOf(std::shared_ptr<PendingRemoval> removal)
{
    // A signal that has already fired would not wake a new waiter, so a finished removal is
    // answered directly. The shared pointer keeps the record alive after it leaves the map.
    if (removal->open()) {
        co_await qCoro(removal->done.get(), &CompletionSignal::done);
    }
    co_return removal->removed;
}

QCoro::Task<bool> CartLineChanges::deleteCartItem(CartItem item)
{
    const CartTicket ticket = m_chain.ticket();
    if (!ticket.cartId || !m_chain.isCurrentItem(ticket, item.id)) {
        co_return false;
    }
    const QString key = cart_lines::lineKey(ticket.generation, item.id);
    std::shared_ptr<PendingRemoval> removal = m_pendingDeletes.value(key);
    if (!removal) {
        removal = std::make_shared<PendingRemoval>();
        // Must be in the map before the task starts, because the task can run at once and takes
        // the entry out at its end. Later taps find the entry and wait for the same answer.
        m_pendingDeletes.insert(key, removal);
        start(runRemoval(key, removal, item.id, m_chain.context().orderType));
    }
    co_return co_await answerOf(removal);
}

QCoro::Task<void> CartLineChanges::runRemoval(
    QString key, std::shared_ptr<PendingRemoval> removal, QString itemId, OrderType orderType)
{
    const QPointer<CartLineChanges> self(this);
    const CartChain::Step step
        = [this, self, removal, itemId, orderType](CartTicket t) -> QCoro::Task<void> {
        if (!self || !removal->open()) {
            co_return; // cancelled while it waited
        }
        try {
            const bool removed = co_await performDelete(
                t.cartId.value_or(QString()), t.generation, itemId, orderType);
            removal->complete(removed);
        } catch (...) {
            cart_lines::reportAlways(std::current_exception(),
                QVariantMap { { QStringLiteral("location"), kRemoveReportLocation },
                    { QStringLiteral("cartItemId"), itemId } });
        }
    };
    co_await m_chain.enqueue(step);
    // Closes the record when the step was skipped or threw, so no waiter hangs; after a real
    // answer this does nothing.
    removal->complete(false);
    // After a cancel, a new removal may stand under the same key, so only this task's own record
    // is taken out.
    if (self && m_pendingDeletes.value(key) == removal) {
        m_pendingDeletes.remove(key);
    }
}

// True means the cart without the line has been applied. False does not prove that the server
// still has the line, since an answer that comes after the cart has moved on also gives false.
QCoro::Task<bool> CartLineChanges::performDelete(
    QString cartId, int generation, QString itemId, OrderType orderType)
{
    const QPointer<CartLineChanges> self(this);
    const CartTicket ticket { cartId, generation };
    RemoveCartItemRequest request;
    request.orderType = orderType;
    if (!m_chain.isCurrentItem(ticket, itemId)) {
        co_return false;
    }
    std::exception_ptr failure;
    try {
        // Asked when the step runs, not when staff tapped, because the order may have been sent or
        // paid while the removal waited in the chain.
        if (!canRemoveDraftItemWithoutManager()) {
            const quint64 cancels = m_cancels;
            const bool approved = co_await askManager(manager_reasons::kRemoveItem);
            if (!self || !approved || cancels != m_cancels) {
                co_return false; // refused (the dialog said why) or cancelled meanwhile
            }
        }
        // Checked again because the cart may have changed while the manager dialog was open.
        if (!m_chain.isCurrentItem(ticket, itemId)) {
            co_return false;
        }
        const std::shared_ptr<CartService> carts = m_deps.cartService();
        const Order order = co_await carts->removeItem(cartId, itemId, request);
        if (!self || !m_chain.isCurrentItem(ticket, itemId)) {
            co_return false;
        }
        CartReplacedException::ensureSameOrder(order, cartId, kRemoveLocation);
        cart_lines::applyCart(m_chain, m_deps.applyCart, order);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    if (std::optional<CartReplacedException> replaced = replacedCart(failure)) {
        co_await recover(std::move(*replaced), generation);
        co_return false;
    }
    // A line the server no longer has is what the caller wanted, so it counts as removed once a
    // fresh cart confirms it. Otherwise the original error is logged and reported below.
    if (isLineGone(failure)) {
        const bool settled = co_await reloadCartWithout(cartId, generation, itemId);
        if (!self) {
            co_return false;
        }
        if (settled) {
            co_return true;
        }
    }
    utils::LogErrorOptions options = utils::LogErrorOptions().withoutReport();
    if (!m_chain.isCurrentItem(ticket, itemId)) {
        options = options.withoutToast();
    }
    utils::logError(failure, options);
    cart_lines::reportAlways(failure,
        QVariantMap { { QStringLiteral("location"), kRemoveReportLocation },
            { QStringLiteral("cartId"), cartId }, { QStringLiteral("cartItemId"), itemId },
            { QStringLiteral("request"), jsonToVariant(request.toJson()) } });
    co_return false;
}

QCoro::Task<bool> CartLineChanges::reloadCartWithout(QString cartId, int generation, QString itemId)
{
    const QPointer<CartLineChanges> self(this);
    std::optional<Order> fresh;
    try {
        const std::shared_ptr<CartService> carts = m_deps.cartService();
        fresh = co_await carts->get(cartId);
    } catch (...) {
        // The read error is dropped on purpose of the result alone: false sends the caller on to
        // report the removal's own error.
        co_return false;
    }
    // Tests the cart and not the line, since the line may already be missing from the shown cart.
    if (!self || !m_chain.isShown() || !m_chain.isCurrent(CartTicket { cartId, generation })) {
        co_return false;
    }
    // An order without a list of items counts as not having the line.
    const bool stillThere = fresh->cartItems
        && std::any_of(fresh->cartItems->cbegin(), fresh->cartItems->cend(),
            [&itemId](const CartItem &line) { return line.id == itemId; });
    if (stillThere) {
        co_return false;
    }
    cart_lines::applyCart(m_chain, m_deps.applyCart, std::move(*fresh));
    co_return true;
}
