/*
 * Does the start-up work that may fail without holding the program up: choosing a brand, warming
 * the menu cache, filling the customer display's idle screen and starting the mobile backend. The
 * coroutines do not call one another; they meet in the container's services, above all AppConfig,
 * which the brand and slideshow steps write before they tell the broadcast service or the display
 * to act on it. Failures are caught close to the step they belong to, so a later step can still
 * run and values already stored remain.
 */
#include "main/startup_tasks.h"

#include "cache/cached_menu_service.h"
#include "config/app_config.h"
#include "main/service_container.h"
#include "peripheral/customer_display_service.h"
#include "peripheral/hardware_caller_id_reader.h"
#include "server/company_service.h"
#include "server/deal_service.h"
#include "server/json/value_parsers.h"
#include "server/virtual_brand_service.h"
#include "services/store_service.h"
#include "shared/services/broadcast_service.h"
#include "utils/log_categories.h"

#include "platform/mobile_backend.h"

#include <algorithm>

namespace app_main {

QCoro::Task<void> loadVirtualBrands(ServiceContainer &container, std::shared_ptr<MenuService> menu,
    std::optional<QString> brandIdAtStart)
{
    try {
        // The list is awaited before the configuration is touched, so a failed request leaves the
        // old list and selection in place. The container is used again after the wait and must
        // outlive this task.
        const QList<VirtualBrand> brands
            = co_await container.get<VirtualBrandService>()->getVirtualBrands();
        const auto config = container.get<AppConfig>();
        config->setVirtualBrands(brands);
        // An empty answer still replaces the stored list and is announced, but the selection and
        // the menu cache are left alone, since there is no first brand to fall back on.
        if (!brands.isEmpty()) {
            const std::optional<QString> selected = config->selectedVirtualBrandId();
            const bool listed = selected
                && std::any_of(brands.begin(), brands.end(),
                    [&](const VirtualBrand &b) { return b.id == *selected; });
            // With brands A and B, B the default and C stored, C is not listed and B is selected;
            // if neither were marked default it would be A. A stored A is kept even though B is
            // the default.
            if (!listed) {
                const auto def = std::find_if(brands.begin(), brands.end(),
                    [](const VirtualBrand &b) { return b.isDefault; });
                co_await config->setSelectedVirtualBrand(
                    def != brands.end() ? def->id : brands.first().id);
            }
            // A menu service of another type gives null here, and there is then no cache to
            // switch.
            const auto cached = std::dynamic_pointer_cast<CachedMenuService>(menu);
            // The comparison is with the brand the caller saw at the start, not with the selection
            // read above. None at the start and B now counts as a difference, so the cache is
            // switched; A both times leaves it as it is.
            if (cached && config->selectedVirtualBrandId() != brandIdAtStart) {
                cached->switchBrand(*config->selectedVirtualBrandId());
            }
        }
        // Announced last, so that listeners find the list, the selection and the cache already
        // changed. It is also sent when the selection stayed the same.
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
        // The products are asked for only when the category exists, which spares a request that
        // has nothing to fetch. The answer is dropped, because the call is made for what the cache
        // keeps of it.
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

QCoro::Task<void> hydrateKioskSlideshow(ServiceContainer &container)
{
    // Everything is taken from the container at once: the hydration may outlive its caller.
    std::shared_ptr<CustomerDisplayService> display;
    // A failed store request leaves through the outer handler before anything is set. The company
    // is read in a try of its own, because its absence must not cost the store's images.
    try {
        const auto config = container.get<AppConfig>();
        const auto stores = container.get<StoreService>();
        const auto companies = container.get<CompanyService>();
        display = container.get<CustomerDisplayService>();
        const Store store = co_await stores->getStore();
        config->setStoreName(store.name);
        config->setDiscountTemplates(store.discountTemplates.value_or(QList<DiscountTemplate> {}));

        std::optional<Company> company;
        try {
            company = co_await companies->getCompany();
        } catch (...) {
            // The slideshow goes on with the store's own images.
        }
        if (company) {
            if (company->appColor1) {
                config->setPrimaryColorValue(*company->appColor1);
            }
            // A logo counts only when the object, its address and some text in that address are
            // all present.
            const bool hasLogo
                = company->logo && company->logo->url && !company->logo->url->isEmpty();
            co_await config->setCompanyBranding(hasLogo, company->whiteLabel);
        }

        QStringList images = store.kioskWelcomeImages.value_or(QStringList {});
        std::optional<qint64> seconds = store.kioskSlideshowInterval;
        // An interval below one second is treated as not given. This has to come before the
        // company's interval is considered: a store value of 0 would otherwise keep the company's
        // value out.
        if (seconds && *seconds < 1) {
            seconds.reset();
        }
        // The store's list wins, then its single image, then the company's list. The company's
        // interval is looked at only in the last case: with no store images, a store interval of 0
        // and a company interval of 8 the result is 8, while a store interval of 5 stays 5.
        if (images.isEmpty()) {
            if (store.kioskWelcomeImage) {
                images = QStringList { *store.kioskWelcomeImage };
            } else {
                images = company ? company->kioskWelcomeImages.value_or(QStringList {})
                                 : QStringList {};
                if (!seconds && company && company->kioskSlideshowInterval
                    && *company->kioskSlideshowInterval > 0) {
                    seconds = company->kioskSlideshowInterval;
                }
            }
        }
        QStringList urls;
        for (const QString &image : images) {
            urls.append(absolutizeUrl(image, config->apiUrl()));
        }
        // Set even when the list is empty, so images from an earlier run do not linger. The
        // interval, in contrast, keeps its stored value when neither source gave one.
        config->setIdleImageUrls(urls);
        if (seconds) {
            config->setIdleIntervalSeconds(int(*seconds));
        }
    } catch (...) {
        // Silent by design: what was already taken stays, the display is not refreshed.
        co_return;
    }
    // Reached only when the block above ran to its end, so the display pointer has been fetched
    // and the configuration is complete before the refresh.
    try {
        display->refreshIdleConfig();
    } catch (...) { }
}

QCoro::Task<void> initFirebase(platform::MobileBackend &backend, QString environment)
{
    try {
        co_await backend.initialize(std::nullopt);
        qCInfo(lcMobile).noquote()
            << QStringLiteral("Firebase initialized successfully for %1").arg(environment);
        // Success must leave here, because the code after the handler is the second attempt.
        co_return;
    } catch (const std::exception &e) {
        qCWarning(lcMobile).noquote() << QStringLiteral("Firebase initialization failed: %1")
                                             .arg(QString::fromUtf8(e.what()));
    }
    // The fallback stands after the handler rather than in it, since C++ does not allow co_await
    // inside a catch block.
    try {
        co_await backend.initializeWithDefaults();
        qCInfo(lcMobile) << "Firebase initialized with default options";
    } catch (const std::exception &e) {
        qCWarning(lcMobile).noquote()
            << QStringLiteral("Firebase fallback initialization also failed: %1")
                   .arg(QString::fromUtf8(e.what()));
    }
}

void startHardwareCallerId(ServiceContainer &container)
{
    // The returned pointer is dropped: asking the container is enough to have the reader created.
    container.get<HardwareCallerIdReader>();
}

} // namespace app_main
