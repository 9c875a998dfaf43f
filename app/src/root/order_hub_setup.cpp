/*
 * Gathers the services, dialogs and payment pieces the order hub page works with, from the
 * container unless an override replaces them. overrideOrderHub() fills one process-wide set that
 * orderHubParts() reads at each call, so overrides must be set before the parts are built. The
 * returned callables refer to the container, which must outlive them.
 */
#include "root/order_hub_setup.h"

#include "config/app_config.h"
#include "main/controller_registry.h"
#include "main/service_container.h"
#include "pages/order_hub/drivers/pos_order_hub_dialogs.h"
#include "pages/payment/refund/refund_hub_pieces.h"
#include "peripheral/print_manager.h"
#include "peripheral/printer_service.h"
#include "peripheral/track_receipts_controller.h"
#include "root/payment_setup.h"
#include "server/auth_service.h"
#include "server/customer_service.h"
#include "server/drivers_service.h"
#include "server/order_service.h"
#include "services/viva_refund_service.h"

#include <QPointer>

namespace app_main {

namespace {

OrderHubOverrides &hubOverrides()
{
    static OrderHubOverrides overrides;
    return overrides;
}

} // namespace

void overrideOrderHub(OrderHubOverrides overrides)
{
    // Replaces the whole set: a field left empty in the new one goes back to its default.
    hubOverrides() = std::move(overrides);
}

OrderHubPageParts orderHubParts(
    ServiceContainer &services, QWidget *context, ShiftScreenServices shift)
{
    const OrderHubOverrides &o = hubOverrides();
    OrderHubPageParts parts;
    OrderHubServices &s = parts.services;
    s.config = services.get<AppConfig>();
    s.orders = services.get<OrderService>();
    s.orderCache = services.get<CacheOrderService>();
    s.customers = services.get<CustomerService>();
    s.drivers = services.get<DriversService>();
    // The lookup runs each time the callable is invoked, not while the parts are being built.
    s.printManager = [&services] { return services.get<PrintManager>(); };
    s.printer = [&services] { return services.get<PrinterService>(); };
    s.trackReceipts = ControllerRegistry::global().findOrNull<TrackReceiptsController>();
    // Without an override the default of OrderHubServices stays in force.
    if (o.timers) {
        s.timers = o.timers;
    }
    if (o.statusChangeLimit) {
        s.statusChangeLimit = *o.statusChangeLimit;
    }
    parts.auth = services.get<AuthService>();
    // The refund picker, the Viva card refund and the refund receipt.
    const std::shared_ptr<Timers> refundTimers = o.cardRefundTimers;
    // The timers are captured by value, so a later overrideOrderHub() does not change parts
    // already handed out.
    const auto vivaRefunds = [&services, refundTimers] {
        const std::shared_ptr<VivaRefundService> refunds = services.get<VivaRefundService>();
        // Applied at every fetch; with no override the service keeps the timers it has.
        if (refundTimers) {
            refunds->setTimers(refundTimers);
        }
        return refunds;
    };
    parts.refunds = o.refunds ? o.refunds
                              : std::make_shared<RefundHubPieces>(s.config, vivaRefunds,
                                  [&services] { return services.get<PrinterService>(); });
    // The payment screen (and the payment-complete screen its end shows) over the hub.
    const PaymentScreenServices payment = paymentScreenServices(services, context, shift.drawer);
    s.paymentDialog = o.paymentDialog ? o.paymentDialog : paymentDialog(context, payment);
    // Moved only here because the payment services above still read shift.drawer.
    parts.shift = std::move(shift);
    // The default dialogs share the configuration, drivers and orders objects already placed in
    // the hub's services.
    parts.dialogs = o.dialogs
        ? o.dialogs
        : std::make_shared<PosOrderHubDialogs>(context, s.config, s.drivers, s.orders);
    return parts;
}

} // namespace app_main
