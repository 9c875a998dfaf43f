// What the order-taking screen's views show, decided from the state: the order panel beside the
// cart and the screen the menu area shows. The page only turns these into widgets.
#include "pages/create_order/state/model/create_order_page_state.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "pages/create_order/state/model/cart_line_changes.h"
#include "pages/create_order/state/model/customer_panel_flow.h"
#include "pages/create_order/state/model/send_pay_flow.h"
#include "server/dto/terminal_details.h"
#include "shared/components/menu/models/menu_counts.h"
#include "shared/components/menu/models/pos_menu.h"
#include "shared/components/order_details/model/order_details_inputs.h"
#include "shared/components/order_details/model/table_choice.h"
#include "utils/money.h"

#include <QPointer>

namespace {

// Covers only the menu's own views; error, loading and customers have no counterpart here because
// menuScreen() settles them before it calls this. The switch has no default branch, so a compiler
// can warn when a new view is added, and grid shares the return at the end with any value outside
// the enumerators.
MenuScreen menuScreenOfView(MenuPanelView view)
{
    switch (view) {
    case MenuPanelView::options:
        return MenuScreen::options;
    case MenuPanelView::dealBuilder:
        return MenuScreen::dealBuilder;
    case MenuPanelView::grid:
        break;
    }
    return MenuScreen::grid;
}

} // namespace

QString CreateOrderPageState::currencySymbol() const
{
    return money::symbolOr(m_services.config ? m_services.config->currencySymbol() : std::nullopt);
}

std::optional<QString> CreateOrderPageState::shownOrderNumber() const
{
    const std::optional<Order> &order = cart();
    // A number is shown only once orderId is at least 1: an order with orderId 0 gives nothing, as
    // does having no cart, while 57 gives "57".
    return order && order->orderId >= 1 ? std::optional<QString>(QString::number(order->orderId))
                                        : std::nullopt;
}

// Builds a snapshot: the values are read once here, so a later change of cart or context shows
// only after another call. The callbacks are the live part, because they reach back into the state
// when the panel fires them.
OrderDetails CreateOrderPageState::panelDetails()
{
    const OrderContext &shown = context();
    const std::optional<Order> &order = cart();
    OrderDetails details;
    details.order = order;
    details.orderType = orderType();
    // A delivery or collection cart shows the customer it carries (Send goes by it), not one
    // picked on screen whose patch failed.
    const bool cartCarriesCustomer = order
        && (details.orderType == OrderType::delivery || details.orderType == OrderType::collection);
    details.customer = cartCarriesCustomer ? order->customer.toOptional() : shown.customer;
    details.orderSourceCode = shown.orderSourceCode;
    // The name is used only while its code is still the current one. When CustomerPanelFlow puts
    // "pho" on an order it changes orderSourceCode and not the stored choice, so without this
    // comparison a name chosen earlier for another code could appear beside it.
    if (shown.orderSourceChoice && shown.orderSourceChoice->first == shown.orderSourceCode) {
        details.orderSourceName = shown.orderSourceChoice->second;
    }
    details.scheduledTime = shown.orderDate;
    details.tableAreaId = shown.tableAreaId;
    details.tableId = shown.tableId;
    details.primaryBusy = m_sendPay->isSending();
    details.pendingQuantities = m_lines->pendingQuantities();

    // Every tap goes to the state; the panel's widgets may outlive it.
    const QPointer<CreateOrderPageState> self(this);
    // Wraps an intent into a callback that takes whatever arguments the panel passes, by value,
    // and moves them on after the state itself. Once the state is destroyed the QPointer reads
    // null and the callback does nothing, so new callbacks should be made through this wrapper and
    // not capture `this`.
    const auto bound = [self](auto intent) {
        return [self, intent](auto... args) {
            if (self) {
                intent(*self, std::move(args)...);
            }
        };
    };
    details.onPrimary = bound([](CreateOrderPageState &s) { s.send(); });
    details.onPay = bound([](CreateOrderPageState &s) { s.pay(); });
    details.onClear = bound([](CreateOrderPageState &s) { s.resetCart(); });
    details.onCustomerTap = bound([](CreateOrderPageState &s) { s.openCustomerRecord(); });
    // The number passed to changeQuantity() is a step, not the wanted quantity: +1 here and -1 for
    // onDecrement.
    details.onIncrement
        = bound([](CreateOrderPageState &s, CartItem line) { s.changeQuantity(line, +1); });
    details.onDecrement
        = bound([](CreateOrderPageState &s, CartItem line) { s.changeQuantity(line, -1); });
    details.onDelete
        = bound([](CreateOrderPageState &s, CartItem line) { s.deleteLine(std::move(line)); });
    details.onEditCartItem
        = bound([](CreateOrderPageState &s, CartItem line) { s.editLine(std::move(line)); });
    details.onAreaChanged
        = bound([](CreateOrderPageState &s, QString id) { s.setTableArea(std::move(id)); });
    details.onTableChanged = bound(
        [](CreateOrderPageState &s, std::optional<QString> id) { s.setTable(std::move(id)); });
    details.onOrderSourceChanged = bound(
        [](CreateOrderPageState &s, OrderSourceDialogResult r) { s.setOrderSource(std::move(r)); });
    details.onItemNoteChanged = bound(
        [](CreateOrderPageState &s, CartItem line, QString note) { s.setLineNote(line, note); });
    details.onOrderNoteChanged
        = bound([](CreateOrderPageState &s, QString note) { s.setOrderNote(std::move(note)); });
    // onDiscount stays unset unless discounts are offered, so the panel is then handed no discount
    // action at all.
    if (offersDiscounts()) {
        details.onDiscount = bound([](CreateOrderPageState &s) { s.openDiscounts(); });
    }
    return details;
}

// Gathers what the panel needs besides the order itself. The lookups are run on each call, so a
// replaced service is picked up by the next setup. They are tested first because calling an empty
// std::function throws.
OrderDetailsSetup CreateOrderPageState::panelSetup() const
{
    const CreateOrderPanelServices &services = m_services.panel;
    const std::shared_ptr<AppConfig> &config = m_services.config;
    OrderDetailsSetup setup;
    setup.currencySymbol = currencySymbol();
    if (services.customers) {
        setup.customers = services.customers();
    }
    if (services.orders) {
        setup.orders = services.orders();
    }
    setup.bus = m_services.cart.bus;
    if (config) {
        // The callback holds its own reference to the config, so it stays usable after this call
        // returns, and it reads the switch each time it is asked instead of fixing today's value.
        setup.loggingEnabled = [config] { return config->loggingEnabled(); };
        // The store points into the terminal the actions hold.
        const std::shared_ptr<TerminalDetails> terminal = config->terminalDetails();
        setup.actions = OrderActionContext { terminal, services.trackReceipts,
            config->dispatchPrinterIp().has_value() };
        // This is a plain pointer to the store inside the terminal, null when there is no terminal
        // or it has no store. Whoever copies it out of the setup must also keep the terminal
        // alive.
        setup.store = terminal && terminal->store ? &*terminal->store : nullptr;
    } else {
        setup.actions.receipts = services.trackReceipts;
    }
    setup.tableAreas = m_tableAreas;
    // Without a cache no table is known to hold an open order.
    const std::shared_ptr<CacheOrderService> cache
        = services.orderCache ? services.orderCache() : nullptr;
    setup.openTables = TableContext::tablesWithOpenOrders(
        cache ? cache->storedOrdersByFilter() : CacheOrderService::StoredLists(),
        m_chain->cartId());
    return setup;
}

// The order of the checks is the priority: error, then loading, then customers, then the menu
// itself. With a menu error and an open customer panel, for example, the error is shown. The early
// returns leave inputs and context at their defaults, so those are to be read only for the menu's
// own screens.
MenuScreenContent CreateOrderPageState::menuScreen()
{
    MenuScreenContent shown;
    const MenuLevelState &levels = m_navigator->state();
    if (levels.menuError) {
        shown.screen = MenuScreen::error;
        shown.errorMessage = levels.menuError->message;
        return shown;
    }
    if (levels.menuLoading || repeatInProgress()) {
        shown.screen = MenuScreen::loading;
        return shown;
    }
    // An open panel is not enough: without a customer service the menu stays on screen even when
    // showPanel is true.
    if (m_customerService && m_customerFlow->state().showPanel) {
        shown.screen = MenuScreen::customers;
        return shown;
    }
    shown.inputs = menuInputs();
    shown.screen = menuScreenOfView(PosMenu::viewFor(shown.inputs));
    // The optional is passed on unresolved, unlike in currencySymbol(), so the menu can still tell
    // that no symbol is configured.
    shown.context.currencySymbol
        = m_services.config ? m_services.config->currencySymbol() : std::optional<QString>();
    // The snooze and busy-flag entries are borrowed pointers, null when the service is absent.
    // m_services keeps the ownership, so the content must not be used after the state has let go
    // of them.
    shown.context.snooze = m_services.menu.snooze.get();
    shown.context.counts = &MenuCounts::process();
    shown.context.menuController = m_services.menu.menuBusy.get();
    if (shown.screen == MenuScreen::grid) {
        // Deciding the screen has this side effect, which is why the method is not const: the
        // counts are pointed at the rail's current keys, again on each call that ends in the grid.
        // The other screens leave the counts as they were.
        m_counts->show(PosMenu::countKeys(shown.inputs.railItems));
    }
    return shown;
}

QList<BrandChoice> CreateOrderPageState::brandChoices() const
{
    QList<BrandChoice> choices;
    for (const VirtualBrand &brand : m_navigator->state().brands) {
        // The store name for the till wins and the brand's own name fills in when it is empty: a
        // posStoreName of "North" is shown as "North", an empty one as the brand's name. The id
        // identifies the choice, and selectedBrandId() returns the same kind of id.
        choices.append(BrandChoice {
            brand.id, brand.posStoreName.isEmpty() ? brand.name : brand.posStoreName });
    }
    return choices;
}

std::optional<QString> CreateOrderPageState::selectedBrandId() const
{
    const std::optional<VirtualBrand> &selected = m_navigator->state().selectedBrand;
    return selected ? std::optional<QString>(selected->id) : std::nullopt;
}
