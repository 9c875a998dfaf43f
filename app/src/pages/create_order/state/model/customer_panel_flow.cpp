/*
 * Drives the customer panel as a small state machine and attaches a saved customer to the order
 * being taken. Navigation calls build a new panel state and pass it to setState(), which announces
 * real changes. The order's own data lives in the shared cart chain: a caller's record writes the
 * customer and order type to its context, while a save queues a step there that may create and
 * patch a cart first. Because that step waits on the server, it checks after each wait that the
 * flow still exists, and before writing the result that the chain still holds the same cart.
 */
#include "pages/create_order/state/model/customer_panel_flow.h"

#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/cart_context_patches.h"
#include "pages/create_order/state/model/cart_replaced_exception.h"
#include "server/cart_service.h"
#include "server/dto/requests/cart_requests.h"
#include "shared/controllers/caller_id_controller.h"
#include "utils/logging.h"

#include <QPointer>

namespace {

// Given to both the same-order check and the failure report, so the two name the same place.
const QString kCustomerSaveLocation = QStringLiteral("_handleCustomerSave");

// For these two types the customer must be on the server's cart; for other types useForOrder()
// changes only the local context.
bool isPhoneOrder(OrderType type)
{
    return type == OrderType::delivery || type == OrderType::collection;
}

} // namespace

// The chain is held by reference and must outlive this flow; the cart service is shared.
CustomerPanelFlow::CustomerPanelFlow(
    CartChain &chain, std::shared_ptr<CartService> carts, Options options, QObject *parent)
    : QObject(parent)
    , m_chain(chain)
    , m_carts(std::move(carts))
    , m_options(std::move(options))
{ }

CustomerPanelFlow::~CustomerPanelFlow() = default;

// The panel's state is changed only through here. It is stored before changed() is emitted, so a
// listener that calls state() sees the new value, and repeating the same state, such as opening an
// open list, emits nothing.
void CustomerPanelFlow::setState(const CustomerPanelState &state)
{
    if (state == m_state) {
        return;
    }
    m_state = state;
    emit changed();
}

void CustomerPanelFlow::openList()
{
    if (!m_chain.isShown()) {
        return;
    }
    // Starting from a fresh state drops any customer id or caller's number left by an earlier
    // visit, so the list opens and not a form.
    setState(CustomerPanelState { .showPanel = true });
}

// Both flags are set from the start, so the outcome depends on the id: a known caller or the
// attached customer gives one, and anything else leads to the new-customer form, with the phone
// filled in when the request has only a number. A known caller also becomes the order's customer
// in the context at once, before anything is saved.
void CustomerPanelFlow::openCallerRecord(const std::optional<CallerIdOpenRequest> &request)
{
    CustomerPanelState next { .showPanel = true, .showDetails = true };
    if (request) {
        if (request->customer) {
            const Customer caller = *request->customer;
            m_chain.updateContext([&caller](OrderContext &context) { context.customer = caller; });
            next.detailCustomerId = caller.id;
        } else {
            next.newCustomerPhone = request->phone;
        }
    } else if (m_chain.context().customer) {
        next.detailCustomerId = m_chain.context().customer->id;
    }
    setState(next);
    defaultCallerOrderType();
}

std::optional<CallerIdOpenRequest> CustomerPanelFlow::takeCallerOpen(CallerIdController *callerId)
{
    return callerId ? callerId->takePendingOpen() : std::nullopt;
}

void CustomerPanelFlow::openPendingCaller(CallerIdController *callerId)
{
    // Without a pending request nothing opens here, whereas onOpenCustomerDetails() goes on and
    // opens the attached customer or the empty form.
    if (std::optional<CallerIdOpenRequest> request = takeCallerOpen(callerId)) {
        openCallerRecord(request);
    }
}

void CustomerPanelFlow::onOpenCustomerDetails(CallerIdController *callerId)
{
    // Checked before the request is taken, so a screen that is not shown leaves it with the
    // controller.
    if (!m_chain.isShown()) {
        return;
    }
    openCallerRecord(takeCallerOpen(callerId));
}

void CustomerPanelFlow::defaultCallerOrderType()
{
    // An existing cart already has its order type, and changing only the context would make the
    // two disagree.
    if (m_chain.cart()) {
        return;
    }
    m_chain.updateContext([](OrderContext &context) {
        context.orderType = context.phoneIsCollection ? OrderType::collection : OrderType::delivery;
    });
}

void CustomerPanelFlow::closeCustomerView()
{
    if (!m_chain.isShown()) {
        return;
    }
    setState(CustomerPanelState {});
}

void CustomerPanelFlow::listBack()
{
    if (!m_chain.isShown()) {
        return;
    }
    // Only showPanel is cleared; the rest of the state is kept, unlike in closeCustomerView(),
    // which resets all of it.
    CustomerPanelState next = m_state;
    next.showPanel = false;
    setState(next);
}

void CustomerPanelFlow::listAdd()
{
    if (!m_chain.isShown()) {
        return;
    }
    CustomerPanelState next = m_state;
    next.showDetails = true;
    // Clearing the id is what selects the new-customer form; an id left from listSelect() would
    // open that customer's details instead.
    next.detailCustomerId.reset();
    setState(next);
}

void CustomerPanelFlow::listSelect(const QString &customerId)
{
    if (!m_chain.isShown()) {
        return;
    }
    CustomerPanelState next = m_state;
    next.showDetails = true;
    next.detailCustomerId = customerId;
    setState(next);
}

QCoro::Task<void> CustomerPanelFlow::handleCustomerSave(Customer customer, bool useForOrder)
{
    // Saving without using the customer leaves cart and context alone and closes only the form;
    // showPanel is untouched, so an open panel falls back to the list.
    if (!useForOrder) {
        if (m_chain.isShown()) {
            CustomerPanelState next = m_state;
            next.showDetails = false;
            next.detailCustomerId.reset();
            setState(next);
        }
        co_return;
    }
    // The cart is changed on the chain so the patch never overtakes an add still on its way.
    const QPointer<CustomerPanelFlow> self(this);
    // The lambda is a coroutine, so its captures live in the closure and not in the coroutine's
    // frame. Keeping it in a named local holds them until the await below ends. The flow may be
    // gone by the time the chain reaches the step, hence the check of self.
    const CartChain::Step step = [self, customer](CartTicket) -> QCoro::Task<void> {
        if (self) {
            co_await self->useForOrder(customer);
        }
    };
    co_await m_chain.enqueue(step);
}

QCoro::Task<void> CustomerPanelFlow::useForOrder(Customer customer)
{
    const QPointer<CustomerPanelFlow> self(this);
    const OrderContext context = m_chain.context();
    const std::optional<Order> before = m_chain.cart();
    // Context, cart and ticket are read when the step runs, not when the save was tapped, so they
    // include what earlier steps on the chain did. The ticket is compared again after the server
    // calls.
    const CartTicket ticket = m_chain.ticket();
    const bool phone = isPhoneOrder(context.orderType);
    // A delivery with no source gets "pho"; one with a chosen source keeps it, and other order
    // types keep what they have, even none.
    const std::optional<QString> source = phone && !context.orderSourceCode
        ? std::optional<QString>(kPhoneSource)
        : context.orderSourceCode;

    std::optional<Order> cart = before;
    std::exception_ptr failure;
    try {
        if (phone) {
            if (!cart) {
                CreateCartRequest request;
                request.orderTypeCode = EnumCodec<OrderType>::toCode(context.orderType);
                QCoro::Task<Order> create = m_carts->create(std::move(request));
                const Order created = co_await std::move(create);
                if (!self) {
                    co_return;
                }
                // Remembered even when the patch below fails: it is this screen's draft.
                m_chain.setOwnDraftCartId(created.id);
                cart = created;
            }
            const QString cartId = cart->id;
            QCoro::Task<Order> patch = cart_context::setDeliveryOrCollectionTypeAndCustomer(
                *m_carts, cartId, customer, context.orderType, context.orderDate, source);
            const Order patched = co_await std::move(patch);
            if (!self) {
                co_return;
            }
            // Inside the try, so an exception from this check is handled like a failed request,
            // and the returned order never reaches the chain.
            CartReplacedException::ensureSameOrder(patched, cartId, kCustomerSaveLocation);
            cart = patched;
        }
    } catch (...) {
        // The exception is only stored here, so that the check of self runs before the reporting,
        // which uses members.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // The reported number is that of the cart held at the start, so it is empty when this step
        // had to create the cart. Returning here leaves the panel open with the context unchanged.
        reportSaveFailure(failure, customer,
            before ? std::optional<QString>(QString::number(before->orderId)) : std::nullopt, true);
        co_return;
    }
    // The till may have moved to another cart, or the screen been left, meanwhile.
    if (!m_chain.isShown() || m_chain.generation() != ticket.generation
        || m_chain.cartId() != ticket.cartId) {
        co_return;
    }
    // For other order types no request was made, so the chain's cart is left alone. The panel
    // closes last, when cart and context already carry the customer for anyone listening to
    // changed().
    if (phone) {
        m_chain.setCart(cart);
    }
    m_chain.updateContext([&customer, &source](OrderContext &c) {
        c.customer = customer;
        c.orderSourceCode = source;
    });
    setState(CustomerPanelState {});
}

void CustomerPanelFlow::reportSaveFailure(std::exception_ptr failure, const Customer &customer,
    const std::optional<QString> &cartNumber, bool useForOrder)
{
    // Logged without a report because the report is sent separately below, with the order's
    // details added.
    utils::logError(failure, utils::LogErrorOptions().withoutReport());
    if (!m_options.report) {
        return;
    }
    // Values that are absent go in as null entries, so the keys set here are present in each
    // report. They are inserted after the terminal's part and would replace entries of the same
    // name.
    QVariantMap context = m_options.terminalContext ? m_options.terminalContext() : QVariantMap {};
    context.insert(QStringLiteral("location"), kCustomerSaveLocation);
    context.insert(
        QStringLiteral("orderType"), EnumCodec<OrderType>::text(m_chain.context().orderType));
    context.insert(QStringLiteral("customerId"), customer.id ? QVariant(*customer.id) : QVariant());
    context.insert(QStringLiteral("cartId"), cartNumber ? QVariant(*cartNumber) : QVariant());
    context.insert(QStringLiteral("isSelect"), useForOrder);
    m_options.report(failure, context);
}
