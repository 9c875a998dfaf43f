/*
 * Gathers what the order-taking screen needs: the cart, menu and panel services, the shift
 * screen's services, and the functions that open the payment dialog and the X and Z reads.
 * Required services are looked up directly, so a failed lookup throws to the caller, while
 * optional ones are caught, logged and left unset, which turns off one feature and not the screen.
 * Many entries are functions that ask the container again at each call; they hold it by reference,
 * so it has to outlive the screen.
 */
#include "root/create_order_setup.h"

#include "cache/cache_order_service.h"
#include "cache/cached_deal_service.h"
#include "cache/cached_menu_service.h"
#include "cache/menu_cache_service.h"
#include "cache/menu_sync_service.h"
#include "cache/navigation_controller.h"
#include "config/app_config.h"
#include "main/controller_registry.h"
#include "main/service_container.h"
#include "pages/create_order/controllers/page_menu_controller.h"
#include "pages/payment/unavailable_payment_dialog.h"
#include "pages/shifts/shift_reads_host.h"
#include "peripheral/customer_display_service.h"
#include "peripheral/printer_service.h"
#include "peripheral/track_receipts_controller.h"
#include "root/discounts_setup.h"
#include "root/payment_setup.h"
#include "server/cart_service.h"
#include "server/customer_service.h"
#include "server/dto/terminal_details.h"
#include "server/order_service.h"
#include "server/table_service.h"
#include "services/menu_snooze_service.h"
#include "services/shift_service.h"
#include "services/shift_status_service.h"
#include "shared/controllers/caller_id_controller.h"
#include "shared/services/broadcast_service.h"
#include "utils/log_categories.h"

#include <QPointer>

namespace app_main {

namespace {

// The order-taking screen's menu: the services are looked up on every load; the menu path is
// kept in the cached menu's own store (without the cached menu there is no path to keep).
CreateOrderMenuServices orderMenuServices(ServiceContainer &services)
{
    CreateOrderMenuServices menu;
    menu.menuService = [&services] { return services.get<MenuService>(); };
    menu.dealService = [&services] { return services.get<DealService>(); };
    try {
        // The cast gives null when the menu service is not the cached kind, and then navigation
        // stays unset without a warning. The warning below is only for a lookup that throws.
        if (const auto cached
            = std::dynamic_pointer_cast<CachedMenuService>(services.get<MenuService>())) {
            menu.navigation
                = std::make_shared<NavigationController>(cached->cacheService()->store());
        }
    } catch (const std::exception &e) {
        qCWarning(lcUi, "The menu path is not kept: %s", e.what());
    }
    try {
        menu.menuSync = services.get<MenuSyncService>();
    } catch (const std::exception &e) {
        qCWarning(lcUi, "Nothing holds back a menu swap: %s", e.what());
    }
    // Found once, here. If the registry has no such controller yet, the menu keeps a null one,
    // even if a controller is added later.
    menu.menuBusy = ControllerRegistry::global().findOrNull<PageMenuController>();
    try {
        menu.snooze = services.get<MenuSnoozeService>();
    } catch (const std::exception &e) {
        qCWarning(lcUi, "Snoozed items are not shown: %s", e.what());
    }
    return menu;
}

// What the order panel's Send, Pay, timing dialog and table picker use; looked up on every use.
CreateOrderPanelServices orderPanelServices(ServiceContainer &services)
{
    CreateOrderPanelServices panel;
    panel.orderCache = [&services] { return services.get<CacheOrderService>(); };
    panel.orders = [&services] { return services.get<OrderService>(); };
    panel.printers = [&services] { return services.get<PrinterService>(); };
    panel.customers = [&services] { return services.get<CustomerService>(); };
    try {
        // Unlike the four entries above, this one is fetched now and held, so a failure shows up
        // here as a warning and not at the first use.
        panel.tables = services.get<TableService>();
    } catch (const std::exception &e) {
        qCWarning(lcUi, "Tables are chosen without areas: %s", e.what());
    }
    try {
        panel.shifts = services.get<ShiftStatusService>();
    } catch (const std::exception &e) {
        qCWarning(lcUi, "The open shift is not checked before sending: %s", e.what());
    }
    // The registry's instance is the one the caller pop-up leaves its request with.
    panel.callerId = ControllerRegistry::global().findOrNull<CallerIdController>().get();
    // The receipts are held as a shared pointer, but the caller-ID controller above is a bare one,
    // so it must stay alive elsewhere for as long as the panel uses it.
    panel.trackReceipts = ControllerRegistry::global().findOrNull<TrackReceiptsController>();
    panel.discountsSheet = discountsSheetSource(services);
    return panel;
}

// The order-taking screen's cart: the cart service, the bus the root hears the cart on, and what
// the reports and the customer display need. Looked up here, where services may be looked up.
CreateOrderPageStateDeps orderCartServices(ServiceContainer &services)
{
    CreateOrderPageStateDeps cart;
    // The cart service, the bus and the configuration are looked up outside any try block: without
    // them the screen's services cannot be built.
    cart.carts = services.get<CartService>();
    cart.bus = services.get<BroadcastService>();
    // The report functions below share this weak hold, so a cart that outlives the configuration
    // does not prolong its life. With the configuration gone, logging reads as off and the
    // identity comes back empty.
    const std::weak_ptr<AppConfig> config = services.get<AppConfig>();
    cart.loggingEnabled = [config] {
        const auto shared = config.lock();
        return shared && shared->loggingEnabled();
    };
    cart.identity = [config] {
        CartReportIdentity who;
        if (const auto shared = config.lock()) {
            // The terminal details may be absent, for instance with no pairing. The ids then stay
            // unset while the store name is still filled in.
            if (const auto &terminal = shared->terminalDetails()) {
                who.terminalId = terminal->id;
                who.storeId = terminal->storeId;
            }
            who.storeName = shared->storeName();
        }
        return who;
    };
    try {
        // The three display functions are set only after this lookup succeeds, so they are either
        // all present or all empty, and whoever calls them has to check. Each locks the display
        // again at call time and does nothing once it is gone.
        const std::weak_ptr<CustomerDisplayService> display
            = services.get<CustomerDisplayService>();
        cart.resetCustomerDisplay = [display] {
            if (const auto shared = display.lock()) {
                shared->resetToIdle();
            }
        };
        cart.showCartOnDisplay = [display](const Order &shown) {
            if (const auto shared = display.lock()) {
                shared->showCart(shown);
            }
        };
        cart.paymentApproved = [display](qint64 orderNumber) {
            if (const auto shared = display.lock()) {
                shared->showPaymentApproved(int(orderNumber));
            }
        };
    } catch (const std::exception &e) {
        qCWarning(lcUi, "The customer display is not reset with the till: %s", e.what());
    }
    return cart;
}

} // namespace

// Starting shifts and the X and Z reads: the shift services and the printers, looked up on every
// use.
ShiftScreenServices shiftScreenServices(ServiceContainer &services, CashDrawerOptions drawer)
{
    ShiftScreenServices shift;
    // The configuration is required and may throw here; the status below is optional. The shift
    // and printer services are not touched until a screen calls for them.
    shift.config = services.get<AppConfig>();
    try {
        shift.status = services.get<ShiftStatusService>();
    } catch (const std::exception &e) {
        qCWarning(lcUi, "The open shift is not checked: %s", e.what());
    }
    shift.shifts = [&services] { return services.get<ShiftService>(); };
    shift.printers = [&services] { return services.get<PrinterService>(); };
    shift.drawer = std::move(drawer);
    return shift;
}

CreateOrderPage::Screens createOrderScreens(ServiceContainer &services, CashDrawerOptions drawer,
    std::optional<ReaderSessionTiming> readerTiming)
{
    CreateOrderPage::Screens screens;
    // The payment screen (and the payment-complete screen its end shows) over the page.
    const auto payment = [&services, drawer, readerTiming](QWidget *page) {
        return paymentScreenServices(services, page, drawer, readerTiming);
    };
    screens.paymentDialog = [payment](QWidget *page) -> std::shared_ptr<PaymentDialog> {
        // A null dialog means that payment cannot be taken here. The caller still gets a dialog to
        // show, so it needs no null check of its own.
        if (std::shared_ptr<PaymentDialog> dialog = paymentDialog(page, payment(page))) {
            return dialog;
        }
        return std::make_shared<UnavailablePaymentDialog>(page);
    };
    screens.xzReads = [](QWidget *menuArea, ShiftScreenServices shift) {
        // The host belongs to the menu area, which deletes it. The returned function may be kept
        // longer than that, so it holds a QPointer, which turns null on deletion and makes a late
        // call do nothing.
        const QPointer<ShiftReadsHost> reads(
            new ShiftReadsHost(menuArea, std::move(shift), menuArea));
        return std::function<void(std::optional<Shift>)>([reads](std::optional<Shift> open) {
            if (reads) {
                reads->showXZReads(std::move(open));
            }
        });
    };
    return screens;
}

CreateOrderServices createOrderServices(ServiceContainer &services, CashDrawerOptions drawer)
{
    CreateOrderServices order;
    order.config = services.get<AppConfig>();
    order.cart = orderCartServices(services);
    order.menu = orderMenuServices(services);
    order.panel = orderPanelServices(services);
    // Set after orderPanelServices, which replaces the whole panel. The drawer is moved because
    // this is its last use.
    order.panel.shiftScreen = shiftScreenServices(services, std::move(drawer));
    return order;
}

} // namespace app_main
