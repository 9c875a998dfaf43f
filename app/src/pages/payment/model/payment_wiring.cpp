/*
 * Assembles the services the payment model works with from the terminal's config and the order
 * services. The order side is filled first and needs no config; the rest is added only when there
 * is one. The currency symbol is copied once, while the two flags are functions that read the
 * config on each call.
 */
#include "pages/payment/model/payment_wiring.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "pages/payment/model/item_split_store.h"
#include "server/dto/terminal_details.h"
#include "services/unknown_outcome_store.h"

namespace payment_wiring {

PaymentServices terminalServices(std::shared_ptr<AppConfig> config,
    std::shared_ptr<OrderService> orders, std::shared_ptr<CacheOrderService> orderCache)
{
    PaymentServices services;
    // The fallback cache is built from `orders`, so this has to come before the move below empties
    // it.
    services.orderCache
        = orderCache ? std::move(orderCache) : std::make_shared<CacheOrderService>(orders);
    services.orders = std::move(orders);
    if (!config) {
        return services;
    }
    services.currencySymbol = money::symbolOr(config->currencySymbol());
    services.itemSplits = std::make_shared<ItemSplitStore>(config->preferences());
    services.outcomes = std::make_shared<UnknownOutcomeStore>(config->preferences());
    // Held weakly so that the returned functions do not keep the config alive; once it is gone,
    // both answer false.
    const std::weak_ptr<AppConfig> weak = config;
    const auto terminalFlag = [weak](std::optional<bool> TerminalDetails::*flag) {
        return [weak, flag] {
            const std::shared_ptr<AppConfig> current = weak.lock();
            const TerminalDetails *terminal = current ? current->terminalDetails().get() : nullptr;
            // No terminal details, or a flag left unset, counts as false.
            return terminal && (terminal->*flag).value_or(false);
        };
    };
    services.loggingEnabled = [weak] {
        const std::shared_ptr<AppConfig> current = weak.lock();
        return current && current->loggingEnabled();
    };
    services.kickCashDrawer = terminalFlag(&TerminalDetails::kickCashDrawer);
    return services;
}

} // namespace payment_wiring
