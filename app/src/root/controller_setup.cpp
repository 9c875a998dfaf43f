#include "root/controller_setup.h"

#include "config/app_config.h"
#include "main/controller_registry.h"
#include "main/service_container.h"
#include "pages/create_order/controllers/page_menu_controller.h"
#include "pages/order_hub/controllers/delivery_group_controller.h"
#include "pages/payment/model/payment_controller.h"
#include "peripheral/track_receipts_controller.h"
#include "shared/controllers/caller_id_controller.h"
#include "shared/controllers/stripe_reader_controller.h"
#include "shared/new_order_controller.h"

namespace app_main {

void fillControllerRegistry(ServiceContainer &container, ControllerRegistry &registry)
{
    registry.put(std::make_shared<DeliveryGroupContorller>());
    registry.put(std::make_shared<PaymentController>());
    registry.put(std::make_shared<PageMenuController>(false));
    registry.put(std::make_shared<NewOrderController>(false));
    registry.put(
        std::make_shared<TrackReceiptsController>(container.get<AppConfig>()->preferences()));
    registry.put(std::make_shared<StripeReaderController>());
    registry.put(container.get<CallerIdController>());
}

} // namespace app_main
