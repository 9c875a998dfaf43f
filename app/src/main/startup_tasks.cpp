#include "main/startup_tasks.h"

#include "cache/cached_menu_service.h"
#include "config/app_config.h"
#include "main/service_container.h"
#include "peripheral/hardware_caller_id_reader.h"
#include "server/deal_service.h"
#include "server/virtual_brand_service.h"
#include "shared/services/broadcast_service.h"
#include "utils/console.h"

#include "platform/mobile_backend.h"

#include <algorithm>

namespace app_main {

QCoro::Task<void> loadVirtualBrands(ServiceContainer &container, std::shared_ptr<MenuService> menu,
    std::optional<QString> brandIdAtStart)
{
    try {
        const QList<VirtualBrand> brands
            = co_await container.get<VirtualBrandService>()->getVirtualBrands();
        const auto config = container.get<AppConfig>();
        config->setVirtualBrands(brands);
        if (!brands.isEmpty()) {
            const std::optional<QString> selected = config->selectedVirtualBrandId();
            const bool listed = selected
                && std::any_of(brands.begin(), brands.end(),
                    [&](const VirtualBrand &b) { return b.id == *selected; });
            if (!listed) {
                const auto def = std::find_if(brands.begin(), brands.end(),
                    [](const VirtualBrand &b) { return b.isDefault; });
                co_await config->setSelectedVirtualBrand(
                    def != brands.end() ? def->id : brands.first().id);
            }
            const auto cached = std::dynamic_pointer_cast<CachedMenuService>(menu);
            if (cached && config->selectedVirtualBrandId() != brandIdAtStart) {
                cached->switchBrand(*config->selectedVirtualBrandId());
            }
        }
        container.get<BroadcastService>()->broadcast(BroadcastMessage::brandChanged);
    } catch (...) {
        // Silent by design: the stored selection stays and nothing is announced.
    }
}

QCoro::Task<void> warmMenuCaches(ServiceContainer &container)
{
    try {
        const QList<Category> categories = co_await container.get<MenuService>()->getCategories();
        const bool featured = std::any_of(categories.begin(), categories.end(),
            [](const Category &c) { return c.id == QLatin1String("featured"); });
        if (featured) {
            co_await container.get<MenuService>()->getProductsOrCategories(
                QStringLiteral("featured"));
        }
    } catch (...) {
        // Only this step ends; the deals are still asked for.
    }
    try {
        co_await container.get<DealService>()->getDeals();
    } catch (...) { }
}

QCoro::Task<void> initFirebase(platform::MobileBackend &backend, QString environment)
{
    try {
        co_await backend.initialize(std::nullopt);
        printLine(QStringLiteral("Firebase initialized successfully for %1").arg(environment));
        co_return;
    } catch (const std::exception &e) {
        printLine(
            QStringLiteral("Firebase initialization failed: %1").arg(QString::fromUtf8(e.what())));
    }
    try {
        co_await backend.initializeWithDefaults();
        printLine(QStringLiteral("Firebase initialized with default options"));
    } catch (const std::exception &e) {
        printLine(QStringLiteral("Firebase fallback initialization also failed: %1")
                      .arg(QString::fromUtf8(e.what())));
    }
}

void startHardwareCallerId(ServiceContainer &container)
{
    container.get<HardwareCallerIdReader>();
}

} // namespace app_main
