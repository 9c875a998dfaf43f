/*
 * Runs the cart side of the order screen: it takes carts from the screen's owner or from server
 * answers, adds products, clears the till and recovers when another till changed the cart. A
 * tapped product becomes a shared job queued on the cart chain; runAdd awaits performAddProduct,
 * which talks to the server, and turns its exceptions into an outcome, a report or a recovery. The
 * chain holds the cart, the order context and the generation, and its cartChanged signal feeds the
 * customer display and the order stream. The till can move on during a wait, so tickets are
 * checked again before an answer is applied.
 */
#include "pages/create_order/state/model/create_order_page_state.h"

#include "cache/menu_sync_service.h"
#include "config/app_config.h"
#include "pages/create_order/state/model/cart_context_patches.h"
#include "pages/create_order/state/model/send_pay_flow.h"
#include "server/app_http_exception.h"
#include "server/cart_service.h"
#include "server/error_texts.h"
#include "services/terminal_settings_safety.h"
#include "shared/services/broadcast_service.h"
#include "utils/logging.h"

#include <QPointer>
#include <QScopedValueRollback>

#include <stdexcept>

namespace {

const QString kAddProductLocation = QStringLiteral("_handleAddProduct");
const QString kNoDeliveryAddress = QStringLiteral("No address found for delivery order");

QVariant absentAsNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// The failure's own text, as a report carries it.
QString reportedFailureText(const std::exception_ptr &error)
{
    // An exception_ptr can be read only by throwing it again; it must not be null, so callers test
    // it or pass one they have just caught.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

bool isNotFoundFailure(const std::exception_ptr &error)
{
    // Separates "the order is gone" from a failed read: recoverReplacedCart closes the till for
    // the first and keeps the cart for the second.
    try {
        std::rethrow_exception(error);
    } catch (const NotFoundException &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The step of a state that is gone: nothing to do.
QCoro::Task<void> addOfAStateGone()
{
    co_return;
}

bool needsPatchOnFirstAdd(const OrderContext &context)
{
    // Table orders are left out because performAddProduct patches them in a step of its own;
    // without a customer there is nothing to write to the cart.
    return context.customer
        && (context.orderType == OrderType::delivery || context.orderType == OrderType::collection);
}

} // namespace

// One product add, from the tap to its outcome: what was asked and for which cart.
struct CreateOrderPageState::AddJob
{
    MenuItem item;
    AddProductRequest request;
    // A copy from the moment of the tap: staff may change the customer or table while the add
    // waits in the queue, and the add still uses what was set when it was made.
    OrderContext context;
    CartTicket ticket; // the cart and generation when the add was queued
    // The cart the server made for this add when the till took it although the context patch
    // that followed failed.
    std::optional<CartTicket> adopted;
    // Starts as dropped, so a job whose step the chain never runs reports that without further
    // code.
    AddOutcome outcome = AddOutcome::dropped;
    // The server put the line on the till's cart (a context patch after it may still fail).
    bool landed = false;
};

// The debouncer takes its timers from m_deps, not from deps, which has been moved from by then;
// m_deps must therefore stay declared before m_debouncer. The chain is a child of this object, so
// it is still alive when the destructor calls dispose().
CreateOrderPageState::CreateOrderPageState(CreateOrderPageStateDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_chain(new CartChain(this))
    , m_debouncer(m_deps.timers)
{
    connect(m_chain, &CartChain::cartChanged, this, &CreateOrderPageState::onCartChanged);
    connect(m_chain, &CartChain::cartCleared, this, [this] {
        if (m_deps.resetCustomerDisplay) {
            try {
                m_deps.resetCustomerDisplay();
            } catch (...) {
                // The display keeps what it showed; the till goes on.
            }
        }
    });
}

CreateOrderPageState::~CreateOrderPageState()
{
    dispose();
}

void CreateOrderPageState::dispose()
{
    // Nobody may ask the screen's checks any more, and answers on their way change nothing.
    if (m_services.menu.menuSync) {
        m_services.menu.menuSync->release(this);
    }
    if (m_services.config) {
        m_services.config->settingsSafety().unregister(this);
    }
    m_busSubscription = {};
    // Also drops a till reset that is still waiting for its delay. With the chain no longer shown,
    // handleAddProduct and applyReset return at once if something calls them later.
    m_debouncer.cancelAll();
    m_chain->setShown(false);
    m_chain->cancelPending();
    if (m_navigator) {
        m_navigator->dispose();
    }
}

void CreateOrderPageState::releaseEndedCart()
{
    // The cart stays on the chain here; the signal alone tells listeners that no cart is current.
    if (m_chain->cart() && m_sendPay && m_sendPay->hasEnded(*m_chain->cart())) {
        Q_EMIT cartSettled(std::nullopt);
    }
}

void CreateOrderPageState::start(std::optional<Order> cart)
{
    if (cart) {
        // Has to come before the move below, which empties the local order.
        adoptContextOf(*cart);
    }
    takeOwnerCart(std::move(cart));
}

void CreateOrderPageState::adoptContextOf(const Order &order)
{
    // Replaces customer, order type, table and area together, so nothing of the previous order's
    // table is left behind. A missing or unknown order type becomes takeAway; order date and
    // source code keep their values.
    m_chain->updateContext([&order](OrderContext &c) {
        c.customer = order.customer.toOptional();
        c.orderType = knownValue(order.orderType).value_or(OrderType::takeAway);
        c.tableId = order.table ? std::optional<QString>(order.table->id) : std::nullopt;
        c.tableAreaId = order.table && order.table->tableArea
            ? std::optional<QString>(order.table->tableArea->id)
            : std::nullopt;
    });
}

void CreateOrderPageState::setCart(std::optional<Order> cart)
{
    m_chain->setCart(std::move(cart));
}

void CreateOrderPageState::takeOwnerCart(std::optional<Order> cart)
{
    // Another order taken from the owner brings its own context along, as the first cart does;
    // the echo of the screen's own cart keeps the context the staff set.
    const std::optional<Order> &current = m_chain->cart();
    if (cart && (!current || current->id != cart->id)) {
        adoptContextOf(*cart);
    }
    // Marks the change as the owner's for the length of this call, so onCartChanged does not
    // broadcast the cart back to where it came from. The rollback restores the old value even when
    // setCart throws.
    const QScopedValueRollback<bool> quiet(m_fromOwner, true);
    m_chain->setCart(std::move(cart));
}

void CreateOrderPageState::settleCart(std::optional<Order> cart)
{
    setCart(std::move(cart));
    // Reads the cart back from the chain because the parameter was moved into it.
    Q_EMIT cartSettled(m_chain->cart());
}

// Runs inside the chain's signal, and Qt does not support exceptions leaving a slot, so failures
// of the display and of the broadcast both end here. An empty cart does nothing in this slot; the
// display is reset from cartCleared.
void CreateOrderPageState::onCartChanged(const std::optional<Order> &cart)
{
    // The customer sees the cart as the till does.
    if (cart && m_deps.showCartOnDisplay) {
        try {
            m_deps.showCartOnDisplay(*cart);
        } catch (...) {
            // The display keeps what it showed; the till goes on.
        }
    }
    // The root takes the cart from the order stream as its current cart; not one paid or sent,
    // which the till shows only until its reset lands.
    if (cart && m_deps.bus && !m_fromOwner && !(m_sendPay && m_sendPay->hasEnded(*cart))) {
        try {
            m_deps.bus->broadCastOrder(*cart);
        } catch (...) { }
    }
}

bool CreateOrderPageState::loggingOn() const
{
    return m_deps.loggingEnabled && m_deps.loggingEnabled();
}

CartReportIdentity CreateOrderPageState::identity() const
{
    return m_deps.identity ? m_deps.identity() : CartReportIdentity {};
}

// --- Till reset --------------------------------------------------------------------------------

void CreateOrderPageState::resetCart()
{
    // Requests share one key, so several within the delay end in a single reset, counted from the
    // last of them.
    m_debouncer.debounce(debounce_keys::tillReset, resetDelay, [this] { applyReset(); });
}

void CreateOrderPageState::applyReset()
{
    // The screen may have been hidden between the request and the end of the delay.
    if (!m_chain->isShown()) {
        return;
    }
    if (!m_chain->cart()) {
        // An empty till: a first add still on its way must not bring a cart back.
        m_chain->startNewGeneration();
    }
    m_chain->setOwnDraftCartId(std::nullopt);
    setCart(std::nullopt);
    // Without this the next order would start with the last one's customer, table, date and source
    // code.
    m_chain->updateContext([](OrderContext &c) {
        c.customer.reset();
        c.orderType = OrderType::takeAway;
        c.tableAreaId.reset();
        c.tableId.reset();
        c.orderDate.reset();
        c.orderSourceCode.reset();
    });
    if (m_menu.resetMenu) {
        m_menu.resetMenu();
    }
    Q_EMIT cartSettled(std::nullopt);
}

// --- Adding products ---------------------------------------------------------------------------

QCoro::Task<AddOutcome> CreateOrderPageState::handleAddProduct(MenuItem item)
{
    if (!m_chain->isShown()) {
        co_return AddOutcome::dropped;
    }
    if (item.isSnoozed(m_deps.snooze)) {
        Q_EMIT notice(MenuNotice { MenuNotice::Tone::information,
            QStringLiteral("%1 is snoozed. Bring it back from the menu to sell it.")
                .arg(item.name) });
        co_return AddOutcome::snoozed;
    }
    auto job = std::make_shared<AddJob>();
    // Compared with the current state by the failure paths before the job is queued; runAdd
    // replaces it with the ticket the chain hands to the step.
    job->ticket = m_chain->ticket();
    job->context = m_chain->context();
    // The first add of a delivery order makes a cart that then takes the customer's address:
    // without an address that patch cannot be sent, so no cart is made at all.
    if (!job->ticket.cartId && job->context.orderType == OrderType::delivery
        && job->context.customer && !cart_context::deliveryAddress(*job->context.customer)) {
        Q_EMIT notice(MenuNotice { MenuNotice::Tone::error, kNoDeliveryAddress });
        noteFailedAdd(job->item);
        co_return AddOutcome::failed;
    }
    job->item = std::move(item);
    job->request.orderType = job->context.orderType;
    job->request.itemId = job->item.itemId;
    job->request.isAttribute = job->item.type == MenuItemType::attribute;
    job->request.quantity = 1;
    try {
        if (m_menu.chosenOptions) {
            job->request.options = m_menu.chosenOptions(job->item);
        }
    } catch (...) {
        // Nothing was queued or sent yet, so runAdd will not see this failure and it has to be
        // reported and counted here.
        job->outcome = AddOutcome::failed;
        reportAddFailure(std::current_exception(), *job);
        noteFailedAdd(job->item);
        co_return AddOutcome::failed;
    }

    const QPointer<CreateOrderPageState> self(this);
    // A plain function that returns a task, not a coroutine itself: a coroutine lambda would read
    // its captures from the lambda object after a suspension, when that may be gone. runAdd gets
    // the job by value and keeps it in its own frame.
    const CartChain::Step step = [self, job](CartTicket ticket) -> QCoro::Task<void> {
        if (!self) {
            return addOfAStateGone();
        }
        return self->runAdd(job, ticket);
    };
    co_await m_chain->enqueue(step, CartChain::Counting::counted);
    // Reads the job and no member, since this object may have been destroyed during the wait.
    co_return job->outcome;
}

QCoro::Task<void> CreateOrderPageState::runAdd(std::shared_ptr<AddJob> job, CartTicket ticket)
{
    const QPointer<CreateOrderPageState> self(this);
    job->ticket = ticket;
    std::exception_ptr failure;
    try {
        job->outcome = co_await performAddProduct(job);
        co_return;
    } catch (...) {
        // C++ forbids co_await inside a catch block, so the failure is stored and handled after
        // it; the replaced-cart error is copied out below for the same reason.
        failure = std::current_exception();
    }
    job->outcome = AddOutcome::failed;
    if (!self) {
        co_return;
    }
    std::optional<CartReplacedException> replaced;
    try {
        std::rethrow_exception(failure);
    } catch (const CartReplacedException &e) {
        replaced = e;
    } catch (...) { }
    try {
        if (replaced) {
            const CartReplacedOutcome outcome
                = co_await recoverReplacedCart(*replaced, QString(), ticket.generation);
            // The till had already left that cart, so this is not a failure staff should hear
            // about, and the check at the end does not count it.
            if (outcome == CartReplacedOutcome::ignoredStale) {
                job->outcome = AddOutcome::dropped;
            }
        } else {
            reportAddFailure(failure, *job);
        }
    } catch (...) {
        // What escapes the add's own handling is always reported; staff see it while the cart
        // it was made for is on show.
        const std::exception_ptr escaped = std::current_exception();
        if (!self) {
            co_return;
        }
        utils::logError(escaped,
            isCurrentCart(ticket) ? utils::LogErrorOptions().withoutReport()
                                  : utils::LogErrorOptions().withoutReport().withoutToast());
        utils::reportException(escaped);
    }
    // A line that reached the cart is not counted even if a later step failed. For example, a
    // first delivery add whose customer patch fails ends as failed with landed set, and the count
    // stays the same.
    if (self && job->outcome == AddOutcome::failed && !job->landed) {
        noteFailedAdd(job->item);
    }
}

void CreateOrderPageState::noteFailedAdd(const MenuItem &item)
{
    ++m_failedAdds.count;
    m_failedAdds.lastItem = item.name;
}

QCoro::Task<AddOutcome> CreateOrderPageState::performAddProduct(std::shared_ptr<AddJob> job)
{
    const QPointer<CreateOrderPageState> self(this);
    // Own reference, so the service outlives this object if the screen closes during a request.
    // The context below is a reference into the job, which the by-value parameter keeps alive.
    const std::shared_ptr<CartService> carts = m_deps.carts;
    const CartTicket ticket = job->ticket;
    const OrderContext &context = job->context;

    Order result = co_await carts->add(ticket.cartId, job->request);
    // self is tested first because isCurrentCart needs a living object; the same pair follows each
    // later wait.
    if (!self || !isCurrentCart(ticket)) {
        co_return AddOutcome::dropped; // the till moved on: for a first add, it has no cart
    }
    // A first add names no cart, so whatever id the server returns becomes the cart. An add to an
    // existing cart throws here before landed is set, and runAdd starts the recovery.
    if (ticket.cartId) {
        CartReplacedException::ensureSameOrder(
            result, *ticket.cartId, QStringLiteral("_performAddProduct"));
    }
    job->landed = true;
    const QString newId = result.id;
    if (!ticket.cartId) {
        m_chain->setOwnDraftCartId(newId);
    }
    // Kept apart because the patches overwrite result; this is the cart the catch block falls back
    // on.
    const Order created = result;
    try {
        if (!ticket.cartId && needsPatchOnFirstAdd(context)) {
            result = co_await cart_context::setDeliveryOrCollectionTypeAndCustomer(*carts, newId,
                *context.customer, context.orderType, context.orderDate, context.orderSourceCode);
            if (!self || !isCurrentCart(ticket)) {
                co_return AddOutcome::dropped;
            }
        }
        // Runs on each add to a table order, not just the first, unlike the customer patch above.
        // The two conditions exclude each other, so one add sends at most one patch.
        if (context.orderType == OrderType::tableOrder) {
            result = co_await cart_context::setTableTypeAndTable(
                *carts, context.orderDate, result.id, context.orderSourceCode, context.tableId);
            if (!self || !isCurrentCart(ticket)) {
                co_return AddOutcome::dropped;
            }
        }
    } catch (...) {
        // The server made the cart and holds the line: the till takes it as it is rather than
        // leave a cart nobody sees.
        if (self && !ticket.cartId && isCurrentCart(ticket)) {
            settleCart(created);
            // Taking the cart makes the job's own ticket, which has no cart id, out of date. This
            // second ticket lets reportAddFailure see that the till still shows the cart and tell
            // staff about the failed patch.
            job->adopted = m_chain->ticket();
            if (m_menu.afterAdd) {
                m_menu.afterAdd();
            }
        }
        throw;
    }
    // Without a patch the ids are equal; a patch answer for another order is refused before it can
    // become the cart.
    if (result.id != newId) {
        throw std::logic_error("Product addition context returned a different order");
    }
    settleCart(std::move(result));
    if (m_menu.afterAdd) {
        m_menu.afterAdd();
    }
    co_return AddOutcome::added;
}

void CreateOrderPageState::reportAddFailure(const std::exception_ptr &failure, const AddJob &job)
{
    // Staff see the message while the till still shows the cart the add was for, or the one
    // adopted after a failed patch; otherwise it is logged without a toast. The detailed report
    // below depends on the logging switch instead.
    const bool current = isCurrentCart(job.ticket) || (job.adopted && isCurrentCart(*job.adopted));
    utils::logError(
        failure, current ? utils::LogErrorOptions() : utils::LogErrorOptions().withoutToast());
    if (!loggingOn()) {
        return;
    }
    const CartReportIdentity who = identity();
    const OrderContext &c = job.context;
    QVariantMap context;
    context.insert(QStringLiteral("location"), kAddProductLocation);
    context.insert(QStringLiteral("terminalId"), absentAsNull(who.terminalId));
    context.insert(QStringLiteral("orderType"), EnumCodec<OrderType>::text(c.orderType));
    context.insert(QStringLiteral("itemId"), job.item.itemId);
    context.insert(QStringLiteral("itemType"), menuItemTypeText(job.item.type));
    context.insert(QStringLiteral("hasSelectedSides"), !job.request.options.isEmpty());
    context.insert(QStringLiteral("cartId"), absentAsNull(job.ticket.cartId));
    context.insert(
        QStringLiteral("customerId"), c.customer ? absentAsNull(c.customer->id) : QVariant());
    context.insert(QStringLiteral("tableId"), absentAsNull(c.tableId));
    context.insert(QStringLiteral("orderDate"),
        c.orderDate ? QVariant(c.orderDate->toString(Qt::ISODateWithMs)) : QVariant());
    context.insert(QStringLiteral("orderSourceCode"), absentAsNull(c.orderSourceCode));
    context.insert(QStringLiteral("storeId"), absentAsNull(who.storeId));
    context.insert(QStringLiteral("storeName"), absentAsNull(who.storeName));
    platform::ReportScope scope;
    scope.contexts.insert(QStringLiteral("add_product"), context);
    utils::reportException(failure, platform::ReportLevel::Error, std::move(scope),
        QVariantMap { { QStringLiteral("location"), kAddProductLocation } });
}

// --- Replaced carts ----------------------------------------------------------------------------

QCoro::Task<CartReplacedOutcome> CreateOrderPageState::recoverReplacedCart(
    CartReplacedException error, QString stackTrace, int generation)
{
    const QPointer<CreateOrderPageState> self(this);
    const CartTicket ticket { error.draftId(), generation };
    std::optional<Order> refreshed;
    std::exception_ptr refetchError;
    // No request is made for a cart the screen has already left. The ticket is checked again after
    // the read, because the till can move on while it runs.
    if (isCurrentCart(ticket)) {
        const std::shared_ptr<CartService> carts = m_deps.carts;
        try {
            refreshed = co_await carts->get(error.draftId());
        } catch (...) {
            refetchError = std::current_exception();
        }
        if (!self) {
            co_return CartReplacedOutcome::ignoredStale;
        }
    }

    // Closed is what remains when no case below fits: the order was read but is no longer
    // editable, or the read said it does not exist. An order read as onTheWay closes the till; a
    // read that timed out gives refetchFailed and keeps the cart.
    CartReplacedOutcome outcome = CartReplacedOutcome::closed;
    if (!isCurrentCart(ticket)) {
        outcome = CartReplacedOutcome::ignoredStale;
    } else if (refreshed && cart_replaced::isEditable(*refreshed)) {
        outcome = CartReplacedOutcome::reloaded;
    } else if (!refreshed && refetchError && !isNotFoundFailure(refetchError)) {
        outcome = CartReplacedOutcome::refetchFailed;
    }
    const std::optional<QString> refetchText
        = refetchError ? std::optional<QString>(reportedFailureText(refetchError)) : std::nullopt;
    // Comes before the early return, so stale cases are reported too although staff see nothing of
    // them.
    reportReplacedCart(error, stackTrace, outcome, refetchText, refreshed ? &*refreshed : nullptr);
    if (outcome == CartReplacedOutcome::ignoredStale) {
        co_return outcome;
    }
    if (outcome == CartReplacedOutcome::reloaded) {
        // A reloaded order replaces the cart at once, while a closed one goes through the delayed
        // reset. After refetchFailed neither runs and the cart stays as it was.
        settleCart(*refreshed);
    } else if (outcome == CartReplacedOutcome::closed) {
        resetCart();
    }
    // Staff get the humanised wording; the report above received the exception's own text.
    const std::optional<QString> humanised
        = refetchError ? std::optional<QString>(humanizeError(refetchError)) : std::nullopt;
    // Shown without a report because reportReplacedCart handles that side, with its own message
    // and context.
    utils::logError(std::make_exception_ptr(error.withMessage(cart_replaced::message(
                        outcome, humanised, refreshed ? &*refreshed : nullptr))),
        utils::LogErrorOptions().withStackTrace(stackTrace).withoutReport());
    co_return outcome;
}

void CreateOrderPageState::reportReplacedCart(const CartReplacedException &error,
    const QString &stackTrace, CartReplacedOutcome outcome,
    const std::optional<QString> &refetchError, const Order *refreshedOrder)
{
    if (!loggingOn()) {
        return;
    }
    const CartReportIdentity who = identity();
    platform::ReportScope scope;
    // The fingerprint holds the location but no order id or outcome, so cases from the same
    // operation share one; the outcome travels as a tag.
    scope.fingerprint = QStringList { QStringLiteral("create_order"),
        QStringLiteral("cart_replaced"), error.location() };
    scope.tags.insert(QStringLiteral("cart_replaced_outcome"), cartReplacedOutcomeName(outcome));
    scope.contexts.insert(QStringLiteral("cart_replaced"),
        cart_replaced::context(
            error, outcome, refetchError, refreshedOrder, who.storeId, who.terminalId));
    // The report reads the whole case (where, which draft, what came back) as its value.
    utils::reportException(std::make_exception_ptr(error.withMessage(error.toString())),
        platform::ReportLevel::Error, std::move(scope), {}, stackTrace);
}
