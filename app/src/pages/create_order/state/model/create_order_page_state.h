#pragma once

#include "pages/create_order/menu/models/menu_item.h"
#include "pages/create_order/state/model/action_debouncer.h"
#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/cart_replaced_exception.h"
#include "pages/create_order/state/model/menu_navigator.h"
#include "server/dto/requests/cart_requests.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class BroadcastService;
class CartService;
class MenuSnoozeService;

// Who the terminal is, for the reports of failed cart changes. Absent values stay absent.
struct CartReportIdentity
{
    std::optional<QString> terminalId;
    std::optional<QString> storeId;
    std::optional<QString> storeName;
};

// What the order-taking screen's state needs from the running program. Every member may be left
// empty: without a bus nothing is published, without a display hook nothing is reset, without
// the logging switch nothing is reported.
struct CreateOrderPageStateDeps
{
    std::shared_ptr<CartService> carts;
    std::shared_ptr<BroadcastService> bus; // a new cart goes out on its order stream
    std::shared_ptr<Timers> timers = Timers::eventLoop();
    const MenuSnoozeService *snooze = nullptr;
    // The terminal's "enable_logging": read every time a report may go out.
    std::function<bool()> loggingEnabled;
    std::function<CartReportIdentity()> identity;
    // Puts the customer display back to its idle content once the till holds no cart.
    std::function<void()> resetCustomerDisplay;
};

// What the state asks of the menu the screen shows beside it (set once the menu exists).
struct CartMenuHooks
{
    // The option requests chosen for this item, in the order its groups show; empty unless the
    // item is the product being put together.
    std::function<QList<AddProductOptionRequest>(const MenuItem &)> chosenOptions;
    // After a product went into the cart: choices dropped, back to the nearest category above
    // the product, and the level loaded again.
    std::function<void()> afterAdd;
    // The till was cleared: back to the top of the menu, any deal or edit dropped, and a load.
    std::function<void()> resetMenu;
};

// The order-taking screen's order: the server cart with its chain of changes (CartChain) and the
// operations that change it — adding products, clearing the till and recovering when another
// till changed the cart meanwhile. Widget-free: the screen shows `notice`s as toasts and hands
// every `cartSettled` value back to its owner; failures that staff must see go through the error
// sink (utils::logError), which shows them while a screen is up.
class CreateOrderPageState : public QObject
{
    Q_OBJECT

public:
    // The quiet time before a till reset runs; a newer reset replaces a waiting one.
    static constexpr std::chrono::milliseconds resetDelay { 250 };

    explicit CreateOrderPageState(CreateOrderPageStateDeps deps, QObject *parent = nullptr);
    ~CreateOrderPageState() override;

    CartChain &chain() { return *m_chain; }
    const CartChain &chain() const { return *m_chain; }
    const std::optional<Order> &cart() const { return m_chain->cart(); }
    const OrderContext &context() const { return m_chain->context(); }
    void setMenuHooks(CartMenuHooks hooks) { m_menu = std::move(hooks); }

    // The screen's first cart (the owner's current one): it becomes the cart, and its customer,
    // order type (take-away when it has none) and table become the order context.
    void start(std::optional<Order> cart);
    // The cart setter (CartChain::setCart); the order stream and the customer display follow.
    void setCart(std::optional<Order> cart);
    // The owner took another cart value (from the order stream): the setter, without sending
    // the value back out on the stream the owner heard it on.
    void takeOwnerCart(std::optional<Order> cart);
    // The setter, then `cartSettled`: the value the owner keeps as its current cart. Changes of
    // the cart made here and by the screen's other operations go through it, so the owner never
    // holds an older cart than the screen.
    void settleCart(std::optional<Order> cart);
    bool isCurrentCart(const CartTicket &ticket) const { return m_chain->isCurrent(ticket); }
    void cancelPendingCartMutations() { m_chain->cancelPending(); }

    // Clears the till after the reset delay (its own debounce key, so no menu load or tile tap
    // scheduled meanwhile can cancel it).
    void resetCart();
    bool isResetPending() const { return m_debouncer.pending(debounce_keys::tillReset); }

    // Adds one unit of the menu item with the options being chosen, on the chain, and says how
    // that went. Failures are handled here (toast, report, recovery); it never throws.
    QCoro::Task<AddOutcome> handleAddProduct(MenuItem item);

    // A cart change was answered with another order: read that cart again and reload it, close
    // it or leave it, telling staff why. `generation` is the one the failed change captured.
    QCoro::Task<CartReplacedOutcome> recoverReplacedCart(
        CartReplacedException error, QString stackTrace, int generation);
    // Sends the case to the crash-report service while the terminal's logging is on.
    void reportReplacedCart(const CartReplacedException &error, const QString &stackTrace,
        CartReplacedOutcome outcome, const std::optional<QString> &refetchError,
        const Order *refreshedOrder);

    // The screen goes: nothing queued runs, answers on their way change nothing.
    void dispose();

Q_SIGNALS:
    // Every cart value the screen settles on (after an add, a reload, a reset).
    void cartSettled(const std::optional<Order> &cart);
    // A message for staff that is not a failure report (a snoozed product, a missing address).
    void notice(const MenuNotice &notice);

private:
    // The order's customer, order type (take-away when it has none) and table become the context.
    void adoptContextOf(const Order &order);
    struct AddJob;

    QCoro::Task<void> runAdd(std::shared_ptr<AddJob> job, CartTicket ticket);
    QCoro::Task<AddOutcome> performAddProduct(std::shared_ptr<AddJob> job);
    void reportAddFailure(const std::exception_ptr &failure, const AddJob &job);
    void applyReset();
    bool loggingOn() const;
    CartReportIdentity identity() const;
    void onCartChanged(const std::optional<Order> &cart);

    CreateOrderPageStateDeps m_deps;
    CartMenuHooks m_menu;
    CartChain *m_chain;
    ActionDebouncer m_debouncer;
    bool m_fromOwner = false; // the value being set came from the owner: not published back
};
