#pragma once

#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/cart_replaced_exception.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CartService;

// Why a manager is asked before a line of a sent or foreign order loses units.
namespace manager_reasons {
inline const QString kRemoveItem = QStringLiteral("Remove item after kitchen send");
inline const QString kReduceQuantity = QStringLiteral("Reduce quantity after kitchen send");
inline const QString kChangeItem = QStringLiteral("Change item after kitchen send");
} // namespace manager_reasons

// What changing cart lines needs from the screen that owns the cart.
struct CartLineDeps
{
    std::function<std::shared_ptr<CartService>()> cartService;
    std::shared_ptr<Timers> timers = Timers::eventLoop();
    // True when a manager approves (a signed-in manager passes at once); the reason is shown.
    std::function<QCoro::Task<bool>(QString reason)> requireManagerAuth;
    // The screen's replaced-cart recovery, given the generation the failed change captured.
    std::function<QCoro::Task<void>(CartReplacedException error, int generation)>
        recoverReplacedCart;
    // Makes a server answer the screen's cart and tells the screen's owner. None: the chain's
    // setCart alone.
    std::function<void(Order)> applyCart;
};

// Helpers the line changes and the edited-line save share.
namespace cart_lines {
// "<generation>:<cart line id>": one change per line and cart generation.
QString lineKey(int generation, const QString &itemId);
// The line of the chain's cart with that id, or none.
const CartItem *lineOf(const CartChain &chain, const QString &itemId);
// The chain's cart is the terminal's own draft: still a cart, unpaid, never sent to the kitchen.
// Lines of any other order lose units only with a manager's approval.
bool isOwnUnsentDraft(const CartChain &chain);
// Makes the answer the cart through the hook, or the chain when there is none.
void applyCart(CartChain &chain, const std::function<void(Order)> &hook, Order order);
// A failure sent to the crash-report service whatever the terminal's logging switch says.
void reportAlways(const std::exception_ptr &error, const QVariantMap &context);
} // namespace cart_lines

// The order panel's plus, minus and remove on the lines of the screen's cart. Taps are collected
// per line and sent as one quantity update once the operator stops tapping; removals of the same
// line are merged; both run on the cart chain and are dropped when the cart changes under them.
// Lines of an order that is not this terminal's own unsent draft lose units only after a manager
// approves. Widget-free; lives as long as the screen.
class CartLineChanges : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds quietPeriod { 400 };

    CartLineChanges(CartChain &chain, CartLineDeps deps, QObject *parent = nullptr);
    ~CartLineChanges() override;

    // The panel's plus (+1) and minus (-1). A line never goes below one this way.
    void onQuantityChange(const CartItem &item, int delta);
    // (Re)starts the line's quiet period; its end sends the line's collected change.
    void scheduleQuantityUpdate(const QString &itemId);
    // Sends the line's collected change now, unless an update of the line is already running
    // (that one sends the rest when it ends).
    QCoro::Task<void> flushQuantityUpdate(QString itemId);
    // Sends every collected change without waiting for the quiet periods and waits until the
    // chain has settled: Send and Pay call it so that the order confirmed is the one on screen.
    QCoro::Task<void> flushAll();

    // The panel's remove: whether the line was removed. A second tap on the same line while the
    // first is queued or running gets the first one's answer.
    QCoro::Task<bool> deleteCartItem(CartItem item);
    QCoro::Task<bool> performDelete(
        QString cartId, int generation, QString itemId, OrderType orderType);
    bool canRemoveDraftItemWithoutManager() const;
    // After the server said the line is gone: reads the cart again and shows it when the line
    // is indeed gone. True when that settled it.
    QCoro::Task<bool> reloadCartWithout(QString cartId, int generation, QString itemId);

    // The change collected for a line and not sent yet (0 when none).
    int pendingDelta(const QString &itemId) const { return m_deltas.value(itemId); }
    // The quantity each line will have once its collected and running changes are answered,
    // for the lines that have such a change (the panel shows it at once, marked as pending).
    QHash<QString, qint64> pendingQuantities() const;
    bool hasPendingChanges() const;

Q_SIGNALS:
    // The pending quantities changed (a tap, an update sent or answered, a cancel).
    void pendingChanged();

private:
    struct PendingRemoval;

    QCoro::Task<void> quantityStep(CartTicket ticket, QString itemId);
    QCoro::Task<void> runRemoval(
        QString key, std::shared_ptr<PendingRemoval> removal, QString itemId, OrderType orderType);
    static QCoro::Task<bool> answerOf(std::shared_ptr<PendingRemoval> removal);
    QCoro::Task<bool> askManager(QString reason);
    QCoro::Task<void> recover(CartReplacedException error, int generation);
    void clearPending();
    void start(QCoro::Task<void> &&task);

    CartChain &m_chain;
    CartLineDeps m_deps;
    QHash<QString, int> m_deltas; // by line id
    QHash<QString, int> m_sending; // by line id: the change of an update waiting for its answer
    QHash<QString, Timers::Handle> m_timers; // by line id
    QSet<QString> m_flushesInFlight; // line keys
    QHash<QString, std::shared_ptr<PendingRemoval>> m_pendingDeletes; // by line key
    quint64 m_cancels = 0; // moves on with every cancel: an approval given after it is dropped
};
