#pragma once

#include "pages/order_hub/order_hub_page.h"
#include "shared/services/shift_screen_services.h"

class QWidget;
class ServiceContainer;

namespace app_main {

// The order hub's services looked up here (the composition root); its dialogs open over
// `context`.
OrderHubPageParts orderHubParts(
    ServiceContainer &services, QWidget *context, ShiftScreenServices shift);

// What tests put in place of the running program's parts; none restores them.
struct OrderHubOverrides
{
    std::shared_ptr<Timers> timers;
    std::shared_ptr<OrderHubDialogs> dialogs;
    std::shared_ptr<PaymentDialog> paymentDialog;
    std::shared_ptr<HubRefundPieces> refunds;
    // The timers between the status polls of a card refund on a Viva terminal.
    std::shared_ptr<Timers> cardRefundTimers;
    // How long a status change waits for its answer.
    std::optional<std::chrono::milliseconds> statusChangeLimit;
};
void overrideOrderHub(OrderHubOverrides overrides);

} // namespace app_main
