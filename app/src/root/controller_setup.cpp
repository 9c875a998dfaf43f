/*
 * Builds the controllers that the screens share and stores them in the registry, where other setup
 * code finds them by type. The registry has to be filled before the order-taking services are
 * built, because those look up the menu, caller-ID and receipt controllers once and keep what they
 * find.
 */
#include "root/controller_setup.h"

#include "config/app_config.h"
#include "main/controller_registry.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "pages/create_order/controllers/page_menu_controller.h"
#include "pages/order_hub/controllers/delivery_group_controller.h"
#include "pages/payment/model/payment_controller.h"
#include "peripheral/track_receipts_controller.h"
#include "shared/controllers/caller_id_controller.h"
#include "shared/controllers/stripe_reader_controller.h"
#include "shared/new_order_controller.h"

namespace app_main {

std::shared_ptr<TrackReceiptsController> printedReceiptRecords(ServiceContainer &container)
{
    const std::shared_ptr<AppConfig> config = container.get<AppConfig>();
    // The callback keeps only a weak hold, so the records do not keep the configuration alive.
    // Once the configuration is gone the owner key is nullopt.
    const std::weak_ptr<AppConfig> weak = config;
    auto records = std::make_shared<TrackReceiptsController>(
        config->preferences(), [weak]() -> std::optional<QString> {
            const auto shared = weak.lock();
            return shared ? localStateOwnerKey(*shared) : std::nullopt;
        });
    // The records are the receiver, so Qt drops the connection when they are destroyed.
    QObject::connect(config.get(), &AppConfig::registeredTerminalChanged, records.get(),
        &TrackReceiptsController::claimOwner);
    return records;
}

void fillControllerRegistry(ServiceContainer &container, ControllerRegistry &registry)
{
    registry.put(std::make_shared<DeliveryGroupContorller>());
    registry.put(std::make_shared<PaymentController>());
    registry.put(std::make_shared<PageMenuController>(false));
    registry.put(std::make_shared<NewOrderController>(false));
    registry.put(printedReceiptRecords(container));
    registry.put(std::make_shared<StripeReaderController>());
    registry.put(container.get<CallerIdController>());
}

} // namespace app_main
