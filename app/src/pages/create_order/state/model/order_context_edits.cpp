/*
 * Carries changes of an order's type, source, table, notes and discount to the server and back to
 * the screen. Most edits build a patch, an apply and a failure handler and hand them to
 * patchOnChain(), which runs them as one step of the shared cart chain and ignores answers for a
 * cart that is no longer current. Accepted answers go through settle(), while choices that live
 * outside the cart go into the chain's context. Line notes first wait in the debouncer, and a
 * discount runs beside the chain with its own ticket check. The chain is held by a weak pointer,
 * so it is tested again after a wait.
 */
#include "pages/create_order/state/model/order_context_edits.h"

#include "pages/create_order/state/model/cart_context_patches.h"
#include "server/cart_service.h"
#include "server/customer_service.h"
#include "server/dto/requests/cart_requests.h"
#include "server/dto/requests/update_order_request.h"
#include "server/error_texts.h"
#include "server/order_service.h"
#include "shared/discounts/discount_answer.h"
#include "utils/logging.h"
#include "utils/logging_hooks.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace order_context_edits_detail {

const QString kNoPostcode = QStringLiteral("This customer's address has no postcode.");
// Prefix of the debounce keys: line "17" waits under "notes_update:17". Notes on different lines
// therefore wait separately, while flushNotes() can reach them together by the prefix.
const QString kNotesKey = QStringLiteral("notes_update:");

// Delivery and collection carry a date and an order source; other types drop both. orderChanged()
// also uses this to choose the patch, so a new order type that has timing must be added here.
bool keepsTiming(OrderType type)
{
    return type == OrderType::delivery || type == OrderType::collection;
}

// Missing text becomes an invalid QVariant, which keeps it distinct from an empty string in a
// report.
QVariant textOrNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// A cart whose line list is absent counts the same as one whose list is empty.
bool hasLines(const std::optional<Order> &order)
{
    return order && order->cartItems && !order->cartItems->isEmpty();
}

} // namespace order_context_edits_detail

using namespace order_context_edits_detail;

// The debouncer reads the timers from m_services, because the parameter has already been moved
// from. This relies on m_services being declared before m_debouncer in the class. Without timers
// the event loop's are used.
OrderContextEdits::OrderContextEdits(CartChain &chain, OrderContextEditServices services,
    OrderContextEditOptions options, QObject *parent)
    : QObject(parent)
    , m_chain(&chain)
    , m_services(std::move(services))
    , m_options(options)
    , m_debouncer(m_services.timers ? m_services.timers : Timers::eventLoop())
{
    // Notes still waiting belong to a cart the screen no longer holds.
    connect(&chain, &CartChain::pendingCancelled, this, [this] { m_debouncer.cancelAll(); });
}

// Asked anew for each report, so a changed switch takes effect without rebuilding this object.
bool OrderContextEdits::loggingOn() const
{
    return m_services.loggingEnabled ? m_services.loggingEnabled() : utils::loggingSwitchOn();
}

// Sends a failure with its details as a named context, and does nothing while logging is off. The
// map is taken by value because the readable error text is added to it; a caller's own "error"
// entry would be replaced.
void OrderContextEdits::report(
    std::exception_ptr error, const QString &context, QVariantMap values) const
{
    if (!loggingOn()) {
        return;
    }
    values.insert(QStringLiteral("error"), humanizeError(error));
    platform::ReportScope scope;
    scope.contexts.insert(context, values);
    utils::reportException(error, platform::ReportLevel::Error, scope);
}

// One receiver takes the answer, never both: the callback if it is set, otherwise the chain. If
// the chain is gone too, the answer is dropped.
void OrderContextEdits::settle(Order cart)
{
    if (m_services.settleCart) {
        m_services.settleCart(std::move(cart));
    } else if (m_chain) {
        m_chain->setCart(std::move(cart));
    }
}

// Queues one step that sends the patch, checks the answer and applies it. The cart id comes from
// the ticket the step receives, and a ticket without one ends the step before anything is sent.
// Failures are handled inside the step rather than thrown on to the caller.
QCoro::Task<void> OrderContextEdits::patchOnChain(
    QString location, Patch patch, Apply apply, Failure onFailure, bool applyAfterFailure)
{
    if (!m_chain) {
        co_return;
    }
    const QPointer<OrderContextEdits> self(this);
    // A coroutine lambda reads its captures from the closure and not from its own frame, so the
    // closure must live as long as the step runs. Keeping it as a named local holds it across the
    // await below.
    const CartChain::Step step = [self, location, patch, apply, onFailure, applyAfterFailure](
                                     CartTicket ticket) -> QCoro::Task<void> {
        if (!ticket.cartId) {
            co_return;
        }
        const QString cartId = *ticket.cartId;
        // The order of the tests matters: this object, then the chain, then the ticket. After a
        // true result self can be used until the next await.
        const auto current
            = [self, ticket] { return self && self->m_chain && self->m_chain->isCurrent(ticket); };
        std::optional<Order> answer;
        try {
            answer = co_await patch(cartId);
            if (!current()) {
                co_return; // the till moved on: a late answer is not applied
            }
            // Checked after the ticket, so a late answer is dropped quietly and cannot start a
            // recovery. A mismatch throws into the handler below.
            CartReplacedException::ensureSameOrder(*answer, cartId, location);
        } catch (const CartReplacedException &replaced) {
            // The patch itself may throw this too, so the ticket is tested here as well. Neither
            // onFailure nor apply runs on this path: the recovery takes over, or the error is just
            // logged.
            if (current() && self->m_services.recoverReplacedCart) {
                self->m_services.recoverReplacedCart(replaced, ticket.generation);
            } else {
                utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
            }
            co_return;
        } catch (...) {
            // Staff have moved on to another cart, so a failure of the old one is logged without a
            // toast and its handler is skipped.
            if (!current()) {
                utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
                co_return;
            }
            onFailure(std::current_exception());
            if (!applyAfterFailure) {
                co_return;
            }
            // The error may have come after the answer was stored, so it is cleared; apply must
            // see no answer after a failure.
            answer.reset();
        }
        apply(answer);
    };
    co_await m_chain->enqueue(step);
}

// The customer panel changes before the first wait, and the type follows through orderChanged().
QCoro::Task<void> OrderContextEdits::onOrderModeChanged(OrderModeSwitch mode)
{
    if (!m_chain) {
        co_return;
    }
    switch (mode) {
    case OrderModeSwitch::table:
    case OrderModeSwitch::takeaway: {
        if (m_services.closeCustomerView) {
            m_services.closeCustomerView();
        }
        const OrderType type
            = mode == OrderModeSwitch::table ? OrderType::tableOrder : OrderType::takeAway;
        co_await orderChanged(type);
        co_return;
    }
    case OrderModeSwitch::phone: {
        // The phone segment covers two types, and the flag set by the order source dialog decides
        // between them. orderChanged() leaves the flag alone, so switching from collection to
        // table and back to phone gives collection again.
        const OrderType type
            = m_chain->context().phoneIsCollection ? OrderType::collection : OrderType::delivery;
        if (m_chain->isShown() && m_services.openCustomerView) {
            m_services.openCustomerView(m_chain->context().customer);
        }
        co_await orderChanged(type);
        co_return;
    }
    }
}

// Sets the type on the cart and then in the context, or in the context alone when there is nothing
// to patch. A failed patch leaves the context as it was, because patchOnChain() is called without
// applyAfterFailure.
QCoro::Task<void> OrderContextEdits::orderChanged(OrderType type)
{
    if (!m_chain) {
        co_return;
    }
    const OrderContext &context = m_chain->context();
    // A delivery planned for 18:30 that becomes a table order loses its date and source here, both
    // in the cart patch and in the context.
    const std::optional<QDateTime> date = keepsTiming(type) ? context.orderDate : std::nullopt;
    const std::optional<QString> source
        = keepsTiming(type) ? context.orderSourceCode : std::nullopt;
    const QPointer<OrderContextEdits> edits(this);
    // Shared by the direct path, which passes no answer, and the chain path. The cart is settled
    // first and the context written after it, so the chosen type is the last value set.
    const Apply apply = [edits, type, date, source](std::optional<Order> answer) {
        if (!edits || !edits->m_chain || !edits->m_chain->isShown()) {
            return;
        }
        if (answer) {
            edits->settle(std::move(*answer));
        }
        edits->m_chain->updateContext([&](OrderContext &c) {
            c.orderType = type;
            c.orderDate = date;
            c.orderSourceCode = source;
        });
    };
    // With a cart, table and takeaway are patched regardless of a customer; delivery and
    // collection need one. A cart without a customer that switches to delivery therefore changes
    // just the screen. The patch below dereferences the customer and depends on this condition.
    const bool patchesCart = m_chain->cart()
        && (type == OrderType::tableOrder || !keepsTiming(type) || context.customer);
    if (!patchesCart) {
        // Without a cart (or a customer for delivery and collection) only the screen changes; the
        // cart gets its type with the next add or the customer.
        apply(std::nullopt);
        co_return;
    }
    // Copied now because the step may run after other queued steps, when the context could already
    // hold different values.
    const std::shared_ptr<CartService> carts = m_services.carts;
    const std::optional<Customer> customer = context.customer;
    const std::optional<QString> tableId = context.tableId;
    const Patch patch
        = [carts, type, date, source, customer, tableId](QString cartId) -> QCoro::Task<Order> {
        if (keepsTiming(type)) {
            co_return co_await cart_context::setDeliveryOrCollectionTypeAndCustomer(
                *carts, cartId, *customer, type, date, source);
        }
        // Date and source go as nullopt, matching what apply writes to the context for a table
        // order. The table is the one chosen when the mode was switched.
        if (type == OrderType::tableOrder) {
            co_return co_await cart_context::setTableTypeAndTable(
                *carts, std::nullopt, cartId, std::nullopt, tableId);
        }
        co_return co_await cart_context::setOtherType(
            *carts, cartId, type, std::nullopt, std::nullopt);
    };
    const QPointer<OrderContextEdits> self(this);
    const Failure failure = [self](std::exception_ptr error) {
        // The screen keeps its previous type; staff read why.
        utils::logError(error, utils::LogErrorOptions().withoutToast());
        if (self && self->m_services.showErrorToast) {
            self->m_services.showErrorToast(humanizeError(error));
        }
    };
    co_await patchOnChain(QStringLiteral("orderChanged"), patch, apply, failure);
}

// Takes over the dialog's type, date and source. For a delivery with a customer it first checks
// the address, but neither a missing postcode nor a failed check stops the change.
QCoro::Task<void> OrderContextEdits::onOrderSourceChanged(OrderSourceDialogResult result)
{
    if (!m_chain) {
        co_return;
    }
    const QPointer<OrderContextEdits> self(this);
    // A copy, because the context may change during the address check.
    const std::optional<Customer> customer = m_chain->context().customer;
    if (!result.isCollection && customer) {
        std::optional<Address> address;
        // Just the first address is looked at; further ones play no part in the check.
        if (customer->addresses && !customer->addresses->isEmpty()) {
            address = customer->addresses->first();
        }
        // An absent address, an absent postcode and one made of spaces all end up empty here and
        // lead to the same notice.
        const QString postcode
            = address ? address->postCode.value_or(QString()).trimmed() : QString();
        if (postcode.isEmpty()) {
            if (m_services.showInfoToast) {
                m_services.showInfoToast(kNoPostcode);
            }
        } else if (m_services.customers) {
            try {
                // Only a warning: the answer itself is not needed here.
                [[maybe_unused]] const ZipDeliveryCharge charge
                    = co_await m_services.customers->verifyDeliveryAddress(postcode, address);
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                utils::logError(error);
                if (self) {
                    // The address can be dereferenced for its coordinates: a postcode that is not
                    // empty can only have come from it.
                    self->report(error, QStringLiteral("order_source"),
                        { { QStringLiteral("location"), QStringLiteral("_onOrderSourceChanged") },
                            { QStringLiteral("postcode"), postcode },
                            { QStringLiteral("latitude"),
                                address->lat ? QVariant(*address->lat) : QVariant() },
                            { QStringLiteral("longitude"),
                                address->lng ? QVariant(*address->lng) : QVariant() } });
                }
            }
            // The await may have outlived this object or the chain, and both are used below.
            if (!self || !m_chain) {
                co_return;
            }
        }
    }
    const OrderType type = result.isCollection ? OrderType::collection : OrderType::delivery;
    const QPointer<OrderContextEdits> edits(this);
    const Apply apply = [edits, type, result](std::optional<Order> answer) {
        if (!edits || !edits->m_chain || !edits->m_chain->isShown()) {
            return;
        }
        if (answer) {
            edits->settle(std::move(*answer));
        }
        edits->m_chain->updateContext([&](OrderContext &c) {
            c.orderType = type;
            c.orderDate = result.orderDate;
            c.orderSourceCode = result.orderSourceCode;
            // The choice needs both a code and a name. If either is missing the earlier choice is
            // cleared, so it cannot stay beside a source it does not belong to.
            c.orderSourceChoice = result.orderSourceCode && result.orderSourceName
                ? std::optional(std::pair(*result.orderSourceCode, *result.orderSourceName))
                : std::nullopt;
            c.phoneIsCollection = result.isCollection;
        });
    };
    // Read again instead of reusing the copy from above, since another customer may have been
    // attached, or this one removed, while the address was checked.
    const std::optional<Customer> current = m_chain->context().customer;
    // Without a customer or a cart there is nothing to patch, so the choice is kept in the context
    // alone.
    if (!current || !m_chain->cart()) {
        apply(std::nullopt);
        co_return;
    }
    const std::shared_ptr<CartService> carts = m_services.carts;
    const Customer attached = *current;
    const Patch patch = [carts, attached, type, result](QString cartId) -> QCoro::Task<Order> {
        co_return co_await cart_context::setDeliveryOrCollectionTypeAndCustomer(
            *carts, cartId, attached, type, result.orderDate, result.orderSourceCode);
    };
    const Failure failure = [self, type, result](std::exception_ptr error) {
        utils::logError(error, utils::LogErrorOptions().withoutToast());
        if (!self) {
            return;
        }
        self->report(error, QStringLiteral("order_source"),
            { { QStringLiteral("location"), QStringLiteral("_onOrderSourceChanged") },
                { QStringLiteral("orderType"), EnumCodec<OrderType>::toCode(type) },
                { QStringLiteral("orderDate"),
                    result.orderDate ? QVariant(result.orderDate->toString(Qt::ISODate))
                                     : QVariant() },
                { QStringLiteral("orderSourceCode"), textOrNull(result.orderSourceCode) } });
        if (self->m_services.showErrorToast) {
            self->m_services.showErrorToast(
                QStringLiteral("Failed to update order: ") + humanizeError(error));
        }
    };
    // The final true makes apply run after a failure too: the context keeps what staff chose in
    // the dialog even though the cart was not updated. orderChanged() does the opposite and keeps
    // the old type.
    co_await patchOnChain(QStringLiteral("_onOrderSourceChanged"), patch, apply, failure, true);
}

// A table belongs to its area, so a new area clears the chosen table. Choosing the same area again
// returns early, which keeps the table. Nothing is sent to the cart from here.
void OrderContextEdits::onAreaChanged(const QString &areaId)
{
    if (!m_chain || !m_chain->isShown() || m_chain->context().tableAreaId == areaId) {
        return;
    }
    m_chain->updateContext([&areaId](OrderContext &c) {
        c.tableAreaId = areaId;
        c.tableId.reset();
    });
}

// The context takes the table before the server is asked. The failure handler in patchTable()
// relies on this to tell whether its table is still the chosen one.
void OrderContextEdits::onTableChanged(const std::optional<QString> &tableId)
{
    if (!m_chain || !m_chain->isShown()) {
        return;
    }
    m_chain->updateContext([&tableId](OrderContext &c) { c.tableId = tableId; });
    if (!m_chain->cart() || m_chain->context().orderType != OrderType::tableOrder) {
        return; // the next add takes the table along
    }
    // The table picked after the items goes onto the cart now, on the chain, so Send (which
    // waits for the chain) confirms the cart with it and the kitchen reads it.
    QCoro::connect(patchTable(tableId), this, [] {});
}

// Needs a live chain and does not test for it; onTableChanged() has done so just before the call.
// The date and source of the context are sent along with the table.
QCoro::Task<void> OrderContextEdits::patchTable(std::optional<QString> tableId)
{
    const OrderContext &context = m_chain->context();
    const std::shared_ptr<CartService> carts = m_services.carts;
    const std::optional<QDateTime> date = context.orderDate;
    const std::optional<QString> source = context.orderSourceCode;
    const Patch patch = [carts, date, source, tableId](QString cartId) -> QCoro::Task<Order> {
        co_return co_await cart_context::setTableTypeAndTable(
            *carts, date, cartId, source, tableId);
    };
    const QPointer<OrderContextEdits> self(this);
    // The context is not touched here, as it has held the new table since onTableChanged().
    const Apply apply = [self](std::optional<Order> answer) {
        if (self && answer) {
            self->settle(std::move(*answer));
        }
    };
    const Failure failure = [self, tableId](std::exception_ptr error) {
        utils::logError(error, utils::LogErrorOptions().withoutToast());
        if (!self || !self->m_chain) {
            return;
        }
        // The panel shows the table the cart holds, so what staff see is what is sent.
        const std::optional<Order> &cart = self->m_chain->cart();
        // Stays empty when the cart is gone or has no table, and the panel then shows none.
        const std::optional<QString> held
            = cart && cart->table ? std::optional<QString>(cart->table->id) : std::nullopt;
        // Goes back only if the failed table is still the chosen one. If table 5 fails while the
        // context still says 5, the cart's table, say 3, is restored; if staff have picked 7
        // meanwhile, 7 stays.
        if (self->m_chain->context().tableId == tableId) {
            self->m_chain->updateContext([&held](OrderContext &c) { c.tableId = held; });
        }
        if (self->m_services.showErrorToast) {
            self->m_services.showErrorToast(
                QStringLiteral("Failed to update order: ") + humanizeError(error));
        }
        self->report(error, QStringLiteral("table"),
            { { QStringLiteral("location"), QStringLiteral("_onTableChanged") },
                { QStringLiteral("tableId"), textOrNull(tableId) } });
    };
    co_await patchOnChain(QStringLiteral("_onTableChanged"), patch, apply, failure);
}

// The callback holds copies of the line and the note as they were at this keystroke, so the line
// may be out of date when the note is sent. The send is started without being awaited, as the
// callback is not a coroutine.
void OrderContextEdits::onItemNoteChanged(const CartItem &line, const QString &note)
{
    const QPointer<OrderContextEdits> self(this);
    m_debouncer.debounce(kNotesKey + line.id, m_options.lineNoteDelay, [self, line, note] {
        if (self) {
            QCoro::connect(self->sendLineNote(line, note), self.data(), [] {});
        }
    });
}

bool OrderContextEdits::noteWaiting(const QString &lineId) const
{
    return m_debouncer.pending(kNotesKey + lineId);
}

void OrderContextEdits::flushNotes()
{
    m_debouncer.runKindNow(kNotesKey);
}

// Sends a note that has finished waiting. The note goes onto the line's first order product, and
// the answer replaces the cart.
QCoro::Task<void> OrderContextEdits::sendLineNote(CartItem line, QString note)
{
    UpdateCartItemRequest request;
    request.quantity = line.quantity;
    request.sendQuantity = false; // a quantity changed meanwhile must not be set back
    if (!line.orderProducts.isEmpty()) {
        OrderProductRequest product;
        product.id = line.orderProducts.first().id.toLongLong();
        // A note that was emptied is passed as no note instead of as an empty string.
        product.note = note.isEmpty() ? std::nullopt : std::optional<QString>(note);
        request.orderProduct = product;
    }
    const std::shared_ptr<CartService> carts = m_services.carts;
    const QString lineId = line.id;
    const Patch patch = [carts, lineId, request](QString cartId) -> QCoro::Task<Order> {
        // Thrown inside the patch so that a line without order products takes the usual failure
        // path and is logged and reported, not silently dropped.
        if (!request.orderProduct) {
            throw std::runtime_error("cart line has no order product to note");
        }
        co_return co_await carts->updateItem(cartId, lineId, request);
    };
    const QPointer<OrderContextEdits> edits(this);
    const Apply apply = [edits](std::optional<Order> answer) {
        if (edits && answer) {
            edits->settle(std::move(*answer));
        }
    };
    const QPointer<OrderContextEdits> self(this);
    // The error is logged without withoutToast(), unlike the type and table edits, and the typed
    // note is not put back or sent again. The cart id reported is the one held when the failure
    // arrives.
    const Failure failure = [self, lineId, request](std::exception_ptr error) {
        utils::logError(error);
        if (self) {
            self->report(error, QStringLiteral("notes"),
                { { QStringLiteral("location"), QStringLiteral("_onNotes") },
                    { QStringLiteral("cartId"),
                        textOrNull(self->m_chain ? self->m_chain->cartId() : std::nullopt) },
                    { QStringLiteral("cartItemId"), lineId },
                    { QStringLiteral("quantity"), request.quantity },
                    { QStringLiteral("request"),
                        QString::fromStdString(request.toJson().dump()) } });
        }
    };
    co_await patchOnChain(QStringLiteral("_onNotes"), patch, apply, failure);
}

// Sent on each call without a delay, and ignored while there is no cart. The cart's id serves as
// the order id for the order service, and an empty note is sent as it is.
QCoro::Task<void> OrderContextEdits::onOrderNoteChanged(QString note)
{
    if (!m_chain || !m_chain->cart()) {
        co_return;
    }
    const std::shared_ptr<OrderService> orders = m_services.orders;
    const Patch patch = [orders, note](QString cartId) -> QCoro::Task<Order> {
        UpdateOrderRequest request;
        request.withNotes(note);
        co_return co_await orders->updateOrder(cartId, std::move(request));
    };
    const QPointer<OrderContextEdits> edits(this);
    const Apply apply = [edits](std::optional<Order> answer) {
        if (edits && answer) {
            edits->settle(std::move(*answer));
        }
    };
    const Failure failure = [](std::exception_ptr error) { utils::logError(error); };
    co_await patchOnChain(QStringLiteral("_onOrderNoteChanged"), patch, apply, failure);
}

// Lets staff change discounts in a sheet and takes over the resulting order. This does not occupy
// the chain, so other edits can go on while the sheet is open; the checks after the await deal
// with that.
QCoro::Task<void> OrderContextEdits::onDiscount()
{
    if (!m_chain || !hasLines(m_chain->cart()) || !m_services.discounts) {
        co_return;
    }
    const QPointer<OrderContextEdits> self(this);
    // Taken before the sheet opens, so the answer can be matched to the cart it was opened for.
    const CartTicket ticket = m_chain->ticket();
    const Order cart = *m_chain->cart();
    const std::optional<Order> answer = co_await m_services.discounts->open(cart);
    if (!self || !m_chain || !answer || !m_chain->isCurrent(ticket)) {
        co_return;
    }
    // The ticket shows that the screen's cart is unchanged, not that the answer belongs to it, so
    // the ids are compared as well.
    if (answer->id != cart.id) {
        utils::logWarning(QStringLiteral("A discount answer for another order was dropped"),
            { { QStringLiteral("cartId"), cart.id }, { QStringLiteral("answerId"), answer->id } });
        co_return;
    }
    // The chain's cart is read again here, because its lines may have changed since the copy given
    // to the sheet was made.
    settle(discount_answer::withCurrentLines(*answer, m_chain->cart()));
}
