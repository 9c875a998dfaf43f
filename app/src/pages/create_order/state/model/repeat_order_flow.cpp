/*
 * Runs the repeat of an old order on the order-taking screen, from the first checks to the closing
 * report. handleRepeatOrder() freezes its inputs in a snapshot, asks before dropping a filled
 * basket, then queues performRepeatOrder() on the cart chain, which lets the engine build the new
 * cart, adopts it and reports. The snapshot's ticket ties the steps together: after a wait, the
 * code checks that the flow object still exists and that the ticket is still current before it
 * touches the screen. Only one repeat may start while m_inProgress is set.
 */
#include "pages/create_order/state/model/repeat_order_flow.h"

#include "pages/create_order/state/model/cart_context_patches.h"
#include "pages/create_order/state/model/repeat_order_engine.h"
#include "server/customer_service.h"
#include "server/dto/enums/order_type.h"
#include "server/error_texts.h"
#include "utils/logging.h"
#include "utils/logging_hooks.h"

namespace repeat_order_flow_detail {

// Blank parts are dropped and the rest trimmed, so a first name of " Jo " with a last name of
// spaces gives "Jo". With neither part left, the fallback still reads well inside the toast's
// sentence.
QString customerName(const Customer &customer)
{
    QStringList parts;
    for (const std::optional<QString> &part : { customer.firstName, customer.lastName }) {
        if (part && !part->trimmed().isEmpty()) {
            parts.append(part->trimmed());
        }
    }
    return parts.isEmpty() ? QStringLiteral("this customer") : parts.join(QLatin1Char(' '));
}

// A missing text becomes a null QVariant, so its key stays in the report map instead of vanishing.
QVariant nullableText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace repeat_order_flow_detail

using namespace repeat_order_flow_detail;

RepeatOrderFlow::RepeatOrderFlow(CartChain &chain, RepeatOrderScreen screen, QObject *parent)
    : QObject(parent)
    , m_chain(&chain)
    , m_screen(std::move(screen))
{ }

// Also false once the chain is destroyed, because m_chain is a QPointer that clears itself.
bool RepeatOrderFlow::isCurrent(const RepeatOrderSnapshot &snapshot) const
{
    return m_chain && m_chain->isCurrent(snapshot.ticket);
}

// Emits only on a real change, so more than one exit path may lower the flag without sending
// repeated signals.
void RepeatOrderFlow::setInProgress(bool inProgress)
{
    if (m_inProgress != inProgress) {
        m_inProgress = inProgress;
        Q_EMIT repeatInProgressChanged(inProgress);
    }
}

// Without an explicit type the chain's present one counts, or takeAway if the chain is gone. An
// unknown customer does not block: handleRepeatOrder() may know only an id at that point, and
// performRepeatOrder() asks again after reading the customer.
bool RepeatOrderFlow::blocksDeliveryRepeat(
    const std::optional<Customer> &customer, std::optional<OrderType> orderType)
{
    const OrderType type
        = orderType.value_or(m_chain ? m_chain->context().orderType : OrderType::takeAway);
    if (type != OrderType::delivery || !customer) {
        return false;
    }
    if (customer->addresses && !customer->addresses->isEmpty()) {
        return false;
    }
    if (m_screen.showInfoToast) {
        m_screen.showInfoToast(QStringLiteral("Save an address for %1 before repeating a delivery "
                                              "order.")
                                   .arg(customerName(*customer)));
    }
    return true;
}

QCoro::Task<void> RepeatOrderFlow::handleRepeatOrder(
    Order oldOrder, std::optional<Customer> customer)
{
    // Guards against the flow being destroyed during a co_await; members may be touched afterwards
    // only if this is still set.
    const QPointer<RepeatOrderFlow> self(this);
    // The path that starts a run does not suspend between this check and setInProgress(true), so a
    // second call cannot slip in between.
    if (!m_chain || !m_chain->isShown() || m_inProgress) {
        co_return;
    }
    CartChain &chain = *m_chain;
    const std::optional<Customer> forCheck = customer ? customer : chain.context().customer;
    if (blocksDeliveryRepeat(forCheck)) {
        co_return;
    }
    // Planned here only to catch an order with nothing to add before the basket is questioned; the
    // run itself is handed the original lines, not this plan.
    const RepeatOrderPlan plan = planRepeatOrder(oldOrder.cartItems);
    if (plan.isEmpty()) {
        RepeatOrderResult onlySkips;
        onlySkips.skipped = plan.skipped;
        co_await showRepeatOrderReport(std::move(onlySkips));
        co_return;
    }

    // Taken before the first wait of the run, so edits to the order context during the
    // confirmation or in the queue do not alter what is repeated.
    RepeatOrderSnapshot snapshot;
    snapshot.ticket = chain.ticket();
    snapshot.sourceOrderId = oldOrder.id;
    snapshot.lines = oldOrder.cartItems;
    snapshot.customer = forCheck;
    // The id matters only when no customer object is known: performRepeatOrder() then uses it to
    // read the customer from the server.
    snapshot.customerId = customer
        ? customer->id
        : (m_screen.shownCustomerId ? m_screen.shownCustomerId() : std::nullopt);
    const OrderContext &context = chain.context();
    snapshot.orderType = context.orderType;
    snapshot.orderDate = context.orderDate;
    snapshot.orderSourceCode = context.orderSourceCode;
    snapshot.tableId = context.tableId;
    setInProgress(true);

    bool go = true;
    const std::optional<Order> &cart = chain.cart();
    if (cart && cart->cartItems && !cart->cartItems->isEmpty()) {
        // Starts from no: if the screen supplies no confirmation callback, a filled basket is kept
        // and the repeat does not run.
        go = false;
        if (m_screen.confirmDiscardCurrentBasket) {
            const bool confirmed = co_await m_screen.confirmDiscardCurrentBasket();
            go = confirmed;
        }
        if (!self) {
            co_return;
        }
        // A yes counts only if the cart is still the one the question was about.
        go = go && isCurrent(snapshot);
    }
    if (go && m_chain) {
        const CartChain::Step step = [self, snapshot](CartTicket) -> QCoro::Task<void> {
            // Checked again when the step runs, since the ticket may have changed while it was
            // queued.
            if (!self || !self->isCurrent(snapshot)) {
                co_return;
            }
            try {
                co_await self->performRepeatOrder(snapshot);
            } catch (...) {
                // An abandoned run still logs its failure, but without a toast on a screen that
                // has moved on.
                const bool current = self && self->isCurrent(snapshot);
                utils::logError(std::current_exception(),
                    current ? utils::LogErrorOptions() : utils::LogErrorOptions().withoutToast());
            }
        };
        co_await m_chain->enqueue(step);
        if (!self) {
            co_return;
        }
    }
    // A repeat that was abandoned (the till reset, another cart) ends here too: no second repeat
    // can have started meanwhile, so the flag is always this run's.
    if (m_chain && m_chain->isShown()) {
        // Covers the ends that do not reach adopt(), such as a declined confirmation or a delivery
        // customer without an address.
        setInProgress(false);
    }
}

QCoro::Task<void> RepeatOrderFlow::performRepeatOrder(RepeatOrderSnapshot snapshot)
{
    const QPointer<RepeatOrderFlow> self(this);
    std::optional<Customer> customer = snapshot.customer;
    if (!customer && snapshot.customerId && m_screen.customers) {
        // A failed read does not stop the repeat: it is logged and the run goes on with no
        // customer.
        try {
            const Customer read = co_await m_screen.customers->getCustomer(*snapshot.customerId);
            customer = read;
        } catch (...) {
            const bool current = self && self->isCurrent(snapshot);
            utils::logError(std::current_exception(),
                current ? utils::LogErrorOptions() : utils::LogErrorOptions().withoutToast());
        }
        if (!self) {
            co_return;
        }
    }
    // The first address check may have had no customer to look at, so it is repeated with the one
    // just read and the snapshot's order type.
    if (!isCurrent(snapshot) || blocksDeliveryRepeat(customer, snapshot.orderType)) {
        co_return;
    }

    RepeatOrderRun run;
    run.carts = m_screen.carts;
    run.menu = m_screen.menu;
    run.orderType = snapshot.orderType;
    run.isCurrent = [self, snapshot] { return self && self->isCurrent(snapshot); };
    // The callback holds its own shared pointer, so it needs neither this object nor m_screen when
    // the engine calls it.
    const std::shared_ptr<CartService> carts = m_screen.carts;
    run.attachContext = [carts, customer, snapshot](Order created) -> QCoro::Task<Order> {
        co_return co_await cart_context::attachOrderContext(*carts, std::move(created), customer,
            snapshot.orderDate, snapshot.orderType, snapshot.orderSourceCode, snapshot.tableId);
    };
    const RepeatOrderResult result = co_await executeRepeatOrder(run, snapshot.lines);
    if (!self || !isCurrent(snapshot)) {
        co_return; // the screen moved on: a cart the run made stays on the server untouched
    }
    // Adoption comes first, so the new cart is already on screen while the report dialog is open.
    // A run that failed partway is adopted too, with the lines it managed to add.
    adopt(snapshot, result, customer);
    reportFailure(snapshot, result, customer);
    co_await showRepeatOrderReport(result);
}

void RepeatOrderFlow::adopt(const RepeatOrderSnapshot &snapshot, const RepeatOrderResult &result,
    const std::optional<Customer> &customer)
{
    Q_UNUSED(snapshot);
    setInProgress(false);
    // With nothing added there is no cart, and the chain keeps the one it has; the customer and
    // the panels below are updated all the same.
    if (result.cart) {
        m_chain->setCart(result.cart);
        m_chain->setOwnDraftCartId(result.cart->id);
        if (m_screen.cartAdopted) {
            m_screen.cartAdopted(*result.cart);
        }
    }
    // Replaces the customer even when there is none, so the previous basket's customer does not
    // linger in the context.
    m_chain->updateContext([&customer](OrderContext &context) { context.customer = customer; });
    if (m_screen.resetPanelsAndMenu) {
        m_screen.resetPanelsAndMenu();
    }
}

void RepeatOrderFlow::reportFailure(const RepeatOrderSnapshot &snapshot,
    const RepeatOrderResult &result, const std::optional<Customer> &customer) const
{
    if (result.attachError) {
        // Staff read it in the report; the failure itself goes to the reports.
        utils::logError(result.attachError, utils::LogErrorOptions().withoutToast());
    }
    if (!result.error) {
        return;
    }
    utils::logError(result.error, utils::LogErrorOptions().withStackTrace(result.stackTrace));
    // The screen's own setting wins; the global switch is asked only when the screen gives no
    // callback.
    const bool logging
        = m_screen.loggingEnabled ? m_screen.loggingEnabled() : utils::loggingSwitchOn();
    if (!logging) {
        return;
    }
    const QVariantMap context {
        { QStringLiteral("location"), QStringLiteral("_handleRepeatOrder") },
        { QStringLiteral("error"), humanizeError(result.error) },
        { QStringLiteral("sourceOrderId"), snapshot.sourceOrderId },
        { QStringLiteral("cartId"), result.cart ? QVariant(result.cart->id) : QVariant() },
        { QStringLiteral("orderType"), EnumCodec<OrderType>::toCode(snapshot.orderType) },
        { QStringLiteral("linesPlanned"), result.linesPlanned },
        { QStringLiteral("linesAdded"), result.linesAdded },
        { QStringLiteral("linesSkipped"), static_cast<int>(result.skipped.size()) },
        { QStringLiteral("failedLine"), nullableText(result.failedLine) },
        { QStringLiteral("customerId"), nullableText(customer ? customer->id : std::nullopt) },
    };
    platform::ReportScope scope;
    scope.contexts.insert(QStringLiteral("repeat_order"), context);
    utils::reportException(
        result.error, platform::ReportLevel::Error, std::move(scope), {}, result.stackTrace);
}

// Takes the result by value, as a coroutine's reference parameter could dangle once it is
// suspended.
QCoro::Task<void> RepeatOrderFlow::showRepeatOrderReport(RepeatOrderResult result)
{
    if (!m_chain || !m_chain->isShown()) {
        co_return;
    }
    const QStringList texts = describeRepeatOutcome(result);
    // No paragraphs means a clean result, so a toast is enough and no dialog has to be closed.
    if (texts.isEmpty()) {
        if (m_screen.showSuccessToast) {
            m_screen.showSuccessToast(repeatedItemsText(result.linesAdded));
        }
        co_return;
    }
    RepeatOrderReport report;
    if (result.error) {
        report.errorText = humanizeError(result.error);
    }
    report.paragraphs = texts;
    if (m_screen.showReportDialog) {
        co_await m_screen.showReportDialog(std::move(report));
    }
}
