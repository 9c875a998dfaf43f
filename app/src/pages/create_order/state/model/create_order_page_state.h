#pragma once

#include "pages/create_order/state/model/action_debouncer.h"
#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/cart_replaced_exception.h"
#include "pages/create_order/state/model/create_order_services.h"
#include "pages/create_order/state/model/menu_navigator.h"
#include "pages/create_order/state/model/send_pay_flow.h"
#include "server/dto/customer.h"
#include "server/dto/requests/cart_requests.h"
#include "server/dto/table.h"
#include "shared/components/menu/models/menu_inputs.h"
#include "shared/components/menu/models/menu_item.h"
#include "shared/services/broadcast_service.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CartItemEdit;
class CartLineChanges;
class CreateOrderUiPort;
class CustomerPanelFlow;
class DealBuilder;
class MenuCountsLoader;
class OrderContextEdits;
class RepeatOrderFlow;
struct OrderDetails;
struct OrderDetailsSetup;
struct OrderSourceDialogResult;
enum class OrderModeSwitch;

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

// Which view the order-taking screen's menu area shows.
enum class MenuScreen { error, loading, customers, grid, options, dealBuilder };

// What the menu area shows at a rebuild.
struct MenuScreenContent
{
    MenuScreen screen = MenuScreen::loading;
    QString errorMessage; // the error screen's
    // The menu views' inputs and context (the grid, options and deal builder screens); the
    // screen adds the snooze sheets, which open widgets.
    MenuInputs inputs;
    MenuPanelContext context;
};

// A brand the brand sheet offers: its id and the name staff know it by.
struct BrandChoice
{
    QString id;
    QString label;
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

    // The cart alone: adds, resets and recovery, without the menu or the panel's flows.
    explicit CreateOrderPageState(CreateOrderPageStateDeps deps, QObject *parent = nullptr);
    // The whole screen: the cart, the menu, the panel's actions and the customer panel, each flow
    // wired to the others here. `ui` is the screen's side and outlives the state.
    CreateOrderPageState(CreateOrderServices services, CreateOrderUiPort &ui,
        std::optional<Order> initialCart, QObject *parent = nullptr);
    ~CreateOrderPageState() override;

    // The flows of the whole screen (none in the cart-only form).
    MenuNavigator *menu() const { return m_navigator; }
    SendPayFlow *sendPay() const { return m_sendPay; }
    CartLineChanges *lines() const { return m_lines; }
    CustomerPanelFlow *customerFlow() const { return m_customerFlow; }
    DealBuilder *dealBuilder() const { return m_dealBuilder; }
    MenuCountsLoader *counts() const { return m_counts; }
    const CreateOrderServices &services() const { return m_services; }
    // The table areas the table picker offers (loaded once the screen is up).
    const QList<TableArea> &tableAreas() const { return m_tableAreas; }
    // The order type Send goes by: the cart's own, else the context's.
    OrderType orderType() const;

    // --- What staff do on the screen ---
    void changeQuantity(const CartItem &line, int delta);
    void deleteLine(CartItem line);
    void editLine(CartItem line);
    void setTableArea(QString areaId);
    void setTable(std::optional<QString> tableId);
    void setOrderSource(OrderSourceDialogResult result);
    void setLineNote(const CartItem &line, const QString &note);
    void setOrderNote(QString note);
    void changeOrderMode(OrderModeSwitch to);
    void send();
    void pay();
    // The discounts sheet for the cart; offered only for a cart with lines.
    void openDiscounts();
    bool offersDiscounts() const;
    // The customer panel: on its list, or on the caller's record.
    void openCustomerList();
    void openCustomerRecord();
    void repeatOrder(Order lastOrder, Customer customer);
    void navigateToProduct(QString categoryId, QString productId);
    void pickBrand(QString brandId);
    void retryMenu();

    // Customer failures are reported with ids and flags only (the flow and the form build the
    // context), and only while the terminal asks for reports.
    void reportCustomerFailure(std::exception_ptr error, QVariantMap context) const;

    // What the menu shows, with its taps bound to the menu's own operations.
    MenuInputs menuInputs() const;
    // The menu area's screen, first match wins: the menu's error, then loading (the menu, or a
    // repeat under way), then the customer panel (when there is a customer service and the
    // panel is open), then the view the menu inputs ask for. When the grid is chosen the counts
    // loader is asked for the rail's categories.
    MenuScreenContent menuScreen();
    // The brands the brand sheet offers, and the one selected.
    QList<BrandChoice> brandChoices() const;
    std::optional<QString> selectedBrandId() const;

    // What the order panel shows beside the cart, every tap bound to one of the state's intents.
    OrderDetails panelDetails();
    // What the panel's own flows read, but for the screen's widgets.
    OrderDetailsSetup panelSetup() const;
    // The order number staff read on the panel and the ticket (never the cart's record id); none
    // before the server numbered the cart.
    std::optional<QString> shownOrderNumber() const;
    // The configuration's currency symbol; "£" when unset.
    QString currencySymbol() const;
    // The customer service the customer panel works with; none: no customer panel.
    const std::shared_ptr<CustomerService> &customerService() const { return m_customerService; }
    bool repeatInProgress() const;
    // Whether a menu load, tile action or Add is still waiting.
    bool isBusy() const;
    // Terminal settings may change only while no level is loading and no product is being put
    // together.
    bool isBusyForSettings() const;
    // A deal half built would lose its lines in a menu swap.
    bool isDealInProgress() const;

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
    // The screen is going while the till still shows a cart paid in full or sent (its clearing
    // was still on its way): the owner is told the till holds no cart, so that the next screen
    // does not bring the order back as an open cart.
    void releaseEndedCart();

Q_SIGNALS:
    // Every cart value the screen settles on (after an add, a reload, a reset).
    void cartSettled(const std::optional<Order> &cart);
    // A message for staff that is not a failure report (a snoozed product, a missing address).
    void notice(const MenuNotice &notice);
    // What the menu shows changed (a level, the busy flag, the customer panel, a repeat).
    void menuChanged();
    // What the order panel shows beside the cart changed (the context, pending quantities, a
    // send under way, the table areas).
    void panelChanged();

private:
    // The order's customer, order type (take-away when it has none) and table become the context.
    void adoptContextOf(const Order &order);
    struct AddJob;

    QCoro::Task<void> runAdd(std::shared_ptr<AddJob> job, CartTicket ticket);
    QCoro::Task<AddOutcome> performAddProduct(std::shared_ptr<AddJob> job);
    void reportAddFailure(const std::exception_ptr &failure, const AddJob &job);
    // An add whose item did not reach the cart: Send and Pay waiting for it refuse.
    void noteFailedAdd(const MenuItem &item);
    void applyReset();
    bool loggingOn() const;
    CartReportIdentity identity() const;
    void onCartChanged(const std::optional<Order> &cart);

    void buildFlows();
    void buildLineFlows();
    void buildPanelFlows();
    void onBusMessage(BroadcastMessage message);
    void loadBrands();
    void loadTableAreas();
    void updateMenuBusy();
    QCoro::Task<void> flushPendingEdits();
    QCoro::Task<void> recoverFor(CartReplacedException error, int generation);
    void fillRepeatLastOrder(MenuInputs &in) const;
    void toast(MenuNotice::Tone tone, const QString &text);

    CreateOrderServices m_services; // the whole screen's services (the cart's are m_deps)
    CreateOrderUiPort *m_ui = nullptr;
    CreateOrderPageStateDeps m_deps;
    CartMenuHooks m_menu;
    CartChain *m_chain;
    ActionDebouncer m_debouncer;
    bool m_fromOwner = false; // the value being set came from the owner: not published back
    bool m_hasDiscounts = false; // the screen gave a discounts sheet
    FailedAdds m_failedAdds;

    MenuNavigator *m_navigator = nullptr;
    DealBuilder *m_dealBuilder = nullptr;
    MenuCountsLoader *m_counts = nullptr;
    CartLineChanges *m_lines = nullptr;
    CartItemEdit *m_edit = nullptr;
    OrderContextEdits *m_contextEdits = nullptr;
    RepeatOrderFlow *m_repeat = nullptr;
    CustomerPanelFlow *m_customerFlow = nullptr;
    SendPayFlow *m_sendPay = nullptr;
    QList<TableArea> m_tableAreas;
    std::shared_ptr<CustomerService> m_customerService;
    BroadcastService::MessageStream::Subscription m_busSubscription;
};
