#pragma once

#include "pages/create_order/order_details/model/order_timing_state.h"
#include "server/dto/customer.h"
#include "server/dto/enums/order_type.h"
#include "server/dto/order.h"
#include "server/dto/table.h"
#include "shared/components/order_panel/order_details_footer.h"
#include "shared/components/order_panel/pos_order_panel_view.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class BroadcastService;
class CustomerService;
class DateTimePicker;
class OrderService;
class Store;

// What the screen that shows the order panel gives at every build: the order and its own
// choices, and what each panel action does. An absent optional callback hides its control.
struct OrderDetails
{
    std::optional<Order> order;
    std::optional<Customer> customer; // used when the order carries none
    bool readOnly = false; // the order hub; false: the cart being built
    OrderType orderType = OrderType::takeAway;
    std::optional<QString> orderSourceCode;
    std::optional<QString> orderSourceName;
    std::optional<QDateTime> scheduledTime; // none: ASAP
    std::optional<QString> tableAreaId;
    std::optional<QString> tableId;
    // Cart line id to the quantity staff asked for that the server has not answered yet.
    QHash<QString, qint64> pendingQuantities;

    std::function<void(std::optional<QString>)> onTableChanged;
    std::function<void(QString)> onAreaChanged;
    std::function<void()> onPrimary;
    bool primaryBusy = false;
    std::function<void()> onClear; // optional
    std::function<void()> onPay;
    std::function<void()> onRefund; // optional
    std::function<void()> onPrioritise; // optional
    std::function<void(ReceiptType)> onPrint;
    std::function<void(CartItem)> onIncrement;
    std::function<void(CartItem)> onDecrement;
    std::function<void(CartItem)> onDelete;
    std::function<void(CartItem, QString)> onItemNoteChanged;
    std::function<void(CartItem)> onEditCartItem; // optional
    std::function<void()> onCustomerTap;
    std::function<void(OrderSourceDialogResult)> onOrderSourceChanged;
    std::function<void(QString)> onOrderNoteChanged; // optional
    std::function<void()> onFail; // optional
    std::function<void()> onDiscount; // optional
};

// What the panel's own flows use, taken from the composition root by the screen.
struct OrderDetailsEnvironment
{
    PosLayout layout { QSizeF(1280, 800) };
    QString currencySymbol = QStringLiteral("£");
    // The widget the dialogs and sheets open over (the screen); flows do nothing once it is gone.
    QPointer<QWidget> context;
    std::shared_ptr<CustomerService> customers; // the order sources of the timing dialog
    std::shared_ptr<DateTimePicker> picker;
    std::shared_ptr<OrderService> orders; // edit order
    std::shared_ptr<BroadcastService> bus; // edit order
    std::function<bool()> loggingEnabled; // the terminal's "enable_logging"
    OrderActionContext actions; // the print and more-actions sheets
    const Store *store = nullptr; // the registered terminal's store: delivery and estimates
    // The store's table areas (loaded by TableContext::areasOrNone; empty while loading) and the
    // tables other open orders sit at (TableContext::tablesWithOpenOrders).
    QList<TableArea> tableAreas;
    QSet<QString> openTables;
};

// The order panel's content for a cart being built (create mode) or a shown order (read-only
// mode): the mapped order, the context chips, and every action bound either to one of the panel's
// own flows (table picker, timing dialog, note dialogs, clear confirmation, sheets, edit order)
// or straight to the screen's callback. Keeps nothing between builds.
namespace order_details {

PosOrderPanelModel build(const OrderDetails &details, const OrderDetailsEnvironment &env);

// The status shown for an order in read-only mode.
std::optional<OrderStatus> shownStatus(const Order *order);
// No order, no current status, or a current status of cart.
bool isCart(const Order *order);
// The order has a next status; without one, only a cart can advance.
bool canAdvance(const Order *order);
// The primary button's caption in read-only mode.
QString readOnlyPrimaryLabel(const Order *order);

} // namespace order_details
