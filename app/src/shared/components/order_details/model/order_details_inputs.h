#pragma once

#include "server/dto/customer.h"
#include "server/dto/enums/order_type.h"
#include "server/dto/order.h"
#include "server/dto/table.h"
#include "shared/components/order_details/model/order_timing_state.h"
#include "shared/components/order_panel/model/receipt_type.h"
#include "utils/money.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BroadcastService;
class CustomerService;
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

// What the panel's own flows use that no widget holds, taken from the composition root by the
// screen (the screen adds its layout, the widget the dialogs open over and the date picker).
struct OrderDetailsSetup
{
    QString currencySymbol = money::kDefaultSymbol;
    std::shared_ptr<CustomerService> customers; // the order sources of the timing dialog
    std::shared_ptr<OrderService> orders; // edit order
    std::shared_ptr<BroadcastService> bus; // edit order
    std::function<bool()> loggingEnabled; // the terminal's "enable_logging"
    OrderActionContext actions; // the print and more-actions sheets
    // The registered terminal's store: delivery and estimates (kept alive by `actions.terminal`
    // when it is that terminal's).
    const Store *store = nullptr;
    // The store's table areas (loaded by TableContext::areasOrNone; empty while loading) and the
    // tables other open orders sit at (TableContext::tablesWithOpenOrders).
    QList<TableArea> tableAreas;
    QSet<QString> openTables;
};
