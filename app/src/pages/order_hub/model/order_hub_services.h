#pragma once

#include "pages/order_hub/model/driver_models.h"
#include "server/dto/order.h"
#include "shared/payment/payment_dialog.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class CacheOrderService;
class CustomerService;
class DriversService;
class OrderService;
class PrintManager;
class PrinterService;

// The hub's dialogs for drivers, failing an order and completing a tab. Each only collects a
// choice and hands it back; the page answers its state's port with them.
class OrderHubDialogs
{
public:
    virtual ~OrderHubDialogs() = default;
    // The fail confirmation for the order shown as `orderNumber` ("#812"); true: fail it.
    virtual QCoro::Task<bool> confirmFail(std::optional<QString> orderNumber) = 0;
    // The complete-all confirmation for the eligible orders of a tab; true: advance them.
    virtual QCoro::Task<bool> confirmCompleteAll(
        QList<Order> eligible, QList<Order> tabOrders, std::optional<QString> tabName)
        = 0;
    // The assign-driver dialog: what the operator chose (cancel when closed).
    virtual QCoro::Task<AssignDriverChoice> assignDriver(AssignDriverRequest request) = 0;
    // A driver's float (start) or cash handed in (end), in minor units; none when closed.
    virtual QCoro::Task<std::optional<MinorUnits>> startDriverShift() = 0;
    virtual QCoro::Task<std::optional<MinorUnits>> endDriverShift(MinorUnits expected) = 0;
    // The cash a driver pays in for some of the shift's unpaid orders; none when closed.
    virtual QCoro::Task<std::optional<CollectShiftDialogResult>> collectDriverCash(
        QString driverName, QString driverShiftId)
        = 0;
};

class TrackReceiptsController;

// What the order hub's state uses, from the composition root. What it asks of the screen (the
// guards, the dialogs, the refund pieces and the toasts) goes through its OrderHubUi port.
struct OrderHubServices
{
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<OrderService> orders;
    // The program's order cache; none: the hub keeps one of its own over `orders`.
    std::shared_ptr<CacheOrderService> orderCache;
    std::shared_ptr<CustomerService> customers;
    std::shared_ptr<DriversService> drivers;
    std::function<std::shared_ptr<PrintManager>()> printManager;
    // Reprints go straight to the printer service.
    std::function<std::shared_ptr<PrinterService>()> printer;
    // What this terminal has printed: the panel's print sheet marks documents "Reprint" by it.
    std::shared_ptr<const TrackReceiptsController> trackReceipts;
    std::shared_ptr<Timers> timers = Timers::eventLoop();
    // How long a status change waits for its answer before the hub calls its outcome unknown and
    // reads the order again: the transport's own limit is a minute, a held screen for as long.
    std::chrono::milliseconds statusChangeLimit { 10000 };
    // The payment dialog Pay opens; it ends its own payments (the receipt, the drawer, the
    // payment-complete screen with "Close").
    std::shared_ptr<PaymentDialog> paymentDialog;
};
