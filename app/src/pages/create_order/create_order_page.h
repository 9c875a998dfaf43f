#pragma once

#include "pages/create_order/state/model/create_order_page_state.h"
#include "pages/shifts/model/shift_screen_services.h"
#include "server/dto/order.h"
#include "server/dto/table.h"
#include "shared/components/header_panel.h"
#include "shared/services/broadcast_service.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class AuthService;
class CallerIdController;
class CartItemEdit;
class CartLineChanges;
class CartService;
class CustomerPanelFlow;
class CustomerPanelHost;
class DealBuilder;
class MenuCountsLoader;
class OrderContextEdits;
class PosDealBuilderView;
class RepeatOrderFlow;
struct MenuNavigatorDeps;
struct OrderDetails;
class CacheOrderService;
class CartChain;
class CustomerService;
class DateTimePicker;
class DealService;
class MenuNavigator;
class MenuService;
class MenuSnoozeService;
class MenuSyncService;
class NavigationController;
class OrderService;
class PageMenuController;
class PaymentDialog;
class PosMenuView;
class PosOptionsView;
class PosOrderPanelView;
class PrinterService;
class QLabel;
class QStackedWidget;
class SendPayFlow;
class ShiftReadsHost;
class ShiftStatusService;
class StatusBarPanel;
class TableService;
struct MenuInputs;
struct MenuNotice;

// What the order-taking screen's menu needs from the running program, handed over by the root
// view. The services are looked up on every load, so a replaced service is used from the next
// load on.
struct CreateOrderMenuServices
{
    std::function<std::shared_ptr<MenuService>()> menuService;
    std::function<std::shared_ptr<DealService>()> dealService;
    std::shared_ptr<NavigationController> navigation; // the menu path and its trail
    std::shared_ptr<MenuSnoozeService> snooze; // none: snoozes are not shown
    std::shared_ptr<MenuSyncService> menuSync; // none: nothing holds back a menu swap
    // The menu's busy flag, raised while an Add is under way (the registry's instance); none:
    // the screen keeps its own.
    std::shared_ptr<PageMenuController> menuBusy;
};

// What the order panel's actions use (Send, Pay, the timing dialog, the table picker), handed
// over by the root view. Services given as lookups are asked on every use.
struct CreateOrderPanelServices
{
    std::function<std::shared_ptr<CacheOrderService>()> orderCache;
    std::function<std::shared_ptr<OrderService>()> orders;
    std::function<std::shared_ptr<PrinterService>()> printers;
    std::function<std::shared_ptr<CustomerService>()> customers; // the order sources
    std::shared_ptr<TableService> tables; // none: tables are chosen without areas
    std::shared_ptr<ShiftStatusService> shifts; // none: the open shift is not checked
    std::shared_ptr<PaymentDialog> paymentDialog; // none: payment cannot be taken here yet
    // Holds the caller request the screen opens at start (the registry's instance); none: callers
    // are not opened.
    CallerIdController *callerId = nullptr;
    // Starting a shift and the X and Z reads screen.
    ShiftScreenServices shiftScreen;
};

// The order-taking screen: the header, the menu beside the order panel, and the status bar. The
// menu levels live in a MenuNavigator the screen owns, the order in a CreateOrderPageState; the
// views are rebuilt from both. The menu's adds go to the state, and every cart the state settles
// on is handed to the owner, which keeps it for the next screen.
class CreateOrderPage : public QWidget
{
    Q_OBJECT

public:
    using CartChanged = std::function<void(std::optional<Order>)>;

    // `cart.snooze` is taken from `menu` when left empty.
    CreateOrderPage(HeaderPanelServices services, CreateOrderMenuServices menu,
        CreateOrderPageStateDeps cart, std::optional<Order> initialCart, CartChanged onCartChanged,
        QWidget *parent = nullptr);
    ~CreateOrderPage() override;

    // The owner's current cart, when it took another one (from the order stream): it replaces
    // the screen's (a new id moves the cart to a new generation).
    void setCart(std::optional<Order> cart);
    // Binds the order panel's actions; until then Send and Pay do nothing.
    void setPanelServices(CreateOrderPanelServices services);
    // The cart, its order context and the one chain its changes run on.
    CartChain &chain();
    SendPayFlow *sendPay() const { return m_sendPay; }
    const std::optional<Order> &cart() const { return m_cart; }
    // The order being taken: the cart, its chain of changes and the order context.
    CreateOrderPageState *state() const { return m_state; }
    HeaderPanel *header() const { return m_header; }
    MenuNavigator *menu() const { return m_navigator; }
    // Whether a menu load, tile action or Add is still waiting.
    bool isBusy() const;
    // What the settings gate asks of the menu: terminal settings may change only while no
    // level is loading and no product is being put together.
    bool isBusyForSettings() const;
    // What the menu synchronisation asks before swapping the menu: a deal half built would lose
    // its lines.
    bool isDealInProgress() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Shows the state's cart in the panel, the status bar and the header.
    void showCart(const std::optional<Order> &cart);
    void refreshPanel();
    // Clears the till: no cart, a fresh order context; the owner hears of it.
    void resetCart();
    void showCustomerList();
    // create_order_page_actions.cpp: deals, line changes and edits, context edits, repeat order
    // and the customer panel, bound to the menu, the header and the order panel.
    void prepareMenuActions(MenuNavigatorDeps &deps);
    void buildLineActions();
    void buildPanelActions();
    void bindLineActions(OrderDetails &details);
    void onOrderModeChanged(PosOrderMode mode);
    bool showCustomerPanel();
    void onOpenCustomerDetails();
    std::function<QCoro::Task<void>()> pendingChangesFlush() const;
    bool repeatInProgress() const;
    void loadTableAreas();
    HeaderPanelSettings headerSettings();
    void loadBrands();
    void onBusMessage(BroadcastMessage message);
    // Rebuilds come after the tap or load that caused them has returned: the views replace the
    // widgets that reported the tap.
    void scheduleMenuRebuild();
    void rebuildMenu();
    MenuInputs menuInputs();
    // The menu's "Repeat last order" for a delivery or collection order, or why it is not offered.
    void fillRepeatLastOrder(MenuInputs &in);
    void showNotice(const MenuNotice &notice);
    void showBrandSheet();
    QWidget *buildErrorView();

    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<BroadcastService> m_bus;
    std::shared_ptr<AuthService> m_auth; // the manager's PIN check
    std::shared_ptr<CartService> m_carts;
    CreateOrderMenuServices m_menuServices;
    BroadcastService::MessageStream::Subscription m_busSubscription;

    std::optional<Order> m_cart; // what the views show: the state's cart
    CartChanged m_onCartChanged;
    CreateOrderPageState *m_state;
    MenuNavigator *m_navigator;
    QStackedWidget *m_menuStack;
    PosMenuView *m_menuView;
    PosOptionsView *m_optionsView;
    QWidget *m_loadingView;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorText = nullptr;
    bool m_rebuildQueued = false;
    PosOrderPanelView *m_panel;
    CreateOrderPanelServices m_panelServices;
    SendPayFlow *m_sendPay = nullptr;
    std::shared_ptr<DateTimePicker> m_picker;
    QList<TableArea> m_tableAreas;
    StatusBarPanel *m_statusBar;
    HeaderPanel *m_header;

    // The cart actions besides the add (create_order_page_actions.cpp).
    DealBuilder *m_dealBuilder = nullptr;
    PosDealBuilderView *m_dealView = nullptr;
    MenuCountsLoader *m_counts = nullptr;
    CartLineChanges *m_lines = nullptr;
    CartItemEdit *m_edit = nullptr;
    OrderContextEdits *m_contextEdits = nullptr;
    RepeatOrderFlow *m_repeat = nullptr;
    CustomerPanelFlow *m_customerFlow = nullptr;
    CustomerPanelHost *m_customerHost = nullptr;
    CallerIdController *m_callerId = nullptr;

    // The X and Z reads over the menu area.
    ShiftReadsHost *m_shiftReads = nullptr;
};
