/*
 * Makes the function that opens the discounts sheet over a given widget. It works in two stages:
 * the outer function creates the sheet, and the lookup passed to it collects the services when the
 * sheet calls it. Both hold the container by reference, so it must outlive them.
 */
#include "root/discounts_setup.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "main/service_container.h"
#include "pages/discounts/discounts_sheet.h"
#include "server/auth_service.h"
#include "server/cart_service.h"
#include "server/order_service.h"
#include "services/store_service.h"
#include "shared/components/manager_guard.h"

#include <QPointer>

namespace app_main {

std::function<std::shared_ptr<DiscountsSheetOpener>(QWidget *context)> discountsSheetSource(
    ServiceContainer &services)
{
    return [&services](QWidget *context) -> std::shared_ptr<DiscountsSheetOpener> {
        // Tracks the widget without owning it; it reads as null once the widget is deleted.
        const QPointer<QWidget> where(context);
        std::function<DiscountServices()> lookup = [&services, where] {
            DiscountServices s;
            s.config = services.get<AppConfig>();
            s.orderCache = services.get<CacheOrderService>();
            s.orders = services.get<OrderService>();
            s.carts = services.get<CartService>();
            s.stores = services.get<StoreService>();
            const std::weak_ptr<AppConfig> config = s.config;
            const std::shared_ptr<AuthService> auth = services.get<AuthService>();
            // The sign-in service is held strongly, the configuration weakly. The user is read
            // when approval is asked for, so a change of user since the sheet opened is taken into
            // account; a missing configuration passes a null user.
            s.requireManagerAuth = [where, config, auth](QString reason) {
                const std::shared_ptr<AppConfig> now = config.lock();
                return manager_guard::requireManagerAuth(
                    where, now ? now->user() : nullptr, auth, std::move(reason));
            };
            return s;
        };
        return std::make_shared<DiscountsSheet>(where, std::move(lookup));
    };
}

} // namespace app_main
