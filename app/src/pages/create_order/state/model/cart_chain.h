#pragma once

#include "server/dto/customer.h"
#include "server/dto/enums/order_type.h"
#include "server/dto/order.h"

#include <QDateTime>

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CompletionSignal;

// The cart a change was made for: its id (none before the first add) and the cart generation at
// the moment the change was queued. A change's result counts only while both still hold.
struct CartTicket
{
    std::optional<QString> cartId;
    int generation = 0;

    bool operator==(const CartTicket &) const = default;
};

// What the next cart change is made with: who the order is for, how and when it goes out.
struct OrderContext
{
    std::optional<Customer> customer;
    OrderType orderType = OrderType::takeAway;
    std::optional<QDateTime> orderDate; // none: as soon as possible
    std::optional<QString> orderSourceCode;
    // The source last chosen in the order source dialog: (code, name).
    std::optional<std::pair<QString, QString>> orderSourceChoice;
    std::optional<QString> tableAreaId;
    std::optional<QString> tableId;
    bool phoneIsCollection = false; // a phone order is taken as collection, else delivery
};

// The order-taking screen's cart and the one chain its changes run on. Taps arrive faster than
// the server answers, the till may be cleared or another order opened meanwhile, so:
// - every change waits for the one queued before it;
// - the generation moves on whenever the cart's id changes (and when an empty till is reset),
//   and whatever was queued for the old cart is dropped rather than applied to the new one;
//   the one exception is the cart the screen's own first change makes on an empty till: steps
//   queued behind that change run against it, in the order they were queued;
// - a change's result is applied only while `isCurrent(ticket)` holds.
// Widget-free; lives as long as the screen.
class CartChain : public QObject
{
    Q_OBJECT

public:
    enum class Counting {
        counted, // raises the busy flag until the step ends (product adds, edited-line saves)
        uncounted,
    };
    using Step = std::function<QCoro::Task<void>(CartTicket)>;

    explicit CartChain(QObject *parent = nullptr);
    ~CartChain() override;

    const std::optional<Order> &cart() const { return m_cart; }
    std::optional<QString> cartId() const;
    int generation() const { return m_generation; }
    CartTicket ticket() const { return { cartId(), m_generation }; }

    bool isShown() const { return m_shown; }
    void setShown(bool shown) { m_shown = shown; }

    // The screen is shown, the generation is the ticket's and the cart is the ticket's cart
    // (no cart and no id count as equal).
    bool isCurrent(const CartTicket &ticket) const;
    // isCurrent and the cart still has the line.
    bool isCurrentItem(const CartTicket &ticket, const QString &itemId) const;

    // The cart setter: a new id moves to a new generation and cancels what is pending; the own
    // draft is forgotten unless the value is that same cart, still an unsent, unpaid cart.
    // Emits cartChanged (always) and cartCleared (when a cart gave way to none).
    void setCart(std::optional<Order> cart);
    // Moves to a new generation without a cart change (a reset of an empty till drops a first
    // add still in flight) and cancels what is pending.
    void startNewGeneration();

    // The order context. Change it through updateContext so that watchers hear of it.
    const OrderContext &context() const { return m_context; }
    void updateContext(const std::function<void(OrderContext &)> &change);

    // The cart this screen created with its first add, while it is still this screen's unsent
    // draft; removing its lines needs no manager.
    const std::optional<QString> &ownDraftCartId() const { return m_ownDraftCartId; }
    void setOwnDraftCartId(std::optional<QString> id) { m_ownDraftCartId = std::move(id); }

    // Queues a step behind every step queued before it. The step runs with the ticket taken now,
    // only when that ticket is still current once its turn comes; it must handle its own
    // failures (an exception that escapes it is logged and swallowed so the chain goes on).
    // The returned task completes when the step has finished or was skipped.
    QCoro::Task<void> enqueue(Step step, Counting counting = Counting::uncounted);
    // Waits for every step queued so far.
    QCoro::Task<void> drain();

    // Forgets every queued step (those running keep running; the generation check drops their
    // results), zeroes the pending count and clears the busy flag. Emits pendingCancelled so the
    // owners of timers and per-line state clear theirs.
    void cancelPending();

    int pendingMutations() const { return m_pendingMutations; }
    bool isBusy() const { return m_pendingMutations > 0; }

Q_SIGNALS:
    void cartChanged(const std::optional<Order> &cart);
    void cartCleared();
    void contextChanged();
    void busyChanged(bool busy);
    void pendingCancelled();

private:
    QCoro::Task<void> runStep(Step step, CartTicket ticket,
        std::shared_ptr<CompletionSignal> previous, std::shared_ptr<CompletionSignal> own,
        bool counted);
    void setPending(int pending);

    std::optional<Order> m_cart;
    OrderContext m_context;
    std::optional<QString> m_ownDraftCartId;
    // The cart a change of this generation made on an empty till; steps queued before it
    // existed run against it.
    std::optional<QString> m_madeHereId;
    int m_generation = 0;
    bool m_shown = true;
    int m_pendingMutations = 0;
    std::shared_ptr<CompletionSignal> m_tail; // none: nothing queued
};
