#pragma once

#include "shared/services/shift_screen_services.h"
#include "utils/timers.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class BroadcastService;
class CartService;
class CacheOrderService;
class CallerIdController;
class CustomerService;
class DealService;
class DiscountsSheetOpener;
class QWidget;
class MenuService;
class MenuSnoozeService;
class MenuSyncService;
class NavigationController;
class Order;
class OrderService;
class FlagController;
class PrinterService;
class ShiftStatusService;
class TableService;
class TrackReceiptsController;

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
    // Shows the till's cart on the customer display, as it changes.
    std::function<void(const Order &)> showCartOnDisplay;
    // The customer display's thank-you for the order number of a completed payment.
    std::function<void(qint64)> paymentApproved;
};

// What the order-taking screen's menu needs from the running program. The services are looked
// up on every load, so a replaced service is used from the next load on.
struct CreateOrderMenuServices
{
    std::function<std::shared_ptr<MenuService>()> menuService;
    std::function<std::shared_ptr<DealService>()> dealService;
    std::shared_ptr<NavigationController> navigation; // the menu path and its trail
    std::shared_ptr<MenuSnoozeService> snooze; // none: snoozes are not shown
    std::shared_ptr<MenuSyncService> menuSync; // none: nothing holds back a menu swap
    // The menu's busy flag, raised while an Add is under way (the registry's instance); none:
    // the screen keeps its own.
    std::shared_ptr<FlagController> menuBusy;
};

// What the order panel's actions use (Send, Pay, the timing dialog, the table picker). Services
// given as lookups are asked on every use.
struct CreateOrderPanelServices
{
    std::function<std::shared_ptr<CacheOrderService>()> orderCache;
    std::function<std::shared_ptr<OrderService>()> orders;
    std::function<std::shared_ptr<PrinterService>()> printers;
    std::function<std::shared_ptr<CustomerService>()> customers; // the order sources
    std::shared_ptr<TableService> tables; // none: tables are chosen without areas
    std::shared_ptr<ShiftStatusService> shifts; // none: the open shift is not checked
    // Holds the caller request the screen opens at start (the registry's instance); none: callers
    // are not opened.
    CallerIdController *callerId = nullptr;
    // The printed-receipt records the order actions read (the registry's instance); none: no
    // records are kept.
    std::shared_ptr<const TrackReceiptsController> trackReceipts;
    // Starting a shift and the X and Z reads screen.
    ShiftScreenServices shiftScreen;
    // The discounts sheet shown over the screen given; none: the panel offers no discount.
    std::function<std::shared_ptr<DiscountsSheetOpener>(QWidget *context)> discountsSheet;
};

// Everything the order-taking screen's state is built from, put together by the root view: no
// flow of the screen looks a service up on its own.
struct CreateOrderServices
{
    std::shared_ptr<AppConfig> config;
    CreateOrderPageStateDeps cart;
    CreateOrderMenuServices menu;
    CreateOrderPanelServices panel;
};
