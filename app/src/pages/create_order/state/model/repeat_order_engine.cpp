/*
 * Rebuilds the lines of an earlier order as a new cart, one request at a time. planRepeatOrder()
 * decides what can be added, and executeRepeatOrder() then resolves options, adds units and
 * carries notes over. RunState tests each cart answer before storing it as the result's cart, and
 * the next request takes its cart id from there. Missing options, lost notes and a failed context
 * attachment are recorded while the run goes on; other errors stop it and come back in the result
 * with the cart built so far.
 */
#include "pages/create_order/state/model/repeat_order_engine.h"

#include "server/cart_service.h"
#include "server/menu_service.h"

#include <QHash>
#include <QSet>

namespace repeat_order_engine_detail {

// The run's own bookkeeping: the cart it builds and the checks every answer goes through.
class RunState
{
public:
    // Keeps references to the run and the result, so both must outlive this object;
    // executeRepeatOrder() holds all three in its own frame.
    RunState(const RepeatOrderRun &run, RepeatOrderResult &result)
        : m_run(run)
        , m_result(result)
    { }

    void ensureCurrent() const
    {
        // A run without an isCurrent callback counts as abandoned, so the caller has to set one.
        if (!m_run.isCurrent || !m_run.isCurrent()) {
            throw RepeatOrderAbandonedError();
        }
    }

    // The answer must be the cart the run builds; it becomes the last answer.
    void accept(Order answer)
    {
        ensureCurrent();
        // The first answer fixes the cart id and later ones must match it: after cart 41, an
        // answer for 42 throws and is not stored.
        if (m_cartId && answer.id != *m_cartId) {
            throw RepeatOrderIdentityError();
        }
        m_cartId = answer.id;
        m_result.cart = std::move(answer);
    }

    const std::optional<QString> &cartId() const { return m_cartId; }

    // Empty before the first add, when there is no cart yet.
    QSet<QString> lineIds() const
    {
        QSet<QString> ids;
        if (m_result.cart && m_result.cart->cartItems) {
            for (const CartItem &item : *m_result.cart->cartItems) {
                ids.insert(item.id);
            }
        }
        return ids;
    }

    // Lines of the last answer that were not there before and carry an order product.
    QList<CartItem> newLinesSince(const QSet<QString> &before) const
    {
        QList<CartItem> lines;
        if (m_result.cart && m_result.cart->cartItems) {
            for (const CartItem &item : *m_result.cart->cartItems) {
                if (!before.contains(item.id) && !item.orderProducts.isEmpty()) {
                    lines.append(item);
                }
            }
        }
        return lines;
    }

private:
    const RepeatOrderRun &m_run;
    RepeatOrderResult &m_result;
    std::optional<QString> m_cartId;
};

// Tells errors that must stop the run from those a single step may survive. The inner handlers ask
// this first, so an abandoned run is not mistaken for a lost note.
bool endsTheRun(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RepeatOrderAbandonedError &) {
        return true;
    } catch (const RepeatOrderIdentityError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The line must have an order product, which newLinesSince() ensures. An id such as "abc" throws,
// and the caller then lists the line among the notes not carried.
UpdateCartItemRequest noteRequest(const CartItem &line, const QString &note)
{
    bool ok = false;
    const qint64 productId = line.orderProducts.first().id.toLongLong(&ok);
    if (!ok) {
        throw std::runtime_error("cart line's order product id is not a number");
    }
    UpdateCartItemRequest request;
    request.quantity = line.quantity;
    OrderProductRequest product;
    product.id = productId;
    product.note = note;
    request.orderProduct = product;
    return request;
}

} // namespace repeat_order_engine_detail

using namespace repeat_order_engine_detail;

RepeatOrderAbandonedError::RepeatOrderAbandonedError()
    : StateError(repeat_order::kAbandoned)
{ }

// Errors raised while lines are added are returned in result.error and not thrown. The caller
// should look there before treating the cart as complete.
QCoro::Task<RepeatOrderResult> executeRepeatOrder(
    RepeatOrderRun run, std::optional<QList<CartItem>> lines)
{
    const RepeatOrderPlan plan = planRepeatOrder(lines);
    RepeatOrderResult result;
    result.skipped = plan.skipped;
    result.linesPlanned = static_cast<int>(plan.lines.size());
    if (plan.isEmpty()) {
        co_return result;
    }
    RunState state(run, result);
    QHash<QString, QList<Side>> groupsByProduct;
    bool contextAttached = false;
    QString currentLine;
    try {
        for (const RepeatOrderLine &line : plan.lines) {
            currentLine = line.name;
            QList<AddProductOptionRequest> options;
            if (!line.options.isEmpty()) {
                const QString key = line.productKey();
                // Options are read once per product key and reused within the run, so two lines of
                // the same product cost one request.
                if (!groupsByProduct.contains(key)) {
                    state.ensureCurrent();
                    const QList<Side> sides
                        = co_await run.menu->getProductOptions(line.isAttribute, line.productId);
                    // Tested on both sides of the await: before it to avoid a needless request,
                    // after it to avoid going on with a run that ended meanwhile.
                    state.ensureCurrent();
                    groupsByProduct.insert(key, sides);
                }
                const ResolvedRepeatOptions resolved
                    = resolveRepeatOptions(line.options, groupsByProduct.value(key));
                // A missing option does not hold the line back; it is added with the options that
                // were found.
                if (!resolved.missing.isEmpty()) {
                    result.addMissing(line.name, resolved.missing);
                }
                options = resolved.options;
            }
            // Taken before the first unit, so the lines this plan line creates can be told apart
            // later. If the server merges a unit into an older line, that id is already in the set
            // and the line does not count as new.
            const QSet<QString> before = state.lineIds();
            // A quantity of 3 becomes three adds of 1. The first add of the run has no cart id,
            // and later ones use the id stored by accept().
            for (qint64 unit = 0; unit < line.quantity; ++unit) {
                AddProductRequest request;
                request.orderType = run.orderType;
                request.itemId = line.productId;
                request.isAttribute = line.isAttribute;
                request.quantity = 1;
                request.options = options;
                state.ensureCurrent();
                Order added = co_await run.carts->add(state.cartId(), std::move(request));
                state.accept(std::move(added));
                if (!contextAttached) {
                    // Set before the attempt, so a failed attachment is recorded once and not
                    // tried again with the next unit.
                    contextAttached = true;
                    try {
                        const Order created = *result.cart;
                        Order attached = co_await run.attachContext(created);
                        state.accept(std::move(attached));
                    } catch (...) {
                        if (endsTheRun(std::current_exception())) {
                            throw;
                        }
                        result.attachError = std::current_exception();
                    }
                }
            }
            // Counts lines, not units, and comes before the note, so a line whose note is lost
            // still counts as added.
            ++result.linesAdded;
            if (!line.note) {
                continue;
            }
            try {
                const QList<CartItem> fresh = state.newLinesSince(before);
                if (fresh.isEmpty()) {
                    throw std::runtime_error("no new cart item to note");
                }
                // The list is a copy, which matters because accept() replaces the cart inside the
                // loop. The units may have landed on several new lines, and each gets the note.
                for (const CartItem &item : fresh) {
                    UpdateCartItemRequest request = noteRequest(item, *line.note);
                    state.ensureCurrent();
                    Order noted = co_await run.carts->updateItem(
                        *state.cartId(), item.id, std::move(request));
                    state.accept(std::move(noted));
                }
            } catch (...) {
                if (endsTheRun(std::current_exception())) {
                    throw;
                }
                result.notesNotCarried.append(line.name);
            }
        }
    } catch (...) {
        // The units added before the failure stay in result.cart. If the third of 3 units fails,
        // two are in the cart, but linesAdded does not include the line and failedLine names it.
        result.error = std::current_exception();
        result.failedLine = currentLine;
    }
    co_return result;
}
